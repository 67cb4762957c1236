#pragma once

#include "AboutPanel.h"
#include "ApplicationControl.h"
#include "BundleInfo.h"
#include "TextCatalog.h"
#include "UpdateFramework.h"

#include <QHash>
#include <QList>
#include <QVariantMap>

#include <functional>

/// The information dictionary as a map.
class FakeBundleInfo final : public BundleInfo {
public:
    QVariant objectForInfoDictionaryKey(const QString& key) const override { return values.value(key); }
    QVariantMap values{{QStringLiteral("CFBundleDisplayName"), QStringLiteral("Corvane Website")},
                       {QStringLiteral("CFBundleName"), QStringLiteral("CorvaneWebsite")},
                       {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.0.0")}};
};

/// A text catalog over a map; a missing key gives the key, as the real one does.
class MapTextCatalog final : public TextCatalog {
public:
    QString text(const QString& key) const override { return texts.value(key, key); }
    QHash<QString, QString> texts;
};

/// The application object: records policy, activation and termination requests.
class FakeApplicationControl final : public ApplicationControl {
public:
    void setAccessoryActivationPolicy() override { log.append(QStringLiteral("accessory")); }
    void activateIgnoringOtherApps() override { log.append(QStringLiteral("activate")); }
    void terminate() override {
        log.append(QStringLiteral("terminate"));
        if (onTerminate)
            onTerminate();
    }
    QStringList arguments() const override { return launchArguments; }
    qint64 processIdentifier() const override { return pid; }

    QStringList launchArguments{QStringLiteral("/usr/bin/CorvaneWebsite")};
    qint64 pid = 812;
    QStringList log;
    /// Runs on terminate(), standing for the toolkit calling the delegate's termination handler.
    std::function<void()> onTerminate;
};

/// The about panel: records what it was opened with.
class RecordingAboutPanel final : public AboutPanel {
public:
    void show(const AboutPanelOptions& options) override { shown.append(options); }
    QList<AboutPanelOptions> shown;
};

/// An update framework whose controller counts checks.
class FakeUpdateFramework final : public UpdateFramework {
public:
    class Controller final : public UpdaterController {
    public:
        explicit Controller(int& checks) : checks_(checks) {}
        void checkForUpdates() override { ++checks_; }

    private:
        int& checks_;
    };

    QString publicKeyInfoKey() const override { return QStringLiteral("CorvaneUpdatePublicKey"); }
    std::unique_ptr<UpdaterController> makeStandardController() override {
        ++controllersMade;
        return std::make_unique<Controller>(checks);
    }

    int controllersMade = 0;
    int checks = 0;
};
