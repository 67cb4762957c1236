#pragma once

#include "PowerAssertions.h"

#include <QHash>
#include <QList>

#include <functional>

/// Power assertions that record what was asked and fail as scripted.
class RecordingPowerAssertions final : public PowerAssertions {
public:
    struct Creation {
        QString type;
        int level = 0;
        QString name;
    };

    AssertionCreation create(const QString& type, int level, const QString& name) override {
        creations.append({type, level, name});
        if (const std::int32_t code = failures.value(type, 0); code != 0)
            return {code, 0, failureReasons.value(type)};
        const std::uint32_t identifier = nextIdentifier++;
        held.append(identifier);
        heldTypes.insert(identifier, type);
        return {0, identifier, {}};
    }
    void release(std::uint32_t identifier) override {
        releases.append(identifier);
        held.removeAll(identifier);
        heldTypes.remove(identifier);
        lost.remove(identifier);
    }
    std::optional<QString> lostReason(std::uint32_t identifier) const override {
        if (const auto found = lost.constFind(identifier); found != lost.constEnd())
            return *found;
        return std::nullopt;
    }
    void observeProviders(std::function<void()> changed) override { providersChanged = std::move(changed); }

    /// Marks the held assertion of `type` as lost for `reason` (or held again when `reason` is absent), as a
    /// provider that went away or came back does, and tells the observer.
    void providerChanged(const QString& type, std::optional<QString> reason) {
        for (auto it = heldTypes.cbegin(); it != heldTypes.cend(); ++it) {
            if (it.value() != type)
                continue;
            if (reason)
                lost.insert(it.key(), *reason);
            else
                lost.remove(it.key());
        }
        if (providersChanged)
            providersChanged();
    }

    /// Failure code per type; a type not listed succeeds.
    QHash<QString, std::int32_t> failures;
    /// The reason given with a failure, per type; empty when not listed.
    QHash<QString, QString> failureReasons;
    /// Every creation asked for, in order.
    QList<Creation> creations;
    /// Every release, in order.
    QList<std::uint32_t> releases;
    /// The identifiers held now.
    QList<std::uint32_t> held;
    /// The type of each held identifier.
    QHash<std::uint32_t, QString> heldTypes;
    /// Why a held identifier holds nothing now.
    QHash<std::uint32_t, QString> lost;
    /// The observer of provider changes.
    std::function<void()> providersChanged;
    /// The next identifier handed out.
    std::uint32_t nextIdentifier = 101;
};
