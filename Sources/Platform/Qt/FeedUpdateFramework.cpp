/*
 * Reads the update feed's address, its Ed25519 public key and the build's version from the
 * bundle's information dictionary. When all pass their checks, it builds a FeedUpdaterController
 * from them, the texts and the options' timeout and address opener.
 */
#include "FeedUpdateFramework.h"

#include "BundleInfo.h"
#include "FeedSignature.h"
#include "FeedUpdaterController.h"

#include <QDesktopServices>

FeedUpdateFramework::FeedUpdateFramework(const BundleInfo& bundle, const TextCatalog& texts)
    : FeedUpdateFramework(bundle, texts, Options()) {}

FeedUpdateFramework::FeedUpdateFramework(const BundleInfo& bundle, const TextCatalog& texts, Options options)
    : bundle_(bundle), texts_(texts), options_(std::move(options)) {
    // An empty opener falls back to the desktop's handler, so the controller and its window always
    // receive one that can be called.
    if (!options_.openUrl)
        options_.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

QString FeedUpdateFramework::publicKeyInfoKey() const {
    return QStringLiteral("CorvaneUpdatePublicKey");
}

QString FeedUpdateFramework::feedInfoKey() {
    return QStringLiteral("CorvaneUpdateFeedURL");
}

std::unique_ptr<UpdaterController> FeedUpdateFramework::makeStandardController() {
    const auto text = [this](const QString& key) {
        const QVariant value = bundle_.objectForInfoDictionaryKey(key);
        // A missing or non-string entry reads as an empty string, and whitespace around a string
        // is trimmed before it is parsed.
        return value.typeId() == QMetaType::QString ? value.toString().trimmed() : QString();
    };
    const QUrl feed(text(feedInfoKey()), QUrl::StrictMode);
    const std::optional<QByteArray> key = decodeEd25519PublicKey(text(publicKeyInfoKey()));
    const QString version = text(QStringLiteral("CFBundleShortVersionString"));
    // If any of the three checks fails, no controller is made, rather than one built on a bad
    // address or key.
    if (!isAllowedUpdateAddress(feed) || !key || !compareVersions(version, version))
        return nullptr;
    UpdateCheck::Settings settings{feed, *key, version, options_.timeout};
    return std::make_unique<FeedUpdaterController>(std::move(settings), texts_, options_.openUrl);
}
