/*
 * Registers two things for a Linux desktop: the agent as a systemd user service plus a timer,
 * through the user manager's D-Bus API on the given bus, and the application as an XDG autostart
 * entry. SystemdUserAgent writes both unit files into the user unit directory, then has the
 * manager reload, enable and start the timer. Its status() counts as enabled only when the timer
 * is enabled and active and both files match the expected text byte for byte. AutostartLoginItem
 * writes the desktop entry, or on removal writes a hidden entry over a system-wide one of the same
 * name. The static helpers build the unit and entry texts with the quoting rules of each format.
 */
#include "LinuxServiceManagement.h"

#include "LinuxFileSystem.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QTranslator>

#include <optional>
#include <utility>

namespace {

const QString systemdService = QStringLiteral("org.freedesktop.systemd1");
const QString systemdPath = QStringLiteral("/org/freedesktop/systemd1");
const QString systemdManager = QStringLiteral("org.freedesktop.systemd1.Manager");
// Registration runs on the main thread; enabling a unit normally takes milliseconds.
constexpr int callTimeoutMs = 10000;

// D-Bus errors that mean nobody answers for the user manager, as opposed to the manager answering with an error.
bool managerMissing(const QDBusMessage& reply) {
    // Each of these is raised by the bus, or by the caller's connection, rather than by systemd,
    // so status() reads them as notFound; any other error name means the manager answered and the
    // timer is not registered.
    const QString name = reply.errorName();
    return name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
           name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
           name == QLatin1String("org.freedesktop.DBus.Error.Disconnected") ||
           name == QLatin1String("org.freedesktop.DBus.Error.NoServer") ||
           name == QLatin1String("org.freedesktop.DBus.Error.Timeout");
}

// The error domain is the D-Bus error name, or the generic Failed name when the reply carries
// none; the code is QDBusError's type. The message is prefixed with `what`, for example "Enabling
// X.timer failed: " followed by the server's text.
Error dbusError(const QDBusMessage& reply, const QString& what) {
    return Error{reply.errorName().isEmpty() ? QStringLiteral("org.freedesktop.DBus.Error.Failed") : reply.errorName(),
                 qint64(QDBusError(reply).type()), QStringLiteral("%1: %2").arg(what, reply.errorMessage())};
}

// Used when the bus is not connected or systemd's name has no owner: registerService returns it
// before writing any file, and unregisterService records it.
Error noManager() {
    return Error{QStringLiteral("org.freedesktop.DBus.Error.NoServer"), qint64(QDBusError::NoServer),
                 QStringLiteral("Closed-lid mode needs the systemd user manager (systemd --user) to run its watchdog, "
                                "and none runs in this session.")};
}

// A call to the user manager. It is never started through the bus: it comes with the login, and where the bus lists
// it as activatable at all, only a placeholder that fails answers (Debian's runs /bin/false).
QDBusMessage managerCall(const QString& path, const QString& interface, const QString& method) {
    QDBusMessage message = QDBusMessage::createMethodCall(systemdService, path, interface, method);
    message.setAutoStartService(false);
    return message;
}

// Only reached for characters isControl accepts. Newline, tab and carriage return get C escapes;
// every other one becomes \x with two hex digits, so 0x1b gives "\x1b" and 0x7f gives "\x7f".
QString escapeCharacter(QChar character) {
    switch (character.unicode()) {
    case '\n':
        return QStringLiteral("\\n");
    case '\t':
        return QStringLiteral("\\t");
    case '\r':
        return QStringLiteral("\\r");
    default:
        return QStringLiteral("\\x%1").arg(character.unicode(), 2, 16, QLatin1Char('0'));
    }
}

// C0 controls and DEL only; characters above 0x7f count as ordinary text.
bool isControl(QChar character) {
    return character.unicode() < 0x20 || character.unicode() == 0x7f;
}

// Reads "key=value" from the [Desktop Entry] group of a desktop file.
std::optional<QString> desktopEntryValue(const QString& path, const QString& key) {
    // An unreadable file gives nullopt, just like a missing key. Group headers toggle inMainGroup,
    // so keys under a later group are skipped. The whole left side must equal `key`, so
    // "Hidden[de]" never matches "Hidden", and a line starting with "=" is skipped because equals
    // must be above 0. The first match wins.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup || line.startsWith(u'#'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0 && line.left(equals).trimmed() == key)
            return line.mid(equals + 1).trimmed();
    }
    return std::nullopt;
}

/// The watchdog's oneshot service and its timer, registered through the user manager.
class SystemdUserAgent final : public ServiceRegistration {
public:
    // A base name "X" gives the units "X.service" and "X.timer"; every manager call goes over
    // `bus`.
    SystemdUserAgent(QString baseName, QString watchdogExecutable, QString leasePath, QDBusConnection bus)
        : service_(baseName + QStringLiteral(".service")), timer_(baseName + QStringLiteral(".timer")),
          watchdogExecutable_(std::move(watchdogExecutable)), leasePath_(std::move(leasePath)), bus_(std::move(bus)) {}

    // The checks run from cheapest to dearest: no bus gives notFound; then GetUnitFileState on the
    // timer; then, only for "enabled", the timer's active state; last, the files on disk. Any
    // other state string, such as "disabled" or "linked", reads as notRegistered.
    ServiceStatus status() const override {
        if (!bus_.isConnected())
            return ServiceStatus::notFound;
        QDBusMessage call = managerCall(systemdPath, systemdManager, QStringLiteral("GetUnitFileState"));
        call << timer_;
        const QDBusMessage reply = bus_.call(call, QDBus::Block, callTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return managerMissing(reply) ? ServiceStatus::notFound : ServiceStatus::notRegistered;
        if (reply.arguments().isEmpty() || reply.arguments().constFirst().toString() != QLatin1String("enabled"))
            return ServiceStatus::notRegistered;
        // Enabled is not enough: a timer that was stopped (a failed start, a manual stop) or whose units name
        // another watchdog or lease would never clear the flag. Registering again mends both.
        if (!timerActive() || !unitsCurrent())
            return ServiceStatus::notRegistered;
        return ServiceStatus::enabled;
    }

    // The order matters. The executable is checked, then the manager's presence, then the files
    // are written, then Reload makes the manager read the new text, then EnableUnitFiles creates
    // the install link, then StartUnit runs the timer now. EnableUnitFiles gets runtime=false for
    // a persistent link and force=true to replace a conflicting one.
    Status registerService() override {
        // A unit systemd refuses to load would only show up as a registration that never runs.
        if (!LinuxServiceManagement::systemdAcceptsExecutable(watchdogExecutable_))
            return Error{QStringLiteral("Corvane.ServiceManagement"), 1,
                         QStringLiteral("systemd cannot run the watchdog from “%1”: its path must be absolute and "
                                        "free of quotes, backslashes and control characters.")
                             .arg(watchdogExecutable_)};
        // Units written for a manager that is not there would only be left behind.
        if (!managerRunning())
            return noManager();
        const QString directory = LinuxServiceManagement::userUnitDirectory();
        LinuxFileSystem files;
        if (Status created = files.createDirectories(directory); !created.ok())
            return created;
        // Units whose text is already right are left untouched; a moved watchdog or lease path rewrites them.
        QStringList created;
        for (const auto& [unit, text] : expectedUnits()) {
            const QString path = directory + u'/' + unit;
            // A missing or unreadable file gives nullopt, which never equals the text, so it is
            // written.
            if (textOnDisk(path) == text)
                continue;
            const bool existed = files.exists(path);
            if (Status written = files.writeAtomically(path, text); !written.ok())
                return removedAfterFailure(written, created);
            if (!existed)
                created.append(path);
        }
        if (Status reloaded = call(QStringLiteral("Reload"), {}, QStringLiteral("Reloading the user units failed"));
            !reloaded.ok())
            return removedAfterFailure(reloaded, created);
        if (Status enabled = call(QStringLiteral("EnableUnitFiles"), {QStringList{timer_}, false, true},
                                  QStringLiteral("Enabling %1 failed").arg(timer_));
            !enabled.ok())
            return removedAfterFailure(enabled, created);
        // A failed start keeps the files: the enabled timer's link already names them. status()
        // then reports notRegistered because the timer is not active, and registering again
        // retries the start.
        return call(QStringLiteral("StartUnit"), {timer_, QStringLiteral("replace")},
                    QStringLiteral("Starting %1 failed").arg(timer_));
    }

    // The order is stop, disable, remove the files, then reload. With the bus connected, any
    // failure returns before a file is touched. Without a bus, the files are still removed, but
    // noManager is returned.
    Status unregisterService() override {
        std::optional<Error> failure;
        if (bus_.isConnected()) {
            QDBusMessage stop = managerCall(systemdPath, systemdManager, QStringLiteral("StopUnit"));
            stop << timer_ << QStringLiteral("replace");
            // systemd's NoSuchUnit reply to StopUnit counts as success.
            const QDBusMessage stopped = bus_.call(stop, QDBus::Block, callTimeoutMs);
            // A timer that is not loaded is already stopped.
            if (stopped.type() != QDBusMessage::ReplyMessage &&
                stopped.errorName() != QLatin1String("org.freedesktop.systemd1.NoSuchUnit"))
                failure = dbusError(stopped, QStringLiteral("Stopping %1 failed").arg(timer_));
            if (!failure) {
                // Skipped when the stop failed, so a timer that may still run keeps its link.
                if (Status disabled = call(QStringLiteral("DisableUnitFiles"), {QStringList{timer_}, false},
                                           QStringLiteral("Disabling %1 failed").arg(timer_));
                    !disabled.ok())
                    failure = disabled.error();
            }
        } else {
            failure = noManager();
        }
        // A unit that is still enabled must keep its files, or the manager would be left with a dangling link.
        if (failure && bus_.isConnected())
            return *failure;

        LinuxFileSystem files;
        const QString directory = LinuxServiceManagement::userUnitDirectory();
        for (const QString& unit : {timer_, service_}) {
            const QString path = directory + u'/' + unit;
            // Each file is tried even after the other failed; only the first error is kept and
            // returned.
            if (files.exists(path)) {
                if (Status removed = files.remove(path); !removed.ok() && !failure)
                    failure = removed.error();
            }
        }
        if (failure)
            return *failure;
        // Runs only when everything before it succeeded, so that the manager reads its unit
        // directories again without the removed files.
        return call(QStringLiteral("Reload"), {}, QStringLiteral("Reloading the user units failed"));
    }

private:
    // Asks the bus daemon whether systemd's name has an owner, without calling the manager itself.
    // status() does not use this: it reads a missing manager from the error name of its own call.
    bool managerRunning() const {
        return bus_.isConnected() && bus_.interface() && bus_.interface()->isServiceRegistered(systemdService).value();
    }

    // A registration that failed before its timer was enabled leaves none of the unit files it made: nothing names
    // them yet.
    static Status removedAfterFailure(Status failure, const QStringList& created) {
        for (const QString& path : created)
            QFile::remove(path);
        return failure;
    }

    // The contents of a unit file, or nothing when it cannot be read.
    static std::optional<QByteArray> textOnDisk(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }

    // registerService writes these texts and unitsCurrent compares against them byte for byte.
    // Changing either generator therefore makes existing registrations read as notRegistered until
    // they are registered again.
    QList<std::pair<QString, QByteArray>> expectedUnits() const {
        return {{service_, LinuxServiceManagement::serviceUnitText(watchdogExecutable_, leasePath_)},
                {timer_, LinuxServiceManagement::timerUnitText(service_)}};
    }

    // A missing or unreadable file counts as out of date.
    bool unitsCurrent() const {
        const QString directory = LinuxServiceManagement::userUnitDirectory();
        for (const auto& [unit, text] : expectedUnits()) {
            if (textOnDisk(directory + u'/' + unit) != text)
                return false;
        }
        return true;
    }

    // True when the user manager has the timer loaded and active; a unit it has not loaded is not running.
    bool timerActive() const {
        // This takes two calls. GetUnit answers with an object path only for a loaded unit, and an
        // error otherwise; ActiveState is then read through the Properties interface on that path,
        // wrapped in a variant. "inactive", "failed" or "activating" all give false.
        QDBusMessage getUnit = managerCall(systemdPath, systemdManager, QStringLiteral("GetUnit"));
        getUnit << timer_;
        const QDBusMessage unit = bus_.call(getUnit, QDBus::Block, callTimeoutMs);
        if (unit.type() != QDBusMessage::ReplyMessage || unit.arguments().isEmpty())
            return false;
        const QString unitPath = unit.arguments().constFirst().value<QDBusObjectPath>().path();
        if (unitPath.isEmpty())
            return false;
        QDBusMessage get =
            managerCall(unitPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.freedesktop.systemd1.Unit") << QStringLiteral("ActiveState");
        const QDBusMessage state = bus_.call(get, QDBus::Block, callTimeoutMs);
        if (state.type() != QDBusMessage::ReplyMessage || state.arguments().isEmpty())
            return false;
        return state.arguments().constFirst().value<QDBusVariant>().variant().toString() == QLatin1String("active");
    }

    // The arguments are marshalled from their Qt types, so each must match the method's signature:
    // a QStringList goes as an array of strings and a bool as a boolean. For example, StartUnit
    // takes a name and a mode string. A reply gives an empty, successful Status.
    Status call(const QString& method, const QVariantList& arguments, const QString& what) {
        QDBusMessage message = managerCall(systemdPath, systemdManager, method);
        message.setArguments(arguments);
        const QDBusMessage reply = bus_.call(message, QDBus::Block, callTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return {};
        return dbusError(reply, what);
    }

    QString service_;
    QString timer_;
    QString watchdogExecutable_;
    QString leasePath_;
    QDBusConnection bus_;
};

/// The application's XDG autostart entry.
class AutostartLoginItem final : public ServiceRegistration {
public:
    explicit AutostartLoginItem(QString applicationExecutable)
        : applicationExecutable_(std::move(applicationExecutable)) {}

    // Only the per-user file is checked: a missing file, or one with Hidden=true, reads as
    // notRegistered, and any other Hidden value or none reads as enabled. A system-wide entry
    // alone therefore reads as notRegistered.
    ServiceStatus status() const override {
        const QString path = entryPath();
        if (!QFile::exists(path))
            return ServiceStatus::notRegistered;
        const std::optional<QString> hidden = desktopEntryValue(path, QStringLiteral("Hidden"));
        return hidden && *hidden == QLatin1String("true") ? ServiceStatus::notRegistered : ServiceStatus::enabled;
    }

    // Writes the full entry every time, replacing a hidden one left by unregisterService; unlike
    // the units, it is never compared first.
    Status registerService() override {
        LinuxFileSystem files;
        if (Status created = files.createDirectories(LinuxServiceManagement::autostartDirectory()); !created.ok())
            return created;
        return files.writeAtomically(entryPath(), LinuxServiceManagement::autostartEntryText(applicationExecutable_));
    }

    // The first system directory holding the same file name decides: the user file becomes the
    // hidden entry, replacing a full entry if one is there. Otherwise the user file is removed,
    // and a missing file counts as success.
    Status unregisterService() override {
        LinuxFileSystem files;
        // Deleting our entry would let a system-wide one of the same name take effect again.
        for (const QString& directory : LinuxServiceManagement::systemAutostartDirectories()) {
            if (files.exists(directory + u'/' + QLatin1String(LinuxServiceManagement::autostartFileName))) {
                if (Status created = files.createDirectories(LinuxServiceManagement::autostartDirectory());
                    !created.ok())
                    return created;
                return files.writeAtomically(entryPath(), LinuxServiceManagement::hiddenAutostartEntryText());
            }
        }
        if (!files.exists(entryPath()))
            return {};
        return files.remove(entryPath());
    }

private:
    static QString entryPath() {
        return LinuxServiceManagement::autostartDirectory() + u'/' +
               QLatin1String(LinuxServiceManagement::autostartFileName);
    }

    QString applicationExecutable_;
};

} // namespace

LinuxServiceManagement::LinuxServiceManagement(QString watchdogExecutable, QString leasePath,
                                               QString applicationExecutable)
    : LinuxServiceManagement(std::move(watchdogExecutable), std::move(leasePath), std::move(applicationExecutable),
                             QDBusConnection::sessionBus()) {}

LinuxServiceManagement::LinuxServiceManagement(QString watchdogExecutable, QString leasePath,
                                               QString applicationExecutable, QDBusConnection sessionBus)
    : watchdogExecutable_(std::move(watchdogExecutable)), leasePath_(std::move(leasePath)),
      applicationExecutable_(std::move(applicationExecutable)), sessionBus_(std::move(sessionBus)) {}

std::unique_ptr<ServiceRegistration> LinuxServiceManagement::mainAppService() {
    return std::make_unique<AutostartLoginItem>(applicationExecutable_);
}

// Each call returns a new registration with the paths and bus given to the constructor; "X.plist"
// and "X" name the same units.
std::unique_ptr<ServiceRegistration> LinuxServiceManagement::agentService(const QString& name) {
    return std::make_unique<SystemdUserAgent>(unitBaseName(name), watchdogExecutable_, leasePath_, sessionBus_);
}

// For example, XDG_CONFIG_HOME="conf" is relative and is ignored, giving the home directory plus
// "/.config".
QString LinuxServiceManagement::configHome() {
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG base directory rules say a relative value is invalid and must be ignored.
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return configured;
    return LinuxFileSystem().homeDirectory() + QStringLiteral("/.config");
}

QString LinuxServiceManagement::userUnitDirectory() {
    return configHome() + QStringLiteral("/systemd/user");
}

QString LinuxServiceManagement::autostartDirectory() {
    return configHome() + QStringLiteral("/autostart");
}

// For example, XDG_CONFIG_DIRS="/etc/xdg:conf::/opt/xdg" gives "/etc/xdg/autostart" and
// "/opt/xdg/autostart": empty parts are skipped and relative ones dropped. Only when nothing is
// left does the default apply.
QStringList LinuxServiceManagement::systemAutostartDirectories() {
    QStringList directories;
    const QStringList configured = qEnvironmentVariable("XDG_CONFIG_DIRS").split(u':', Qt::SkipEmptyParts);
    for (const QString& directory : configured) {
        if (QDir::isAbsolutePath(directory))
            directories.append(directory + QStringLiteral("/autostart"));
    }
    if (directories.isEmpty())
        directories.append(QStringLiteral("/etc/xdg/autostart"));
    return directories;
}

// "agent.plist" gives "agent"; "agent" and "agent.PLIST" are returned unchanged, because the match
// is exact and case-sensitive.
QString LinuxServiceManagement::unitBaseName(const QString& definitionName) {
    const QString suffix = QStringLiteral(".plist");
    return definitionName.endsWith(suffix) ? definitionName.chopped(suffix.size()) : definitionName;
}

// For example, `50%"a` followed by a newline becomes `"50%%\"a\n"`. The backslash or "%" prefix
// and the control escape never both apply, because the three prefixed characters are not controls.
QString LinuxServiceManagement::systemdQuoted(const QString& value) {
    // "$" needs nothing: systemd expands variables neither in the executable's name nor in Environment= values.
    QString quoted = QStringLiteral("\"");
    for (const QChar character : value) {
        if (character == u'\\' || character == u'"')
            quoted += u'\\';
        else if (character == u'%')
            quoted += u'%';
        if (isControl(character))
            quoted += escapeCharacter(character);
        else
            quoted += character;
    }
    return quoted + u'"';
}

// registerService calls this before writing anything. "/opt/my app/watchdog" passes, since spaces
// are handled by the later quoting; "bin/watchdog" fails as relative, and "/opt/it's/watchdog"
// fails on its apostrophe.
bool LinuxServiceManagement::systemdAcceptsExecutable(const QString& path) {
    if (!QDir::isAbsolutePath(path))
        return false;
    for (const QChar character : path) {
        if (character == u'"' || character == u'\'' || character == u'\\' || isControl(character))
            return false;
    }
    return true;
}

// The variable name and its value are quoted together as one word, so a lease path with spaces
// stays a single assignment, and a "%" in it is not taken as a systemd specifier.
QByteArray LinuxServiceManagement::serviceUnitText(const QString& watchdogExecutable, const QString& leasePath) {
    QString text;
    text += QStringLiteral("[Unit]\n"
                           "Description=CorvaneWebsite watchdog: gives sleep back when the application stops "
                           "refreshing its lease\n"
                           "\n"
                           "[Service]\n"
                           "Type=oneshot\n");
    text += QStringLiteral("ExecStart=") + systemdQuoted(watchdogExecutable) + u'\n';
    text += QStringLiteral("Environment=") + systemdQuoted(QStringLiteral("CORVANE_WEBSITE_LEASE_PATH=") + leasePath) +
            u'\n';
    return text.toUtf8();
}

// OnActiveSec runs the service 30 s after the timer starts, and OnUnitActiveSec runs it 30 s after
// each run. AccuracySec narrows how far systemd may shift a run to one second. The [Install]
// section is what EnableUnitFiles turns into the timers.target link.
QByteArray LinuxServiceManagement::timerUnitText(const QString& serviceName) {
    QString text;
    text += QStringLiteral("[Unit]\n"
                           "Description=Runs the CorvaneWebsite watchdog every 30 seconds\n"
                           "\n"
                           "[Timer]\n"
                           "OnActiveSec=30s\n"
                           "OnUnitActiveSec=30s\n"
                           "AccuracySec=1s\n");
    text += QStringLiteral("Unit=") + serviceName + u'\n';
    text += QStringLiteral("\n"
                           "[Install]\n"
                           "WantedBy=timers.target\n");
    return text.toUtf8();
}

// For example, /opt/a"b becomes "/opt/a\"b" after the first step, and then "/opt/a\\"b" after
// string escaping; /opt/100% becomes "/opt/100%%".
QString LinuxServiceManagement::desktopExecQuoted(const QString& argument) {
    // Inside the quotes, the Exec key reserves these four; "%" starts a field code everywhere.
    QString quoted = QStringLiteral("\"");
    for (const QChar character : argument) {
        if (character == u'"' || character == u'`' || character == u'$' || character == u'\\')
            quoted += u'\\';
        else if (character == u'%')
            quoted += u'%';
        quoted += character;
    }
    quoted += u'"';
    // The string-value escapes apply on top, so a backslash from the step above is written twice.
    return desktopStringEscaped(quoted);
}

// Only a backslash and these three control characters change; every other character passes through
// as it is.
QString LinuxServiceManagement::desktopStringEscaped(const QString& value) {
    QString escaped;
    for (const QChar character : value) {
        if (character == u'\\')
            escaped += QStringLiteral("\\\\");
        else if (character == u'\n')
            escaped += QStringLiteral("\\n");
        else if (character == u'\t')
            escaped += QStringLiteral("\\t");
        else if (character == u'\r')
            escaped += QStringLiteral("\\r");
        else
            escaped += character;
    }
    return escaped;
}

// Tables are listed by name, so the lines come out in a stable order. A table that fails to load,
// or has no text for `key`, is skipped. An "en" table replaces `fallback` as the plain line.
QString LinuxServiceManagement::localisedEntryLines(const QString& field, const char* key, const QString& fallback) {
    // One line per shipped language, English as the plain key: desktop settings panels list the entry by it.
    QString english = fallback;
    QString others;
    const QDir tables(QStringLiteral(":/i18n"));
    for (const QString& table : tables.entryList({QStringLiteral("corvane_*.qm")}, QDir::Files, QDir::Name)) {
        QTranslator translator;
        if (!translator.load(tables.filePath(table)))
            continue;
        const QString text = translator.translate("Corvane", key);
        if (text.isEmpty())
            continue;
        // This drops the eight-character prefix before the language and the three-character ".qm":
        // a 13-character table name gives mid(8, 2), its two-letter code, and a name ending in a
        // code like pt_BR gives all five characters.
        const QString language = table.mid(8, table.size() - 8 - 3);
        if (language == QLatin1String("en"))
            english = text;
        else
            others += field + u'[' + language + QStringLiteral("]=") + desktopStringEscaped(text) + u'\n';
    }
    return field + u'=' + desktopStringEscaped(english) + u'\n' + others;
}

// Exec carries only the quoted absolute path, with no field codes, so the launcher passes no
// arguments.
QByteArray LinuxServiceManagement::autostartEntryText(const QString& applicationExecutable) {
    QString text;
    text += QStringLiteral("[Desktop Entry]\n"
                           "Type=Application\n");
    text += localisedEntryLines(QStringLiteral("Name"), "loginItem.name", QStringLiteral("Corvane Website"));
    text += localisedEntryLines(QStringLiteral("Comment"), "loginItem.comment",
                                QStringLiteral("Keeps the computer awake from the panel"));
    text += QStringLiteral("Icon=com.quenmoor.CorvaneWebsite\n");
    text += QStringLiteral("Exec=") + desktopExecQuoted(applicationExecutable) + u'\n';
    text += QStringLiteral("Terminal=false\n"
                           "X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

// status() reads this entry's Hidden=true as notRegistered; registerService later overwrites it
// with the full entry.
QByteArray LinuxServiceManagement::hiddenAutostartEntryText() {
    return QByteArrayLiteral("[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=CorvaneWebsite\n"
                             "Hidden=true\n");
}
