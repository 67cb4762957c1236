#include "DelegateHarness.h"
#include "EnvironmentOverride.h"

#include <QtTest>

namespace {

/// The settings window as the delegate sees it: what it was told to show, and how often it was shown.
struct RecordingWindow final : PreferencesWindow {
    void reloadValues() override {}
    void showWindow() override { ++shows; }
    void setNotice(const QString& text) override { notice = text; }
    QString notice;
    int shows = 0;
};

} // namespace

/// What the user hears when no panel can show the icon after launch.
class PanelHostNoticeTest : public QObject {
    Q_OBJECT

    struct Fixture {
        explicit Fixture(bool panelAtLaunch, PanelDesktop desktop = PanelDesktop::gnomeShell)
            : runtime(std::make_unique<EnvironmentOverride>("XDG_RUNTIME_DIR", login.path().toLocal8Bit())) {
            h.fake.texts.texts.insert(QStringLiteral("notice.noPanel.title"), QStringLiteral("%1 has no icon"));
            h.fake.texts.texts.insert(QStringLiteral("notice.noPanel.gnome"), QStringLiteral("Install the extension."));
            h.fake.texts.texts.insert(QStringLiteral("notice.noPanel.other"), QStringLiteral("Add a tray."));
            h.fake.statusBar.panelDesktop = desktop;
            h.item().panelHost = panelAtLaunch;
            h.app().setPreferencesWindowFactory([this](std::function<void()>) {
                ++windowsMade;
                return window;
            });
        }
        /// A second launch in the same login: a new delegate over the same runtime directory.
        void relaunch(bool panelAtLaunch) {
            h.delegate.reset();
            h.delegate = std::make_unique<AppDelegate>(
                h.fake.platform, makeControllerOver(h.flag, h.fake.files, h.fake.clock, h.fake.texts, h.leasePath()));
            h.item().panelHost = panelAtLaunch;
            window = std::make_shared<RecordingWindow>();
            h.app().setPreferencesWindowFactory([this](std::function<void()>) {
                ++windowsMade;
                return window;
            });
        }

        QTemporaryDir login;
        DelegateHarness h;
        std::unique_ptr<EnvironmentOverride> runtime;
        std::shared_ptr<RecordingWindow> window = std::make_shared<RecordingWindow>();
        int windowsMade = 0;
    };

private slots:
    void noPanelIsToldOnceInNotificationAndWindow_data() {
        QTest::addColumn<PanelDesktop>("desktop");
        QTest::addColumn<QString>("remedy");
        QTest::newRow("GNOME Shell") << PanelDesktop::gnomeShell << "Install the extension.";
        QTest::newRow("another desktop") << PanelDesktop::other << "Add a tray.";
    }
    void noPanelIsToldOnceInNotificationAndWindow() {
        QFETCH(PanelDesktop, desktop);
        QFETCH(QString, remedy);
        Fixture f(false, desktop);
        f.h.app().applicationDidFinishLaunching();
        // A panel may still be on its way at first.
        f.h.fake.clock.advance(9);
        QVERIFY(f.h.fake.notifications.shown.isEmpty());
        QCOMPARE(f.windowsMade, 0);

        f.h.fake.clock.advance(1);
        QCOMPARE(f.h.fake.notifications.shown.size(), 1);
        QCOMPARE(f.h.fake.notifications.shown.first().title, QStringLiteral("Corvane Website has no icon"));
        QCOMPARE(f.h.fake.notifications.shown.first().body, remedy);
        QCOMPARE(f.window->shows, 1);
        QCOMPARE(f.window->notice, remedy);
        QCOMPARE(f.h.app().panelHostNotice, std::optional<QString>(remedy));
        // One deadline, no tick: nothing of the check is left to wake the application.
        QCOMPARE(f.h.fake.clock.validTimerCount(), 0);
        f.h.fake.clock.advance(600);
        QCOMPARE(f.h.fake.notifications.shown.size(), 1);
    }

    void aPanelInTimeSaysNothing() {
        Fixture f(false);
        f.h.app().applicationDidFinishLaunching();
        f.h.fake.clock.advance(3);
        f.h.item().setPanelHost(true);
        QCOMPARE(f.h.fake.clock.validTimerCount(), 0);
        f.h.fake.clock.advance(60);
        QVERIFY(f.h.fake.notifications.shown.isEmpty());
        QCOMPARE(f.windowsMade, 0);
        QVERIFY(!f.h.app().panelHostNotice);
    }

    void aPanelAtLaunchArmsNothing() {
        Fixture withPanel(true);
        Fixture withoutPanel(false);
        withPanel.h.app().applicationDidFinishLaunching();
        withoutPanel.h.app().applicationDidFinishLaunching();
        // The check's deadline is the only timer a launch without a panel has more.
        QCOMPARE(withoutPanel.h.fake.clock.validTimerCount(), withPanel.h.fake.clock.validTimerCount() + 1);
        withPanel.h.fake.clock.advance(60);
        QVERIFY(withPanel.h.fake.notifications.shown.isEmpty());
    }

    void onceALoginNotAtEveryLaunch() {
        Fixture f(false);
        f.h.app().applicationDidFinishLaunching();
        f.h.fake.clock.advance(10);
        QCOMPARE(f.h.fake.notifications.shown.size(), 1);

        f.relaunch(false);
        f.h.app().applicationDidFinishLaunching();
        f.h.fake.clock.advance(10);
        QCOMPARE(f.h.fake.notifications.shown.size(), 1);
        QCOMPARE(f.windowsMade, 1);
        // Opened by hand, the window still says why the icon shows nowhere.
        f.h.app().showPreferences();
        QCOMPARE(f.window->notice, QStringLiteral("Install the extension."));

        // A new login has a new runtime directory, and hears it again.
        QTemporaryDir nextLogin;
        const EnvironmentOverride runtime("XDG_RUNTIME_DIR", nextLogin.path().toLocal8Bit());
        f.relaunch(false);
        f.h.app().applicationDidFinishLaunching();
        f.h.fake.clock.advance(10);
        QCOMPARE(f.h.fake.notifications.shown.size(), 2);
    }

    void withoutARuntimeDirectoryEveryLaunchTells() {
        Fixture f(false);
        const EnvironmentOverride none("XDG_RUNTIME_DIR", std::nullopt);
        f.h.app().applicationDidFinishLaunching();
        f.h.fake.clock.advance(10);
        f.relaunch(false);
        f.h.app().applicationDidFinishLaunching();
        f.h.fake.clock.advance(10);
        QCOMPARE(f.h.fake.notifications.shown.size(), 2);
    }

    void aPanelThatComesLaterTakesTheNoticeAway() {
        Fixture f(false);
        f.h.app().applicationDidFinishLaunching();
        f.h.fake.clock.advance(10);
        QVERIFY(!f.window->notice.isEmpty());
        f.h.item().setPanelHost(true);
        QVERIFY(f.window->notice.isEmpty());
        QVERIFY(!f.h.app().panelHostNotice);
        f.h.app().showPreferences();
        QVERIFY(f.window->notice.isEmpty());
    }

    void aDialogOpenAtTheDeadlineHoldsTheCheck() {
        Fixture f(false);
        f.h.app().applicationDidFinishLaunching();
        f.h.fake.clock.advance(5);
        // The custom duration's dialog is open when the deadline passes: the window opens after it, not inside it.
        f.h.fake.alerts.whileOpen = [&f] {
            f.h.fake.clock.advance(10);
            QVERIFY(f.h.fake.notifications.shown.isEmpty());
        };
        f.h.app().startCustomDuration();
        f.h.fake.alerts.whileOpen = {};
        f.h.fake.clock.runQueued();
        QCOMPARE(f.h.fake.notifications.shown.size(), 1);
        QCOMPARE(f.window->shows, 1);
    }
};

QTEST_GUILESS_MAIN(PanelHostNoticeTest)
#include "PanelHostNoticeTest.moc"
