#include "PreferencesWindowController.h"

#include "AppCandidates.h"
#include "SettingsWindowMetrics.h"
#include "WheelGuard.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QLayoutItem>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeEdit>
#include <QToolButton>
#include <QVariant>

#include <algorithm>

namespace {

using namespace SettingsWindowMetrics;

// Rows and pop-ups carry the index of their rule in this property, as built.
const char* const tagProperty = "tag";
// A candidate item's rule name, when its title had to show more than the name.
constexpr int candidateNameRole = Qt::UserRole + 1;

// The rule index a row's control carries, or -1.
int tagOf(const QObject* sender) {
    if (!sender)
        return -1;
    bool ok = false;
    const int tag = sender->property(tagProperty).toInt(&ok);
    return ok ? tag : -1;
}

bool containsRuleFor(const QList<AppWatchRule>& rules, const QString& bundleIdentifier) {
    return std::any_of(rules.begin(), rules.end(),
                       [&](const AppWatchRule& rule) { return sameText(rule.bundleIdentifier, bundleIdentifier); });
}

QLabel* ruleNameLabel(const QString& displayName) {
    auto* name = new QLabel();
    name->setObjectName(QStringLiteral("appRuleName"));
    name->setTextFormat(Qt::PlainText);
    name->setFixedWidth(ruleNameWidth);
    name->setText(name->fontMetrics().elidedText(displayName, Qt::ElideRight, ruleNameWidth));
    name->setToolTip(displayName);
    name->setAccessibleName(displayName);
    return name;
}

// The row's name and condition take most of the 400-point area, so the remove button shows its title as the
// desktop's "list-remove" symbol (a minus sign where the icon theme has none), with the title as its tooltip and its
// name for assistive technology.
QToolButton* removeButton(const QString& title, const QString& displayName) {
    auto* remove = new QToolButton();
    remove->setObjectName(QStringLiteral("appRuleRemove"));
    const QIcon icon = QIcon::fromTheme(QStringLiteral("list-remove"));
    if (icon.isNull())
        remove->setText(QStringLiteral("\u2212"));
    else
        remove->setIcon(icon);
    remove->setToolTip(title);
    remove->setAccessibleName(title);
    remove->setAccessibleDescription(displayName);
    remove->setFocusPolicy(Qt::StrongFocus);
    return remove;
}

// Where the desktop keeps the frontmost application to itself, a "while in front" rule says it cannot apply.
QLabel* frontmostUnknownMark(const QString& explanation) {
    auto* unknown = new QLabel();
    unknown->setObjectName(QStringLiteral("appRuleFrontmostUnknown"));
    const QIcon warning = QIcon::fromTheme(QStringLiteral("dialog-warning"));
    if (warning.isNull())
        unknown->setText(QStringLiteral("\u26a0"));
    else
        unknown->setPixmap(warning.pixmap(unknown->fontMetrics().height()));
    unknown->setToolTip(explanation);
    unknown->setAccessibleName(explanation);
    return unknown;
}

} // namespace

void PreferencesWindowController::renderAppRules() {
    clearAppRuleRows();
    if (appRules.isEmpty()) {
        auto* none = new QLabel(text("setting.apps.none"));
        none->setObjectName(QStringLiteral("appRulesNone"));
        none->setTextFormat(Qt::PlainText);
        none->setForegroundRole(QPalette::PlaceholderText);
        appRulesStack->addWidget(none, 0, Qt::AlignLeft);
        appRulesStack->addStretch(1);
        appRulesContainer_->resize(applicationsWidth, rulesVisibleHeight);
        updateTabOrder();
        return;
    }

    const qsizetype count = appRules.size();
    for (qsizetype index = 0; index < count; ++index)
        appRulesStack->addWidget(makeAppRuleRow(appRules.at(index), static_cast<int>(index)));
    appRulesStack->addStretch(1);
    // Up to three rules the container keeps the visible height; from four on it grows and the list scrolls.
    appRulesContainer_->resize(applicationsWidth,
                               std::max(static_cast<int>(count) * ruleRowHeight, rulesVisibleHeight));
    updateTabOrder();
}

void PreferencesWindowController::clearAppRuleRows() {
    // Every row goes, together with the stretch that keeps the rows at the top. A row may hold the button whose
    // click is being handled, so rows are deleted once control is back in the event loop.
    while (QLayoutItem* item = appRulesStack->takeAt(0)) {
        if (QWidget* row = item->widget()) {
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
}

QWidget* PreferencesWindowController::makeAppRuleRow(const AppWatchRule& rule, int tag) {
    auto* condition = new QComboBox();
    condition->setObjectName(QStringLiteral("appRuleCondition"));
    condition->addItems({text("app.condition.running"), text("app.condition.frontmost")});
    condition->setCurrentIndex(rule.condition == AppWatchCondition::running ? 0 : 1);
    // At least the width the row is laid out for, and never so narrow that a condition is cut off.
    condition->setFixedWidth(std::max(ruleConditionWidth, condition->sizeHint().width()));
    condition->setProperty(tagProperty, tag);
    condition->setAccessibleName(rule.displayName);
    wheelGuard_->guard(condition);
    connect(condition, &QComboBox::activated, this, [this, condition] { appRuleConditionChanged(condition); });

    QToolButton* remove = removeButton(text("setting.apps.remove"), rule.displayName);
    remove->setProperty(tagProperty, tag);
    connect(remove, &QToolButton::clicked, this, [this, remove] { removeAppRule(remove); });

    auto* row = new QWidget();
    row->setObjectName(QStringLiteral("appRuleRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(ruleRowSpacing);
    for (QWidget* item : QList<QWidget*>{ruleNameLabel(rule.displayName), condition,
                                         frontmostUnknownMark(text("setting.apps.frontmostUnknown")), remove})
        layout->addWidget(item, 0, Qt::AlignVCenter);
    showFrontmostNote(condition);
    layout->addStretch(1);
    return row;
}

void PreferencesWindowController::populateCandidateApplications() {
    appCandidatePopup->clear();
    const QList<AppCandidate> candidates = appCandidates(platform_.workspace.runningApplications(), appRules);
    if (candidates.isEmpty()) {
        appCandidatePopup->addItem(text("setting.apps.noCandidates"), QString());
        addAppButton->setEnabled(false);
        return;
    }
    QHash<QString, int> nameCounts;
    for (const AppCandidate& candidate : candidates)
        ++nameCounts[candidate.name];
    for (const AppCandidate& candidate : candidates) {
        // Two applications of one name show their identifiers, so that the user can tell which is which.
        const bool shared = nameCounts.value(candidate.name) > 1;
        const QString title =
            shared ? QStringLiteral("%1 (%2)").arg(candidate.name, candidate.bundleIdentifier) : candidate.name;
        appCandidatePopup->addItem(title, candidate.bundleIdentifier);
        appCandidatePopup->setItemData(appCandidatePopup->count() - 1, candidate.name, candidateNameRole);
        appCandidatePopup->setItemData(appCandidatePopup->count() - 1, candidate.bundleIdentifier, Qt::ToolTipRole);
    }
    appCandidatePopup->setCurrentIndex(0);
    addAppButton->setEnabled(true);
}

void PreferencesWindowController::addSelectedApp() {
    const int selected = appCandidatePopup->currentIndex();
    if (selected < 0)
        return;
    const QVariant represented = appCandidatePopup->itemData(selected);
    if (represented.typeId() != QMetaType::QString)
        return;
    const QString bundleIdentifier = represented.toString();
    if (bundleIdentifier.isEmpty() || containsRuleFor(appRules, bundleIdentifier))
        return;
    const QVariant name = appCandidatePopup->itemData(selected, candidateNameRole);
    const QString displayName =
        name.typeId() == QMetaType::QString ? name.toString() : appCandidatePopup->itemText(selected);
    appendAppRule({bundleIdentifier, displayName, AppWatchCondition::running});
}

void PreferencesWindowController::chooseApplication() {
    const std::optional<QString> location =
        platform_.alerts.chooseApplication(text("setting.apps.choose.title"), text("setting.apps.choose.prompt"));
    if (!location || location->isEmpty())
        return;
    const std::optional<ApplicationBundle> application = platform_.workspace.applicationAt(*location);
    if (!application || application->identifier.isEmpty())
        return;
    // An application already in the list changes nothing and says nothing.
    if (containsRuleFor(appRules, application->identifier))
        return;
    appendAppRule(
        {application->identifier, chosenApplicationName(*application, *location), AppWatchCondition::running});
}

void PreferencesWindowController::appendAppRule(const AppWatchRule& rule) {
    appRules.append(rule);
    renderAppRules();
    populateCandidateApplications();
    saveImmediately();
}

void PreferencesWindowController::removeAppRule(QObject* sender) {
    const int tag = tagOf(sender);
    if (tag < 0 || tag >= appRules.size())
        return;
    appRules.removeAt(tag);
    renderAppRules();
    populateCandidateApplications();
    saveImmediately();
}

void PreferencesWindowController::appRuleConditionChanged(QComboBox* sender) {
    const int tag = tagOf(sender);
    if (tag < 0 || tag >= appRules.size())
        return;
    appRules[tag].condition = sender->currentIndex() == 0 ? AppWatchCondition::running : AppWatchCondition::frontmost;
    showFrontmostNote(sender);
    saveImmediately();
}

void PreferencesWindowController::showFrontmostNote(QComboBox* condition) {
    QWidget* note = condition->parentWidget()
                        ? condition->parentWidget()->findChild<QWidget*>(QStringLiteral("appRuleFrontmostUnknown"))
                        : nullptr;
    const bool cannotApply = condition->currentIndex() == 1 && !platform_.workspace.knowsFrontmostApplication();
    if (note)
        note->setVisible(cannotApply);
    condition->setAccessibleDescription(cannotApply ? text("setting.apps.frontmostUnknown") : QString());
}

void PreferencesWindowController::updateTabOrder() {
    // Widgets join the focus chain in the order they were made, which is field order, not the column's; the rule
    // rows are made long after everything else.
    QList<QWidget*> order{displayCheck,        idleCheck,     diskCheck,   closedLidCheck, showRemainingCheck,
                          launchBehaviorPopup, scheduleCheck, startPicker, endPicker};
    for (int index = 0; index < appRulesStack->count(); ++index) {
        QWidget* row = appRulesStack->itemAt(index)->widget();
        if (!row)
            continue;
        for (const char* name : {"appRuleCondition", "appRuleRemove"})
            if (auto* control = row->findChild<QWidget*>(QString::fromLatin1(name)))
                order.append(control);
    }
    order << appCandidatePopup << addAppButton << chooseAppButton << batteryCheck << batteryPopup << launchAtLoginCheck
          << fullscreenCheck << audioCheck;
    for (qsizetype index = 1; index < order.size(); ++index)
        QWidget::setTabOrder(order.at(index - 1), order.at(index));
}
