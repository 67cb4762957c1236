#include "AppDelegate.h"

// Will create the settings window on first use and bring it forward.
void AppDelegate::showPreferences() {}
