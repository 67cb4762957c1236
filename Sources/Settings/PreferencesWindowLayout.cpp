#include "PreferencesWindowController.h"

#include "FlippedSettingsView.h"
#include "SettingsWindowMetrics.h"
#include "WheelGuard.h"
#include "WrappingCheckBox.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeEdit>

#include <algorithm>

namespace {

using namespace SettingsWindowMetrics;

// The desktop's base font stands where a 13-point system font would; the heading is 16 points of that scale.
constexpr double headingScale = 16.0 / 13.0;

QLabel* singleLineLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

// Wraps at the given width. Its height is fixed to what its text needs at that width: a layout that holds it inside
// a wider group would otherwise ask for its height at the group's width and give it too few lines.
QLabel* wrappingLabel(const QString& text, int width) {
    QLabel* label = singleLineLabel(text);
    label->setWordWrap(true);
    label->setFixedWidth(width);
    label->setFixedHeight(label->heightForWidth(width));
    return label;
}

// Secondary text takes the palette's placeholder colour, so that it follows the user's colour scheme.
void makeSecondary(QLabel* label) {
    label->setForegroundRole(QPalette::PlaceholderText);
}

QLabel* sectionLabel(const QString& text, double scale = 1.0) {
    QLabel* label = singleLineLabel(text);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * scale);
    else
        font.setPixelSize(qRound(font.pixelSize() * scale));
    label->setFont(font);
    return label;
}

// A stack of views, as a widget of its own so that the column can align it like any other item.
QWidget* stack(Qt::Orientation orientation, int spacing, const QList<QWidget*>& items, Qt::Alignment alignment) {
    auto* view = new QWidget();
    auto* layout =
        new QBoxLayout(orientation == Qt::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* item : items)
        layout->addWidget(item, 0, alignment);
    if (orientation == Qt::Horizontal)
        layout->addStretch(1);
    return view;
}

} // namespace

void PreferencesWindowController::buildInterface(QWidget* window) {
    // 1. The content area holds the notice line, hidden while there is none, and the outer scroll area, edge to
    // edge: the notice stays in sight however far the settings are scrolled.
    auto* content = new QVBoxLayout(window);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    notice_ = new QLabel();
    notice_->setObjectName(QStringLiteral("notice"));
    notice_->setTextFormat(Qt::PlainText);
    notice_->setWordWrap(true);
    // The remedy names packages and extensions: it can be selected and copied, with the mouse or the keyboard.
    notice_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    notice_->setContentsMargins(columnInsetHorizontal, columnSpacing, columnInsetHorizontal, columnSpacing);
    notice_->setAutoFillBackground(true);
    notice_->setBackgroundRole(QPalette::AlternateBase);
    notice_->hide();
    content->addWidget(notice_);
    auto* outer = new QScrollArea();
    outerScroll_ = outer;
    outer->setObjectName(QStringLiteral("settingsScroll"));
    outer->setFrameShape(QFrame::NoFrame);
    outer->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->viewport()->setAutoFillBackground(false);
    outer->setWidgetResizable(true);
    // Tab moves between the controls; the scroll areas follow the focus rather than take it.
    outer->setFocusPolicy(Qt::NoFocus);
    content->addWidget(outer);

    // 2. The document: as wide as the scroll area, its height set once below.
    documentView_ = new FlippedSettingsView();
    documentView_->resize(windowWidth, 1);
    documentView_->setAutoFillBackground(false);
    outer->setWidget(documentView_);

    // 3. Heading and description.
    QLabel* heading = sectionLabel(text("settings.heading"), headingScale);
    heading->setObjectName(QStringLiteral("heading"));
    QLabel* description = wrappingLabel(text("settings.description"), descriptionWidth);
    description->setObjectName(QStringLiteral("description"));
    makeSecondary(description);

    // 4. The schedule's two times.
    for (QTimeEdit* picker : {startPicker, endPicker}) {
        picker->setDisplayFormat(QStringLiteral("HH:mm"));
        picker->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        picker->setFixedWidth(pickerWidth);
    }
    QLabel* from = singleLineLabel(text("setting.schedule.from"));
    QLabel* to = singleLineLabel(text("setting.schedule.to"));
    from->setBuddy(startPicker);
    to->setBuddy(endPicker);
    startPicker->setAccessibleName(from->text());
    endPicker->setAccessibleName(to->text());
    QWidget* scheduleRow = stack(Qt::Horizontal, rowSpacing, {from, startPicker, to, endPicker}, Qt::AlignVCenter);
    scheduleRow->setObjectName(QStringLiteral("scheduleRow"));

    // 5. The applications group: description, the rule list, the candidates and the two buttons.
    QLabel* applications = wrappingLabel(text("setting.apps"), applicationsWidth);
    applications->setObjectName(QStringLiteral("applicationsDescription"));
    appCandidatePopup->setFixedWidth(applicationsWidth);
    appCandidatePopup->setAccessibleName(applications->text());
    connect(addAppButton, &QPushButton::clicked, this, [this] { addSelectedApp(); });
    connect(chooseAppButton, &QPushButton::clicked, this, [this] { chooseApplication(); });
    QWidget* buttons = stack(Qt::Horizontal, rowSpacing, {addAppButton, chooseAppButton}, Qt::AlignVCenter);
    QWidget* candidates = stack(Qt::Vertical, groupSpacing, {appCandidatePopup, buttons}, Qt::AlignLeft);

    appRulesContainer_ = new QWidget();
    appRulesContainer_->setObjectName(QStringLiteral("appRulesContainer"));
    appRulesContainer_->setAutoFillBackground(false);
    appRulesContainer_->resize(applicationsWidth, rulesVisibleHeight);
    appRulesStack->setContentsMargins(0, 0, 0, 0);
    appRulesStack->setSpacing(ruleRowsSpacing);
    appRulesContainer_->setLayout(appRulesStack);
    appRulesScroll->setObjectName(QStringLiteral("appRulesScroll"));
    appRulesScroll->setAccessibleName(applications->text());
    appRulesScroll->setWidget(appRulesContainer_);
    appRulesScroll->setWidgetResizable(false);
    appRulesScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    appRulesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    appRulesScroll->viewport()->setAutoFillBackground(false);
    appRulesScroll->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    appRulesScroll->setFixedSize(applicationsWidth, rulesVisibleHeight);
    appRulesScroll->setFocusPolicy(Qt::NoFocus);
    QWidget* applicationsGroup =
        stack(Qt::Vertical, groupSpacing, {applications, appRulesScroll, candidates}, Qt::AlignLeft);
    applicationsGroup->setObjectName(QStringLiteral("applicationsGroup"));

    // 6. Battery threshold and launch behaviour.
    for (const int percent : {10, 20, 30, 50})
        batteryPopup->addItem(QString::number(percent) + u'%');
    batteryPopup->setFixedWidth(batteryPopupWidth);
    static_cast<WrappingCheckBox*>(batteryCheck)->setWrappedText(text("setting.lowBattery"), batteryCheckWidth);
    batteryPopup->setAccessibleName(static_cast<WrappingCheckBox*>(batteryCheck)->title());
    QWidget* batteryGroup = stack(Qt::Vertical, groupSpacing, {batteryCheck, batteryPopup}, Qt::AlignLeft);
    batteryGroup->setObjectName(QStringLiteral("batteryGroup"));

    QLabel* launchLabel = singleLineLabel(text("setting.launchBehavior"));
    launchLabel->setBuddy(launchBehaviorPopup);
    launchBehaviorPopup->setAccessibleName(launchLabel->text());
    launchBehaviorPopup->addItems(
        {text("launchBehavior.restore"), text("launchBehavior.off"), text("launchBehavior.alwaysOn")});
    QWidget* launchGroup = stack(Qt::Vertical, groupSpacing, {launchLabel, launchBehaviorPopup}, Qt::AlignLeft);
    launchGroup->setObjectName(QStringLiteral("launchBehaviorGroup"));

    // 7. Section headings, the closed-lid note, and the column in its order.
    QLabel* power = sectionLabel(text("settings.section.power"));
    power->setObjectName(QStringLiteral("powerSection"));
    QLabel* automation = sectionLabel(text("settings.section.automation"));
    automation->setObjectName(QStringLiteral("automationSection"));
    QLabel* closedLidNote = wrappingLabel(text("setting.closedLid.detail"), closedLidNoteWidth);
    closedLidNote->setObjectName(QStringLiteral("closedLidNote"));
    makeSecondary(closedLidNote);
    // The column is the window's width less its insets.
    static_cast<WrappingCheckBox*>(closedLidCheck)
        ->setWrappedText(static_cast<WrappingCheckBox*>(closedLidCheck)->title(),
                         windowWidth - 2 * columnInsetHorizontal);

    QLabel* audioNote = wrappingLabel(text("setting.audio.detail"), closedLidNoteWidth);
    audioNote->setObjectName(QStringLiteral("audioNote"));
    makeSecondary(audioNote);
    audioCheck->setAccessibleDescription(audioNote->text());

    // The fullscreen and sound triggers come last, so that everything above stands where it always stood; the
    // window scrolls to them.
    const QList<QWidget*> column{
        heading,       description,        power,           displayCheck, idleCheck,     diskCheck,   closedLidCheck,
        closedLidNote, showRemainingCheck, launchGroup,     automation,   scheduleCheck, scheduleRow, applicationsGroup,
        batteryGroup,  launchAtLoginCheck, fullscreenCheck, audioCheck,   audioNote};
    auto* mainStack = new QVBoxLayout(documentView_);
    mainStack->setObjectName(QStringLiteral("mainStack"));
    mainStack->setContentsMargins(columnInsetHorizontal, columnInsetVertical, columnInsetHorizontal,
                                  columnInsetVertical);
    mainStack->setSpacing(columnSpacing);
    for (QWidget* item : column)
        mainStack->addWidget(item, 0, Qt::AlignLeft);
    // The column hangs from the top; what is left of the height stays below it.
    mainStack->addStretch(1);

    // 8, 9. The document takes the larger of the window's height and the column's, once.
    mainStack->activate();
    const int columnHeight = mainStack->hasHeightForWidth() ? mainStack->totalHeightForWidth(windowWidth)
                                                            : mainStack->totalSizeHint().height();
    documentView_->setFixedHeight(std::max(window->height(), columnHeight));

    // 10. The wheel scrolls the column over a value control that does not have the focus.
    for (QWidget* control :
         QList<QWidget*>{startPicker, endPicker, launchBehaviorPopup, batteryPopup, appCandidatePopup})
        wheelGuard_->guard(control);

    // 11. Every user change of a value control saves everything.
    for (QCheckBox* check : {displayCheck, idleCheck, diskCheck, showRemainingCheck, scheduleCheck, batteryCheck,
                             launchAtLoginCheck, closedLidCheck, fullscreenCheck, audioCheck})
        connect(check, &QCheckBox::clicked, this, [this] { saveImmediately(); });
    for (QComboBox* popup : {launchBehaviorPopup, batteryPopup})
        connect(popup, &QComboBox::activated, this, [this] { saveImmediately(); });
    for (QTimeEdit* picker : {startPicker, endPicker})
        connect(picker, &QTimeEdit::timeChanged, this, [this] { saveImmediately(); });

    updateTabOrder();
    // The window opens with the first control of the column focused.
    displayCheck->setFocus();
}
