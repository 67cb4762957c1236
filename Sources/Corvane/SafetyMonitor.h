#pragma once

/// Why the safety monitor ends closed-lid mode.
enum class SleepSafetyStopReason {
    battery,
    thermal,
};
