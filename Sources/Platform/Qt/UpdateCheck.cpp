#include "UpdateCheck.h"

#include "FeedSignature.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// A feed is a few hundred bytes and its signature under a hundred; anything much larger is not one.
constexpr qint64 largestBody = 64 * 1024;

QUrl signatureAddress(const QUrl& feed) {
    QUrl signature = feed;
    signature.setPath(feed.path() + QStringLiteral(".sig"));
    return signature;
}

UpdateCheckResult failure(UpdateCheckResult::Kind kind, const QString& detail = {}) {
    UpdateCheckResult result;
    result.kind = kind;
    result.detail = detail;
    return result;
}

UpdateCheckResult failureOf(QNetworkReply* reply) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() >= 400)
        return failure(UpdateCheckResult::Kind::serverError, QStringLiteral("HTTP %1").arg(status.toInt()));
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return failure(UpdateCheckResult::Kind::offline);
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return failure(UpdateCheckResult::Kind::timedOut);
    default:
        return failure(UpdateCheckResult::Kind::serverError, reply->errorString());
    }
}

} // namespace

UpdateCheck::UpdateCheck(Settings settings, QObject* parent) : QObject(parent), settings_(std::move(settings)) {
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] { finish(failure(UpdateCheckResult::Kind::timedOut)); });
}

UpdateCheck::~UpdateCheck() {
    cancel();
}

void UpdateCheck::start() {
    if (running_)
        return;
    running_ = true;
    feedBody_.clear();
    signatureBody_.clear();
    pending_ = 2;
    deadline_.start(settings_.timeout);
    feedReply_ = fetch(settings_.feed);
    signatureReply_ = fetch(signatureAddress(settings_.feed));
}

void UpdateCheck::cancel() {
    if (!running_)
        return;
    running_ = false;
    deadline_.stop();
    dropReplies();
}

QNetworkReply* UpdateCheck::fetch(const QUrl& url) {
    QNetworkRequest request(url);
    // Every redirect is checked against the same rule as the configured address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = network_.get(request);
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl& target) {
        if (isAllowedUpdateAddress(target)) {
            emit reply->redirectAllowed();
            return;
        }
        // Named by its scheme and host: the rest of the address says nothing to the user.
        finish(
            failure(UpdateCheckResult::Kind::serverError,
                    target.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
                        .toDisplayString()));
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        if (received > largestBody)
            finish(failure(UpdateCheckResult::Kind::malformed));
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { replyDone(reply); });
    return reply;
}

void UpdateCheck::replyDone(QNetworkReply* reply) {
    reply->deleteLater();
    if (!running_)
        return;
    if (reply->error() != QNetworkReply::NoError) {
        finish(failureOf(reply));
        return;
    }
    (reply == feedReply_ ? feedBody_ : signatureBody_) = reply->readAll();
    if (--pending_ == 0)
        finish(evaluate());
}

UpdateCheckResult UpdateCheck::evaluate() const {
    // Nothing in the feed is looked at before its signature holds.
    if (!verifyEd25519Signature(feedBody_, signatureBody_, settings_.publicKey))
        return failure(UpdateCheckResult::Kind::badSignature);
    const std::optional<UpdateFeed> feed = parseUpdateFeed(feedBody_);
    if (!feed)
        return failure(UpdateCheckResult::Kind::malformed);
    const std::optional<int> order = compareVersions(feed->version, settings_.currentVersion);
    if (!order)
        return failure(UpdateCheckResult::Kind::malformed);
    UpdateCheckResult result;
    result.kind = *order > 0 ? UpdateCheckResult::Kind::available : UpdateCheckResult::Kind::upToDate;
    result.feed = *feed;
    return result;
}

void UpdateCheck::finish(const UpdateCheckResult& result) {
    if (!running_)
        return;
    running_ = false;
    deadline_.stop();
    dropReplies();
    emit finished(result);
}

void UpdateCheck::dropReplies() {
    for (QNetworkReply* reply : {feedReply_.data(), signatureReply_.data()}) {
        if (!reply)
            continue;
        // The check has its outcome: nothing a reply says from now on counts. Deleting a reply ends its request;
        // abort() would report an error a second time for a reply whose failure is already on its way.
        disconnect(reply, nullptr, this, nullptr);
        reply->deleteLater();
    }
}
