#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

/// The outcome of creating a power assertion: code 0 and an identifier, or a non-zero failure code.
struct AssertionCreation {
    /// 0 on success, any other value is the failure code.
    std::int32_t code = 0;
    /// The identifier of the held assertion; meaningful only when code is 0.
    std::uint32_t identifier = 0;
    /// On failure, the reason the system gave in its own words (a D-Bus error's message, a file error); may be
    /// empty.
    QString reason;
};

/// Power-management assertions that keep the machine, display or disk from idling.
class PowerAssertions {
public:
    virtual ~PowerAssertions() = default;
    /// Creates an assertion of a type ("PreventUserIdleDisplaySleep", "PreventUserIdleSystemSleep",
    /// "PreventDiskIdle") at a level (255 = on) under a name shown to the user.
    virtual AssertionCreation create(const QString& type, int level, const QString& name) = 0;
    /// Releases an assertion by identifier; unknown identifiers are ignored.
    virtual void release(std::uint32_t identifier) = 0;
    /// Why a created assertion holds nothing now (its provider went away and no other could take over), or
    /// nothing while it holds; unknown identifiers hold nothing to report.
    virtual std::optional<QString> lostReason(std::uint32_t identifier) const = 0;
    /// Calls `changed` (on the main thread, never inside another handler) after a held assertion was lost or taken
    /// again because a provider came, went or restarted; an empty function stops the calls.
    virtual void observeProviders(std::function<void()> changed) = 0;
};
