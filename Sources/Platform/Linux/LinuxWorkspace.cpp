#include "LinuxWorkspace.h"

#include "LinuxAppUnitWatch.h"
#include "LinuxDesktopEntry.h"
#include "LinuxWaylandWindows.h"
#include "LinuxX11Desktop.h"
#include "LinuxX11Fullscreen.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// How long after the first of a burst of change events the applications are looked at.
constexpr std::chrono::milliseconds settleTime(100);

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

QString desktopIdOf(const QString& directory, const QString& filePath) {
    QString relative = QDir(directory).relativeFilePath(filePath);
    relative.chop(int(sizeof(".desktop") - 1));
    return relative.replace(u'/', u'-');
}

bool isOrdinaryDesktopFile(const QFileInfo& info) {
    return info.isFile() && info.fileName().endsWith(QLatin1String(".desktop"));
}

} // namespace

LinuxWorkspace::LinuxWorkspace(QString procRoot, QStringList applicationDirectories, QByteArray display,
                               QDBusConnection sessionBus, std::chrono::milliseconds fallbackInterval)
    : procRoot_(std::move(procRoot)), applicationDirectories_(std::move(applicationDirectories)),
      entries_(applicationDirectories_), sessionBus_(std::move(sessionBus)), fallbackInterval_(fallbackInterval),
      x11_(LinuxX11Desktop::open(display)), x11Fullscreen_(LinuxX11Fullscreen::open(display)),
      wayland_(display.isEmpty() ? LinuxWaylandWindows::open() : nullptr) {
    // A compositor that tells nothing of its windows (GNOME Shell) still shows those of X11 programs through
    // Xwayland: they count as running and may be fullscreen, but the X server's active window is not the focus.
    if (!x11_ && !wayland_ && display.isEmpty() && defaultDisplay().isEmpty() &&
        !qEnvironmentVariableIsEmpty("DISPLAY")) {
        x11_ = LinuxX11Desktop::open(qgetenv("DISPLAY"));
        x11Fullscreen_ = LinuxX11Fullscreen::open(qgetenv("DISPLAY"));
        xwaylandOnly_ = x11_ != nullptr;
    }
}

LinuxWorkspace::~LinuxWorkspace() = default;

QByteArray LinuxWorkspace::defaultDisplay() {
    // Under Wayland the X server only holds the windows of X11 programs, and its active window is not the focus.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland"))
        return {};
    return qgetenv("DISPLAY");
}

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
    // Dashes inside the ID are escaped in current unit names; older launchers left them bare. An escape can also
    // make a "/", which no desktop-file ID has.
    const QString identifier = unescapeUnitName(parts.join(u'-'));
    if (!LinuxDesktopEntryIndex::isValidId(identifier))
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
    // Small and of unknown size, as every /proc file: read to the end rather than into a large buffer.
    return desktopIdFromCgroup(cgroup.readAll());
}

QStringList LinuxWorkspace::scopeApplications() const {
    QList<qint64> pids;
    const QStringList entries = QDir(procRoot_).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (ok)
            pids.append(pid);
    }
    std::sort(pids.begin(), pids.end());
    QStringList identifiers;
    for (const qint64 pid : pids) {
        const std::optional<QString> identifier = desktopIdOfProcess(pid);
        if (identifier && !identifiers.contains(*identifier))
            identifiers.append(*identifier);
    }
    return identifiers;
}

QStringList LinuxWorkspace::runningIdentifiers(QSet<QString>& windowed, QSet<QString>& own) const {
    QStringList identifiers = scopeApplications();
    if (const std::optional<QString> ownScope = desktopIdOfProcess(QCoreApplication::applicationPid()))
        own.insert(*ownScope);
    if (wayland_) {
        for (const WaylandToplevel& toplevel : wayland_->toplevels()) {
            const QString identifier = desktopIdOfToplevel(toplevel);
            if (identifier.isEmpty())
                continue;
            (toplevel.pid == QCoreApplication::applicationPid() ? own : windowed).insert(identifier);
            if (!identifiers.contains(identifier))
                identifiers.append(identifier);
        }
    }
    if (!x11_)
        return identifiers;
    const QList<quint32> clients = x11_->clientWindows();
    // Windows that are gone take what was found about them along.
    const QSet<quint32> present(clients.cbegin(), clients.cend());
    windows_.removeIf([&present](const auto& entry) { return !present.contains(entry.key()); });
    // New windows are asked about together: the server answers them all in one round trip.
    QList<quint32> unknown;
    for (const quint32 window : clients)
        if (!windows_.contains(window))
            unknown.append(window);
    const QList<X11WindowFacts> facts = x11_->facts(unknown);
    for (qsizetype index = 0; index < unknown.size(); ++index)
        windowApplication(unknown.at(index), facts.at(index));
    for (const quint32 window : clients) {
        const WindowApplication owner = windowApplication(window);
        const QString& identifier = owner.identifier;
        if (identifier.isEmpty())
            continue;
        (owner.own ? own : windowed).insert(identifier);
        if (!identifiers.contains(identifier))
            identifiers.append(identifier);
    }
    takeX11Events(false);
    return identifiers;
}

QList<RunningApplication> LinuxWorkspace::runningApplications() const {
    QSet<QString> windowed;
    QSet<QString> own;
    const QStringList identifiers = runningIdentifiers(windowed, own);
    QList<RunningApplication> applications;
    applications.reserve(identifiers.size());
    for (const QString& identifier : identifiers) {
        RunningApplication application = describe(identifier);
        // A window the window manager manages makes its owner a regular application; this application runs as an
        // accessory even while one of its dialogs is open.
        if (own.contains(identifier))
            application.activationPolicy = ActivationPolicy::accessory;
        else if (windowed.contains(identifier))
            application.activationPolicy = ActivationPolicy::regular;
        applications.append(application);
    }
    return applications;
}

RunningApplication LinuxWorkspace::describe(const QString& identifier) const {
    RunningApplication application{identifier, QString(), ActivationPolicy::prohibited};
    if (const LinuxDesktopEntryIndex::Entry* entry = entries_.find(identifier)) {
        application.localizedName = entry->name;
        if (entry->visible)
            application.activationPolicy = ActivationPolicy::regular;
    }
    return application;
}

std::optional<RunningApplication> LinuxWorkspace::frontmostApplication() const {
    if (!x11_ || xwaylandOnly_)
        return waylandFrontmost();
    const std::optional<quint32> active = x11_->activeWindow();
    std::optional<RunningApplication> frontmost;
    if (active) {
        const WindowApplication owner = windowApplication(*active);
        if (owner.identifier.isEmpty()) {
            frontmost = RunningApplication{QString(), owner.className, ActivationPolicy::regular};
        } else {
            frontmost = describe(owner.identifier);
            frontmost->activationPolicy = owner.own ? ActivationPolicy::accessory : ActivationPolicy::regular;
        }
    }
    takeX11Events(false);
    return frontmost;
}

LinuxWorkspace::WindowApplication LinuxWorkspace::windowApplication(quint32 window) const {
    if (const auto known = windows_.constFind(window); known != windows_.cend())
        return *known;
    return windowApplication(window, x11_->facts(window));
}

LinuxWorkspace::WindowApplication LinuxWorkspace::windowApplication(quint32 window, const X11WindowFacts& facts) const {
    std::optional<QString> identifier;
    // The process's app scope is what the launcher said; the hints are what the toolkit says; the class is a guess.
    if (facts.pid)
        identifier = desktopIdOfProcess(*facts.pid);
    // A hint is whatever the window's owner wrote: only a well-formed ID names an application.
    for (const QString& hint : {facts.gtkApplicationId, facts.kdeDesktopFile}) {
        const QString id = LinuxDesktopEntryIndex::withoutSuffix(hint);
        if (!identifier && LinuxDesktopEntryIndex::isValidId(id))
            identifier = id;
    }
    if (!identifier)
        identifier = desktopIdOfWindowClass(facts.windowClass);
    const WindowApplication application{identifier.value_or(QString()),
                                        facts.windowClass.value(1, facts.windowClass.value(0)),
                                        facts.pid == QCoreApplication::applicationPid()};
    windows_.insert(window, application);
    return application;
}

std::optional<RunningApplication> LinuxWorkspace::waylandFrontmost() const {
    if (!wayland_)
        return std::nullopt;
    for (const WaylandToplevel& toplevel : wayland_->toplevels()) {
        if (!toplevel.activated)
            continue;
        const QString identifier = desktopIdOfToplevel(toplevel);
        if (identifier.isEmpty())
            return RunningApplication{QString(), toplevel.appId.isEmpty() ? toplevel.windowClass : toplevel.appId,
                                      ActivationPolicy::regular};
        RunningApplication frontmost = describe(identifier);
        frontmost.activationPolicy = toplevel.pid == QCoreApplication::applicationPid() ? ActivationPolicy::accessory
                                                                                        : ActivationPolicy::regular;
        return frontmost;
    }
    return std::nullopt;
}

QString LinuxWorkspace::desktopIdOfToplevel(const WaylandToplevel& toplevel) const {
    const QString key =
        toplevel.appId + u'\n' + toplevel.windowClass + u'\n' + QString::number(toplevel.pid.value_or(0));
    if (const auto known = toplevelIds_.constFind(key); known != toplevelIds_.cend())
        return *known;
    // Qt and GTK set the app_id to the desktop-file ID; else the process's app scope says what the launcher started;
    // else the app_id, or an Xwayland window's class, is matched as an X11 class is.
    std::optional<QString> identifier;
    if (!toplevel.appId.isEmpty() && applicationLocation(toplevel.appId))
        identifier = toplevel.appId.endsWith(QLatin1String(".desktop")) ? toplevel.appId.chopped(8) : toplevel.appId;
    if (!identifier && toplevel.pid)
        identifier = desktopIdOfProcess(*toplevel.pid);
    if (!identifier) {
        QStringList names;
        for (const QString& name : {toplevel.appId, toplevel.windowClass}) {
            if (!name.isEmpty())
                names.append(name);
        }
        identifier = desktopIdOfWindowClass(names);
    }
    toplevelIds_.insert(key, identifier.value_or(QString()));
    return identifier.value_or(QString());
}

std::optional<QString> LinuxWorkspace::desktopIdOfWindowClass(const QStringList& windowClass) const {
    return entries_.idOfWindowClass(windowClass);
}

std::optional<QString> LinuxWorkspace::applicationLocation(const QString& identifier) const {
    if (const LinuxDesktopEntryIndex::Entry* entry = entries_.find(identifier))
        return entry->path;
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
    if (!LinuxDesktopEntryIndex::isValidId(identifier))
        identifier.clear();
    return ApplicationBundle{
        identifier, entry->localizedValue(QStringLiteral("Name"), LinuxDesktopEntry::userLocale()).value_or(QString())};
}

void LinuxWorkspace::observeApplicationChanges(std::function<void()> handler) {
    handler_ = std::move(handler);
    // From now on the desktop entries are read when they change, not when a window asks.
    entries_.watch();
    if (!changes_)
        changes_ = std::make_unique<ModalHold::Source>();
    if (!settle_) {
        settle_ = std::make_unique<QTimer>();
        settle_->setSingleShot(true);
        settle_->setInterval(settleTime);
        QObject::connect(settle_.get(), &QTimer::timeout, settle_.get(), [this] { checkForChanges(); });
    }
    if (x11_ && !x11Notifier_) {
        x11_->watchRootProperties();
        x11Notifier_ = std::make_unique<QSocketNotifier>(x11_->fileDescriptor(), QSocketNotifier::Read);
        QObject::connect(x11Notifier_.get(), &QSocketNotifier::activated, x11Notifier_.get(),
                         [this] { takeX11Events(true); });
    }
    if (x11Fullscreen_)
        x11Fullscreen_->observe([this] { changeAnnounced(); });
    if (wayland_)
        wayland_->observe([this] { changeAnnounced(); });
    if (!units_) {
        units_ = std::make_unique<LinuxAppUnitWatch>(sessionBus_, [this] { changeAnnounced(); });
        if (!units_->start())
            units_.reset();
    }
    if (!isEventDriven() && !fallback_) {
        // Nothing announces changes: look no more often than the automation does anyway.
        fallback_ = std::make_unique<QTimer>();
        fallback_->setTimerType(Qt::CoarseTimer);
        fallback_->setInterval(fallbackInterval_);
        QObject::connect(fallback_.get(), &QTimer::timeout, fallback_.get(), [this] { checkForChanges(); });
        fallback_->start();
        // A poll has nothing but this first look to compare with.
        lastSignature_ = changeSignature();
    }
    // Where events announce every change, the first look waits for the first event: reading /proc and the window
    // list now would hold up the launch, whose tray icon is embedded only once the event loop runs. That first
    // event is passed on whether or not it changed anything; the ones after it only when they did.
}

bool LinuxWorkspace::hasFullscreenWindow() const {
    if (x11Fullscreen_ && x11Fullscreen_->hasFullscreenWindow())
        return true;
    if (!wayland_)
        return false;
    const QList<WaylandToplevel> toplevels = wayland_->toplevels();
    return std::any_of(toplevels.cbegin(), toplevels.cend(),
                       [](const WaylandToplevel& toplevel) { return toplevel.fullscreen; });
}

bool LinuxWorkspace::knowsFrontmostApplication() const {
    return (x11_ && !xwaylandOnly_) || wayland_;
}

bool LinuxWorkspace::isEventDriven() const {
    return x11Notifier_ || units_;
}

void LinuxWorkspace::takeX11Events(bool readSocket) const {
    if (!x11Notifier_)
        return;
    const bool changed = x11_->takeEvents(readSocket);
    if (x11_->hasFailed()) {
        // A closed connection stays readable for ever.
        x11Notifier_->setEnabled(false);
        return;
    }
    if (changed)
        changeAnnounced();
}

void LinuxWorkspace::changeAnnounced() const {
    // One launch sets the window list, the stacking and the active window one after another: they are looked at
    // together, a moment after the first. Looking is never done inside the event's own handler, which may run
    // inside a query of ours.
    if (settle_ && !settle_->isActive())
        settle_->start();
}

QString LinuxWorkspace::changeSignature() const {
    // The identifiers are enough to tell a change; naming them all would read every desktop entry.
    QSet<QString> windowed;
    QSet<QString> own;
    QStringList identifiers = runningIdentifiers(windowed, own);
    identifiers.sort();
    const std::optional<RunningApplication> frontmost = frontmostApplication();
    return identifiers.join(u'\n') + QStringLiteral("\n|") +
           (frontmost ? frontmost->identifier + u'/' + frontmost->localizedName : QString()) +
           (hasFullscreenWindow() ? QStringLiteral("|fullscreen") : QString());
}

void LinuxWorkspace::checkForChanges() {
    const QString signature = changeSignature();
    if (lastSignature_ && signature == *lastSignature_)
        return;
    lastSignature_ = signature;
    changes_->deliver([this] {
        if (handler_)
            handler_();
    });
}
