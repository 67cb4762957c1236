#pragma once

#include "AppWatchRules.h"
#include "FakePlatform.h"
#include "PreferencesWindowController.h"
#include "QtTextCatalog.h"
#include "SleepSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

/// A settings window over the fake platform, with the defaults registered as at launch; counts `onSave` and records
/// which settings were written by the time it ran.
struct SettingsWindowFixture {
    SettingsWindowFixture() {
        fake.texts.texts = {
            {QStringLiteral("settings.title"), QStringLiteral("%1 Settings")},
            {QStringLiteral("setting.launchAtLogin"), QStringLiteral("Start %1 at login")},
        };
        fake.settings.registerDefaults(SleepSettings::defaultValues());
    }

    /// Makes the controller (the window is built and loaded, not shown).
    PreferencesWindowController& open() {
        controller = std::make_unique<PreferencesWindowController>(fake.platform, [this] {
            ++saves;
            if (onSave)
                onSave();
        });
        return *controller;
    }
    /// Makes the controller with the shipped texts of a language instead of the fake catalog.
    PreferencesWindowController& openIn(const QString& language) {
        texts = std::make_unique<QtTextCatalog>(QLocale(language));
        Platform& p = fake.platform;
        shipped = std::make_unique<Platform>(
            Platform{p.settings,    p.timers,        p.clock,      p.assertions,  p.powerSources, p.thermal,
                     p.processes,   p.files,         p.workspace,  p.services,    p.bundle,       *texts,
                     p.statusBar,   p.alerts,        p.aboutPanel, p.updates,     p.application,  p.processMonitor,
                     p.systemSleep, p.notifications, p.audio,      p.timeChanges, p.windowBounds});
        controller = std::make_unique<PreferencesWindowController>(*shipped, [this] { ++saves; });
        return *controller;
    }
    /// The controller made by open().
    PreferencesWindowController& window() { return *controller; }

    /// Stores a rule list as the settings store keeps it.
    void storeRules(const QList<AppWatchRule>& rules) {
        SleepSettings(fake.settings, fake.workspace).saveAppWatchRules(rules);
    }
    /// The rule list as stored.
    QList<AppWatchRule> storedRules() { return SleepSettings(fake.settings, fake.workspace).appWatchRulesValue(); }
    /// A running application with a launcher entry.
    static RunningApplication regular(const QString& identifier, const QString& name) {
        return {identifier, name, ActivationPolicy::regular};
    }
    /// A rule that watches an application while it runs.
    static AppWatchRule rule(const QString& identifier, const QString& name,
                             AppWatchCondition condition = AppWatchCondition::running) {
        return {identifier, name, condition};
    }
    /// The widgets of the rule rows in order (hidden rows on their way out are not counted).
    QList<QWidget*> rows() const {
        QList<QWidget*> found;
        for (int index = 0; index < controller->appRulesStack->count(); ++index) {
            QWidget* widget = controller->appRulesStack->itemAt(index)->widget();
            if (widget && widget->objectName() == QLatin1String("appRuleRow"))
                found.append(widget);
        }
        return found;
    }
    /// The items of a pop-up, as titles.
    static QStringList titles(const QComboBox* popup) {
        QStringList items;
        for (int index = 0; index < popup->count(); ++index)
            items.append(popup->itemText(index));
        return items;
    }

    FakePlatform fake;
    std::unique_ptr<QtTextCatalog> texts;
    std::unique_ptr<Platform> shipped;
    std::unique_ptr<PreferencesWindowController> controller;
    int saves = 0;
    std::function<void()> onSave;
};
