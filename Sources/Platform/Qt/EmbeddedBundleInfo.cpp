/*
 * Reads a JSON object from a file once at construction into a map that key lookups then answer
 * from.
 */
#include "EmbeddedBundleInfo.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

EmbeddedBundleInfo::EmbeddedBundleInfo(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    // A file that does not parse, or whose top level is not an object, leaves the map empty.
    if (document.isObject())
        values_ = document.object().toVariantMap();
}

QVariant EmbeddedBundleInfo::objectForInfoDictionaryKey(const QString& key) const {
    return values_.value(key);
}
