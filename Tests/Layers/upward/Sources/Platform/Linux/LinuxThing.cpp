#include "LinuxThing.h"

#include "QtTrayThing.h"
