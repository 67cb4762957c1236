#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

/// What the update feed announces: the newest version and where to read about it and fetch it.
struct UpdateFeed {
    QString version;
    QUrl releaseNotes;
    QUrl download;
};

/// The feed's content: a JSON object with "version" (dotted numbers), "releaseNotesURL" and "downloadURL" (each an
/// allowed address); nothing when it is anything else.
std::optional<UpdateFeed> parseUpdateFeed(const QByteArray& json);

/// Compares two versions made of dotted decimal numbers, missing parts counting as 0 ("1.10" is newer than "1.9",
/// "1.0" equals "1.0.0"): below 0, 0 or above 0 as `left` is older, equal or newer; nothing when either is not such
/// a version.
std::optional<int> compareVersions(const QString& left, const QString& right);

/// True for an https address with a host, or a plain http address whose host is a loopback address.
bool isAllowedUpdateAddress(const QUrl& url);
