#include "StandalonePowerController.h"

#include "SleepFlagCommand.h"

#include <QFile>
#include <QStringDecoder>

#include <charconv>
#include <chrono>
#include <pwd.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int leasePermissions = 0600;

void blockForVerificationDelay() {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

QString directoryOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

double secondsSince1970(const QDateTime& instant) {
    return static_cast<double>(instant.toMSecsSinceEpoch()) / 1000.0;
}

} // namespace

Error makeClosedLidPowerError(ClosedLidPowerError kind, const TextCatalog& texts, const QString& detail) {
    const QString domain = QStringLiteral("Corvane.ClosedLidPowerError");
    switch (kind) {
    case ClosedLidPowerError::commandFailed:
        return Error{domain, 0, texts.format(QStringLiteral("error.closedLid.command"), detail)};
    case ClosedLidPowerError::alreadyManagedExternally:
        return Error{domain, 1, texts.text(QStringLiteral("error.closedLid.external"))};
    case ClosedLidPowerError::leaseNotAFile:
        return Error{domain, 3, texts.format(QStringLiteral("error.closedLid.notALease"), detail)};
    case ClosedLidPowerError::verificationFailed:
        break;
    }
    return Error{domain, 2, texts.text(QStringLiteral("error.closedLid.verify"))};
}

StandalonePowerController::StandalonePowerController(FileSystem& fileManager, const Clock& clock,
                                                     const TextCatalog& texts, qint64 processIdentifier,
                                                     QString leaseURL, CommandRunner commandRunner,
                                                     StateReader stateReader, int verificationAttempts,
                                                     VerificationDelay verificationDelay)
    : fileManager_(fileManager), clock_(clock), texts_(texts), processIdentifier_(processIdentifier),
      leaseURL_(std::move(leaseURL)), commandRunner_(std::move(commandRunner)), stateReader_(std::move(stateReader)),
      verificationAttempts_(verificationAttempts < 2 ? 1 : verificationAttempts),
      verificationDelay_(verificationDelay ? std::move(verificationDelay)
                                           : VerificationDelay(blockForVerificationDelay)) {}

StandalonePowerController::StandalonePowerController(FileSystem& fileManager, const Clock& clock,
                                                     const TextCatalog& texts, ChildProcesses& processes,
                                                     qint64 processIdentifier, QString leaseURL)
    : StandalonePowerController(
          fileManager, clock, texts, processIdentifier, std::move(leaseURL),
          [&processes, &texts](bool enabled) { return runPMSet(enabled, processes, texts); },
          [&fileManager] { return readSystemState(fileManager); }, 20, blockForVerificationDelay) {}

QString StandalonePowerController::defaultLeaseURL() {
    // The application's data directory by the XDG rule, spelled out instead of asked of QStandardPaths: Qt 6.4 takes
    // a relative XDG_DATA_HOME as it is (a lease relative to whatever the working directory is), and the watchdog,
    // which has no Qt, must arrive at the very same place.
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (!dataHome.startsWith(QLatin1Char('/'))) {
        QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty()) {
            const passwd* entry = ::getpwuid(::getuid());
            home = entry && entry->pw_dir ? QFile::decodeName(entry->pw_dir) : QStringLiteral("/");
        }
        if (!home.endsWith(QLatin1Char('/')))
            home += QLatin1Char('/');
        dataHome = home + QStringLiteral(".local/share");
    }
    if (!dataHome.endsWith(QLatin1Char('/')))
        dataHome += QLatin1Char('/');
    return dataHome + QStringLiteral("quenmoor/CorvaneWebsite/closed-lid.lease");
}

Status StandalonePowerController::runPMSet(bool enabled, ChildProcesses& processes, const TextCatalog& texts) {
    const QStringList arguments{
        QString::fromLatin1(SleepFlagCommand::nonInteractive), QString::fromUtf8(SleepFlagCommand::helper),
        QString::fromLatin1(enabled ? SleepFlagCommand::setArgument : SleepFlagCommand::clearArgument)};
    const Result<ProcessOutcome> outcome =
        processes.run(QString::fromLatin1(SleepFlagCommand::executable), arguments, ErrorOutput::capture);
    if (!outcome)
        return outcome.error();
    if (outcome.value().exitStatus == 0)
        return {};
    auto decode = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decode(outcome.value().errorOutput);
    const QString detail = decode.hasError() || text.trimmed().isEmpty()
                               ? QStringLiteral("sudo exit %1").arg(outcome.value().exitStatus)
                               : text.trimmed();
    return makeClosedLidPowerError(ClosedLidPowerError::commandFailed, texts, detail);
}

ClosedLidPowerState StandalonePowerController::readSystemState(const FileSystem& files, const QString& root) {
    // The helper masks the sleep targets at run time; a masked target is a link to /dev/null. A mask made in
    // /etc by hand counts as well, since it keeps the machine awake just the same.
    const QString base = root.endsWith(QLatin1Char('/')) ? root.chopped(1) : root;
    const QString runtimeUnits = base + QStringLiteral("/run/systemd/system");
    if (!files.isDirectory(runtimeUnits))
        return ClosedLidPowerState::unknown;
    const QString devNull = QStringLiteral("/dev/null");
    for (const QString& unitDirectory : {runtimeUnits, base + QStringLiteral("/etc/systemd/system")}) {
        if (files.linkTarget(unitDirectory + QStringLiteral("/suspend.target")) == devNull)
            return ClosedLidPowerState::enabled;
    }
    return ClosedLidPowerState::disabled;
}

QByteArray StandalonePowerController::leaseText(qint64 processIdentifier, double startedSecondsSince1970) {
    // Fixed notation without a precision gives the shortest plain decimal that reads back to the same double; the
    // general form would switch to an exponent where that is shorter ("1.75e+09"). The largest double has 309 digits.
    char buffer[400];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, startedSecondsSince1970, std::chars_format::fixed);
    QByteArray started(buffer, error == std::errc() ? static_cast<qsizetype>(end - buffer) : 0);
    if (!started.contains('.') && !started.contains("inf") && !started.contains("nan"))
        started += ".0";
    return "pid=" + QByteArray::number(processIdentifier) + "\nstarted=" + started + "\n";
}

ClosedLidPowerState StandalonePowerController::currentState() const {
    return stateReader_();
}

bool StandalonePowerController::ownsCurrentSetting() const {
    // A directory or socket at this place was not made by this application: treating it as a lease would clear a
    // flag somebody else set.
    return fileManager_.isRegularFile(leaseURL_);
}

std::optional<Error> StandalonePowerController::leaseObstruction() const {
    if (!fileManager_.occupied(leaseURL_) || fileManager_.isRegularFile(leaseURL_))
        return std::nullopt;
    return makeClosedLidPowerError(ClosedLidPowerError::leaseNotAFile, texts_, leaseURL_);
}

bool StandalonePowerController::waitForState(ClosedLidPowerState expected) const {
    for (int attempt = 1; attempt <= verificationAttempts_; ++attempt) {
        if (stateReader_() == expected)
            return true;
        if (attempt != verificationAttempts_)
            verificationDelay_();
    }
    return false;
}

Status StandalonePowerController::enable() {
    if (ownsCurrentSetting()) {
        if (const Status refreshed = heartbeat(); !refreshed)
            return refreshed;
        if (stateReader_() == ClosedLidPowerState::enabled)
            return {};
    } else if (std::optional<Error> obstruction = leaseObstruction()) {
        return *obstruction;
    } else if (stateReader_() == ClosedLidPowerState::enabled) {
        return makeClosedLidPowerError(ClosedLidPowerError::alreadyManagedExternally, texts_);
    }

    if (const Status written = writeLease(); !written)
        return written;

    Error failure;
    if (const Status switched = commandRunner_(true); !switched) {
        failure = switched.error();
    } else if (waitForState(ClosedLidPowerState::enabled)) {
        return {};
    } else {
        failure = makeClosedLidPowerError(ClosedLidPowerError::verificationFailed, texts_);
    }

    // Roll back as far as possible; the failure that is reported is the one that made the rollback necessary. When
    // the clear command fails the flag may still be set: the lease stays, so that the watchdog keeps trying and the
    // next launch recovers it, instead of leaving a set flag that nobody owns.
    if (commandRunner_(false))
        (void)fileManager_.remove(leaseURL_);
    return failure;
}

Status StandalonePowerController::disableIfOwned() {
    if (!ownsCurrentSetting())
        return {};
    if (const Status switched = commandRunner_(false); !switched)
        return switched;
    if (!waitForState(ClosedLidPowerState::disabled))
        return makeClosedLidPowerError(ClosedLidPowerError::verificationFailed, texts_);
    // The flag is clear: a lease that cannot be removed only makes the watchdog clear it once more.
    (void)fileManager_.remove(leaseURL_);
    return {};
}

Status StandalonePowerController::heartbeat() {
    if (!ownsCurrentSetting())
        return {};
    return fileManager_.setModificationDate(leaseURL_, clock_.now());
}

Status StandalonePowerController::recoverStaleLease(double maxAge) {
    if (!ownsCurrentSetting())
        return {};
    const Result<QDateTime> modified = fileManager_.modificationDate(leaseURL_);
    if (!modified || !modified.value().isValid())
        return {};
    const double age = secondsSince1970(clock_.now()) - secondsSince1970(modified.value());
    if (age > maxAge)
        return disableIfOwned();
    return {};
}

Status StandalonePowerController::writeLease() {
    if (const Status created = fileManager_.createDirectories(directoryOf(leaseURL_)); !created)
        return created;
    const QDateTime now = clock_.now();
    const QByteArray text = leaseText(processIdentifier_, secondsSince1970(now));
    if (const Status written = fileManager_.writeAtomically(leaseURL_, text); !written)
        return written;
    // The date comes from the same clock as heartbeat() and the staleness test, not from the file system's own.
    if (const Status dated = fileManager_.setModificationDate(leaseURL_, now); !dated)
        return dated;
    return fileManager_.setPermissions(leaseURL_, leasePermissions);
}
