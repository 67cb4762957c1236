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

// Gives a view the name the window's tests and assistive tools find it by.
template <typename View> View* named(View* view, const char* name) {
    view->setObjectName(QLatin1String(name));
    return view;
}

// A wrapping note in secondary text below the control it explains.
QLabel* note(const QString& text, const char* name) {
    QLabel* label = named(wrappingLabel(text, closedLidNoteWidth), name);
    makeSecondary(label);
    return label;
}

} // namespace

void PreferencesWindowController::buildInterface(QWidget* window) {
    buildFrame(window);

    QLabel* description = named(wrappingLabel(text("settings.description"), descriptionWidth), "description");
    makeSecondary(description);
    // The check's text wraps at the column's width: the window's less its insets.
    auto* closedLid = static_cast<WrappingCheckBox*>(closedLidCheck);
    closedLid->setWrappedText(closedLid->title(), windowWidth - 2 * columnInsetHorizontal);
    QLabel* audioNote = note(text("setting.audio.detail"), "audioNote");
    audioCheck->setAccessibleDescription(audioNote->text());

    // The fullscreen and sound triggers come last, so that everything above stands where it always stood; the
    // window scrolls to them.
    const QList<QWidget*> column{
        named(sectionLabel(text("settings.heading"), headingScale), "heading"),
        description,
        named(sectionLabel(text("settings.section.power")), "powerSection"),
        displayCheck,
        idleCheck,
        diskCheck,
        closedLidCheck,
        note(text("setting.closedLid.detail"), "closedLidNote"),
        showRemainingCheck,
        buildLaunchGroup(),
        named(sectionLabel(text("settings.section.automation")), "automationSection"),
        scheduleCheck,
        buildScheduleRow(),
        buildApplicationsGroup(),
        buildBatteryGroup(),
        launchAtLoginCheck,
        fullscreenCheck,
        audioCheck,
        audioNote,
    };
    layOutColumn(column, window->height());
    connectControls();
    updateTabOrder();
    // The window opens with the first control of the column focused.
    displayCheck->setFocus();
}

void PreferencesWindowController::buildFrame(QWidget* window) {
    // The notice line, hidden while there is none, stands above the scroll area, edge to edge: it stays in sight
    // however far the settings are scrolled.
    auto* content = new QVBoxLayout(window);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    notice_ = named(new QLabel(), "notice");
    notice_->setTextFormat(Qt::PlainText);
    notice_->setWordWrap(true);
    // The remedy names packages and extensions: it can be selected and copied, with the mouse or the keyboard.
    notice_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    notice_->setContentsMargins(columnInsetHorizontal, columnSpacing, columnInsetHorizontal, columnSpacing);
    notice_->setAutoFillBackground(true);
    notice_->setBackgroundRole(QPalette::AlternateBase);
    notice_->hide();
    content->addWidget(notice_);
    outerScroll_ = named(new QScrollArea(), "settingsScroll");
    outerScroll_->setFrameShape(QFrame::NoFrame);
    outerScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outerScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outerScroll_->viewport()->setAutoFillBackground(false);
    outerScroll_->setWidgetResizable(true);
    // Tab moves between the controls; the scroll areas follow the focus rather than take it.
    outerScroll_->setFocusPolicy(Qt::NoFocus);
    content->addWidget(outerScroll_);

    // The document: as wide as the scroll area, its height set once the column is laid out.
    documentView_ = new FlippedSettingsView();
    documentView_->resize(windowWidth, 1);
    documentView_->setAutoFillBackground(false);
    outerScroll_->setWidget(documentView_);
}

QWidget* PreferencesWindowController::buildLaunchGroup() {
    QLabel* label = singleLineLabel(text("setting.launchBehavior"));
    label->setBuddy(launchBehaviorPopup);
    launchBehaviorPopup->setAccessibleName(label->text());
    launchBehaviorPopup->addItems(
        {text("launchBehavior.restore"), text("launchBehavior.off"), text("launchBehavior.alwaysOn")});
    return named(stack(Qt::Vertical, groupSpacing, {label, launchBehaviorPopup}, Qt::AlignLeft), "launchBehaviorGroup");
}

QWidget* PreferencesWindowController::buildScheduleRow() {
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
    return named(stack(Qt::Horizontal, rowSpacing, {from, startPicker, to, endPicker}, Qt::AlignVCenter),
                 "scheduleRow");
}

QWidget* PreferencesWindowController::buildApplicationsGroup() {
    // Description, the rule list, the candidates and the two buttons.
    QLabel* description = named(wrappingLabel(text("setting.apps"), applicationsWidth), "applicationsDescription");
    appCandidatePopup->setFixedWidth(applicationsWidth);
    appCandidatePopup->setAccessibleName(description->text());
    QWidget* buttons = stack(Qt::Horizontal, rowSpacing, {addAppButton, chooseAppButton}, Qt::AlignVCenter);
    QWidget* candidates = stack(Qt::Vertical, groupSpacing, {appCandidatePopup, buttons}, Qt::AlignLeft);

    appRulesContainer_ = named(new QWidget(), "appRulesContainer");
    appRulesContainer_->setAutoFillBackground(false);
    appRulesContainer_->resize(applicationsWidth, rulesVisibleHeight);
    appRulesStack->setContentsMargins(0, 0, 0, 0);
    appRulesStack->setSpacing(ruleRowsSpacing);
    appRulesContainer_->setLayout(appRulesStack);
    appRulesScroll->setObjectName(QStringLiteral("appRulesScroll"));
    appRulesScroll->setAccessibleName(description->text());
    appRulesScroll->setWidget(appRulesContainer_);
    appRulesScroll->setWidgetResizable(false);
    appRulesScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    appRulesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    appRulesScroll->viewport()->setAutoFillBackground(false);
    appRulesScroll->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    appRulesScroll->setFixedSize(applicationsWidth, rulesVisibleHeight);
    appRulesScroll->setFocusPolicy(Qt::NoFocus);
    return named(stack(Qt::Vertical, groupSpacing, {description, appRulesScroll, candidates}, Qt::AlignLeft),
                 "applicationsGroup");
}

QWidget* PreferencesWindowController::buildBatteryGroup() {
    for (const int percent : {10, 20, 30, 50})
        batteryPopup->addItem(QString::number(percent) + u'%');
    batteryPopup->setFixedWidth(batteryPopupWidth);
    auto* check = static_cast<WrappingCheckBox*>(batteryCheck);
    check->setWrappedText(text("setting.lowBattery"), batteryCheckWidth);
    batteryPopup->setAccessibleName(check->title());
    return named(stack(Qt::Vertical, groupSpacing, {batteryCheck, batteryPopup}, Qt::AlignLeft), "batteryGroup");
}

void PreferencesWindowController::layOutColumn(const QList<QWidget*>& column, int windowHeight) {
    auto* mainStack = named(new QVBoxLayout(documentView_), "mainStack");
    mainStack->setContentsMargins(columnInsetHorizontal, columnInsetVertical, columnInsetHorizontal,
                                  columnInsetVertical);
    mainStack->setSpacing(columnSpacing);
    for (QWidget* item : column)
        mainStack->addWidget(item, 0, Qt::AlignLeft);
    // The column hangs from the top; what is left of the height stays below it.
    mainStack->addStretch(1);

    // The document takes the larger of the window's height and the column's, once.
    mainStack->activate();
    const int columnHeight = mainStack->hasHeightForWidth() ? mainStack->totalHeightForWidth(windowWidth)
                                                            : mainStack->totalSizeHint().height();
    documentView_->setFixedHeight(std::max(windowHeight, columnHeight));
}

void PreferencesWindowController::connectControls() {
    connect(addAppButton, &QPushButton::clicked, this, [this] { addSelectedApp(); });
    connect(chooseAppButton, &QPushButton::clicked, this, [this] { chooseApplication(); });
    // The wheel scrolls the column over a value control that does not have the focus.
    for (QWidget* control :
         QList<QWidget*>{startPicker, endPicker, launchBehaviorPopup, batteryPopup, appCandidatePopup})
        wheelGuard_->guard(control);
    // Every user change of a value control saves everything.
    for (QCheckBox* check : {displayCheck, idleCheck, diskCheck, showRemainingCheck, scheduleCheck, batteryCheck,
                             launchAtLoginCheck, closedLidCheck, fullscreenCheck, audioCheck})
        connect(check, &QCheckBox::clicked, this, [this] { saveImmediately(); });
    for (QComboBox* popup : {launchBehaviorPopup, batteryPopup})
        connect(popup, &QComboBox::activated, this, [this] { saveImmediately(); });
    for (QTimeEdit* picker : {startPicker, endPicker})
        connect(picker, &QTimeEdit::timeChanged, this, [this] { saveImmediately(); });
}
