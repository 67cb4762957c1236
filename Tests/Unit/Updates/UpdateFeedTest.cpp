/*
 * Checks the update feed's pure functions with Qt Test's data-driven pattern: each `_data` slot
 * fills a table of named rows, and the slot of the same name then runs once per row, reading the
 * columns back with QFETCH. The tables cover version ordering, the address rule, parsing the
 * feed's JSON, Ed25519 signature checks, and when the framework builds an updater from bundle
 * entries. Two signing keys are held as members and shared by the signature and configuration
 * tables. The last check reads this build's embedded bundle information and compares it with a
 * compile-time flag.
 */
#include "EmbeddedBundleInfo.h"
#include "FakeApplication.h"
#include "FeedSignature.h"
#include "FeedUpdateFramework.h"
#include "TestSigningKey.h"
#include "UpdateFeed.h"

#include <QTest>

// The update feed's pure parts: versions, addresses, the feed's form and its signature, and when an updater is made.
class UpdateFeedTest : public QObject {
    Q_OBJECT

private slots:
    // Parts are compared as numbers after splitting on dots. For example, in "1.10.0" against
    // "1.9.0" the second parts are 10 and 9, so the result is 1, although text order would put
    // "1.9" later.
    void versionsCompareAsNumbers_data() {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("expected"); // -1, 0, 1, or 2 for "not comparable"
        QTest::newRow("newer minor") << "1.2.0"
                                     << "1.1.9" << 1;
        QTest::newRow("ten is more than nine") << "1.10.0"
                                               << "1.9.0" << 1;
        QTest::newRow("older patch") << "1.0.1"
                                     << "1.0.2" << -1;
        QTest::newRow("equal") << "2.0.0"
                               << "2.0.0" << 0;
        QTest::newRow("missing parts are zero") << "1.0"
                                                << "1.0.0" << 0;
        QTest::newRow("extra non-zero part is newer") << "1.0.0.1"
                                                      << "1.0" << 1;
        QTest::newRow("leading zeros are numbers") << "1.02"
                                                   << "1.2" << 0;
        QTest::newRow("suffix") << "1.2.0-beta"
                                << "1.0.0" << 2;
        QTest::newRow("empty part") << "1..2"
                                    << "1.0.0" << 2;
        QTest::newRow("empty") << ""
                               << "1.0.0" << 2;
        QTest::newRow("sign") << "+1.0"
                              << "1.0.0" << 2;
        // The over-long part is expected to be refused outright, not clamped or reduced to a
        // smaller number.
        QTest::newRow("too large to be a part") << "1.99999999999"
                                                << "1.0" << 2;
    }
    void versionsCompareAsNumbers() {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(int, expected);
        const std::optional<int> order = compareVersions(left, right);
        // Whether a result exists must match whether the row's expectation is the sentinel 2. A
        // refused pair fails if any order is returned, and an accepted pair fails if nothing is.
        QCOMPARE(order.has_value(), expected != 2);
        if (order) {
            QCOMPARE(*order, expected);
            // Swapping the arguments must negate the order. Equal rows still pass because -0 is 0.
            // This runs only for comparable rows, where dereferencing the reversed result is
            // meaningful.
            QCOMPARE(*compareVersions(right, left), -expected);
        }
    }

    void addressRule_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://updates.example.org/feed.json" << true;
        QTest::newRow("https upper-case scheme") << "HTTPS://updates.example.org/feed.json" << true;
        QTest::newRow("http loopback v4") << "http://127.0.0.1:8000/feed.json" << true;
        QTest::newRow("http loopback v6") << "http://[::1]:8000/feed.json" << true;
        QTest::newRow("http elsewhere") << "http://updates.example.org/feed.json" << false;
        QTest::newRow("http localhost by name") << "http://localhost/feed.json" << false;
        QTest::newRow("http 127 as a host name") << "http://127.0.0.1.example.org/feed.json" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("ftp") << "ftp://updates.example.org/feed.json" << false;
        QTest::newRow("no host") << "https:///feed.json" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
    }
    void addressRule() {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        // Each string goes through QUrl first, so the scheme and host the rule sees are the ones
        // QUrl parsed.
        QCOMPARE(isAllowedUpdateAddress(QUrl(address)), allowed);
    }

    void feedForm_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("version"); // empty when the feed is refused
        // Both addresses are shared by the rows, so each row varies only the member it tests.
        const QByteArray addresses =
            "\"releaseNotesURL\":\"https://example.org/notes\",\"downloadURL\":\"https://example.org/dl\"";
        QTest::newRow("complete") << "{\"version\":\"1.4.2\"," + addresses + "}"
                                  << "1.4.2";
        QTest::newRow("unknown members are ignored")
            << "{\"version\":\"1.4.2\",\"channel\":\"stable\"," + addresses + "}"
            << "1.4.2";
        // The version must be a JSON string. The number 1.4 is refused, and so is a suffixed
        // string, as in the version table.
        QTest::newRow("version as a number") << "{\"version\":1.4," + addresses + "}"
                                             << "";
        QTest::newRow("version with a suffix") << "{\"version\":\"1.4-rc1\"," + addresses + "}"
                                               << "";
        QTest::newRow("no version") << "{" + addresses + "}"
                                    << "";
        // The download address must meet the address rule on its own. Plain HTTP to a non-loopback
        // host rejects the whole feed, even though the notes address is fine.
        QTest::newRow("download over plain http")
            << QByteArray("{\"version\":\"1.4.2\",\"releaseNotesURL\":\"https://example.org/notes\","
                          "\"downloadURL\":\"http://example.org/dl\"}")
            << "";
        QTest::newRow("notes missing") << QByteArray(
                                              "{\"version\":\"1.4.2\",\"downloadURL\":\"https://example.org/dl\"}")
                                       << "";
        // A top-level array, cut-off JSON and empty input all produce no feed rather than a
        // partial one.
        QTest::newRow("array") << QByteArray("[\"1.4.2\"]") << "";
        QTest::newRow("truncated") << QByteArray("{\"version\":\"1.4.2\",\"releaseNotesURL\":\"https://exa") << "";
        QTest::newRow("empty") << QByteArray() << "";
    }
    void feedForm() {
        QFETCH(QByteArray, json);
        QFETCH(QString, version);
        const std::optional<UpdateFeed> feed = parseUpdateFeed(json);
        QCOMPARE(feed.has_value(), !version.isEmpty());
        if (feed) {
            QCOMPARE(feed->version, version);
            // Every accepted row uses the same two addresses, so fixed URLs can be compared here.
            QCOMPARE(feed->releaseNotes, QUrl(QStringLiteral("https://example.org/notes")));
            QCOMPARE(feed->download, QUrl(QStringLiteral("https://example.org/dl")));
        }
    }

    void signature_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<QByteArray>("publicKey");
        QTest::addColumn<bool>("valid");
        const QByteArray feed = "{\"version\":\"1.4.2\"}";
        // The signature is base64 text, as the decode on the next line shows.
        const QByteArray good = key_.sign(feed);
        QByteArray flipped = QByteArray::fromBase64(good);
        // Flipping the lowest bit of byte 10 and re-encoding keeps the signature valid base64 of
        // the same length, so only the one bit differs.
        flipped[10] = static_cast<char>(flipped[10] ^ 1);
        QTest::newRow("good") << feed << good << key_.publicKey() << true;
        // trimmed() removes surrounding whitespace. The verifier must accept the signature both
        // with and without a trailing line break.
        QTest::newRow("good without line break") << feed << good.trimmed() << key_.publicKey() << true;
        QTest::newRow("one byte more in the message") << feed + " " << good << key_.publicKey() << false;
        QTest::newRow("one bit of the signature") << feed << flipped.toBase64() << key_.publicKey() << false;
        QTest::newRow("another key") << feed << good << other_.publicKey() << false;
        // Forty base64 characters decode to 30 bytes, well short of an Ed25519 signature's 64.
        QTest::newRow("short signature") << feed << good.left(40) << key_.publicKey() << false;
        // The prefix makes the text invalid base64, although the real signature follows it.
        QTest::newRow("not base64") << feed << QByteArray("!!!!") + good << key_.publicKey() << false;
        QTest::newRow("empty signature") << feed << QByteArray() << key_.publicKey() << false;
        // 31 bytes is one short of the 32 an Ed25519 public key needs.
        QTest::newRow("short key") << feed << good << key_.publicKey().left(31) << false;
    }
    void signature() {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, signature);
        QFETCH(QByteArray, publicKey);
        QFETCH(bool, valid);
        QCOMPARE(verifyEd25519Signature(message, signature, publicKey), valid);
    }

    // An updater needs both a feed address that passes the address rule and a well-formed public
    // key text. Any other combination must yield none.
    void updaterOnlyForACompleteConfiguration_data() {
        QTest::addColumn<QVariant>("feed");
        QTest::addColumn<QVariant>("key");
        QTest::addColumn<bool>("made");
        const QVariant https = QStringLiteral("https://updates.example.org/corvane/feed.json");
        const QVariant key = key_.publicKeyText();
        QTest::newRow("https and a key") << https << key << true;
        QTest::newRow("loopback http and a key")
            << QVariant(QStringLiteral("http://127.0.0.1:8080/feed.json")) << key << true;
        // Line breaks around the key text are tolerated, as with signatures.
        QTest::newRow("key with line breaks around it")
            << https << QVariant(QStringLiteral("\n") + key.toString() + "\n") << true;
        QTest::newRow("no feed") << QVariant() << key << false;
        QTest::newRow("plain http elsewhere")
            << QVariant(QStringLiteral("http://updates.example.org/feed.json")) << key << false;
        QTest::newRow("no key") << https << QVariant() << false;
        // The short key is encoded properly as base64, so this row is refused for its length, not
        // its encoding.
        QTest::newRow("key too short") << https << QVariant(QString::fromLatin1(key_.publicKey().left(31).toBase64()))
                                       << false;
        QTest::newRow("key not base64") << https << QVariant(QStringLiteral("not a key at all, forty-four chars.."))
                                        << false;
        // A non-text value in the key entry is refused instead of being converted.
        QTest::newRow("key not a text") << https << QVariant(42) << false;
    }
    void updaterOnlyForACompleteConfiguration() {
        QFETCH(QVariant, feed);
        QFETCH(QVariant, key);
        QFETCH(bool, made);
        FakeBundleInfo bundle;
        // An invalid QVariant leaves the entry out of the bundle entirely. Rows built with
        // QVariant() therefore model a missing entry, not an empty one.
        if (feed.isValid())
            bundle.values.insert(FeedUpdateFramework::feedInfoKey(), feed);
        if (key.isValid())
            bundle.values.insert(QStringLiteral("CorvaneUpdatePublicKey"), key);
        MapTextCatalog texts;
        FeedUpdateFramework framework(bundle, texts);
        // A null controller means no updater was made.
        QCOMPARE(framework.makeStandardController() != nullptr, made);
    }

    void thisBuildCarriesTheFeedOnlyWhenConfigured() {
        // Distribution packages are built without a feed: their information carries neither entry, so no updater
        // and no update command exist.
        const EmbeddedBundleInfo bundle;
        // The compile-time flag decides whether this build embeds the entries. Both entries must
        // be present exactly when it is set, never just one.
        const bool configured = CORVANE_UPDATE_FEED_CONFIGURED;
        QCOMPARE(bundle.objectForInfoDictionaryKey(FeedUpdateFramework::feedInfoKey()).isValid(), configured);
        QCOMPARE(bundle.objectForInfoDictionaryKey(QStringLiteral("CorvaneUpdatePublicKey")).isValid(), configured);
    }

private:
    // key_ signs the test messages, and its public key is the trusted one. other_ only supplies a
    // different public key for the "another key" row. Both are members, so the data slots and test
    // slots see the same keys.
    TestSigningKey key_;
    TestSigningKey other_;
};

QTEST_MAIN(UpdateFeedTest)
#include "UpdateFeedTest.moc"
