/*
 * Tests LinuxSettingsStore, an INI-format settings file, against a real file in a temporary
 * directory made afresh for each test. Covered are typed reads and writes, defaults that are never
 * stored, skipping writes that change nothing, and damaged, unreadable, unwritable or oversized
 * files. Merging with other programs' edits, Qt's lock file, and keeping the file's link and
 * permissions are tested too. Many tests open a second store or a QSettings on the same path to
 * prove a value reached disk, not only the first store's memory. fileIdentity, the inode and
 * nanosecond modification time, tells whether a write replaced the file.
 */
#include "LinuxSettingsStore.h"
#include "EnvironmentOverride.h"
#include "TestFiles.h"

#include <QFile>
#include <QLockFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class LinuxSettingsStoreTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        dir_.reset(new QTemporaryDir);
        QVERIFY(dir_->isValid());
        // The file sits in a subdirectory that does not exist yet; the store must create it on its
        // first write, and tests that write the file by hand create it first.
        path_ = dir_->filePath(QStringLiteral("quenmoor/CorvaneWebsite.conf"));
    }

    void valuesSurviveARestart() {
        // The explicit length keeps the leading NUL byte from ending the literal; the bytes
        // include text that looks like the INI encoding and must still come back as raw bytes.
        const QByteArray blob("\x00\x01\xff{\"rules\":[]}\n@ByteArray(", 24);
        {
            // The inner block destroys the writer before the file is reopened, so the reopened
            // store sees only what reached disk.
            LinuxSettingsStore store(path_);
            store.setBool(QStringLiteral("preventIdle"), true);
            // Its magnitude is above 2^53, which a double cannot hold exactly, so the check fails
            // if the value passes through floating point on the way.
            store.setInteger(QStringLiteral("lowBatteryThreshold"), -9007199254740993LL);
            store.setDouble(QStringLiteral("savedSessionEnd"), 1781234567.25);
            // An @ prefix, a comma, quotes, a semicolon and an equals sign are all special in INI
            // values; the text must come back unchanged.
            store.setString(QStringLiteral("appBundleID"), QStringLiteral("@org.example.Ä, \"quoted\"; =x"));
            store.setData(QStringLiteral("appWatchRules"), blob);
            // An empty blob reads back as a present empty array, not as nullopt.
            store.setData(QStringLiteral("emptyBlob"), QByteArray());
        }
        QVERIFY(QFile::exists(path_));
        LinuxSettingsStore reopened(path_);
        QCOMPARE(reopened.boolForKey(QStringLiteral("preventIdle")), true);
        QCOMPARE(reopened.integerForKey(QStringLiteral("lowBatteryThreshold")), -9007199254740993LL);
        QCOMPARE(reopened.doubleForKey(QStringLiteral("savedSessionEnd")), 1781234567.25);
        QCOMPARE(reopened.stringForKey(QStringLiteral("appBundleID")),
                 std::optional<QString>(QStringLiteral("@org.example.Ä, \"quoted\"; =x")));
        QCOMPARE(reopened.dataForKey(QStringLiteral("appWatchRules")), std::optional<QByteArray>(blob));
        QCOMPARE(reopened.dataForKey(QStringLiteral("emptyBlob")), std::optional<QByteArray>(QByteArray()));
    }

    void writesReachTheFileImmediately() {
        LinuxSettingsStore writer(path_);
        writer.setInteger(QStringLiteral("lowBatteryThreshold"), 35);
        // A second store reads the file, not the first one's memory.
        LinuxSettingsStore reader(path_);
        // 35 comes from disk, because the reader never shared memory with the writer.
        QCOMPARE(reader.integerForKey(QStringLiteral("lowBatteryThreshold")), 35);
    }

    // A session's start and stop write the settings: a write that leaves every value as stored must not rewrite
    // (and sync) the file, whether the value was read from the file or written by this process.
    void unchangedWriteLeavesTheFile_data() {
        // Each row gives the line the file holds, the values one setValues call writes, and
        // whether that call rewrites the file.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<bool>("rewritten");
        const auto one = [](const char* key, const QVariant& value) {
            return QVariantMap{{QString::fromLatin1(key), value}};
        };
        QTest::newRow("boolean as in the file")
            << QByteArray("savedSessionActive=false") << one("savedSessionActive", false) << false;
        // A qint64, so the store gets an integer value, not a plain int.
        QTest::newRow("integer as in the file") << QByteArray("lowBatteryThreshold=20")
                                                << one("lowBatteryThreshold", QVariant::fromValue(qint64(20))) << false;
        QTest::newRow("real as in the file")
            << QByteArray("savedSessionEnd=1767225600.5") << one("savedSessionEnd", 1767225600.5) << false;
        QTest::newRow("text as in the file")
            << QByteArray("launchBehavior=off") << one("launchBehavior", u"off"_qs) << false;
        QTest::newRow("blob as in the file")
            << QByteArray("appWatchRules=@ByteArray([])") << one("appWatchRules", QByteArray("[]")) << false;
        // A session stop writes these two keys together; since both equal what is stored, nothing
        // is written.
        QTest::newRow("a stop's two keys as stored")
            << QByteArray("savedSessionActive=false\nsavedSessionEnd=0")
            << QVariantMap{{u"savedSessionActive"_qs, false}, {u"savedSessionEnd"_qs, 0.0}} << false;
        // One changed key is enough for the whole file to be written again.
        QTest::newRow("one of two keys changed")
            << QByteArray("savedSessionActive=false\nsavedSessionEnd=0")
            << QVariantMap{{u"savedSessionActive"_qs, true}, {u"savedSessionEnd"_qs, 0.0}} << true;
        QTest::newRow("boolean changed") << QByteArray("savedSessionActive=false") << one("savedSessionActive", true)
                                         << true;
        // The file's 1 and the string "1" count as the same value, so nothing is written.
        QTest::newRow("text that reads as the number")
            << QByteArray("launchBehavior=1") << one("launchBehavior", u"1"_qs) << false;
        // A key the file lacks is always a change.
        QTest::newRow("absent key") << QByteArray("launchBehavior=off") << one("preventIdle", true) << true;
    }

    void unchangedWriteLeavesTheFile() {
        QFETCH(QByteArray, line);
        QFETCH(QVariantMap, values);
        QFETCH(bool, rewritten);
        // Every row's file holds a [General] group with the row's line.
        QVERIFY(TestFiles::write(path_, "[General]\n" + line + "\n"));
        LinuxSettingsStore store(path_);
        // Once as the file holds it, once again after this process wrote it.
        for (int round = 0; round < 2; ++round) {
            // The round-0 write is judged against what the store read from the file.
            const auto before = fileIdentity();
            store.setValues(values);
            // Round 1 writes the same values again, now as this process last wrote them, so it
            // never rewrites; the absent-key row, for example, rewrites in round 0 only.
            QCOMPARE(fileIdentity() != before, rewritten && round == 0);
        }
        // Compared as text, so qint64 20 must read back as "20" and the blob [] as "[]".
        const QSettings file(path_, QSettings::IniFormat);
        for (auto entry = values.constBegin(); entry != values.constEnd(); ++entry)
            QCOMPARE(file.value(entry.key()).toString(), entry.value().toString());
    }

    void defaultsAreReadUntilWrittenAndNeverStored() {
        {
            LinuxSettingsStore store(path_);
            // Defaults answer reads but are never written to the file.
            store.registerDefaults({{QStringLiteral("preventDisplay"), true},
                                    {QStringLiteral("lowBatteryThreshold"), 20},
                                    {QStringLiteral("savedSessionEnd"), 0.0},
                                    {QStringLiteral("launchBehavior"), QStringLiteral("none")}});
            QCOMPARE(store.boolForKey(QStringLiteral("preventDisplay")), true);
            QCOMPARE(store.integerForKey(QStringLiteral("lowBatteryThreshold")), 20);
            QCOMPARE(store.stringForKey(QStringLiteral("launchBehavior")), std::optional<QString>(u"none"_qs));
            // A written value replaces the default at once.
            store.setBool(QStringLiteral("preventDisplay"), false);
            QCOMPARE(store.boolForKey(QStringLiteral("preventDisplay")), false);
        }
        LinuxSettingsStore reopened(path_);
        // The written value reached the file.
        QCOMPARE(reopened.boolForKey(QStringLiteral("preventDisplay")), false);
        // The reopened store has no registered defaults and the default 20 was never stored, so
        // the key reads 0.
        QCOMPARE(reopened.integerForKey(QStringLiteral("lowBatteryThreshold")), 0);
        // Likewise, no text default was stored.
        QCOMPARE(reopened.stringForKey(QStringLiteral("launchBehavior")), std::nullopt);
    }

    void absentKeysReadAsZero() {
        LinuxSettingsStore store(path_);
        QCOMPARE(store.boolForKey(QStringLiteral("missing")), false);
        QCOMPARE(store.integerForKey(QStringLiteral("missing")), 0);
        QCOMPARE(store.doubleForKey(QStringLiteral("missing")), 0.0);
        // Text and blobs read as nullopt when absent, which keeps an absent value apart from an
        // empty one.
        QCOMPARE(store.stringForKey(QStringLiteral("missing")), std::nullopt);
        QCOMPARE(store.dataForKey(QStringLiteral("missing")), std::nullopt);
    }

    void integerReadsAsReal() {
        {
            LinuxSettingsStore store(path_);
            store.setInteger(QStringLiteral("savedSessionEnd"), 0);
            // An integer may be read back as a real, both from memory and after reopening.
            QCOMPARE(store.doubleForKey(QStringLiteral("savedSessionEnd")), 0.0);
            store.setInteger(QStringLiteral("other"), 1781234567);
        }
        LinuxSettingsStore reopened(path_);
        QCOMPARE(reopened.doubleForKey(QStringLiteral("savedSessionEnd")), 0.0);
        // 1781234567 is far below 2^53, so the real is exact.
        QCOMPARE(reopened.doubleForKey(QStringLiteral("other")), 1781234567.0);
    }

    // Hand-edited and damaged files: what can be read is read, the rest falls back to the registered default.
    void damagedFileFallsBackToDefaults_data() {
        // Each row gives the file's content and the expected readings, with defaults preventIdle
        // true and threshold 20.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("preventIdle");
        QTest::addColumn<qint64>("threshold");
        QTest::addColumn<bool>("rulesReadable");

        // Neither value parses, so both fall back to their defaults, and the rules are no blob at
        // all.
        QTest::newRow("wrong types") << QByteArray("[General]\npreventIdle=banana\nlowBatteryThreshold=12.5.3\n"
                                                   "appWatchRules=not a blob\n")
                                     << true << qint64(20) << false;
        // Values before the cut blob still read: false and 7.
        QTest::newRow("truncated blob") << QByteArray("[General]\npreventIdle=false\nlowBatteryThreshold=7\n"
                                                      "appWatchRules=@ByteArray(abc")
                                        << false << qint64(7) << false;
        // The explicit length keeps the NUL; nothing in it can be read, so only defaults are left.
        QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe[[[\n=\x01\x02\n\\\\\\", 14) << true << qint64(20)
                                        << false;
        // Keys before any group header still read, and the spaces around 42 are allowed.
        QTest::newRow("no group header") << QByteArray("preventIdle=0\nlowBatteryThreshold=  42 \n") << false
                                         << qint64(42) << false;
        // A comma makes QSettings read a list, which counts as no value here, so the defaults
        // apply.
        QTest::newRow("list where a value was")
            << QByteArray("[General]\npreventIdle=a, b\nlowBatteryThreshold=1, 2\n") << true << qint64(20) << false;
        // The only row whose rules can be read.
        QTest::newRow("intact blob") << QByteArray("[General]\nappWatchRules=@ByteArray([])\n") << true << qint64(20)
                                     << true;
    }

    void damagedFileFallsBackToDefaults() {
        QFETCH(QByteArray, content);
        QFETCH(bool, preventIdle);
        QFETCH(qint64, threshold);
        QFETCH(bool, rulesReadable);
        QVERIFY(QDir().mkpath(QFileInfo(path_).path()));
        QVERIFY(TestFiles::write(path_, content));

        LinuxSettingsStore store(path_);
        // Defaults registered after the file was read still fill the gaps.
        store.registerDefaults({{QStringLiteral("preventIdle"), true}, {QStringLiteral("lowBatteryThreshold"), 20}});
        QCOMPARE(store.boolForKey(QStringLiteral("preventIdle")), preventIdle);
        QCOMPARE(store.integerForKey(QStringLiteral("lowBatteryThreshold")), threshold);
        QCOMPARE(store.dataForKey(QStringLiteral("appWatchRules")).has_value(), rulesReadable);

        // The store stays usable and a write replaces the damage.
        store.setInteger(QStringLiteral("lowBatteryThreshold"), 55);
        QCOMPARE(store.integerForKey(QStringLiteral("lowBatteryThreshold")), 55);
        LinuxSettingsStore reopened(path_);
        // The reopened store reads 55, so the write replaced the damaged file with one that
        // parses.
        QCOMPARE(reopened.integerForKey(QStringLiteral("lowBatteryThreshold")), 55);
    }

    void unreadableFileReadsAsEmpty() {
        // A directory where the file should be cannot be read or replaced, even by root.
        QVERIFY(QDir().mkpath(path_));
        LinuxSettingsStore store(path_);
        store.registerDefaults({{QStringLiteral("preventIdle"), true}});
        // The path cannot be read as a file, so the registered default answers.
        QCOMPARE(store.boolForKey(QStringLiteral("preventIdle")), true);
        store.setBool(QStringLiteral("preventIdle"), false);
        // The write fails on disk but is kept in memory for the rest of the run.
        QCOMPARE(store.boolForKey(QStringLiteral("preventIdle")), false);
        // The store did not remove the directory in its way.
        QVERIFY(QFileInfo(path_).isDir());
    }

    void unwritableDirectoryKeepsWritesInMemory() {
        // A regular file as the parent directory fails for every user, root included.
        const QString blocked = dir_->filePath(QStringLiteral("blocker"));
        QVERIFY(TestFiles::write(blocked, "not a directory"));
        const QString path = blocked + QStringLiteral("/CorvaneWebsite.conf");

        LinuxSettingsStore store(path);
        store.setString(QStringLiteral("appBundleID"), QStringLiteral("org.example.Editor"));
        store.setData(QStringLiteral("appWatchRules"), QByteArray("[]"));
        QCOMPARE(store.stringForKey(QStringLiteral("appBundleID")), std::optional<QString>(u"org.example.Editor"_qs));
        QCOMPARE(store.dataForKey(QStringLiteral("appWatchRules")), std::optional<QByteArray>("[]"));
        // Both values live only in memory; no file appears.
        QVERIFY(!QFile::exists(path));
    }

    void failingWritesAreReportedOncePerRun_data() {
        QTest::addColumn<QString>("place");
        // Both fail for every user, root included.
        QTest::newRow("a folder where the file belongs") << "folder";
        QTest::newRow("a file where the folder belongs") << "file";
    }
    void failingWritesAreReportedOncePerRun() {
        QFETCH(QString, place);
        const QString blocker = dir_->filePath(QStringLiteral("blocker"));
        QString path;
        if (place == QLatin1String("folder")) {
            // A directory at the file's own path.
            path = blocker;
            QVERIFY(QDir().mkpath(path));
        } else {
            // A regular file where the parent directory should be.
            QVERIFY(TestFiles::write(blocker, "not a directory"));
            path = blocker + QStringLiteral("/CorvaneWebsite.conf");
        }
        LinuxSettingsStore store(path);
        QList<std::optional<SettingsFileProblem>> reports;
        // The observer gets a problem when writing stops working and nullopt when it works again.
        store.observeFileProblems(
            [&reports](const std::optional<SettingsFileProblem>& problem) { reports.append(problem); });
        store.setBool(QStringLiteral("preventIdle"), false);
        store.setInteger(QStringLiteral("lowBatteryThreshold"), 30);
        store.setData(QStringLiteral("appWatchRules"), QByteArray("[]"));
        const SettingsFileProblem notWritten{SettingsFileProblem::Kind::notWritten, path};
        // Three failing writes, but a single report.
        QCOMPARE(reports, QList<std::optional<SettingsFileProblem>>{notWritten});

        // Once the place can be written again, the next write gets there and says so.
        if (place == QLatin1String("folder"))
            QVERIFY(QDir(path).removeRecursively());
        else
            QVERIFY(QFile::remove(blocker));
        // The value that did not get there is written again as it was: it is not skipped as unchanged.
        store.setBool(QStringLiteral("preventIdle"), false);
        // The first write that gets through reports nullopt once.
        QCOMPARE(reports, (QList<std::optional<SettingsFileProblem>>{notWritten, std::nullopt}));
        QVERIFY(QFileInfo(path).isFile());
        // The threshold from an earlier failed write reaches the file too, so everything the run
        // kept in memory is written, not only the last key.
        QCOMPARE(QSettings(path, QSettings::IniFormat).value(QStringLiteral("lowBatteryThreshold")).toInt(), 30);
        store.setBool(QStringLiteral("preventIdle"), true);
        // Writes that keep working add no further report.
        QCOMPARE(reports, (QList<std::optional<SettingsFileProblem>>{notWritten, std::nullopt}));
    }

    void writesThatReachTheFileReportNothing() {
        LinuxSettingsStore store(path_);
        bool reported = false;
        // No report at all while every write reaches the file.
        store.observeFileProblems([&reported](const std::optional<SettingsFileProblem>&) { reported = true; });
        store.setBool(QStringLiteral("preventIdle"), true);
        store.setString(QStringLiteral("launchBehavior"), QStringLiteral("off"));
        QVERIFY(!reported);
    }

    void presenceCountsUnreadableValuesButNotDefaults() {
        // The value is no @ByteArray form, so it cannot be read as a blob.
        QVERIFY(TestFiles::write(path_, "[General]\nappWatchRules=[{\"a\":1},]\n"));
        LinuxSettingsStore store(path_);
        store.registerDefaults({{QStringLiteral("preventIdle"), true}});
        // Presence counts what the file holds, even if it cannot be read.
        QVERIFY(store.hasValueForKey(QStringLiteral("appWatchRules")));
        QVERIFY(!store.dataForKey(QStringLiteral("appWatchRules")));
        // A key answered only by a registered default does not count as present.
        QVERIFY(!store.hasValueForKey(QStringLiteral("preventIdle")));
    }

    // A file larger than the store reads is neither read nor written: the defaults serve the run, its values stay
    // in memory, and the store says so at once.
    void oversizedFileIsLeftAsItIs_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("read");
        // The boundary row and the row just past it pin down whether largestFile itself is
        // allowed.
        QTest::newRow("as large as may be") << LinuxSettingsStore::largestFile << true;
        QTest::newRow("one byte more") << LinuxSettingsStore::largestFile + 1 << false;
        QTest::newRow("a hundred megabytes") << qint64(100) * 1024 * 1024 << false;
    }
    void oversizedFileIsLeftAsItIs() {
        QFETCH(qint64, size);
        QFETCH(bool, read);
        QVERIFY(QDir().mkpath(QFileInfo(path_).path()));
        const QByteArray head("[General]\nlowBatteryThreshold=35\npadding=");
        // Head, x's and a newline make exactly min(size, largestFile) bytes, so the boundary row
        // is a full real file of that size.
        QByteArray content =
            head + QByteArray(qMin<qint64>(size, LinuxSettingsStore::largestFile) - head.size() - 1, 'x') + '\n';
        QVERIFY(TestFiles::write(path_, content));
        // Past the bound the file need not hold anything real: a sparse tail is enough to be too large.
        QVERIFY(QFile::resize(path_, size));
        const auto before = fileIdentity();

        LinuxSettingsStore store(path_);
        store.registerDefaults({{QStringLiteral("lowBatteryThreshold"), 20}});
        QList<std::optional<SettingsFileProblem>> reports;
        store.observeFileProblems(
            [&reports](const std::optional<SettingsFileProblem>& problem) { reports.append(problem); });
        // 35 from the file when it is read, or the default 20 when the file is too large.
        QCOMPARE(store.integerForKey(QStringLiteral("lowBatteryThreshold")), read ? 35 : 20);
        const SettingsFileProblem tooLarge{SettingsFileProblem::Kind::tooLarge, path_};
        // The tooLarge report is already there after the first read.
        QCOMPARE(reports, read ? QList<std::optional<SettingsFileProblem>>{}
                               : QList<std::optional<SettingsFileProblem>>{tooLarge});

        // An oversized file is never written: the value stays in memory, and the file keeps its
        // identity and size.
        store.setInteger(QStringLiteral("lowBatteryThreshold"), 50);
        QCOMPARE(store.integerForKey(QStringLiteral("lowBatteryThreshold")), 50);
        QCOMPARE(fileIdentity() != before, read);
        if (!read)
            QCOMPARE(QFileInfo(path_).size(), size);
        // Repeated refused writes add no second report.
        QCOMPARE(reports.size(), read ? 0 : 1);
        if (read) {
            const QSettings file(path_, QSettings::IniFormat);
            // After a write the padding is still all there, so the rewrite kept the keys that this
            // run never touched.
            QCOMPARE(file.value(QStringLiteral("padding")).toString().size(), content.size() - head.size() - 1);
        }
    }

    // Once the file is small enough again, the values of the run reach it, merged with what it holds.
    void oversizedFileMadeSmallerTakesTheRunsValues() {
        QVERIFY(QDir().mkpath(QFileInfo(path_).path()));
        QVERIFY(TestFiles::write(path_, "[General]\nlaunchBehavior=off\n"));
        // The size just past the bound makes the file too large.
        QVERIFY(QFile::resize(path_, LinuxSettingsStore::largestFile + 1));
        LinuxSettingsStore store(path_);
        QList<std::optional<SettingsFileProblem>> reports;
        store.observeFileProblems(
            [&reports](const std::optional<SettingsFileProblem>& problem) { reports.append(problem); });
        // This write stays in memory and produces the first report.
        store.setBool(QStringLiteral("preventIdle"), false);
        // The file becomes small again, keeping its launchBehavior.
        QVERIFY(TestFiles::write(path_, "[General]\nlaunchBehavior=off\n"));
        store.setInteger(QStringLiteral("lowBatteryThreshold"), 30);
        // The two reports are tooLarge and then nullopt once writing works again.
        QCOMPARE(reports.size(), 2);
        QCOMPARE(reports.last(), std::nullopt);
        const QSettings file(path_, QSettings::IniFormat);
        // The file's own value, the earlier in-memory write and the new one all appear together.
        QCOMPARE(file.value(QStringLiteral("launchBehavior")).toString(), QStringLiteral("off"));
        QCOMPARE(file.value(QStringLiteral("preventIdle")).toString(), QStringLiteral("false"));
        QCOMPARE(file.value(QStringLiteral("lowBatteryThreshold")).toInt(), 30);
    }

    // Another program may rewrite the file while the application runs: a write merges with what the file holds
    // at that moment. A key the store read earlier is never dropped, so an editor that truncates the file and writes
    // it again, caught half way, costs nothing; a value another program changed stands.
    void writeMergesWithTheFileAsItIsNow_data() {
        QTest::addColumn<QByteArray>("outside");
        QTest::addColumn<QVariantMap>("expected");
        // The values the file held when the store opened it, as text.
        const QVariantMap original{{"preventDisplay", "false"},   {"preventIdle", "false"},
                                   {"preventDisk", "false"},      {"showRemaining", "false"},
                                   {"scheduleEnabled", "true"},   {"scheduleStartHour", "7"},
                                   {"scheduleEndHour", "19"},     {"launchBehavior", "alwaysOn"},
                                   {"lowBatteryThreshold", "30"}, {"savedSessionActive", "false"}};
        // The file is empty at the moment of the write, yet every key read earlier comes back.
        QTest::newRow("truncated by an editor") << QByteArray() << original;
        QTest::newRow("half written by an editor")
            << QByteArray("[General]\npreventDisplay=false\npreventIdle=false\n") << original;
        // Values another program set stand, and keys it added stay.
        QVariantMap changed = original;
        changed.insert("scheduleStartHour", "6");
        changed.insert("extra", "kept");
        QTest::newRow("changed and added by another program")
            << QByteArray("[General]\nscheduleStartHour=6\nextra=kept\n") << changed;
    }
    void writeMergesWithTheFileAsItIsNow() {
        QFETCH(QByteArray, outside);
        QFETCH(QVariantMap, expected);
        QVERIFY(QDir().mkpath(QFileInfo(path_).path()));
        QByteArray text("[General]\n");
        const QStringList keys{"preventDisplay", "preventIdle", "preventDisk", "showRemaining", "scheduleEnabled"};
        for (const QString& key : keys)
            text += key.toUtf8() + (key == QLatin1String("scheduleEnabled") ? "=true\n" : "=false\n");
        text += "scheduleStartHour=7\nscheduleEndHour=19\nlaunchBehavior=alwaysOn\nlowBatteryThreshold=30\n"
                "savedSessionActive=false\n";
        QVERIFY(TestFiles::write(path_, text));
        LinuxSettingsStore store(path_);

        // The other program writes in place, as an editor does, without the lock.
        QVERIFY(TestFiles::write(path_, outside));
        store.setValues({{QStringLiteral("savedSessionActive"), true}, {QStringLiteral("savedSessionEnd"), 0.0}});

        // The two written keys come on top; 0.0 is stored as "0".
        expected.insert(QStringLiteral("savedSessionActive"), QStringLiteral("true"));
        expected.insert(QStringLiteral("savedSessionEnd"), QStringLiteral("0"));
        const QSettings file(path_, QSettings::IniFormat);
        QVariantMap onDisk;
        // Collects every key on disk as text, so that nothing extra or lost goes unnoticed.
        for (const QString& key : file.allKeys())
            onDisk.insert(key, file.value(key).toString());
        QCOMPARE(onDisk, expected);
        // The store reads what the file now holds.
        QCOMPARE(store.integerForKey(QStringLiteral("scheduleStartHour")), expected.value("scheduleStartHour").toInt());
    }

    // Qt's settings writers take a lock file beside the settings; no write of this store gets between them.
    void writeWaitsForQtsLock() {
        QVERIFY(QDir().mkpath(QFileInfo(path_).path()));
        QVERIFY(TestFiles::write(path_, "[General]\nlaunchBehavior=off\n"));
        LinuxSettingsStore store(path_);
        QList<std::optional<SettingsFileProblem>> reports;
        store.observeFileProblems(
            [&reports](const std::optional<SettingsFileProblem>& problem) { reports.append(problem); });
        const auto before = fileIdentity();
        {
            // The lock path is the settings path plus ".lock", which other QSettings writers take
            // too.
            QLockFile held(path_ + QStringLiteral(".lock"));
            // A timeout of zero: the lock is taken at once or the test fails.
            QVERIFY(held.tryLock(0));
            // The write gives up instead of waiting for the lock: the file is untouched and
            // notWritten is reported.
            store.setBool(QStringLiteral("preventIdle"), false);
            QCOMPARE(fileIdentity(), before);
            QCOMPARE(reports.size(), 1);
            QCOMPARE(reports.constFirst()->kind, SettingsFileProblem::Kind::notWritten);
        }
        // Meanwhile another writer changed the file; the value that waited reaches it beside that change.
        QSettings other(path_, QSettings::IniFormat);
        // With the lock free again, a plain QSettings writes another key.
        other.setValue(QStringLiteral("lowBatteryThreshold"), 10);
        other.sync();
        // The same value again is not skipped, since it never reached the file.
        store.setBool(QStringLiteral("preventIdle"), false);
        // The second report is the recovery.
        QCOMPARE(reports.size(), 2);
        const QSettings file(path_, QSettings::IniFormat);
        QCOMPARE(file.value(QStringLiteral("preventIdle")).toString(), QStringLiteral("false"));
        QCOMPARE(file.value(QStringLiteral("lowBatteryThreshold")).toInt(), 10);
        // The earlier value, the other writer's change and the old key are all in the file.
        QCOMPARE(file.value(QStringLiteral("launchBehavior")).toString(), QStringLiteral("off"));
    }

    // Replacing the file keeps what it was to its owner: its permissions, and the link it is reached through.
    void replacingKeepsTheFilesForm_data() {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("permissions 0600") << false;
        QTest::newRow("through a link") << true;
    }
    void replacingKeepsTheFilesForm() {
        QFETCH(bool, throughLink);
        const QString real = dir_->filePath(QStringLiteral("dotfiles/CorvaneWebsite.conf"));
        QVERIFY(QDir().mkpath(QFileInfo(real).path()));
        QVERIFY(QDir().mkpath(QFileInfo(path_).path()));
        // In the link row the real file sits elsewhere and path_ becomes a symbolic link to it.
        QVERIFY(TestFiles::write(throughLink ? real : path_, "[General]\nlaunchBehavior=off\n"));
        if (throughLink)
            QVERIFY(QFile::link(real, path_));
        // Owner read and write only, 0600.
        QVERIFY(QFile::setPermissions(throughLink ? real : path_, QFile::ReadOwner | QFile::WriteOwner));
        LinuxSettingsStore store(path_);
        store.setBool(QStringLiteral("preventIdle"), false);
        // The link survives because the store wrote through it to its target.
        QCOMPARE(QFileInfo(path_).isSymLink(), throughLink);
        const QString written = throughLink ? real : path_;
        // Qt reports the owner bits again as the User bits when the current user owns the file, so
        // 0600 reads back as these four flags.
        QCOMPARE(QFile::permissions(written),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        QCOMPARE(QSettings(written, QSettings::IniFormat).value(QStringLiteral("preventIdle")).toString(), u"false"_qs);
        QCOMPARE(QSettings(written, QSettings::IniFormat).value(QStringLiteral("launchBehavior")).toString(),
                 u"off"_qs);
    }

    void copyKeepsTheFileByteForByte() {
        // A quoted @ByteArray value with escaped quotes, which a rewrite through QSettings would
        // not keep byte for byte.
        const QByteArray text("[General]\nappWatchRules=\"@ByteArray([{\\\"bundleIdentifier\\\":\\\"a\\\"},])\"\n");
        QVERIFY(TestFiles::write(path_, text));
        LinuxSettingsStore store(path_);
        const std::optional<QString> first = store.keepCopy(QStringLiteral(".kept"));
        // The copy goes next to the file, named with the given suffix.
        QCOMPARE(first, std::optional<QString>(path_ + QStringLiteral(".kept")));
        store.setBool(QStringLiteral("preventIdle"), false);
        // An earlier copy is never replaced.
        const std::optional<QString> second = store.keepCopy(QStringLiteral(".kept"));
        // The name is already taken, so a numbered name is used instead.
        QCOMPARE(second, std::optional<QString>(path_ + QStringLiteral(".kept.2")));
        QFile copy(*first);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // The first copy holds the file's bytes from before the write, untouched by the later
        // copy.
        QCOMPARE(copy.readAll(), text);
    }

    void defaultPathFollowsXdgConfigHome_data() {
        QTest::addColumn<QByteArray>("configHome");
        QTest::addColumn<QString>("expected");
        // An absolute XDG_CONFIG_HOME is used as it stands.
        QTest::newRow("set") << QByteArray("/tmp/cfg") << QStringLiteral("/tmp/cfg/quenmoor/CorvaneWebsite.conf");
        // An empty value falls back to ~/.config.
        QTest::newRow("empty") << QByteArray()
                               << QDir::homePath() + QStringLiteral("/.config/quenmoor/CorvaneWebsite.conf");
        // A relative value is ignored, as for an empty one.
        QTest::newRow("relative") << QByteArray("relative/cfg")
                                  << QDir::homePath() + QStringLiteral("/.config/quenmoor/CorvaneWebsite.conf");
    }

    void defaultPathFollowsXdgConfigHome() {
        QFETCH(QByteArray, configHome);
        QFETCH(QString, expected);
        QString path;
        {
            // Scoped, so the environment is restored before the comparison.
            const EnvironmentOverride configHomeOverride("XDG_CONFIG_HOME", configHome);
            path = LinuxSettingsStore::defaultFilePath();
        }
        QCOMPARE(path, expected);
    }

private:
    // The file's inode and modification time: the store replaces the file whenever it writes it.
    std::pair<ino_t, qint64> fileIdentity() const {
        // Zero-initialised; a missing file gives {0, 0}, which differs from any existing file's
        // identity.
        struct stat status {};
        if (::stat(path_.toLocal8Bit().constData(), &status) != 0)
            return {0, 0};
        // Seconds and nanoseconds joined into one nanosecond count, so two writes within the same
        // second still differ.
        return {status.st_ino, qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
    }

    std::unique_ptr<QTemporaryDir> dir_;
    // Set in init to the settings file inside dir_.
    QString path_;
};

QTEST_GUILESS_MAIN(LinuxSettingsStoreTest)
#include "LinuxSettingsStoreTest.moc"
