#pragma once

/// Who began the running session.
enum class SessionOrigin {
    manual,
    automation,
};
