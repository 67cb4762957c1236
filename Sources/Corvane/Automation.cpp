#include "AppDelegate.h"

// Will subscribe workspaceAppsChanged to application launch, quit and activation.
void AppDelegate::observeWorkspaceApplications() {}

// Will start or stop an automation session as the watch rules and the schedule say, leaving manual sessions alone.
void AppDelegate::evaluateAutomation() {}

// Will run the automation policy every 30 seconds.
void AppDelegate::automationTick() {}

// Will run the automation policy after an application launch, quit or activation and rebuild the menu.
void AppDelegate::workspaceAppsChanged() {}

// Will describe the schedule and the matching (or awaited) applications, one menu line each.
QStringList AppDelegate::automationStatusTitles() const {
    return {};
}
