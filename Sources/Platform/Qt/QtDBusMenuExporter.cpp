/*
 * Serves a QMenu tree to dbusmenu hosts by walking the live menu again for each request
 * (shownActions), so a host reaches only actions the menu holds now. Each action gets a lasting id
 * from idOf. Event filters on the menu and every submenu count each action change in changes_ and
 * fold a burst of changes into one queued layoutUpdated with a raised revision_. layoutOf records
 * in readAt_ the change count at which a host read an entry's children, and aboutToShow compares
 * against it to tell the host whether to read again. Host "opened" and "closed" events keep
 * openFor_, which setOpen turns into aboutToShow and aboutToHide on the menu; clicks trigger
 * actions through a queued call.
 */
#include "QtDBusMenuExporter.h"

#include <QAction>
#include <QActionEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMetaObject>

#include <algorithm>

namespace {

// Standard D-Bus error names: InvalidArgs for unknown ids and bad depths, UnknownProperty for
// property(), LimitsExceeded for lists that refuseLongList rejects.
const QString invalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
const QString unknownProperty = QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty");
const QString limitsExceeded = QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded");

// The refusal for any id that shownActions does not hold, and for the batch calls when every id
// they name fails.
DBusMenuRefusal unknownEntry(int id) {
    return {invalidArgs, QStringLiteral("The menu shows no entry with the id %1.").arg(id)};
}

// dbusmenu marks the mnemonic with "_" where Qt uses "&".
QString dbusMenuLabel(const QString& text) {
    QString label;
    label.reserve(text.size());
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar character = text.at(index);
        // Worked example: "Save && _Quit &Now" becomes "Save & __Quit _Now". A doubled "&" is a
        // literal "&", a single one becomes the mnemonic "_", and a literal "_" is doubled so it
        // is not read as a mnemonic.
        if (character == QLatin1Char('&')) {
            // The bounds check lets a trailing single "&" fall through to the else branch, where
            // it becomes a trailing "_".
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

// The key's name as libdbusmenu's hosts parse it: GDK's key names, which name punctuation in words ("comma"); a
// letter or a digit is itself.
QString dbusMenuKeyName(Qt::Key key) {
    static const QHash<Qt::Key, QString> words{
        {Qt::Key_Comma, QStringLiteral("comma")},        {Qt::Key_Period, QStringLiteral("period")},
        {Qt::Key_Slash, QStringLiteral("slash")},        {Qt::Key_Semicolon, QStringLiteral("semicolon")},
        {Qt::Key_Minus, QStringLiteral("minus")},        {Qt::Key_Plus, QStringLiteral("plus")},
        {Qt::Key_Equal, QStringLiteral("equal")},        {Qt::Key_Space, QStringLiteral("space")},
        {Qt::Key_Backslash, QStringLiteral("backslash")}};
    if (const auto word = words.constFind(key); word != words.constEnd())
        return *word;
    // Keys outside the table take Qt's portable name for the key alone, with no modifiers.
    const QString name = QKeySequence(key).toString(QKeySequence::PortableText);
    // Only one-character names are lowercased: Qt::Key_A gives "A" and then "a", while longer
    // names such as "F5" keep Qt's spelling.
    return name.size() == 1 ? name.toLower() : name;
}

// Each key combination in the sequence becomes one inner list: its modifiers in the fixed order
// Control, Alt, Shift, Super, then the key's name. Ctrl+Shift+S gives [["Control","Shift","s"]],
// and a two-step sequence gives two lists.
DBusMenuShortcut dbusMenuShortcut(const QKeySequence& sequence) {
    DBusMenuShortcut shortcut;
    for (int index = 0; index < sequence.count(); ++index) {
        const QKeyCombination combination = sequence[uint(index)];
        const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
        QStringList keys;
        if (modifiers & Qt::ControlModifier)
            keys.append(QStringLiteral("Control"));
        if (modifiers & Qt::AltModifier)
            keys.append(QStringLiteral("Alt"));
        if (modifiers & Qt::ShiftModifier)
            keys.append(QStringLiteral("Shift"));
        if (modifiers & Qt::MetaModifier)
            keys.append(QStringLiteral("Super"));
        keys.append(dbusMenuKeyName(combination.key()));
        shortcut.append(keys);
    }
    return shortcut;
}

// Works on its own copy of the map. An empty name list keeps every property, and a requested name
// the map lacks is simply absent from the result.
QVariantMap selected(QVariantMap properties, const QStringList& names) {
    if (names.isEmpty())
        return properties;
    // erase returns the iterator after the removed entry, so the loop advances by hand only when
    // it keeps an entry.
    for (auto property = properties.begin(); property != properties.end();) {
        if (names.contains(property.key()))
            ++property;
        else
            property = properties.erase(property);
    }
    return properties;
}

} // namespace

QtDBusMenuExporter::QtDBusMenuExporter(QMenu* menu, QObject* parent) : QObject(parent), menu_(menu) {
    // The wire types are registered before any answer is built. With a null menu, only the root
    // entry 0 can be reached.
    registerDBusMenuTypes();
    if (menu)
        watch(menu);
}

QtDBusMenuExporter::~QtDBusMenuExporter() {
    // A panel that goes away with its host never says "closed".
    setOpen(false);
}

// Filters only the submenus present now; a submenu added later is watched from eventFilter when
// its ActionAdded arrives.
void QtDBusMenuExporter::watch(QMenu* menu) {
    menu->installEventFilter(this);
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions) {
        if (QMenu* submenu = action->menu<QMenu*>())
            watch(submenu);
    }
}

// Never consumes the event: after counting the change, it hands the event to the base class.
bool QtDBusMenuExporter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::ActionAdded || type == QEvent::ActionChanged || type == QEvent::ActionRemoved) {
        // Only additions can bring in a new submenu, and that submenu's own changes must reach
        // this filter too.
        if (type == QEvent::ActionAdded) {
            if (QMenu* submenu = static_cast<QActionEvent*>(event)->action()->menu<QMenu*>())
                watch(submenu);
        }
        changed();
    }
    return QObject::eventFilter(watched, event);
}

// changes_ rises at once with each call, but the announcement is queued. Three ActionChanged
// events in one handler raise changes_ by 3 and emit a single layoutUpdated with the revision
// raised by 1.
void QtDBusMenuExporter::changed() {
    ++changes_;
    // A new menu value changes many actions at once; the host hears of it once, when the update is done.
    if (updatePending_)
        return;
    updatePending_ = true;
    // The lambda runs only once control is back in the event loop, after the whole burst of
    // changes. Parent 0 tells the host to read the layout from the root.
    QMetaObject::invokeMethod(
        this,
        [this] {
            updatePending_ = false;
            ++revision_;
            emit layoutUpdated(revision_, 0);
        },
        Qt::QueuedConnection);
}

// The first lookup assigns the next number from 1 upward, 0 being the menu itself. nextId_ only
// grows, so a removed action's id is never handed to another action.
int QtDBusMenuExporter::idOf(QAction* action) {
    if (const auto known = ids_.constFind(action); known != ids_.constEnd())
        return *known;
    const int id = nextId_++;
    ids_.insert(action, id);
    // The action's address may be reused by a later action once this one is gone.
    QObject::connect(action, &QObject::destroyed, this, [this, action] { ids_.remove(action); });
    return id;
}

QHash<int, QAction*> QtDBusMenuExporter::shownActions() {
    // A few dozen entries at most: walked afresh for each request, so that nothing a host reaches can have left the
    // menu.
    QHash<int, QAction*> shown{{0, nullptr}};
    // The generic lambda takes itself as a parameter to recurse into submenus. Calling idOf here
    // also gives every action an id before any host sees it.
    const auto walk = [this, &shown](const auto& self, const QMenu* menu) -> void {
        const QList<QAction*> actions = menu->actions();
        for (QAction* action : actions) {
            shown.insert(idOf(action), action);
            if (const QMenu* submenu = action->menu<QMenu*>())
                self(self, submenu);
        }
    };
    if (menu_)
        walk(walk, menu_);
    return shown;
}

// Only values that differ from the usual ones are sent: "enabled" and "visible" appear only when
// false, so an ordinary enabled, visible item carries neither.
QVariantMap QtDBusMenuExporter::propertiesOf(int id, const QAction* action, const QStringList& names) const {
    QVariantMap properties;
    // The root, or an entry with no action, carries only children-display.
    if (id == 0 || !action) {
        properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
        return selected(properties, names);
    }
    // A separator gets no label or shortcut, but can still be marked disabled or hidden below.
    if (action->isSeparator()) {
        properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
    } else {
        properties.insert(QStringLiteral("label"), dbusMenuLabel(action->text()));
        if (action->menu<QMenu*>())
            properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
        if (!action->shortcut().isEmpty())
            properties.insert(QStringLiteral("shortcut"), QVariant::fromValue(dbusMenuShortcut(action->shortcut())));
    }
    if (!action->isEnabled())
        properties.insert(QStringLiteral("enabled"), false);
    if (!action->isVisible())
        properties.insert(QStringLiteral("visible"), false);
    return selected(properties, names);
}

DBusMenuLayoutItem QtDBusMenuExporter::layoutOf(int id, QMenu* menu, int depth, const QStringList& names) {
    DBusMenuLayoutItem item;
    item.id = id;
    // The root passes no action, so it gets the root's properties. A submenu entry is described by
    // its menu's menuAction.
    item.properties = propertiesOf(id, id == 0 ? nullptr : menu ? menu->menuAction() : nullptr, names);
    // Depth 0, or an entry without a menu, answers the item alone. readAt_ is written only when
    // children are actually listed.
    if (!menu || depth == 0)
        return item;
    readAt_.insert(id, changes_);
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions) {
        const int childId = idOf(action);
        if (QMenu* submenu = action->menu<QMenu*>()) {
            // -1 stays -1 all the way down, while a positive depth shrinks by one per level. From
            // the root at depth 1, a submenu child is listed at depth 0, so it carries its
            // properties without its own children.
            item.children.append(layoutOf(childId, submenu, depth < 0 ? depth : depth - 1, names));
        } else {
            DBusMenuLayoutItem child;
            child.id = childId;
            child.properties = propertiesOf(childId, action, names);
            item.children.append(child);
        }
    }
    return item;
}

// A list as long as the entry count passes. With 5 entries shown, the root included, 6 ids are
// refused.
std::optional<DBusMenuRefusal> QtDBusMenuExporter::refuseLongList(qsizetype length, qsizetype entries) const {
    if (length <= entries)
        return std::nullopt;
    return DBusMenuRefusal{limitsExceeded,
                           QStringLiteral("The request names %1 entries; the menu has %2.").arg(length).arg(entries)};
}

DBusMenuAnswer<DBusMenuLayoutItem> QtDBusMenuExporter::layout(int parentId, int depth, const QStringList& names) {
    // -1 means unlimited and 0 or more is a real depth; anything below -1 is refused before the
    // menu is walked.
    if (depth < -1)
        return DBusMenuRefusal{invalidArgs, QStringLiteral("The depth %1 is neither -1 nor a depth.").arg(depth)};
    if (names.size() > mostPropertyNames)
        return *refuseLongList(names.size(), mostPropertyNames);
    const QHash<int, QAction*> shown = shownActions();
    if (!shown.contains(parentId))
        return unknownEntry(parentId);
    if (parentId == 0)
        return layoutOf(0, menu_, depth, names);
    // A non-root id that passed the check above always maps to a real action here.
    QAction* action = shown.value(parentId);
    if (QMenu* submenu = action->menu<QMenu*>())
        return layoutOf(parentId, submenu, depth, names);
    // A leaf entry answers with its own properties and no children.
    DBusMenuLayoutItem item;
    item.id = parentId;
    item.properties = propertiesOf(parentId, action, names);
    return item;
}

DBusMenuAnswer<QList<DBusMenuItemProperties>> QtDBusMenuExporter::properties(const QList<int>& ids,
                                                                             const QStringList& names) {
    if (names.size() > mostPropertyNames)
        return *refuseLongList(names.size(), mostPropertyNames);
    const QHash<int, QAction*> shown = shownActions();
    // The limit is the number of shown entries, the root counted. Duplicate ids fit within that
    // limit and are answered once per occurrence.
    if (const auto refusal = refuseLongList(ids.size(), shown.size()))
        return *refusal;
    QList<int> wanted = ids;
    // An empty id list asks for every shown entry, sorted ascending so the root's 0 comes first.
    if (wanted.isEmpty()) {
        wanted = shown.keys();
        std::sort(wanted.begin(), wanted.end());
    }
    QList<DBusMenuItemProperties> found;
    // Ids not shown now are skipped silently rather than refused.
    for (const int id : std::as_const(wanted)) {
        if (const auto entry = shown.constFind(id); entry != shown.constEnd())
            found.append({id, propertiesOf(id, *entry, names)});
    }
    return found;
}

DBusMenuAnswer<QVariant> QtDBusMenuExporter::property(int id, const QString& name) {
    const QHash<int, QAction*> shown = shownActions();
    if (!shown.contains(id))
        return unknownEntry(id);
    // Filtering to the one name keeps only the requested property.
    const QVariantMap properties = propertiesOf(id, shown.value(id), {name});
    // A property left out because it holds its usual value is refused too: asking an enabled entry
    // for "enabled" gives UnknownProperty.
    if (!properties.contains(name))
        return DBusMenuRefusal{unknownProperty,
                               QStringLiteral("The menu entry %1 has no property “%2”.").arg(id).arg(name)};
    return properties.value(name);
}

DBusMenuAnswer<bool> QtDBusMenuExporter::event(int id, const QString& eventId, const QString& host) {
    const QHash<int, QAction*> shown = shownActions();
    if (!shown.contains(id))
        return unknownEntry(id);
    // The root accepts any event id and answers true; only "opened" and "closed" change anything.
    if (id == 0) {
        if (eventId == QLatin1String("opened")) {
            // first is taken before the insert, so hostOpened fires only on a host's first
            // "opened", while setOpen emits only when the menu goes from closed to open.
            const bool first = !openFor_.contains(host);
            openFor_.insert(host);
            setOpen(true);
            if (first)
                emit hostOpened(host);
        } else if (eventId == QLatin1String("closed")) {
            hostGone(host);
        }
        return true;
    }
    // On other entries only "clicked" acts; any other event id is still answered true.
    if (eventId == QLatin1String("clicked"))
        trigger(shown.value(id));
    return true;
}

DBusMenuAnswer<QList<int>> QtDBusMenuExporter::events(const QList<DBusMenuEvent>& events, const QString& host) {
    // More events than shown entries are refused as a whole, before any of them runs.
    if (const auto refusal = refuseLongList(events.size(), shownActions().size()))
        return *refusal;
    QList<int> unknown;
    for (const DBusMenuEvent& each : events) {
        // A refusal from event can only mean the id is not shown now.
        if (std::holds_alternative<DBusMenuRefusal>(event(each.id, each.eventId, host)))
            unknown.append(each.id);
    }
    // Only when every event failed is the call refused, naming the first id; an empty event list
    // answers an empty list.
    if (!events.isEmpty() && unknown.size() == events.size())
        return unknownEntry(unknown.constFirst());
    return unknown;
}

void QtDBusMenuExporter::trigger(QAction* action) {
    // Disabled actions and submenu entries are ignored; a submenu opens in the host, not through a
    // trigger.
    if (!action || !action->isEnabled() || action->menu<QMenu*>())
        return;
    // After the bus call has returned, as a click in a menu is delivered.
    QMetaObject::invokeMethod(
        action,
        [guarded = QPointer<QAction>(action)] {
            // The guard covers an action deleted between the bus call and the queued trigger.
            if (guarded)
                guarded->trigger();
        },
        Qt::QueuedConnection);
}

DBusMenuAnswer<bool> QtDBusMenuExporter::aboutToShow(int id) {
    if (!shownActions().contains(id))
        return unknownEntry(id);
    if (id == 0 && !open_ && menu_) {
        // The line that counts down is brought up to the second for this showing.
        emit menu_->aboutToShow();
        emit menu_->aboutToHide();
    }
    // True when this entry's children were never read, or when any change came after the read.
    // changes_ is one count for the whole menu, so a read at 4 followed by one ActionChanged
    // anywhere gives 5, and the entry is read again.
    const auto read = readAt_.constFind(id);
    return read == readAt_.constEnd() || *read != changes_;
}

DBusMenuAnswer<DBusMenuShowAnswer> QtDBusMenuExporter::aboutToShowGroup(const QList<int>& ids) {
    // Same limit as events: no more ids than shown entries.
    if (const auto refusal = refuseLongList(ids.size(), shownActions().size()))
        return *refusal;
    DBusMenuShowAnswer answer;
    for (const int id : ids) {
        const DBusMenuAnswer<bool> shown = aboutToShow(id);
        if (std::holds_alternative<DBusMenuRefusal>(shown))
            answer.idErrors.append(id);
        else if (std::get<bool>(shown))
            answer.updatesNeeded.append(id);
    }
    // Only when every id failed is the call refused; otherwise the failed ids go to idErrors.
    if (!ids.isEmpty() && answer.idErrors.size() == ids.size())
        return unknownEntry(ids.constFirst());
    return answer;
}

void QtDBusMenuExporter::hostGone(const QString& host) {
    // Removing a host that never opened the menu changes nothing. The menu stays open while any
    // host remains in openFor_.
    openFor_.remove(host);
    setOpen(!openFor_.isEmpty());
}

void QtDBusMenuExporter::setOpen(bool open) {
    // Only a change of state emits a signal. Once the menu is gone, its pointer is null and
    // nothing is emitted.
    if (open_ == open || !menu_)
        return;
    open_ = open;
    if (open)
        emit menu_->aboutToShow();
    else
        emit menu_->aboutToHide();
}
