/*
 * Integration tests for the update check, run against a real web server on this machine. A
 * FeedServer runs a Python script that serves the files of a temporary folder on a loopback port,
 * and a SilentPort gives a port that accepts connections but never answers, or one where nothing
 * listens. Each case puts a feed on the server, and sometimes a signature named after it with
 * ".sig". It then builds a FeedUpdaterController from the address, the public key, the current
 * version and an optional timeout, calls checkForUpdates, and reads the UpdateWindow's message and
 * which buttons are visible. Where a message key is not in the catalog, the expected text is the
 * key itself.
 */
#include "FakeApplication.h"
#include "FeedUpdaterController.h"
#include "ModalHold.h"
#include "StopProcess.h"
#include "TestSigningKey.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Generous: the tests wait for events, they do not time them.
constexpr int patience = 30000;

// Python's web server (feed_server.py) on a free loopback port, serving the files of a temporary folder.
class FeedServer {
public:
    // Only sets the process up; nothing runs until start(). The script gets the temporary folder
    // as the root it serves.
    FeedServer() {
        process_.setProgram(QStringLiteral("/usr/bin/python3"));
        process_.setArguments({QStringLiteral(CORVANE_FEED_SERVER), folder_.path()});
        process_.setProcessChannelMode(QProcess::SeparateChannels);
    }
    // The body runs before the members are destroyed, so the server is stopped before its folder
    // is removed.
    ~FeedServer() { stopProcess(process_); }

    // Gives false if the process does not start, or if it closes or stays silent for a whole
    // patience period before naming its port.
    bool start() {
        process_.start();
        if (!process_.waitForStarted(patience))
            return false;
        const QRegularExpression serving(QStringLiteral("port (\\d+)"));
        QByteArray output;
        // Output is gathered across reads because the port line may arrive in pieces; for example,
        // output that contains "port 43127" sets port_ to 43127 and ends the loop.
        while (port_ == 0 && process_.waitForReadyRead(patience)) {
            output += process_.readAllStandardOutput();
            if (const QRegularExpressionMatch match = serving.match(QString::fromUtf8(output)); match.hasMatch())
                port_ = match.captured(1).toUShort();
        }
        return port_ != 0;
    }

    // Truncates any earlier file of that name, so a name used again is served with its new
    // content.
    void put(const QString& name, const QByteArray& content) {
        QFile file(QDir(folder_.path()).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(content), content.size());
    }

    // The name may carry a subfolder, as in "moved-here/newer.json"; it is placed after the slash
    // without escaping.
    QUrl address(const QString& name) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(port_).arg(name));
    }

private:
    QTemporaryDir folder_;
    QProcess process_;
    quint16 port_ = 0;
};

// A loopback port that takes connections into its backlog and never answers; or, closed at once, one where
// nothing listens at all.
class SilentPort {
public:
    // The zeroed address leaves the port at 0, so bind takes a free port, which getsockname then
    // reads back. If either call fails, port_ stays 0. Listening with a backlog of 8 lets the
    // kernel accept connections that nothing reads; closing frees the port, so a connection to it
    // is refused.
    explicit SilentPort(bool listening) {
        descriptor_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(descriptor_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(descriptor_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        if (listening)
            ::listen(descriptor_, 8);
        else
            close();
    }
    // close() sets the descriptor to -1, so closing it twice does nothing.
    ~SilentPort() { close(); }
    QUrl address() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(port_)); }

private:
    void close() {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        descriptor_ = -1;
    }
    int descriptor_ = -1;
    quint16 port_ = 0;
};

// good signs the served feed, ofOtherContent signs feedOf("9.0.0"), byAnotherKey signs with a
// freshly made key, and missing puts no .sig file, which the server answers with 404.
enum class Signature { good, ofOtherContent, byAnotherKey, missing };
// Where the check finds the feed: on the server, behind a redirect on the same server or to plain http elsewhere,
// at a port that never answers, or at one where nothing listens.
enum class Server { serving, redirectedHere, redirectedAway, silent, closed };

// Both placeholders are filled in one arg() call, so a "%2" inside the version is not filled in
// again.
QByteArray feedOf(const QString& version, const QString& download = QStringLiteral("https://example.org/dl")) {
    return QStringLiteral(
               "{\"version\":\"%1\",\"releaseNotesURL\":\"https://example.org/notes\",\"downloadURL\":\"%2\"}")
        .arg(version, download)
        .toUtf8();
}

// Only these three keys have texts, each with one placeholder; the button texts and the other
// messages fall back to their keys.
MapTextCatalog windowTexts() {
    MapTextCatalog texts;
    texts.texts.insert(QStringLiteral("update.available"), QStringLiteral("available %1"));
    texts.texts.insert(QStringLiteral("update.upToDate"), QStringLiteral("newest %1"));
    texts.texts.insert(QStringLiteral("update.error.server"), QStringLiteral("server said %1"));
    return texts;
}

// Finds a button by its key, since the catalog has no text for it. Gives nullptr when no button
// matches, and the callers use the result directly.
QPushButton* button(UpdateWindow* window, const QString& key) {
    for (QPushButton* candidate : window->findChildren<QPushButton*>()) {
        if (candidate->text() == key)
            return candidate;
    }
    return nullptr;
}

} // namespace

// Needed so that these enums can serve as QTest data columns.
Q_DECLARE_METATYPE(Signature)
Q_DECLARE_METATYPE(Server)

// The update check against a real web server on this machine: what the window shows for each kind of feed.
class UpdateCheckTest : public QObject {
    Q_OBJECT

private slots:
    // One server serves every case; each case uses file names of its own.
    void initTestCase() { QVERIFY2(server_.start(), "python3 -m http.server did not start"); }

    void windowShowsTheOutcome_data() {
        QTest::addColumn<Server>("server");
        QTest::addColumn<QByteArray>("feed");
        QTest::addColumn<Signature>("signature");
        QTest::addColumn<QString>("currentVersion");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("offersDownload");

        QTest::newRow("newer") << Server::serving << feedOf("1.2.0") << Signature::good << "1.0.0"
                               << "available 1.2.0" << true;
        // Compared as text, "1.10.0" sorts before "1.9.3"; compared by number, 10 is greater than
        // 9.
        QTest::newRow("newer by number, not by text")
            << Server::serving << feedOf("1.10.0") << Signature::good << "1.9.3"
            << "available 1.10.0" << true;
        QTest::newRow("same") << Server::serving << feedOf("1.0.0") << Signature::good << "1.0.0"
                              << "newest 1.0.0" << false;
        QTest::newRow("older") << Server::serving << feedOf("0.9.0") << Signature::good << "1.0.0"
                               << "newest 1.0.0" << false;
        // The signature covers a feed for 9.0.0 while 9.0.1 is served, so the two differ in one
        // character.
        QTest::newRow("signature of another feed")
            << Server::serving << feedOf("9.0.1") << Signature::ofOtherContent << "1.0.0"
            << "update.error.signature" << false;
        QTest::newRow("signed by another key")
            << Server::serving << feedOf("9.0.0") << Signature::byAnotherKey << "1.0.0"
            << "update.error.signature" << false;
        // The first 30 bytes are served, but the signature covers the whole feed.
        QTest::newRow("feed truncated after signing")
            << Server::serving << feedOf("9.0.0").left(30) << Signature::ofOtherContent << "1.0.0"
            << "update.error.signature" << false;
        // The same 30 bytes with a signature that matches them: the signature passes, so the JSON
        // is what fails.
        QTest::newRow("malformed JSON, signed")
            << Server::serving << feedOf("9.0.0").left(30) << Signature::good << "1.0.0"
            << "update.error.malformed" << false;
        QTest::newRow("download over plain http, signed")
            << Server::serving << feedOf("9.0.0", QStringLiteral("http://example.org/dl")) << Signature::good << "1.0.0"
            << "update.error.malformed" << false;
        // Valid JSON, signed, but no feed is that large: it is not read to its end.
        QTest::newRow("far larger than a feed")
            << Server::serving << feedOf("9.0.0") + QByteArray(1024 * 1024, ' ') << Signature::good << "1.0.0"
            << "update.error.malformed" << false;
        // Whether "moved-here/" and "moved-away/" redirect is up to the server script; the
        // expected outcomes show that a redirect on the same server is followed and one to plain
        // http elsewhere is reported.
        QTest::newRow("redirected on the same server")
            << Server::redirectedHere << feedOf("1.2.0") << Signature::good << "1.0.0"
            << "available 1.2.0" << true;
        QTest::newRow("redirected to plain http elsewhere")
            << Server::redirectedAway << feedOf("1.2.0") << Signature::good << "1.0.0"
            << "server said http://192.0.2.1" << false;
        QTest::newRow("no signature") << Server::serving << feedOf("9.0.0") << Signature::missing << "1.0.0"
                                      << "server said HTTP 404" << false;
        // Signature::missing only means no .sig file is put; with no feed, nothing is published.
        QTest::newRow("server never answers") << Server::silent << QByteArray() << Signature::missing << "1.0.0"
                                              << "update.error.timeout" << false;
        QTest::newRow("nothing listening") << Server::closed << QByteArray() << Signature::missing << "1.0.0"
                                           << "update.error.offline" << false;
    }
    void windowShowsTheOutcome() {
        QFETCH(Server, server);
        QFETCH(QByteArray, feed);
        QFETCH(Signature, signature);
        QFETCH(QString, currentVersion);
        QFETCH(QString, message);
        QFETCH(bool, offersDownload);

        // Makes a file name from the row's tag, e.g. "newer by number, not by text" becomes
        // "newer-by-number,-not-by-text.json".
        const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-') + ".json";
        server_.put(name, feed);
        if (signature == Signature::good)
            server_.put(name + ".sig", key_.sign(feed));
        else if (signature == Signature::ofOtherContent)
            server_.put(name + ".sig", key_.sign(feedOf("9.0.0")));
        else if (signature == Signature::byAnotherKey)
            server_.put(name + ".sig", TestSigningKey().sign(feed));
        // Made for every row. It listens only for the silent case, and its closed port is used
        // only in the closed case.
        const SilentPort silent(server == Server::silent);
        const QUrl address = server == Server::serving          ? server_.address(name)
                             : server == Server::redirectedHere ? server_.address("moved-here/" + name)
                             : server == Server::redirectedAway ? server_.address("moved-away/" + name)
                                                                : silent.address();
        // Only the silent server's case waits for the deadline; every other case has all the time it needs.
        const std::chrono::milliseconds timeout(server == Server::silent ? 1000 : patience);

        // Collects every address handed to the opener; no case here clicks a button, so none
        // should arrive.
        QList<QUrl> opened;
        FeedUpdaterController controller({address, key_.publicKey(), currentVersion, timeout}, texts_,
                                         [&opened](const QUrl& url) { opened.append(url); });
        // The window shows up at once, in its checking state with a cancel button, before any
        // answer comes back.
        controller.checkForUpdates();
        UpdateWindow* window = controller.window();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->message(), QStringLiteral("update.checking"));
        QVERIFY(button(window, QStringLiteral("update.cancel"))->isVisible());

        // Twice the patience, so that a check that waits its full timeout still finishes inside
        // this wait.
        QTRY_VERIFY_WITH_TIMEOUT(!window->isChecking(), 2 * patience);
        QCOMPARE(window->message(), message);
        QVERIFY(window->isVisible());
        QVERIFY(!button(window, QStringLiteral("update.cancel"))->isVisible());
        QVERIFY(button(window, QStringLiteral("update.close"))->isVisible());
        // The download and release-notes buttons appear together, only when a newer version is
        // offered.
        QCOMPARE(button(window, QStringLiteral("update.download"))->isVisible(), offersDownload);
        QCOMPARE(button(window, QStringLiteral("update.releaseNotes"))->isVisible(), offersDownload);
        QVERIFY(opened.isEmpty());
    }

    // The clicks go to release notes and then to download, which fixes the order expected in
    // opened.
    void buttonsOpenTheFeedsAddresses() {
        const QByteArray feed = "{\"version\":\"2.0.0\",\"releaseNotesURL\":\"https://example.org/2.0/notes\","
                                "\"downloadURL\":\"https://example.org/2.0/CorvaneWebsite.deb\"}";
        const QUrl address = publishSigned(QStringLiteral("buttons.json"), feed);
        QList<QUrl> opened;
        FeedUpdaterController controller({address, key_.publicKey(), QStringLiteral("1.0.0")}, texts_,
                                         [&opened](const QUrl& url) { opened.append(url); });
        controller.checkForUpdates();
        QTRY_VERIFY_WITH_TIMEOUT(!controller.window()->isChecking(), 2 * patience);

        QTest::mouseClick(button(controller.window(), QStringLiteral("update.releaseNotes")), Qt::LeftButton);
        QTest::mouseClick(button(controller.window(), QStringLiteral("update.download")), Qt::LeftButton);
        QCOMPARE(opened, QList<QUrl>({QUrl(QStringLiteral("https://example.org/2.0/notes")),
                                      QUrl(QStringLiteral("https://example.org/2.0/CorvaneWebsite.deb"))}));
    }

    void secondRequestWhileCheckingOnlyRaisesTheWindow() {
        // A listening silent port keeps the first check running, so the second request comes while
        // it is still checking.
        const SilentPort silent(true);
        FeedUpdaterController controller({silent.address(), key_.publicKey(), QStringLiteral("1.0.0")}, texts_, {});
        controller.checkForUpdates();
        UpdateWindow* window = controller.window();
        // Hidden first, so the second call is what shows it again, and the window it gives is the
        // same object.
        window->hide();
        controller.checkForUpdates();
        QCOMPARE(controller.window(), window);
        QVERIFY(window->isVisible());
        QVERIFY(window->isChecking());
        QVERIFY(controller.isChecking());

        // Cancelling ends the check; the window goes away and no outcome follows it.
        QTest::mouseClick(button(window, QStringLiteral("update.cancel")), Qt::LeftButton);
        QVERIFY(!controller.isChecking());
        QVERIFY(!window->isVisible());
        // Cancelling leaves the checking message in place, which shows that no outcome was
        // applied.
        QCOMPARE(window->message(), QStringLiteral("update.checking"));
    }

    void closingTheWindowCancelsAndANewRequestChecksAgain() {
        const QByteArray feed = feedOf(QStringLiteral("3.0.0"));
        const QUrl address = publishSigned(QStringLiteral("again.json"), feed);
        FeedUpdaterController controller({address, key_.publicKey(), QStringLiteral("1.0.0")}, texts_, {});
        controller.checkForUpdates();
        // Escape closes the window, which cancels the check while it is still under way.
        QTest::keyClick(controller.window(), Qt::Key_Escape);
        QVERIFY(!controller.isChecking());
        QVERIFY(!controller.window()->isVisible());

        controller.checkForUpdates();
        QVERIFY(controller.window()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!controller.window()->isChecking(), 2 * patience);
        QCOMPARE(controller.window()->message(), QStringLiteral("available 3.0.0"));
    }

    void outcomeWaitsWhileAModalDialogIsOpen() {
        const QByteArray feed = feedOf(QStringLiteral("4.0.0"));
        const QUrl address = publishSigned(QStringLiteral("modal.json"), feed);
        FeedUpdaterController controller({address, key_.publicKey(), QStringLiteral("1.0.0")}, texts_, {});
        {
            // While the scope is held, the controller finishes its check but the window keeps its
            // checking state. The 50 ms wait lets queued events run to show that the outcome stays
            // held back.
            const ModalHold::Scope dialogOpen;
            controller.checkForUpdates();
            QTRY_VERIFY_WITH_TIMEOUT(!controller.isChecking(), 2 * patience);
            QTest::qWait(50);
            QVERIFY(controller.window()->isChecking());
            // Asking again meanwhile shows the same window and does not start another check.
            controller.checkForUpdates();
            QVERIFY(!controller.isChecking());
        }
        // Leaving the scope lets the held outcome reach the window.
        QTRY_VERIFY_WITH_TIMEOUT(!controller.window()->isChecking(), patience);
        QCOMPARE(controller.window()->message(), QStringLiteral("available 4.0.0"));
    }

private:
    // Puts a feed and its good signature on the server; gives the feed's address.
    QUrl publishSigned(const QString& name, const QByteArray& feed) {
        server_.put(name, feed);
        server_.put(name + QStringLiteral(".sig"), key_.sign(feed));
        return server_.address(name);
    }

    FeedServer server_;
    // One key signs every good feed and gives the controller its public key; byAnotherKey uses a
    // separate one.
    TestSigningKey key_;
    const MapTextCatalog texts_ = windowTexts();
};

QTEST_MAIN(UpdateCheckTest)
#include "UpdateCheckTest.moc"
