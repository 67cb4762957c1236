#include "QtTrayMenu.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>

#include <utility>

namespace {

// What an item is, for finding the action that already shows it: its kind, its action and its represented object.
// The title is not part of it, so that a retitled line (the state line, a status line) keeps its action.
enum class Kind { separator, submenu, command, line };

Kind kindOf(const MenuItem& item) {
    if (item.separator)
        return Kind::separator;
    if (!item.submenu.isEmpty())
        return Kind::submenu;
    return item.action == MenuAction::none ? Kind::line : Kind::command;
}

QVariant identityOf(const MenuItem& item) {
    return QVariantList{static_cast<int>(kindOf(item)), static_cast<int>(item.action), item.representedObject};
}

// Menu titles come from data (application names) as well; a lone '&' must not turn into a mnemonic.
QString escapeMnemonics(QString title) {
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QKeySequence shortcutOf(const MenuItem& item) {
    if (item.keyEquivalent.isEmpty())
        return {};
    return QKeySequence(QStringLiteral("Ctrl+") + item.keyEquivalent.toUpper());
}

QAction* findShortcut(const QMenu* menu, const QKeySequence& pressed) {
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions) {
        if (!action->isEnabled() || !action->isVisible())
            continue;
        if (const QMenu* submenu = action->menu<QMenu*>()) {
            if (QAction* found = findShortcut(submenu, pressed))
                return found;
        } else if (!action->shortcut().isEmpty() && action->shortcut() == pressed) {
            return action;
        }
    }
    return nullptr;
}

} // namespace

QtTrayMenu::QtTrayMenu() : menu_(new QMenu()) {
    menu_->installEventFilter(this);
}

QtTrayMenu::~QtTrayMenu() {
    // Spare actions and submenus are the menu's children and go with it.
    delete menu_;
}

void QtTrayMenu::update(const QList<MenuItem>& items) {
    updateMenu(menu_, items);
}

void QtTrayMenu::setActionHandler(StatusItem::ActionHandler handler) {
    handler_ = std::move(handler);
}

int QtTrayMenu::actionCount() const {
    return static_cast<int>(menu_->findChildren<QAction*>().size());
}

void QtTrayMenu::updateMenu(QMenu* menu, const QList<MenuItem>& items) {
    QList<QAction*> shown = menu->actions();
    QList<QAction*> wanted;
    wanted.reserve(items.size());
    for (const MenuItem& item : items) {
        QAction* action = reusableAction(shown, item);
        if (!action)
            action = reusableAction(spare_, item);
        if (!action)
            action = makeAction(item);
        applyItem(action, item);
        wanted.append(action);
    }
    // What is left of the shown actions leaves the menu but stays alive: a host or a handler may still be using it.
    for (QAction* action : std::as_const(shown)) {
        menu->removeAction(action);
        spare_.append(action);
    }
    // The kept actions are in their old order; only new or reordered ones are inserted, so the others keep the
    // entries the tray made for them.
    for (qsizetype index = 0; index < wanted.size(); ++index) {
        const QList<QAction*> now = menu->actions();
        if (index < now.size() && now.at(index) == wanted.at(index))
            continue;
        menu->insertAction(index < now.size() ? now.at(index) : nullptr, wanted.at(index));
    }
}

QAction* QtTrayMenu::reusableAction(QList<QAction*>& candidates, const MenuItem& item) const {
    const QVariant identity = identityOf(item);
    for (qsizetype index = 0; index < candidates.size(); ++index) {
        if (candidates.at(index)->data() == identity)
            return candidates.takeAt(index);
    }
    return nullptr;
}

QAction* QtTrayMenu::makeAction(const MenuItem& item) {
    QAction* action = nullptr;
    if (!item.submenu.isEmpty()) {
        auto* submenu = new QMenu(menu_);
        submenu->installEventFilter(this);
        action = submenu->menuAction();
    } else {
        action = new QAction(menu_);
        action->setSeparator(item.separator);
        connect(action, &QAction::triggered, this, [this, action] { deliver(action); });
    }
    action->setData(identityOf(item));
    return action;
}

void QtTrayMenu::applyItem(QAction* action, const MenuItem& item) {
    if (item.separator)
        return;
    const QString text = escapeMnemonics(item.title);
    if (action->text() != text)
        action->setText(text);
    action->setEnabled(item.enabled);
    const QKeySequence shortcut = shortcutOf(item);
    if (action->shortcut() != shortcut)
        action->setShortcut(shortcut);
    if (QMenu* submenu = action->menu<QMenu*>()) {
        submenu->setTitle(text);
        updateMenu(submenu, item.submenu);
    }
}

void QtTrayMenu::deliver(const QAction* action) const {
    const QVariantList identity = action->data().toList();
    if (identity.size() != 3 || !handler_)
        return;
    const auto chosen = static_cast<MenuAction>(identity.at(1).toInt());
    if (chosen != MenuAction::none)
        handler_(chosen, identity.at(2));
}

bool QtTrayMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        if (auto* open = qobject_cast<QMenu*>(watched); open && triggerShortcut(open, static_cast<QKeyEvent*>(event)))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

bool QtTrayMenu::triggerShortcut(QMenu* open, const QKeyEvent* event) {
    // An open menu takes the keyboard, so Qt's shortcuts never see the keys; the menu's own shortcuts are matched
    // here instead. A host that draws the menu itself (StatusNotifierItem) keeps its keys to itself.
    constexpr Qt::KeyboardModifiers relevant =
        Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;
    const QKeySequence pressed(QKeyCombination(event->modifiers() & relevant, Qt::Key(event->key())));
    QAction* action = findShortcut(menu_, pressed);
    if (!action)
        return false;
    // As with a click: the menu closes first, and the item's action runs after the key event is done.
    open->hide();
    menu_->hide();
    QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
    return true;
}
