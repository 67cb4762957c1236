#pragma once

#include <QString>
#include <QVariant>

/// The application's information dictionary.
class BundleInfo {
public:
    virtual ~BundleInfo() = default;
    /// The value under a key, or an invalid QVariant when absent.
    virtual QVariant objectForInfoDictionaryKey(const QString& key) const = 0;
};
