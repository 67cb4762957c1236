#pragma once

#include "UpdateFramework.h"
#include "UpdateWindow.h"

#include <chrono>

class BundleInfo;
class TextCatalog;

/// Updates for builds distributed outside a package manager: a signed feed at an address the build names, checked
/// when the user asks, with the outcome in a small window of its own.
///
/// The information dictionary carries the feed's address ("CorvaneUpdateFeedURL") and the base64 Ed25519 key the
/// feed is signed with ("CorvaneUpdatePublicKey").
class FeedUpdateFramework final : public UpdateFramework {
public:
    /// How checks are made; tests shorten the timeout and catch the addresses opened.
    struct Options {
        /// How long a whole check may take.
        std::chrono::milliseconds timeout{std::chrono::seconds(30)};
        /// Opens an address in the browser; the desktop's default browser when empty.
        UpdateWindow::UrlOpener openUrl;
    };

    /// A framework reading its feed and key from `bundle`, showing texts from `texts`.
    FeedUpdateFramework(const BundleInfo& bundle, const TextCatalog& texts);
    /// The same, with checks made as `options` says.
    FeedUpdateFramework(const BundleInfo& bundle, const TextCatalog& texts, Options options);

    /// "CorvaneUpdatePublicKey".
    QString publicKeyInfoKey() const override;
    /// A controller when the dictionary names an allowed feed address, a valid key and a version; else nothing.
    std::unique_ptr<UpdaterController> makeStandardController() override;

    /// "CorvaneUpdateFeedURL", the information key of the feed's address.
    static QString feedInfoKey();

private:
    const BundleInfo& bundle_;
    const TextCatalog& texts_;
    Options options_;
};
