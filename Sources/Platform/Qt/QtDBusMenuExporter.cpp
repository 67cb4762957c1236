#include "QtDBusMenuExporter.h"

#include <QAction>
#include <QActionEvent>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QGuiApplication>
#include <QMenu>
#include <QMetaObject>

// The wire forms of the menu's types.

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const DBusMenuLayoutItem& child : item.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayoutItem& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.beginArray();
    item.children.clear();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        item.children.append(qdbus_cast<DBusMenuLayoutItem>(child.variant()));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemProperties& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemProperties& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemRemovedProperties& item) {
    argument.beginStructure();
    argument << item.id << item.names;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemRemovedProperties& item) {
    argument.beginStructure();
    argument >> item.id >> item.names;
    argument.endStructure();
    return argument;
}

void registerDBusMenuTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<DBusMenuLayoutItem>();
        qDBusRegisterMetaType<DBusMenuItemProperties>();
        qDBusRegisterMetaType<QList<DBusMenuItemProperties>>();
        qDBusRegisterMetaType<DBusMenuItemRemovedProperties>();
        qDBusRegisterMetaType<QList<DBusMenuItemRemovedProperties>>();
        qDBusRegisterMetaType<QList<int>>();
        return true;
    }();
    (void)registered;
}

namespace {

// dbusmenu marks the mnemonic with "_" where Qt uses "&".
QString dbusMenuLabel(const QString& text) {
    QString label;
    label.reserve(text.size());
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar character = text.at(index);
        if (character == QLatin1Char('&')) {
            if (index + 1 < text.size() && text.at(index + 1) == QLatin1Char('&')) {
                label += QLatin1Char('&');
                ++index;
            } else {
                label += QLatin1Char('_');
            }
        } else if (character == QLatin1Char('_')) {
            label += QStringLiteral("__");
        } else {
            label += character;
        }
    }
    return label;
}

} // namespace

QtDBusMenuExporter::QtDBusMenuExporter(QMenu* menu, QObject* parent) : QObject(parent), menu_(menu) {
    registerDBusMenuTypes();
    if (menu)
        watch(menu);
}

QtDBusMenuExporter::~QtDBusMenuExporter() = default;

void QtDBusMenuExporter::watch(QMenu* menu) {
    menu->installEventFilter(this);
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions) {
        if (QMenu* submenu = action->menu<QMenu*>())
            watch(submenu);
    }
}

bool QtDBusMenuExporter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::ActionAdded || type == QEvent::ActionChanged || type == QEvent::ActionRemoved) {
        if (type == QEvent::ActionAdded) {
            if (QMenu* submenu = static_cast<QActionEvent*>(event)->action()->menu<QMenu*>())
                watch(submenu);
        }
        changed();
    }
    return QObject::eventFilter(watched, event);
}

void QtDBusMenuExporter::changed() {
    // A new menu value changes many actions at once; the host hears of it once, when the update is done.
    if (updatePending_)
        return;
    updatePending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            updatePending_ = false;
            ++revision_;
            emit layoutUpdated(revision_, 0);
        },
        Qt::QueuedConnection);
}

int QtDBusMenuExporter::idOf(QAction* action) const {
    if (const auto known = ids_.constFind(action); known != ids_.constEnd())
        return *known;
    const int id = nextId_++;
    ids_.insert(action, id);
    actions_.insert(id, action);
    // The action's address may be reused by a later action once this one is gone.
    QObject::connect(action, &QObject::destroyed, this, [this, action] { ids_.remove(action); });
    return id;
}

QVariantMap QtDBusMenuExporter::propertiesOf(const QAction* action) const {
    QVariantMap properties;
    if (action->isSeparator()) {
        properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
    } else {
        properties.insert(QStringLiteral("label"), dbusMenuLabel(action->text()));
        if (action->menu<QMenu*>())
            properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    }
    if (!action->isEnabled())
        properties.insert(QStringLiteral("enabled"), false);
    if (!action->isVisible())
        properties.insert(QStringLiteral("visible"), false);
    return properties;
}

DBusMenuLayoutItem QtDBusMenuExporter::layoutOf(int id, QMenu* menu, int depth) const {
    DBusMenuLayoutItem item;
    item.id = id;
    if (id != 0) {
        if (QAction* action = actions_.value(id))
            item.properties = propertiesOf(action);
    } else {
        item.properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    }
    if (!menu || depth == 0)
        return item;
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions)
        item.children.append(layoutOf(idOf(action), action->menu<QMenu*>(), depth < 0 ? depth : depth - 1));
    return item;
}

DBusMenuLayoutItem QtDBusMenuExporter::layout(int parentId, int depth) const {
    if (parentId == 0)
        return layoutOf(0, menu_, depth);
    // An id a host still holds from an earlier layout: its entry, with no children if it has gone.
    QAction* action = actions_.value(parentId);
    return layoutOf(parentId, action ? action->menu<QMenu*>() : nullptr, depth);
}

QList<DBusMenuItemProperties> QtDBusMenuExporter::properties(const QList<int>& ids) const {
    QList<DBusMenuItemProperties> found;
    for (const int id : ids) {
        if (QAction* action = actions_.value(id))
            found.append({id, propertiesOf(action)});
    }
    return found;
}

void QtDBusMenuExporter::event(int id, const QString& eventId) {
    if (id == 0 && (eventId == QLatin1String("opened") || eventId == QLatin1String("closed"))) {
        setOpenInHost(eventId == QLatin1String("opened"));
        return;
    }
    if (eventId != QLatin1String("clicked"))
        return;
    QAction* action = actions_.value(id);
    if (!action || !action->isEnabled() || action->menu<QMenu*>())
        return;
    // After the bus call has returned, as a click in a menu is delivered.
    QMetaObject::invokeMethod(
        action,
        [guarded = QPointer<QAction>(action)] {
            if (guarded)
                guarded->trigger();
        },
        Qt::QueuedConnection);
}

void QtDBusMenuExporter::aboutToShow(int id) {
    if (id == 0)
        setOpenInHost(true);
}

void QtDBusMenuExporter::setOpenInHost(bool open) {
    // A host calls AboutToShow, sends "opened", or both; it sends "closed" once.
    if (openInHost_ == open || !menu_)
        return;
    openInHost_ = open;
    if (open)
        emit menu_->aboutToShow();
    else
        emit menu_->aboutToHide();
}

QtDBusMenuAdaptor::QtDBusMenuAdaptor(QtDBusMenuExporter* exporter)
    : QDBusAbstractAdaptor(exporter), exporter_(exporter) {
    connect(exporter, &QtDBusMenuExporter::layoutUpdated, this, &QtDBusMenuAdaptor::LayoutUpdated);
}

QString QtDBusMenuAdaptor::textDirection() const {
    return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr");
}

uint QtDBusMenuAdaptor::GetLayout(int parentId, int recursionDepth, const QStringList&, DBusMenuLayoutItem& layout) {
    layout = exporter_->layout(parentId, recursionDepth);
    return exporter_->revision();
}

QList<DBusMenuItemProperties> QtDBusMenuAdaptor::GetGroupProperties(const QList<int>& ids, const QStringList&) {
    return exporter_->properties(ids);
}

QDBusVariant QtDBusMenuAdaptor::GetProperty(int id, const QString& name) {
    const QList<DBusMenuItemProperties> found = exporter_->properties({id});
    return QDBusVariant(found.isEmpty() ? QVariant() : found.constFirst().properties.value(name));
}

void QtDBusMenuAdaptor::Event(int id, const QString& eventId, const QDBusVariant&, uint) {
    exporter_->event(id, eventId);
}

QList<int> QtDBusMenuAdaptor::EventGroup(const QDBusArgument& events) {
    QList<int> unknown;
    events.beginArray();
    while (!events.atEnd()) {
        int id = 0;
        QString eventId;
        QDBusVariant data;
        uint timestamp = 0;
        events.beginStructure();
        events >> id >> eventId >> data >> timestamp;
        events.endStructure();
        if (exporter_->properties({id}).isEmpty())
            unknown.append(id);
        else
            exporter_->event(id, eventId);
    }
    events.endArray();
    return unknown;
}

bool QtDBusMenuAdaptor::AboutToShow(int id) {
    exporter_->aboutToShow(id);
    // The menu is always up to date: nothing to fetch first.
    return false;
}

QList<int> QtDBusMenuAdaptor::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    for (const int id : ids)
        exporter_->aboutToShow(id);
    idErrors.clear();
    return {};
}
