#include "ModalHold.h"
#include "QtAlerts.h"
#include "QtStatusItem.h"
#include "QtTimers.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <deque>

namespace {

// A main queue the test runs by hand.
struct ManualQueue {
    std::deque<std::function<void()>> work;
    ModalHold hold{[this](std::function<void()> item) { work.push_back(std::move(item)); }};
    void run() {
        while (!work.empty()) {
            const std::function<void()> item = std::move(work.front());
            work.pop_front();
            item();
        }
    }
};

// Clicks the open alert's first button once `ready` holds, checking every few milliseconds with a plain QTimer,
// which no hold touches.
void closeAlertWhen(QObject* context, std::function<bool()> ready) {
    auto* poll = new QTimer(context);
    QObject::connect(poll, &QTimer::timeout, context, [poll, ready = std::move(ready)] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !ready())
            return;
        poll->stop();
        poll->deleteLater();
        dialog->findChild<QPushButton*>(QStringLiteral("button0"))->click();
    });
    poll->start(5);
}

const AlertRequest oneButtonAlert{QStringLiteral("Message"), QString(), {QStringLiteral("OK")}, std::nullopt};

} // namespace

class ModalHoldTest : public QObject {
    Q_OBJECT
private slots:
    void callsRunAtOnceWhenNothingIsOpen() {
        ManualQueue queue;
        ModalHold::Source source(queue.hold);
        int runs = 0;
        source.deliver([&] { ++runs; });
        queue.hold.deliver([&] { ++runs; });
        QCOMPARE(runs, 2);
        QVERIFY(queue.work.empty());
    }

    void oneCallPerSourceInTheOrderTheyBecameDue() {
        ManualQueue queue;
        ModalHold::Source timer(queue.hold);
        ModalHold::Source menu(queue.hold);
        QStringList order;
        {
            const ModalHold::Scope outer(queue.hold);
            timer.deliver([&] { order.append("tick 1"); });
            menu.deliver([&] { order.append("menu: quit"); });
            {
                const ModalHold::Scope inner(queue.hold);
                timer.deliver([&] { order.append("tick 2"); });
            }
            // The inner dialog closed but the outer one is still open.
            QVERIFY(queue.work.empty());
            queue.hold.deliver([&] { order.append("posted"); });
            timer.deliver([&] { order.append("tick 3"); });
            menu.deliver([&] { order.append("menu: stop"); });
            QVERIFY(timer.isHeld() && menu.isHeld());
            QCOMPARE(queue.hold.heldCount(), 3);
        }
        // Nothing runs as the dialog closes: the handler that opened it has yet to return.
        QVERIFY(order.isEmpty());
        QCOMPARE(queue.work.size(), size_t(1));
        queue.run();
        QCOMPARE(order, (QStringList{"tick 3", "menu: stop", "posted"}));
        QCOMPARE(queue.hold.heldCount(), 0);
        QVERIFY(!timer.isHeld());
    }

    void droppedAndDestroyedSourcesDeliverNothing() {
        ManualQueue queue;
        ModalHold::Source kept(queue.hold);
        ModalHold::Source dropped(queue.hold);
        auto destroyed = std::make_unique<ModalHold::Source>(queue.hold);
        QStringList order;
        {
            const ModalHold::Scope modal(queue.hold);
            kept.deliver([&] { order.append("kept"); });
            dropped.deliver([&] { order.append("dropped"); });
            destroyed->deliver([&] { order.append("destroyed"); });
            dropped.drop();
            destroyed.reset();
        }
        queue.run();
        QCOMPARE(order, QStringList{"kept"});
    }

    void aDeliveredCallThatOpensADialogHoldsTheRest() {
        ManualQueue queue;
        ModalHold::Source first(queue.hold);
        ModalHold::Source second(queue.hold);
        QStringList order;
        {
            const ModalHold::Scope modal(queue.hold);
            first.deliver([&] {
                order.append("first opens a dialog");
                const ModalHold::Scope again(queue.hold);
                // Inside it the second source ticks again: one call of it, the newer one, runs after.
                second.deliver([&] { order.append("second, newer"); });
                QCOMPARE(queue.hold.heldCount(), 1);
                order.append("first's dialog closes");
            });
            second.deliver([&] { order.append("second, older"); });
        }
        queue.run();
        QCOMPARE(order, (QStringList{"first opens a dialog", "first's dialog closes", "second, newer"}));
    }

    void timerTickInsideAnAlertIsDeliveredAfterIt() {
        QtTimers timers;
        QtAlerts alerts;
        int ticks = 0;
        int ticksWhileOpen = -1;
        auto timer = timers.scheduleAt(QDateTime::currentDateTimeUtc().addMSecs(20), [&] { ++ticks; });
        QElapsedTimer open;
        // Kept open until a tick is held and several intervals have passed, however slowly the machine runs.
        closeAlertWhen(this, [&] {
            if (ModalHold::shared().heldCount() == 0 || open.elapsed() < 100)
                return false;
            ticksWhileOpen = ticks;
            return true;
        });
        open.start();
        alerts.runModal(oneButtonAlert);
        QCOMPARE(ticksWhileOpen, 0);
        // Not even as the alert returns: only once the code that opened it is done.
        QCOMPARE(ticks, 0);
        QCOMPARE(ModalHold::shared().heldCount(), 1);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(ticks, 1);
        QCOMPARE(ModalHold::shared().heldCount(), 0);
        QVERIFY(!timer->isValid());
        QTest::qWait(30);
        QCOMPARE(ticks, 1);
    }

    void oneShotTimerDueInsideAnAlert() {
        QtTimers timers;
        QtAlerts alerts;
        int stops = 0;
        int cancelled = 0;
        const QDateTime due = QDateTime::currentDateTimeUtc().addMSecs(10);
        auto stop = timers.scheduleAt(due, [&] { ++stops; });
        auto other = timers.scheduleAt(due, [&] { ++cancelled; });
        closeAlertWhen(this, [&] {
            if (ModalHold::shared().heldCount() < 2)
                return false;
            // Due, but not yet fired: the handle still counts as valid and can be invalidated.
            if (!stop->isValid() || !other->isValid())
                return false;
            other->invalidate();
            return true;
        });
        alerts.runModal(oneButtonAlert);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(stops, 1);
        QCOMPARE(cancelled, 0);
        QVERIFY(!stop->isValid());
        QTest::qWait(30);
        QCOMPARE(stops, 1);
    }

    void postedWorkAndMenuChoicesWaitForTheAlert() {
        QtTimers timers;
        QtAlerts alerts;
        QtStatusItem item;
        QList<MenuAction> chosen;
        item.setActionHandler([&](MenuAction action, const QVariant&) { chosen.append(action); });
        StatusMenu menu;
        menu.items = {MenuItem{QStringLiteral("Stop"), MenuAction::stop, {}, {}, true, false, {}},
                      MenuItem{QStringLiteral("Extend"), MenuAction::extendThirtyMinutes, {}, {}, true, false, {}},
                      MenuItem{QStringLiteral("Quit"), MenuAction::quit, {}, {}, true, false, {}}};
        item.setMenu(menu);
        bool posted = false;
        timers.post([&] { posted = true; });
        bool chose = false;
        closeAlertWhen(this, [&] {
            if (!chose) {
                // The queued work has come through the dialog's event loop and waits.
                if (ModalHold::shared().heldCount() != 1)
                    return false;
                for (QAction* action : item.menu()->actions())
                    action->trigger();
                chose = true;
            }
            return true;
        });
        alerts.runModal(oneButtonAlert);
        QVERIFY(!posted);
        // Quit goes through at once: it only asks every event loop to end, the dialog's included.
        QCOMPARE(chosen, QList<MenuAction>{MenuAction::quit});
        QCoreApplication::sendPostedEvents();
        QVERIFY(posted);
        // One call per source for the rest: the later choice.
        QCOMPARE(chosen, (QList<MenuAction>{MenuAction::quit, MenuAction::extendThirtyMinutes}));
        // Without a dialog a choice goes straight through.
        item.menu()->actions().at(0)->trigger();
        QCOMPARE(chosen, (QList<MenuAction>{MenuAction::quit, MenuAction::extendThirtyMinutes, MenuAction::stop}));
    }
};

QTEST_MAIN(ModalHoldTest)
#include "ModalHoldTest.moc"
