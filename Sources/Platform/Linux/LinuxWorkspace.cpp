#include "LinuxWorkspace.h"

#include "LinuxDesktopEntry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Launchers that put their own name before the application's in a unit name ("app-gnome-<id>-<n>.scope").
const QStringList knownLaunchers{QStringLiteral("gnome"),   QStringLiteral("kde"),   QStringLiteral("KDE"),
                                 QStringLiteral("flatpak"), QStringLiteral("xfce"),  QStringLiteral("lxqt"),
                                 QStringLiteral("sway"),    QStringLiteral("cosmic")};

// Unit names escape bytes such as "-" as "\xNN".
QString unescapeUnitName(const QString& escaped) {
    QByteArray bytes;
    const QByteArray raw = escaped.toUtf8();
    for (qsizetype index = 0; index < raw.size(); ++index) {
        if (raw.at(index) == '\\' && index + 3 < raw.size() && raw.at(index + 1) == 'x') {
            bool ok = false;
            const int value = raw.mid(index + 2, 2).toInt(&ok, 16);
            if (ok) {
                bytes.append(char(value));
                index += 3;
                continue;
            }
        }
        bytes.append(raw.at(index));
    }
    return QString::fromUtf8(bytes);
}

QString currentLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return QLocale::system().name();
}

QString desktopIdOf(const QString& directory, const QString& filePath) {
    QString relative = QDir(directory).relativeFilePath(filePath);
    relative.chop(int(sizeof(".desktop") - 1));
    return relative.replace(u'/', u'-');
}

bool isOrdinaryDesktopFile(const QFileInfo& info) {
    return info.isFile() && info.fileName().endsWith(QLatin1String(".desktop"));
}

} // namespace

// The connection to the X server and the atoms it is asked about.
struct LinuxWorkspace::X11 {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
    xcb_atom_t clientList = XCB_ATOM_NONE;
    xcb_atom_t wmPid = XCB_ATOM_NONE;
    xcb_atom_t gtkApplicationId = XCB_ATOM_NONE;
    xcb_atom_t kdeDesktopFile = XCB_ATOM_NONE;
    xcb_atom_t utf8String = XCB_ATOM_NONE;

    ~X11() {
        if (connection)
            xcb_disconnect(connection);
    }

    static std::unique_ptr<X11> open(const QByteArray& display) {
        if (display.isEmpty())
            return nullptr;
        auto x11 = std::make_unique<X11>();
        int screenNumber = 0;
        x11->connection = xcb_connect(display.constData(), &screenNumber);
        if (xcb_connection_has_error(x11->connection))
            return nullptr;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x11->connection));
        for (int index = 0; index < screenNumber && screens.rem > 0; ++index)
            xcb_screen_next(&screens);
        if (screens.rem == 0)
            return nullptr;
        x11->root = screens.data->root;
        x11->activeWindow = x11->atom("_NET_ACTIVE_WINDOW");
        x11->clientList = x11->atom("_NET_CLIENT_LIST");
        x11->wmPid = x11->atom("_NET_WM_PID");
        x11->gtkApplicationId = x11->atom("_GTK_APPLICATION_ID");
        x11->kdeDesktopFile = x11->atom("_KDE_NET_WM_DESKTOP_FILE");
        x11->utf8String = x11->atom("UTF8_STRING");
        return x11;
    }

    xcb_atom_t atom(const char* name) const {
        const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
        if (!reply)
            return XCB_ATOM_NONE;
        const xcb_atom_t result = reply->atom;
        std::free(reply);
        return result;
    }

    // The raw value of a window property, empty when absent or of another type.
    QByteArray property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) const {
        if (name == XCB_ATOM_NONE)
            return {};
        const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, window, name, type, 0, 1024);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
        if (!reply)
            return {};
        QByteArray value;
        if (reply->type == type && xcb_get_property_value_length(reply) > 0)
            value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        std::free(reply);
        return value;
    }

    std::optional<quint32> cardinal(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) const {
        const QByteArray value = property(window, name, type);
        if (value.size() < int(sizeof(quint32)))
            return std::nullopt;
        quint32 number = 0;
        std::memcpy(&number, value.constData(), sizeof number);
        return number;
    }

    QString text(xcb_window_t window, xcb_atom_t name) const {
        QByteArray value = property(window, name, utf8String);
        if (value.isEmpty())
            value = property(window, name, XCB_ATOM_STRING);
        return QString::fromUtf8(value).section(QChar(0), 0, 0).trimmed();
    }

    // WM_CLASS holds "instance\0class\0".
    QStringList windowClass(xcb_window_t window) const {
        const QByteArray value = property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
        QStringList parts;
        for (const QByteArray& part : value.split('\0')) {
            if (!part.isEmpty())
                parts.append(QString::fromLocal8Bit(part));
        }
        return parts;
    }
};

LinuxWorkspace::LinuxWorkspace(QString procRoot, QStringList applicationDirectories, QByteArray display,
                               std::chrono::milliseconds pollInterval)
    : procRoot_(std::move(procRoot)), applicationDirectories_(std::move(applicationDirectories)),
      pollInterval_(pollInterval), x11_(X11::open(display)) {}

LinuxWorkspace::~LinuxWorkspace() = default;

QStringList LinuxWorkspace::defaultApplicationDirectories() {
    QStringList bases;
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    bases.append(!dataHome.isEmpty() && QDir::isAbsolutePath(dataHome)
                     ? dataHome
                     : QDir::homePath() + QStringLiteral("/.local/share"));
    QStringList dataDirs = qEnvironmentVariable("XDG_DATA_DIRS").split(u':', Qt::SkipEmptyParts);
    if (dataDirs.isEmpty())
        dataDirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    for (const QString& directory : dataDirs) {
        if (QDir::isAbsolutePath(directory))
            bases.append(directory);
    }
    QStringList directories;
    for (const QString& base : bases)
        directories.append(base + QStringLiteral("/applications"));
    directories.removeDuplicates();
    return directories;
}

std::optional<QString> LinuxWorkspace::desktopIdFromUnit(const QString& unitName) {
    QString name = unitName;
    bool scope = false;
    if (name.endsWith(QLatin1String(".scope"))) {
        scope = true;
        name.chop(6);
    } else if (name.endsWith(QLatin1String(".service"))) {
        name.chop(8);
    } else {
        return std::nullopt;
    }
    if (!name.startsWith(QLatin1String("app-")))
        return std::nullopt;
    name = name.mid(4);
    // Services may carry an instance after "@"; scopes end in "-<random>".
    name = name.section(u'@', 0, 0);
    QStringList parts = name.split(u'-');
    if (scope) {
        if (parts.size() < 2)
            return std::nullopt;
        parts.removeLast();
    }
    if (parts.size() >= 2 && knownLaunchers.contains(parts.first()))
        parts.removeFirst();
    // Dashes inside the ID are escaped in current unit names; older launchers left them bare.
    const QString identifier = unescapeUnitName(parts.join(u'-'));
    if (identifier.isEmpty())
        return std::nullopt;
    return identifier;
}

std::optional<QString> LinuxWorkspace::desktopIdFromCgroup(const QByteArray& content) {
    // "0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-org.gnome.Terminal-1234.scope"
    for (const QByteArray& line : content.split('\n')) {
        // "hierarchy:controllers:path"; the path itself may contain colons.
        const qsizetype first = line.indexOf(':');
        const qsizetype second = first < 0 ? -1 : line.indexOf(':', first + 1);
        if (second < 0)
            continue;
        const QByteArray path = line.mid(second + 1).trimmed();
        const QList<QByteArray> components = path.split('/');
        for (auto component = components.crbegin(); component != components.crend(); ++component) {
            if (auto identifier = desktopIdFromUnit(QString::fromUtf8(*component)))
                return identifier;
        }
    }
    return std::nullopt;
}

std::optional<QString> LinuxWorkspace::desktopIdOfProcess(qint64 pid) const {
    QFile cgroup(procRoot_ + u'/' + QString::number(pid) + QStringLiteral("/cgroup"));
    if (!cgroup.open(QIODevice::ReadOnly))
        return std::nullopt;
    return desktopIdFromCgroup(cgroup.read(64 * 1024));
}

QList<RunningApplication> LinuxWorkspace::runningApplications() const {
    QList<qint64> pids;
    const QStringList entries = QDir(procRoot_).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (ok)
            pids.append(pid);
    }
    std::sort(pids.begin(), pids.end());

    QList<RunningApplication> applications;
    QSet<QString> seen;
    for (const qint64 pid : pids) {
        const std::optional<QString> identifier = desktopIdOfProcess(pid);
        if (!identifier || seen.contains(*identifier))
            continue;
        seen.insert(*identifier);
        applications.append(describe(*identifier));
    }
    return applications;
}

RunningApplication LinuxWorkspace::describe(const QString& identifier) const {
    RunningApplication application{identifier, QString(), ActivationPolicy::prohibited};
    if (const std::optional<QString> location = applicationLocation(identifier)) {
        if (const std::optional<LinuxDesktopEntry> entry = LinuxDesktopEntry::read(*location)) {
            application.localizedName =
                entry->localizedValue(QStringLiteral("Name"), currentLocale()).value_or(QString());
            if (entry->isVisibleApplication())
                application.activationPolicy = ActivationPolicy::regular;
        }
    }
    return application;
}

std::optional<RunningApplication> LinuxWorkspace::frontmostApplication() const {
    if (!x11_)
        return std::nullopt;
    std::optional<RunningApplication> frontmost = frontmostFromX11();
    // Waiting for the replies above may have read change events off the socket into the connection's queue,
    // where the socket notifier would never see them.
    takeX11Events(false);
    return frontmost;
}

std::optional<RunningApplication> LinuxWorkspace::frontmostFromX11() const {
    const std::optional<quint32> window = x11_->cardinal(x11_->root, x11_->activeWindow, XCB_ATOM_WINDOW);
    if (!window || *window == 0)
        return std::nullopt;

    std::optional<QString> identifier;
    if (const auto pid = x11_->cardinal(*window, x11_->wmPid, XCB_ATOM_CARDINAL))
        identifier = desktopIdOfProcess(*pid);
    if (!identifier) {
        for (const xcb_atom_t hint : {x11_->gtkApplicationId, x11_->kdeDesktopFile}) {
            const QString value = x11_->text(*window, hint);
            if (!value.isEmpty()) {
                identifier = value.endsWith(QLatin1String(".desktop")) ? value.chopped(8) : value;
                break;
            }
        }
    }
    const QStringList windowClass = x11_->windowClass(*window);
    if (!identifier && !windowClass.isEmpty()) {
        // Last resort: the class name against StartupWMClass and the desktop files' own names.
        for (const QString& directory : applicationDirectories_) {
            QDirIterator files(directory, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext() && !identifier) {
                const QString path = files.next();
                const QString id = desktopIdOf(directory, path);
                const std::optional<LinuxDesktopEntry> entry = LinuxDesktopEntry::read(path);
                const QString startupClass =
                    entry ? entry->value(QStringLiteral("StartupWMClass")).value_or(QString()) : QString();
                for (const QString& name : windowClass) {
                    if (name == startupClass || name.compare(id, Qt::CaseInsensitive) == 0 ||
                        name.compare(id.section(u'.', -1), Qt::CaseInsensitive) == 0) {
                        identifier = id;
                        break;
                    }
                }
            }
            if (identifier)
                break;
        }
    }
    if (!identifier)
        return RunningApplication{QString(), windowClass.value(1, windowClass.value(0)), ActivationPolicy::regular};
    RunningApplication application = describe(*identifier);
    // A window the window manager manages makes its owner a regular application.
    application.activationPolicy = ActivationPolicy::regular;
    return application;
}

std::optional<QString> LinuxWorkspace::applicationLocation(const QString& identifier) const {
    const QString wanted = identifier.endsWith(QLatin1String(".desktop")) ? identifier.chopped(8) : identifier;
    if (wanted.isEmpty())
        return std::nullopt;
    for (const QString& directory : applicationDirectories_) {
        // The usual case first: the file right in the directory.
        const QFileInfo direct(directory + u'/' + wanted + QStringLiteral(".desktop"));
        if (isOrdinaryDesktopFile(direct))
            return direct.absoluteFilePath();
        QDirIterator files(directory, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (desktopIdOf(directory, path) == wanted)
                return path;
        }
    }
    return std::nullopt;
}

std::optional<ApplicationBundle> LinuxWorkspace::applicationAt(const QString& location) const {
    const QFileInfo info(location);
    if (!isOrdinaryDesktopFile(info))
        return std::nullopt;
    const std::optional<LinuxDesktopEntry> entry = LinuxDesktopEntry::read(location);
    if (!entry || entry->value(QStringLiteral("Type")) != QStringLiteral("Application"))
        return std::nullopt;
    QString identifier = info.completeBaseName();
    for (const QString& directory : applicationDirectories_) {
        const QString canonicalDirectory = QFileInfo(directory).canonicalFilePath();
        if (!canonicalDirectory.isEmpty() && info.canonicalFilePath().startsWith(canonicalDirectory + u'/')) {
            identifier = desktopIdOf(canonicalDirectory, info.canonicalFilePath());
            break;
        }
    }
    return ApplicationBundle{identifier,
                             entry->localizedValue(QStringLiteral("Name"), currentLocale()).value_or(QString())};
}

void LinuxWorkspace::observeApplicationChanges(std::function<void()> handler) {
    handler_ = std::move(handler);
    lastSignature_ = changeSignature();
    if (!pollTimer_) {
        // Scopes come and go without any notification a user process can subscribe to cheaply.
        pollTimer_ = std::make_unique<QTimer>();
        pollTimer_->setInterval(pollInterval_);
        QObject::connect(pollTimer_.get(), &QTimer::timeout, pollTimer_.get(), [this] { checkForChanges(); });
        pollTimer_->start();
    }
    if (x11_ && !x11Notifier_) {
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(x11_->connection, x11_->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(x11_->connection);
        x11Notifier_ =
            std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(x11_->connection), QSocketNotifier::Read);
        QObject::connect(x11Notifier_.get(), &QSocketNotifier::activated, x11Notifier_.get(),
                         [this] { takeX11Events(true); });
    }
}

void LinuxWorkspace::takeX11Events(bool readSocket) const {
    if (!x11Notifier_)
        return;
    bool relevant = false;
    while (xcb_generic_event_t* event =
               readSocket ? xcb_poll_for_event(x11_->connection) : xcb_poll_for_queued_event(x11_->connection)) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
            relevant = relevant || property->atom == x11_->activeWindow || property->atom == x11_->clientList;
        }
        std::free(event);
    }
    if (!relevant || x11CheckQueued_)
        return;
    // Checked from the event loop: the check itself queries the server, and this may run inside such a query.
    x11CheckQueued_ = true;
    QTimer::singleShot(0, x11Notifier_.get(), [this] {
        x11CheckQueued_ = false;
        const_cast<LinuxWorkspace*>(this)->checkForChanges();
    });
}

QString LinuxWorkspace::changeSignature() const {
    QStringList identifiers;
    for (const RunningApplication& application : runningApplications())
        identifiers.append(application.identifier);
    const std::optional<RunningApplication> frontmost = frontmostApplication();
    return identifiers.join(u'\n') + QStringLiteral("\n|") +
           (frontmost ? frontmost->identifier + u'/' + frontmost->localizedName : QString());
}

void LinuxWorkspace::checkForChanges() {
    const QString signature = changeSignature();
    if (signature == lastSignature_)
        return;
    lastSignature_ = signature;
    if (handler_)
        handler_();
}
