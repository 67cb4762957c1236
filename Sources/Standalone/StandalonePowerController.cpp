#include "StandalonePowerController.h"
