#include "StandaloneWatchdogService.h"
