#pragma once

#include "LinuxServiceManagement.h"

/// Names the application object, from which the settings file and the data directory (where the lease lives) are
/// derived. Both entry points call it right after making their application object.
void nameApplication();

/// The watchdog agent's registration for this copy of the application: the agent beside it (else where it is
/// installed), the lease and the application's own path.
LinuxServiceManagement makeServiceManagement();
