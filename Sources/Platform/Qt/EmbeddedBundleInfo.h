#pragma once

#include "BundleInfo.h"

#include <QVariantMap>

/// The information dictionary embedded in the program as a JSON object.
class EmbeddedBundleInfo final : public BundleInfo {
public:
    /// Reads the dictionary from `path` (the embedded ":/Info.json" by default); unreadable means empty.
    explicit EmbeddedBundleInfo(const QString& path = QStringLiteral(":/Info.json"));
    /// The value under a key, or an invalid QVariant when absent.
    QVariant objectForInfoDictionaryKey(const QString& key) const override;

private:
    // Read once: the embedded file cannot change while the program runs.
    QVariantMap values_;
};
