/*
 * Tests the app-watch rules: parsing condition text, comparing rules, storing lists of rules as
 * JSON and reading them back, and picking the rules an application snapshot satisfies. Equality
 * and matching treat canonically equivalent Unicode as the same but keep letter case. Decoding
 * accepts only an array in which every element has the three string members and a known condition,
 * and otherwise fails as a whole. Encoding gives compact JSON that decodes to equal rules with
 * unchanged texts. Matching keeps the rules' order and duplicates, taking running rules whose
 * identifier is running and frontmost rules whose identifier is frontmost.
 */
#include "AppWatchRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

using Rules = QList<AppWatchRule>;

// The arguments follow the field order bundleIdentifier, displayName, condition, as the JSON rows
// below confirm.
AppWatchRule rule(const QString& identifier, const QString& name, AppWatchCondition condition) {
    return AppWatchRule{identifier, name, condition};
}

const auto running = AppWatchCondition::running;
const auto frontmost = AppWatchCondition::frontmost;

// "é" written as one code point and as "e" followed by the combining acute accent.
const QString composedName = QStringLiteral("Caf\u00e9");
// The two are 4 and 5 UTF-16 units long and differ as plain QStrings, so any row that finds them
// equal relies on canonical equivalence.
const QString decomposedName = QStringLiteral("Cafe\u0301");

} // namespace

namespace QTest {
// Lets QCOMPARE print rules that differ; QTest frees the qstrdup copy with delete[].
template <> char* toString(const AppWatchRule& value) {
    return qstrdup(qPrintable(
        QStringLiteral("{%1, %2, %3}").arg(value.bundleIdentifier, value.displayName, rawValue(value.condition))));
}
} // namespace QTest

class AppWatchRulesTest : public QObject {
    Q_OBJECT
private slots:
    // Parsing is exact: there is no case folding and no trimming, and an empty text is no
    // condition.
    void conditionFromRawValue_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected"); // -1: no condition
        QTest::newRow("running") << "running" << int(running);
        QTest::newRow("frontmost") << "frontmost" << int(frontmost);
        QTest::newRow("capital first letter") << "Running" << -1;
        QTest::newRow("all capitals") << "FRONTMOST" << -1;
        QTest::newRow("surrounding space") << " running" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void conditionFromRawValue() {
        QFETCH(QString, text);
        QFETCH(int, expected);
        const std::optional<AppWatchCondition> condition = appWatchConditionFromRawValue(text);
        QCOMPARE(condition ? int(*condition) : -1, expected);
        // An accepted text comes back unchanged from rawValue(), so the two functions undo each
        // other.
        if (condition)
            QCOMPARE(rawValue(*condition), text);
    }

    void conditionsListRunningFirst() {
        QCOMPARE(allAppWatchConditions.size(), size_t(2));
        QCOMPARE(allAppWatchConditions[0], running);
        QCOMPARE(allAppWatchConditions[1], frontmost);
        // A condition hashes like its raw text under the same seed, here 7, so both give the same
        // value.
        QCOMPARE(qHash(frontmost, 7), qHash(QStringLiteral("frontmost"), 7));
    }

    void equality_data() {
        QTest::addColumn<AppWatchRule>("a");
        QTest::addColumn<AppWatchRule>("b");
        QTest::addColumn<bool>("equal");
        const AppWatchRule base = rule("org.example.Editor", "Editor", running);
        QTest::newRow("same fields") << base << base << true;
        QTest::newRow("other condition") << base << rule("org.example.Editor", "Editor", frontmost) << false;
        QTest::newRow("identifier letter case") << base << rule("org.example.editor", "Editor", running) << false;
        QTest::newRow("name letter case") << base << rule("org.example.Editor", "editor", running) << false;
        // The names differ only in how é is written, and the rules still compare equal; the next
        // row shows the same for identifiers.
        QTest::newRow("canonically equivalent names") << rule("org.example.Cafe", composedName, running)
                                                      << rule("org.example.Cafe", decomposedName, running) << true;
        QTest::newRow("canonically equivalent identifiers")
            << rule("org.example." + composedName, "x", running) << rule("org.example." + decomposedName, "x", running)
            << true;
    }
    void equality() {
        QFETCH(AppWatchRule, a);
        QFETCH(AppWatchRule, b);
        QFETCH(bool, equal);
        // Each pair is checked both ways round, so equality must be symmetric.
        QCOMPARE(a == b, equal);
        QCOMPARE(b == a, equal);
    }

    // Unreadable rows carry an empty list that decode() never compares, because it reads the value
    // only when the row is readable.
    void decode_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<Rules>("expected");
        const Rules editor{rule("org.example.Editor", "Editor", running)};
        QTest::newRow("empty array") << QByteArray("[]") << true << Rules{};
        QTest::newRow("empty array with whitespace") << QByteArray(" [ \n ] ") << true << Rules{};
        QTest::newRow("one rule")
            << QByteArray(R"([{"bundleIdentifier":"org.example.Editor","displayName":"Editor","condition":"running"}])")
            << true << editor;
        QTest::newRow("members in another order, with whitespace")
            << QByteArray("[ {\"condition\" : \"running\",\n \"displayName\":\"Editor\", "
                          "\"bundleIdentifier\":\"org.example.Editor\"} ]")
            << true << editor;
        // The unknown member may hold any JSON, here nested arrays and null, without affecting the
        // rule.
        QTest::newRow("extra member is ignored")
            << QByteArray(R"([{"bundleIdentifier":"org.example.Editor","displayName":"Editor","condition":"running",)"
                          R"("note":[1,2,{"x":null}]}])")
            << true << editor;
        // The JSON escape "\/" decodes to "/", so both fields read "a/b".
        QTest::newRow("escaped and plain slash read alike")
            << QByteArray(R"([{"bundleIdentifier":"a\/b","displayName":"a/b","condition":"frontmost"}])") << true
            << Rules{rule("a/b", "a/b", frontmost)};
        QTest::newRow("escapes and non-ASCII")
            << QByteArray("[{\"bundleIdentifier\":\"x\",\"displayName\":\"Caf\\u00e9 \\\"Bar\\\"\","
                          "\"condition\":\"running\"}]")
            << true << Rules{rule("x", QStringLiteral("Caf\u00e9 \"Bar\""), running)};
        // Rules come back in array order, and a repeated element is not merged.
        QTest::newRow("order and duplicates kept")
            << QByteArray(R"([{"bundleIdentifier":"b","displayName":"B","condition":"frontmost"},)"
                          R"({"bundleIdentifier":"a","displayName":"A","condition":"running"},)"
                          R"({"bundleIdentifier":"b","displayName":"B","condition":"frontmost"}])")
            << true << Rules{rule("b", "B", frontmost), rule("a", "A", running), rule("b", "B", frontmost)};

        // One valid element, spliced into the rows below to show that a single fault among good
        // elements fails the whole array.
        const QByteArray good = R"({"bundleIdentifier":"a","displayName":"A","condition":"running"})";
        QTest::newRow("condition with capital letter")
            << QByteArray(R"([{"bundleIdentifier":"a","displayName":"A","condition":"Running"}])") << false << Rules{};
        QTest::newRow("unknown condition")
            << QByteArray(R"([{"bundleIdentifier":"a","displayName":"A","condition":"visible"}])") << false << Rules{};
        QTest::newRow("no displayName") << QByteArray(R"([{"bundleIdentifier":"a","condition":"running"}])") << false
                                        << Rules{};
        QTest::newRow("no bundleIdentifier")
            << QByteArray(R"([{"displayName":"A","condition":"running"}])") << false << Rules{};
        QTest::newRow("no condition") << QByteArray(R"([{"bundleIdentifier":"a","displayName":"A"}])") << false
                                      << Rules{};
        // Each member must be a JSON string; a number, null or array in its place fails the decode
        // instead of being converted.
        QTest::newRow("identifier is a number")
            << QByteArray(R"([{"bundleIdentifier":7,"displayName":"A","condition":"running"}])") << false << Rules{};
        QTest::newRow("name is null") << QByteArray(
                                             R"([{"bundleIdentifier":"a","displayName":null,"condition":"running"}])")
                                      << false << Rules{};
        QTest::newRow("condition is an array")
            << QByteArray(R"([{"bundleIdentifier":"a","displayName":"A","condition":["running"]}])") << false
            << Rules{};
        // The middle element lacks condition, and the good ones around it do not yield a partial
        // list.
        QTest::newRow("one bad element among good ones")
            << ("[" + good + R"(,{"bundleIdentifier":"b","displayName":"B"},)" + good + "]") << false << Rules{};
        QTest::newRow("element is a string") << ("[" + good + R"(,"a"])") << false << Rules{};
        // The top level must be an array: one valid rule on its own is refused, and so is a string
        // whose text is "[]".
        QTest::newRow("top level is an object") << good << false << Rules{};
        QTest::newRow("top level is a string") << QByteArray(R"("[]")") << false << Rules{};
        QTest::newRow("not JSON") << QByteArray("running") << false << Rules{};
        // The whole input must be consumed, so trailing bytes fail, and so does an array that is
        // never closed.
        QTest::newRow("trailing garbage") << QByteArray("[]x") << false << Rules{};
        QTest::newRow("cut short") << ("[" + good) << false << Rules{};
        // No bytes at all fail, unlike "[]", which gives an empty list.
        QTest::newRow("no bytes") << QByteArray() << false << Rules{};
    }
    void decode() {
        QFETCH(QByteArray, stored);
        QFETCH(bool, readable);
        QFETCH(Rules, expected);
        const Result<Rules> decoded = decodeAppWatchRules(stored);
        QCOMPARE(decoded.ok(), readable);
        if (readable)
            QCOMPARE(decoded.value(), expected);
    }

    // The result is exactly "[]", the same bytes the "empty array" row decodes back to an empty
    // list.
    void encodeEmptyListIsEmptyArray() { QCOMPARE(encodeAppWatchRules({}), std::optional<QByteArray>("[]")); }

    void encodeIsCompactAndReadsBack() {
        // Quotes, a slash, a composed identifier, a decomposed name and a repeated rule all have
        // to survive the round trip.
        const Rules rules{rule("org.example.Editor", "Editor \"Pro\" / 2", frontmost),
                          rule(QStringLiteral("org.example.Caf\u00e9"), decomposedName, running),
                          rule("org.example.Editor", "Editor \"Pro\" / 2", frontmost)};
        const std::optional<QByteArray> encoded = encodeAppWatchRules(rules);
        QVERIFY(encoded);
        const QJsonDocument document = QJsonDocument::fromJson(*encoded);
        // QJsonObject keeps its keys sorted, so this equality holds only if the encoder writes
        // compact output with the members in alphabetical order.
        QCOMPARE(*encoded, document.toJson(QJsonDocument::Compact));
        QVERIFY(!encoded->contains('\n'));
        QVERIFY(!encoded->contains("\": "));
        // Each element holds exactly the three members, all strings.
        for (const QJsonValue& element : document.array()) {
            const QJsonObject object = element.toObject();
            // keys() comes back sorted, so this checks which members are present, not the order
            // they were written in.
            QCOMPARE(object.keys(), (QStringList{"bundleIdentifier", "condition", "displayName"}));
            for (const QJsonValue& member : object)
                QVERIFY(member.isString());
        }
        const Result<Rules> decoded = decodeAppWatchRules(*encoded);
        QVERIFY(decoded);
        QCOMPARE(decoded.value(), rules);
        // The texts come back as written, not normalised.
        QCOMPARE(decoded.value().at(1).displayName, decomposedName);
    }

    // expected lists indexes into rules; matching() turns them into the wanted rules.
    void matching_data() {
        QTest::addColumn<Rules>("rules");
        QTest::addColumn<QStringList>("runningIdentifiers");
        QTest::addColumn<QString>("frontmostIdentifier"); // empty: no frontmost application
        QTest::addColumn<QList<int>>("expected");         // indexes into rules
        const Rules mixed{rule("org.example.Editor", "Editor", running), rule("org.example.Mail", "Mail", frontmost),
                          rule("org.example.Player", "Player", running),
                          rule("org.example.Editor", "Editor", frontmost)};
        // The frontmost Editor is also running, so both Editor rules match, while Mail's frontmost
        // rule does not.
        QTest::newRow("running rule for the frontmost application")
            << mixed << QStringList{"org.example.Editor"} << "org.example.Editor" << QList<int>{0, 3};
        // Mail runs but is not frontmost, so its frontmost rule is left out, giving 0, 2 and 3.
        QTest::newRow("frontmost rule for a background application")
            << mixed << QStringList{"org.example.Mail", "org.example.Player", "org.example.Editor"}
            << "org.example.Editor" << QList<int>{0, 2, 3};
        QTest::newRow("frontmost rule for the frontmost application")
            << mixed << QStringList{"org.example.Mail"} << "org.example.Mail" << QList<int>{1};
        // With no frontmost application only running rules can match; Mail runs, yet its rule
        // needs it to be frontmost.
        QTest::newRow("no frontmost application: running rules only")
            << mixed << QStringList{"org.example.Editor", "org.example.Mail"} << "" << QList<int>{0};
        QTest::newRow("nothing runs") << mixed << QStringList{} << "" << QList<int>{};
        QTest::newRow("no rules") << Rules{} << QStringList{"org.example.Editor"} << "org.example.Editor"
                                  << QList<int>{};
        const Rules twice{rule("a", "A", running), rule("b", "B", running), rule("a", "A", running)};
        // Both copies of rule a match and stay at positions 0 and 2.
        QTest::newRow("duplicates kept in place") << twice << QStringList{"a"} << "" << QList<int>{0, 2};
        // Identifiers are compared with letter case, both in the running set and for the frontmost
        // one.
        QTest::newRow("identifier letter case, running") << Rules{rule("org.example.Editor", "Editor", running)}
                                                         << QStringList{"org.example.editor"} << "" << QList<int>{};
        QTest::newRow("identifier letter case, frontmost") << Rules{rule("org.example.Editor", "Editor", frontmost)}
                                                           << QStringList{} << "ORG.EXAMPLE.EDITOR" << QList<int>{};
        // Each rule's identifier is written the other way from the snapshot's, and both rules
        // still match.
        QTest::newRow("canonically equivalent identifiers match")
            << Rules{rule("x." + composedName, "A", running), rule("x." + decomposedName, "B", frontmost)}
            << QStringList{"x." + decomposedName} << "x." + composedName << QList<int>{0, 1};
    }
    void matching() {
        QFETCH(Rules, rules);
        QFETCH(QStringList, runningIdentifiers);
        QFETCH(QString, frontmostIdentifier);
        QFETCH(QList<int>, expected);
        AppActivitySnapshot snapshot;
        // This is built as a set, so a running identifier listed twice would count once.
        snapshot.runningBundleIdentifiers = QSet<QString>(runningIdentifiers.begin(), runningIdentifiers.end());
        // An empty text stands for no frontmost application, so the field keeps its default.
        if (!frontmostIdentifier.isEmpty())
            snapshot.frontmostBundleIdentifier = frontmostIdentifier;
        Rules wanted;
        for (const int index : expected)
            wanted.append(rules.at(index));
        const Rules matched = snapshot.matchingRules(rules);
        QCOMPARE(matched, wanted);
        // Whole rules, not just equal ones: the names callers show come through unchanged.
        for (int index = 0; index < matched.size(); ++index)
            QCOMPARE(matched.at(index).displayName, wanted.at(index).displayName);
    }
};

// Runs the test class under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(AppWatchRulesTest)
#include "AppWatchRulesTest.moc"
