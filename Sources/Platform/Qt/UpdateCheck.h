#pragma once

#include "UpdateFeed.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>

class QNetworkReply;

/// How one update check ended.
struct UpdateCheckResult {
    enum class Kind {
        upToDate,     ///< the feed names this version or an older one
        available,    ///< the feed names a newer version
        offline,      ///< the server could not be reached
        timedOut,     ///< the server did not answer in time
        badSignature, ///< the feed is not signed with the configured key
        malformed,    ///< the signed feed is not a feed
        serverError,  ///< the server answered, but not with the feed
    };
    Kind kind = Kind::offline;
    /// The feed, for `upToDate` and `available`.
    UpdateFeed feed;
    /// What went wrong, for `serverError` ("HTTP 404", or the network's own words).
    QString detail;
};

/// One user-initiated check of the signed update feed: fetches the feed and its detached signature (the feed's
/// address with ".sig" appended to its path), verifies the signature before reading anything, and compares the
/// feed's version with this one. Asynchronous; it never downloads or runs anything else.
class UpdateCheck final : public QObject {
    Q_OBJECT

public:
    /// What a check needs to know.
    struct Settings {
        /// The feed's address: https, or http to a loopback address.
        QUrl feed;
        /// The Ed25519 key the feed must be signed with (32 bytes).
        QByteArray publicKey;
        /// This program's version.
        QString currentVersion;
        /// How long a whole check may take before it is given up.
        std::chrono::milliseconds timeout{std::chrono::seconds(30)};
    };

    /// A check with the given settings; nothing is fetched before start().
    explicit UpdateCheck(Settings settings, QObject* parent = nullptr);
    ~UpdateCheck() override;

    /// Starts a check; does nothing while one runs.
    void start();
    /// Stops the running check; it then reports nothing.
    void cancel();
    /// True from start() until the result is reported or the check is cancelled.
    bool isRunning() const { return running_; }

signals:
    /// The check's outcome; emitted once per start() that was not cancelled.
    void finished(const UpdateCheckResult& result);

private:
    QNetworkReply* fetch(const QUrl& url);
    void replyDone(QNetworkReply* reply);
    void finish(const UpdateCheckResult& result);
    UpdateCheckResult evaluate() const;
    void dropReplies();

    Settings settings_;
    QNetworkAccessManager network_;
    QTimer deadline_;
    QPointer<QNetworkReply> feedReply_;
    QPointer<QNetworkReply> signatureReply_;
    QByteArray feedBody_;
    QByteArray signatureBody_;
    int pending_ = 0;
    bool running_ = false;
};
