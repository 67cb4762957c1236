/*
 * Gathers the platform service interfaces into one aggregate of references to objects owned
 * elsewhere. The bundle owns nothing, so every service must outlive it. Reference members cannot
 * be null or reseated, and they make the struct neither default-constructible nor assignable.
 */
#pragma once

#include "AboutPanel.h"
#include "Alerts.h"
#include "ApplicationControl.h"
#include "AudioPlayback.h"
#include "BundleInfo.h"
#include "ChildProcesses.h"
#include "Clock.h"
#include "FileSystem.h"
#include "Notifications.h"
#include "PowerAssertions.h"
#include "PowerSources.h"
#include "ProcessMonitor.h"
#include "ServiceManagement.h"
#include "SettingsStore.h"
#include "StatusItem.h"
#include "SystemSleep.h"
#include "TextCatalog.h"
#include "ThermalState.h"
#include "TimeChanges.h"
#include "Timers.h"
#include "UpdateFramework.h"
#include "WindowBounds.h"
#include "Workspace.h"

/// Every operating-system service the application uses, handed to it as one bundle.
struct Platform {
    // Aggregate initialisation follows declaration order, so a braced initialiser must list the
    // services in exactly this order.
    SettingsStore& settings;
    Timers& timers;
    Clock& clock;
    PowerAssertions& assertions;
    PowerSources& powerSources;
    ThermalMonitor& thermal;
    ChildProcesses& processes;
    FileSystem& files;
    Workspace& workspace;
    ServiceManagement& services;
    BundleInfo& bundle;
    TextCatalog& texts;
    StatusBar& statusBar;
    Alerts& alerts;
    AboutPanel& aboutPanel;
    UpdateFramework& updates;
    ApplicationControl& application;
    ProcessMonitor& processMonitor;
    SystemSleep& systemSleep;
    Notifications& notifications;
    AudioPlayback& audio;
    TimeChanges& timeChanges;
    WindowBounds& windowBounds;
};
