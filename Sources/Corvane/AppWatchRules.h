#pragma once

#include "Error.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>

#include <array>
#include <optional>

/// When an application watch rule keeps the computer awake.
enum class AppWatchCondition {
    running,   ///< while the application runs
    frontmost, ///< while the application is the frontmost one
};

/// Every condition in its fixed order: running, then frontmost.
inline constexpr std::array<AppWatchCondition, 2> allAppWatchConditions{AppWatchCondition::running,
                                                                        AppWatchCondition::frontmost};

/// The condition's stored text: "running" or "frontmost".
QString rawValue(AppWatchCondition condition);
/// The condition of a stored text, exactly "running" or "frontmost" (case-sensitive); nothing for any other text.
std::optional<AppWatchCondition> appWatchConditionFromRawValue(const QString& rawValue);
/// The hash of the condition's raw value.
size_t qHash(AppWatchCondition condition, size_t seed = 0) noexcept;

/// The form in which texts are compared: canonically equivalent Unicode texts give the same form (NFC).
QString canonicalText(const QString& text);
/// True when two texts are equal as texts: case-sensitive, canonically equivalent forms equal.
bool sameText(const QString& a, const QString& b);

/// Keep the computer awake while an application runs or is frontmost.
struct AppWatchRule {
    /// The application's identifier (on Linux its desktop-entry ID), the matching key; fixed once created.
    QString bundleIdentifier;
    /// The name shown in the settings window and in the automation status line.
    QString displayName;
    /// When the rule matches.
    AppWatchCondition condition = AppWatchCondition::running;

    /// Equal when all three fields are, texts compared with `sameText`.
    friend bool operator==(const AppWatchRule& a, const AppWatchRule& b) {
        return a.condition == b.condition && sameText(a.bundleIdentifier, b.bundleIdentifier) &&
               sameText(a.displayName, b.displayName);
    }
};

Q_DECLARE_METATYPE(AppWatchRule)

/// The running and frontmost applications at one instant.
struct AppActivitySnapshot {
    /// The identifiers of all running applications that have one.
    QSet<QString> runningBundleIdentifiers;
    /// The identifier of the frontmost application; nothing when there is none or it has no identifier.
    std::optional<QString> frontmostBundleIdentifier;

    /// The rules that hold for this snapshot, in the given order, duplicates kept, each rule whole.
    QList<AppWatchRule> matchingRules(const QList<AppWatchRule>& rules) const;
};

/// The stored form of a rule list: compact JSON, an array of objects with the three members "bundleIdentifier",
/// "displayName" and "condition"; nothing when the list cannot be written.
std::optional<QByteArray> encodeAppWatchRules(const QList<AppWatchRule>& rules);
/// Reads the stored form strictly: one element that lacks a member, has one of another type or an unknown
/// condition fails the whole list (other members are ignored). Never a partial list.
Result<QList<AppWatchRule>> decodeAppWatchRules(const QByteArray& stored);
