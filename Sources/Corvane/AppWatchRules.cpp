/*
 * Converts app watch conditions to and from their stored strings, compares identifiers in Unicode
 * normalisation form C, and picks the rules that hold for a snapshot of running and frontmost
 * applications. Rule lists are stored as a compact JSON array of objects, each with three string
 * members. Decoding is all or nothing: the first malformed element fails the whole list with a
 * single error, and no rules are returned.
 */
#include "AppWatchRules.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

namespace {

// Member names of each stored rule object; encoding and decoding share them, so renaming one makes
// earlier stored lists unreadable.
const QString bundleIdentifierMember = QStringLiteral("bundleIdentifier");
const QString displayNameMember = QStringLiteral("displayName");
const QString conditionMember = QStringLiteral("condition");

// The reason is for whoever reads the value in a debugger: an unreadable list is never shown to the user.
Error unreadable(const QString& reason) {
    // Every unreadable-list error shares this domain and code 1; only the reason differs.
    return Error{QStringLiteral("Corvane.AppWatchRules"), 1, reason};
}

} // namespace

QString rawValue(AppWatchCondition condition) {
    switch (condition) {
    case AppWatchCondition::running:
        return QStringLiteral("running");
    case AppWatchCondition::frontmost:
        return QStringLiteral("frontmost");
    }
    // A value outside the enumerators yields empty text.
    return {};
}

std::optional<AppWatchCondition> appWatchConditionFromRawValue(const QString& text) {
    // Linear search with exact comparison, so "Running" or " running" gives no condition.
    for (const AppWatchCondition condition : allAppWatchConditions) {
        if (text == rawValue(condition))
            return condition;
    }
    return std::nullopt;
}

// Hashing goes through the raw string, so equal conditions hash equally under the same seed.
size_t qHash(AppWatchCondition condition, size_t seed) noexcept {
    return qHash(rawValue(condition), seed);
}

QString canonicalText(const QString& text) {
    // Form C makes a precomposed letter and the same letter spelled as base plus combining mark
    // compare equal.
    return text.normalized(QString::NormalizationForm_C);
}

bool sameText(const QString& a, const QString& b) {
    // Most texts are equal or differ already as stored; only the rest need the normalisation.
    return a == b || canonicalText(a) == canonicalText(b);
}

QList<AppWatchRule> AppActivitySnapshot::matchingRules(const QList<AppWatchRule>& rules) const {
    // The running identifiers in canonical form, made only when a running rule is looked up at all.
    std::optional<QSet<QString>> running;
    // The frontmost identifier is normalised once here instead of once per rule.
    const std::optional<QString> frontmost =
        frontmostBundleIdentifier ? std::optional<QString>(canonicalText(*frontmostBundleIdentifier)) : std::nullopt;

    QList<AppWatchRule> matching;
    for (const AppWatchRule& rule : rules) {
        bool holds = false;
        switch (rule.condition) {
        case AppWatchCondition::running:
            // With no running applications, no running rule can hold, and the set is never built.
            if (runningBundleIdentifiers.isEmpty())
                break;
            if (!running) {
                running.emplace();
                running->reserve(runningBundleIdentifiers.size());
                for (const QString& identifier : runningBundleIdentifiers)
                    running->insert(canonicalText(identifier));
            }
            // Each running rule then costs one normalisation and one set lookup instead of a scan
            // of every running identifier.
            holds = running->contains(canonicalText(rule.bundleIdentifier));
            break;
        case AppWatchCondition::frontmost:
            holds = frontmost && *frontmost == canonicalText(rule.bundleIdentifier);
            break;
        }
        // Matches keep the input order, and duplicate rules each appear again.
        if (holds)
            matching.append(rule);
    }
    return matching;
}

std::optional<QByteArray> encodeAppWatchRules(const QList<AppWatchRule>& rules) {
    QJsonArray array;
    for (const AppWatchRule& rule : rules) {
        // Inserted in the order of the stored form's table; the writer orders members by name, and the order of
        // members carries no meaning to any reader.
        QJsonObject object;
        object.insert(bundleIdentifierMember, rule.bundleIdentifier);
        object.insert(displayNameMember, rule.displayName);
        object.insert(conditionMember, rawValue(rule.condition));
        array.append(object);
    }
    // Compact output puts the list on one line; an empty list still writes "[]".
    QByteArray stored = QJsonDocument(array).toJson(QJsonDocument::Compact);
    if (stored.isEmpty())
        return std::nullopt;
    return stored;
}

Result<QList<AppWatchRule>> decodeAppWatchRules(const QByteArray& stored) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(stored, &parseError);
    // A syntax error carries the JSON parser's message as the reason.
    if (parseError.error != QJsonParseError::NoError)
        return unreadable(parseError.errorString());
    if (!document.isArray())
        return unreadable(QStringLiteral("not an array"));

    QList<AppWatchRule> rules;
    const QJsonArray array = document.array();
    rules.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            return unreadable(QStringLiteral("an element is not an object"));
        const QJsonObject object = element.toObject();
        const QJsonValue identifier = object.value(bundleIdentifierMember);
        const QJsonValue name = object.value(displayNameMember);
        const QJsonValue condition = object.value(conditionMember);
        // A missing member reads as undefined and fails here, as does a number or null; extra
        // members are ignored.
        if (!identifier.isString() || !name.isString() || !condition.isString())
            return unreadable(QStringLiteral("a member is missing or not a string"));
        const std::optional<AppWatchCondition> parsed = appWatchConditionFromRawValue(condition.toString());
        if (!parsed)
            return unreadable(QStringLiteral("unknown condition"));
        // Identifiers are kept as stored, not normalised; matching normalises them when it
        // compares.
        rules.append(AppWatchRule{identifier.toString(), name.toString(), *parsed});
    }
    return rules;
}
