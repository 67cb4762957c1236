#include "PreferencesWindowController.h"

#include "ApplicationName.h"
#include "FlippedSettingsView.h"
#include "SettingsWindowMetrics.h"
#include "WheelGuard.h"
#include "WrappingCheckBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QTime>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <array>

namespace {

// The launch-behaviour pop-up's items stand for these stored texts, in item order.
const std::array<QString, 3> launchBehaviorValues{LaunchBehavior::restore, LaunchBehavior::off,
                                                  LaunchBehavior::alwaysOn};

QString thresholdTitle(qint64 percent) {
    return QString::number(percent) + u'%';
}

} // namespace

PreferencesWindowController::PreferencesWindowController(Platform& platform, std::function<void()> afterSave)
    : platform_(platform), settings_(platform.settings, platform.workspace) {
    // The controls in field order, without actions; buildInterface gives them their place and their actions.
    displayCheck = new QCheckBox(text("setting.display"));
    idleCheck = new QCheckBox(text("setting.idle"));
    diskCheck = new QCheckBox(text("setting.disk"));
    launchAtLoginCheck = new QCheckBox(
        platform_.texts.format(QStringLiteral("setting.launchAtLogin"), applicationName(platform_.bundle)));
    showRemainingCheck = new QCheckBox(text("setting.showRemaining"));
    launchBehaviorPopup = new QComboBox();
    scheduleCheck = new QCheckBox(text("setting.schedule"));
    startPicker = new QTimeEdit();
    endPicker = new QTimeEdit();
    appRules.clear();
    appCandidatePopup = new QComboBox();
    addAppButton = new QPushButton(text("setting.apps.add"));
    chooseAppButton = new QPushButton(text("setting.apps.choose"));
    appRulesStack = new QVBoxLayout();
    appRulesScroll = new QScrollArea();
    auto* battery = new WrappingCheckBox();
    battery->setWrappedText(text("setting.lowBattery"), 0);
    batteryCheck = battery;
    batteryPopup = new QComboBox();
    auto* closedLid = new WrappingCheckBox();
    closedLid->setWrappedText(text("setting.closedLid"), 0);
    closedLidCheck = closedLid;
    fullscreenCheck = new QCheckBox(text("setting.fullscreen"));
    audioCheck = new QCheckBox(text("setting.audio"));

    onSave = std::move(afterSave);
    wheelGuard_ = new WheelGuard(this);

    window_ = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                     Qt::WindowCloseButtonHint);
    window_->setObjectName(QStringLiteral("PreferencesWindow"));
    window_->setWindowTitle(
        platform_.texts.format(QStringLiteral("settings.title"), applicationName(platform_.bundle)));
    // 500 by 830 where the screen has room; on a shorter screen the window takes what there is and the column
    // scrolls (fitToScreen). The width never changes: the column is laid out for it.
    window_->setFixedWidth(SettingsWindowMetrics::windowWidth);
    window_->setMaximumHeight(SettingsWindowMetrics::windowHeight);
    window_->setMinimumHeight(SettingsWindowMetrics::smallestWindowHeight);
    window_->resize(SettingsWindowMetrics::windowWidth, SettingsWindowMetrics::windowHeight);
    // Closing hides the window; the same window and controls come back at the next opening. Qt would otherwise
    // give up the window's native counterpart on close and make a new one at the next showing.
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    window_->setAttribute(Qt::WA_QuitOnClose, false);
    window_->installEventFilter(this);
    // As users expect of a settings window on Linux: Ctrl+W closes it, as does the desktop's own close key where it
    // differs. One shortcut for all of them, so that no two compete for the same key. Escape is no shortcut: a
    // shortcut takes the key before an open pop-up or a time field could, so the window closes on an Escape that
    // nothing inside it wanted (eventFilter).
    QList<QKeySequence> closeKeys{QKeySequence(Qt::CTRL | Qt::Key_W)};
    for (const QKeySequence& keys : QKeySequence::keyBindings(QKeySequence::Close))
        if (!closeKeys.contains(keys) && keys != QKeySequence(Qt::Key_Escape))
            closeKeys.append(keys);
    auto* close = new QShortcut(window_.get());
    close->setKeys(closeKeys);
    connect(close, &QShortcut::activated, window_.get(), &QWidget::close);

    buildInterface(window_.get());
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) { focusChanged(old, now); });
    reloadValues();
}

PreferencesWindowController::~PreferencesWindowController() = default;

bool PreferencesWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_.get())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Close:
        event->ignore();
        window_->hide();
        return true;
    case QEvent::KeyPress:
        // Only an Escape that no control took reaches the window itself; an open pop-up has its own window and
        // takes its Escape before this.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
            static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
            if (!revertTimeEditing())
                window_->close();
            return true;
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // The window manager frames and places the window after it is shown: only then are its title bar's height
        // and its place known. The window only gives way here: growing it back against a window manager that made
        // it smaller would have the two take turns for ever.
        fitToScreen(false);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool PreferencesWindowController::revertTimeEditing() {
    // A time field shows what the user is typing before it becomes the time; Escape gives up that typing first.
    for (QTimeEdit* picker : {startPicker, endPicker}) {
        if (!picker->hasFocus() && !picker->isAncestorOf(QApplication::focusWidget()))
            continue;
        const QString committed = picker->time().toString(picker->displayFormat());
        if (picker->text() == committed)
            return false;
        const QSignalBlocker quiet(picker);
        picker->setTime(picker->time());
        return true;
    }
    return false;
}

int PreferencesWindowController::fittedHeight(int availableHeight, int frameHeight) {
    return std::clamp(availableHeight - frameHeight, SettingsWindowMetrics::smallestWindowHeight,
                      SettingsWindowMetrics::windowHeight);
}

int PreferencesWindowController::roomHeight(int screenHeight, int workAreaHeight, bool workAreaKnown,
                                            std::optional<QSize> bounds) {
    if (bounds)
        return std::min(bounds->height(), screenHeight);
    if (workAreaKnown)
        return workAreaHeight;
    return screenHeight - SettingsWindowMetrics::panelAllowance;
}

void PreferencesWindowController::fitToScreen(bool mayGrow) {
    QScreen* screen = window_->screen();
    if (!screen)
        return;
    // X11 window managers publish the work area, which Qt reads; a Wayland compositor tells no client where its
    // panels are, and Qt gives the whole screen as available.
    const bool workAreaKnown = QGuiApplication::platformName() != QLatin1String("wayland");
    const QRect available = screen->availableGeometry();
    const int room = roomHeight(screen->geometry().height(), available.height(), workAreaKnown, bounds_);
    // Before the window manager has framed the window, its title bar is guessed from the style's. A Wayland
    // compositor that draws the frame itself never tells its size, so there it stays a guess, a generous one.
    const int measured = window_->frameGeometry().height() - window_->height();
    const int styleFrame = window_->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window_.get()) +
                           SettingsWindowMetrics::guessedFrameBorder;
    const int frameHeight = measured > 0    ? measured
                            : workAreaKnown ? styleFrame
                                            : std::max(styleFrame, SettingsWindowMetrics::guessedCompositorFrame);
    const int fitted = fittedHeight(room, frameHeight);
    if (window_->height() > fitted || (mayGrow && window_->height() < fitted))
        window_->resize(SettingsWindowMetrics::windowWidth, fitted);
    const int height = window_->height();
    // A window placed for its full height reaches below a short screen: it moves up until its bottom shows, never
    // above the work area's top. A window's position is that of its frame. A Wayland compositor places windows
    // itself.
    if (workAreaKnown && window_->isVisible()) {
        const int bottom = window_->y() + height + frameHeight - 1;
        if (bottom > available.bottom())
            window_->move(window_->x(), std::max(available.top(), available.bottom() + 1 - height - frameHeight));
    }
}

void PreferencesWindowController::focusChanged(QWidget* old, QWidget* now) {
    // Focus moved within the column (by Tab, a mnemonic or a click) scrolls the control into view, with a little
    // room around it. The focus the window gets back when it is shown or activated leaves the column where it is.
    if (old && now && documentView_->isAncestorOf(old) && documentView_->isAncestorOf(now))
        outerScroll_->ensureWidgetVisible(now, 0, SettingsWindowMetrics::columnSpacing * 2);
}

QWidget* PreferencesWindowController::window() const {
    return window_.get();
}

QString PreferencesWindowController::text(const char* key) const {
    return platform_.texts.text(QString::fromLatin1(key));
}

void PreferencesWindowController::showWindow() {
    bounds_ = QGuiApplication::platformName() == QLatin1String("wayland")
                  ? platform_.windowBounds.recommendedWindowSize()
                  : std::nullopt;
    fitToScreen(true);
    window_->show();
    window_->raise();
    window_->activateWindow();
    if (notice_->isVisible())
        notice_->setFocus(Qt::OtherFocusReason);
}

void PreferencesWindowController::setNotice(const QString& notice) {
    notice_->setText(notice);
    notice_->setAccessibleName(notice);
    // The focus it had moves on to the first setting rather than out of the window.
    if (notice.isEmpty() && window_->focusWidget() == notice_)
        displayCheck->setFocus(Qt::OtherFocusReason);
    notice_->setVisible(!notice.isEmpty());
}

QDateTime PreferencesWindowController::date(int hour, int minute) const {
    // A stored hour or minute outside the day has no time today.
    if (!QTime::isValid(hour, minute, 0))
        return platform_.clock.now();
    const QDateTime today = platform_.clock.todayAt(hour, minute);
    return today.isValid() ? today : platform_.clock.now();
}

void PreferencesWindowController::reloadValues() {
    // Putting values into the controls from code fires their change signals; those must not save.
    const bool wasLoading = loading_;
    loading_ = true;
    SettingsStore& store = platform_.settings;

    displayCheck->setChecked(store.boolForKey(SettingsKey::preventDisplay));
    idleCheck->setChecked(store.boolForKey(SettingsKey::preventIdle));
    diskCheck->setChecked(store.boolForKey(SettingsKey::preventDisk));
    showRemainingCheck->setChecked(store.boolForKey(SettingsKey::showRemaining));

    const QString behavior = store.stringForKey(SettingsKey::launchBehavior).value_or(LaunchBehavior::restore);
    int behaviorIndex = 0;
    if (behavior == launchBehaviorValues[1])
        behaviorIndex = 1;
    else if (behavior == launchBehaviorValues[2])
        behaviorIndex = 2;
    launchBehaviorPopup->setCurrentIndex(behaviorIndex);

    launchAtLoginCheck->setChecked(platform_.services.mainAppService()->status() == ServiceStatus::enabled);
    scheduleCheck->setChecked(store.boolForKey(SettingsKey::scheduleEnabled));

    const auto showTime = [this](QTimeEdit* picker, const QString& hourKey, const QString& minuteKey) {
        const qint64 hour = platform_.settings.integerForKey(hourKey);
        const qint64 minute = platform_.settings.integerForKey(minuteKey);
        // Values far outside an int are outside the day as well.
        const auto narrow = [](qint64 value) { return static_cast<int>(std::clamp<qint64>(value, -1, 60)); };
        const auto [shownHour, shownMinute] = platform_.clock.hourAndMinute(date(narrow(hour), narrow(minute)));
        picker->setTime(QTime(shownHour, shownMinute));
    };
    showTime(startPicker, SettingsKey::scheduleStartHour, SettingsKey::scheduleStartMinute);
    showTime(endPicker, SettingsKey::scheduleEndHour, SettingsKey::scheduleEndMinute);

    batteryCheck->setChecked(store.boolForKey(SettingsKey::stopOnLowBattery));
    // A stored threshold that no item shows leaves nothing selected; the next save then writes the default.
    batteryPopup->setCurrentIndex(
        batteryPopup->findText(thresholdTitle(store.integerForKey(SettingsKey::lowBatteryThreshold)),
                               Qt::MatchExactly | Qt::MatchCaseSensitive));
    closedLidCheck->setChecked(store.boolForKey(SettingsKey::preventClosedLidSleep));
    fullscreenCheck->setChecked(store.boolForKey(SettingsKey::preventWhileFullscreen));
    audioCheck->setChecked(store.boolForKey(SettingsKey::preventWhileAudio));

    appRules = settings_.appWatchRulesValue();
    renderAppRules();
    populateCandidateApplications();
    loading_ = wasLoading;
}

void PreferencesWindowController::saveImmediately() {
    if (loading_)
        return;
    SettingsStore& store = platform_.settings;

    store.setBool(SettingsKey::preventDisplay, displayCheck->isChecked());
    store.setBool(SettingsKey::preventIdle, idleCheck->isChecked());
    store.setBool(SettingsKey::preventDisk, diskCheck->isChecked());
    store.setBool(SettingsKey::showRemaining, showRemainingCheck->isChecked());

    const int behaviorIndex = launchBehaviorPopup->currentIndex();
    const QString behavior =
        launchBehaviorValues[behaviorIndex >= 1 && behaviorIndex <= 2 ? static_cast<size_t>(behaviorIndex) : 0];
    store.setString(SettingsKey::launchBehavior, behavior);
    if (behavior == LaunchBehavior::off) {
        // "Do nothing" at launch forgets the session that "restore" would have resumed.
        store.setBool(SettingsKey::savedSessionActive, false);
        store.setDouble(SettingsKey::savedSessionEnd, 0.0);
    }

    store.setBool(SettingsKey::scheduleEnabled, scheduleCheck->isChecked());
    const QTime start = startPicker->time();
    const QTime end = endPicker->time();
    store.setInteger(SettingsKey::scheduleStartHour,
                     start.isValid() ? start.hour() : SettingsDefault::scheduleStartHour);
    store.setInteger(SettingsKey::scheduleStartMinute, start.isValid() ? start.minute() : 0);
    store.setInteger(SettingsKey::scheduleEndHour, end.isValid() ? end.hour() : SettingsDefault::scheduleEndHour);
    store.setInteger(SettingsKey::scheduleEndMinute, end.isValid() ? end.minute() : 0);

    // Rules stored in a form we cannot read are kept aside before the first change replaces them.
    const std::optional<QString> keptRules = settings_.saveAppWatchRules(appRules);

    store.setBool(SettingsKey::stopOnLowBattery, batteryCheck->isChecked());
    // The item's title without its "%"; the title is the only link between item and value.
    const QString title = batteryPopup->currentText();
    const QString threshold = batteryPopup->currentIndex() >= 0 ? title.left(title.size() - 1)
                                                                : QString::number(SettingsDefault::lowBatteryThreshold);
    bool parsed = false;
    const qint64 percent = threshold.toLongLong(&parsed, 10);
    store.setInteger(SettingsKey::lowBatteryThreshold, parsed ? percent : SettingsDefault::lowBatteryThreshold);
    store.setBool(SettingsKey::preventClosedLidSleep, closedLidCheck->isChecked());
    store.setBool(SettingsKey::preventWhileFullscreen, fullscreenCheck->isChecked());
    store.setBool(SettingsKey::preventWhileAudio, audioCheck->isChecked());

    // Asked on every save, so that the login item follows the checkbox even after it was changed elsewhere.
    const std::unique_ptr<ServiceRegistration> loginItem = platform_.services.mainAppService();
    const Status outcome =
        launchAtLoginCheck->isChecked() ? loginItem->registerService() : loginItem->unregisterService();
    if (outcome) {
        if (onSave)
            onSave();
    } else {
        // The values above stay stored; the rest of the application hears of them at the next successful save.
        platform_.alerts.presentError(outcome.error());
        reloadValues();
    }
    // Once: the copy is made only while the stored rules cannot be read, and this save made them readable.
    if (keptRules) {
        platform_.alerts.presentError(Error{QStringLiteral("Corvane.Settings"), 1,
                                            platform_.texts.format(QStringLiteral("settings.rulesKept"), *keptRules)});
    }
}
