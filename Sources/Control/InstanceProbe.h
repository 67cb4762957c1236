#pragma once

/// True when the running instance owns its name on the session bus. Asked before any application object exists
/// (through libdbus, which Qt D-Bus itself loads), so that a second launch can hand over without the toolkit's
/// graphical libraries; false when there is no session bus.
bool runningInstanceOnSessionBus();
