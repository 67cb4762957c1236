#pragma once

/// The entry point `entry` of the module `fileName`, which lies in the same directory as the code that loads it
/// (the tray module's own, lib/CorvaneWebsite). Optional features keep their libraries in such modules, so that
/// a tray that does not use them never maps them. A module is loaded once and never unloaded; nullptr when it or
/// its entry point is missing.
void* linuxModuleEntry(const char* fileName, const char* entry);
/// Whether the application runs in a Wayland session, the only place the Wayland module is loaded.
bool linuxWaylandSession();
