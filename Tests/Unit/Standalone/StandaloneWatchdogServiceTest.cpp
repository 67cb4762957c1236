/*
 * Checks that the watchdog service asks the fake service-management layer for the agent's status
 * and acts on it. It should send a register or unregister request only when that status calls for
 * one, pass a platform error back unchanged, and read the status again on every call. Each test
 * seeds the fake's entry for the agent and wraps the fake in a StandaloneWatchdogService. It then
 * compares the fake's request log and final status with the expected ones.
 */
#include "FakeServiceManagement.h"
#include "StandaloneWatchdogService.h"

#include <QtTest>

// Needed so that ServiceStatus can be a QTest data column and pass through QFETCH.
Q_DECLARE_METATYPE(ServiceStatus)

namespace {
// The one agent name in these tests: the fake's entry is keyed by it, and every expected request
// string ends with it.
const QString agent = QStringLiteral("com.quenmoor.CorvaneWebsite.watchdog.plist");
}

class StandaloneWatchdogServiceTest : public QObject {
    Q_OBJECT
private slots:
    // Which statuses lead to a request: "requires approval" counts as absent for registering and as present for
    // unregistering.
    void requestsFollowTheStatus_data() {
        QTest::addColumn<bool>("registering");
        QTest::addColumn<ServiceStatus>("status");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<ServiceStatus>("statusAfter");

        // The fake logs each request as the verb, a space and the agent name, so a row's expected
        // log is either empty or one of these single-entry lists.
        const QStringList reg{QStringLiteral("register ") + agent};
        const QStringList unreg{QStringLiteral("unregister ") + agent};
        QTest::newRow("register: not registered")
            << true << ServiceStatus::notRegistered << reg << ServiceStatus::enabled;
        // Registering when the status is already enabled sends nothing, and the status stays
        // enabled.
        QTest::newRow("register: enabled") << true << ServiceStatus::enabled << QStringList{} << ServiceStatus::enabled;
        QTest::newRow("register: requires approval")
            << true << ServiceStatus::requiresApproval << reg << ServiceStatus::enabled;
        QTest::newRow("register: not found") << true << ServiceStatus::notFound << reg << ServiceStatus::enabled;
        QTest::newRow("unregister: not registered")
            << false << ServiceStatus::notRegistered << QStringList{} << ServiceStatus::notRegistered;
        QTest::newRow("unregister: enabled")
            << false << ServiceStatus::enabled << unreg << ServiceStatus::notRegistered;
        QTest::newRow("unregister: requires approval")
            << false << ServiceStatus::requiresApproval << unreg << ServiceStatus::notRegistered;
        // Unregistering treats notFound as nothing to remove. Registering treats it as absent (see
        // the notFound register row).
        QTest::newRow("unregister: not found")
            << false << ServiceStatus::notFound << QStringList{} << ServiceStatus::notFound;
    }
    void requestsFollowTheStatus() {
        QFETCH(bool, registering);
        QFETCH(ServiceStatus, status);
        QFETCH(QStringList, requests);
        QFETCH(ServiceStatus, statusAfter);

        FakeServiceManagement services;
        // The status is seeded before the watchdog exists, so the watchdog's first look already
        // sees it.
        services.entry(agent).status = status;
        StandaloneWatchdogService watchdog(services);

        QVERIFY((registering ? watchdog.registerIfNeeded() : watchdog.unregisterIfNeeded()).ok());
        QCOMPARE(services.requests, requests);
        // statusAfter shows that the fake applied the request. For example, requiresApproval plus
        // a register request ends as enabled.
        QCOMPARE(services.entry(agent).status, statusAfter);
    }

    void platformFailuresArePassedOn_data() {
        QTest::addColumn<bool>("registering");
        QTest::newRow("register") << true;
        QTest::newRow("unregister") << false;
    }
    void platformFailuresArePassedOn() {
        QFETCH(bool, registering);
        FakeServiceManagement services;
        const Error refused{QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), 5, QStringLiteral("refused")};
        FakeServiceManagement::Entry& entry = services.entry(agent);
        // The starting status is one that the first table shows leads to a request, so the
        // scripted failure is actually reached.
        entry.status = registering ? ServiceStatus::notRegistered : ServiceStatus::enabled;
        (registering ? entry.registerFailure : entry.unregisterFailure) = refused;
        StandaloneWatchdogService watchdog(services);

        const Status outcome = registering ? watchdog.registerIfNeeded() : watchdog.unregisterIfNeeded();
        QVERIFY(!outcome.ok());
        // All three fields are compared, so the error must come back as the platform gave it, not
        // rewritten.
        QCOMPARE(outcome.error().domain, refused.domain);
        QCOMPARE(outcome.error().code, refused.code);
        QCOMPARE(outcome.error().description, refused.description);
    }

    void statusIsAskedOnEveryCall() {
        FakeServiceManagement services;
        // No status is seeded here. The count of two below shows that this first call also led to
        // a request.
        StandaloneWatchdogService watchdog(services);
        QVERIFY(watchdog.registerIfNeeded().ok());
        // Removed behind the service's back: the next call must see it, not a remembered "enabled".
        services.entry(agent).status = ServiceStatus::notRegistered;
        QVERIFY(watchdog.registerIfNeeded().ok());
        // One request per call. A status remembered from the first call would have left only one.
        QCOMPARE(services.requests.size(), 2);
    }
};

QTEST_GUILESS_MAIN(StandaloneWatchdogServiceTest)
#include "StandaloneWatchdogServiceTest.moc"
