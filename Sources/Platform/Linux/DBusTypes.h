#pragma once

/// Registers Qt's own D-Bus value types on the calling thread. Qt 6 otherwise registers them lazily from its
/// D-Bus thread, racing the first call on the main thread (the call then fails with "invalid type"); call this
/// once before the first bus connection is made.
void registerDBusTypes();
