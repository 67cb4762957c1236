/*
 * Parses the update feed's JSON, compares dotted versions and decides which addresses a feed may
 * point to. parseUpdateFeed accepts a feed only when its version passes versionParts and both
 * addresses pass allowedAddress, which applies isAllowedUpdateAddress. compareVersions uses the
 * same versionParts, so any version a parsed feed carries can be compared.
 */
#include "UpdateFeed.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

namespace {

// Parts of a version: plain decimal digits only, each small enough to compare as a number.
std::optional<QList<quint32>> versionParts(const QString& version) {
    if (version.isEmpty())
        return std::nullopt;
    QList<quint32> parts;
    // Splitting on '.' turns "1.10" into the parts 1 and 10.
    for (const QStringView part : QStringView(version).split(u'.')) {
        // An empty part rejects "1..2" or "1."; nine digits at most (999999999) stay below the
        // quint32 limit of 4294967295, so toUInt cannot overflow.
        if (part.isEmpty() || part.size() > 9)
            return std::nullopt;
        for (const QChar c : part) {
            // Only ASCII digits pass, so signs, spaces and other characters never reach toUInt.
            if (c < u'0' || c > u'9')
                return std::nullopt;
        }
        parts.append(part.toUInt());
    }
    return parts;
}

std::optional<QUrl> allowedAddress(const QJsonValue& value) {
    if (!value.isString())
        return std::nullopt;
    // Strict mode makes a text with characters a URL may not hold invalid, rather than quietly
    // repaired.
    const QUrl url(value.toString(), QUrl::StrictMode);
    if (!url.isValid() || !isAllowedUpdateAddress(url))
        return std::nullopt;
    return url;
}

} // namespace

std::optional<UpdateFeed> parseUpdateFeed(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QStringLiteral("version"));
    if (!version.isString() || !versionParts(version.toString()))
        return std::nullopt;
    const std::optional<QUrl> notes = allowedAddress(object.value(QStringLiteral("releaseNotesURL")));
    const std::optional<QUrl> download = allowedAddress(object.value(QStringLiteral("downloadURL")));
    if (!notes || !download)
        return std::nullopt;
    return UpdateFeed{version.toString(), *notes, *download};
}

std::optional<int> compareVersions(const QString& left, const QString& right) {
    const std::optional<QList<quint32>> leftParts = versionParts(left);
    const std::optional<QList<quint32>> rightParts = versionParts(right);
    if (!leftParts || !rightParts)
        return std::nullopt;
    const qsizetype length = std::max(leftParts->size(), rightParts->size());
    for (qsizetype index = 0; index < length; ++index) {
        // value(index, 0) gives 0 past the end, so "1.0" against "1.0.0" ends equal, and "1.10"
        // against "1.9" returns 1 at the second part because 10 > 9.
        const quint32 a = leftParts->value(index, 0);
        const quint32 b = rightParts->value(index, 0);
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

bool isAllowedUpdateAddress(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    // Plain http carries nothing anyone could read or change on the way only when it never leaves the machine.
    return scheme == QLatin1String("http") && QHostAddress(url.host()).isLoopback();
}
