// The settings file: any INI content reads, for every key the application knows and every key in the file, as a
// value of the asked type or as the default, and the rule list reads as a list.
#include "FakeWorkspace.h"
#include "LinuxSettingsStore.h"
#include "SleepSettings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdint>

namespace {

void readEveryType(const LinuxSettingsStore& store, const QString& key) {
    (void)store.boolForKey(key);
    (void)store.integerForKey(key);
    (void)store.doubleForKey(key);
    (void)store.stringForKey(key);
    (void)store.dataForKey(key);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("CorvaneWebsite.conf"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    LinuxSettingsStore store(path);
    const QVariantMap defaults = SleepSettings::defaultValues();
    store.registerDefaults(defaults);
    for (auto entry = defaults.cbegin(); entry != defaults.cend(); ++entry)
        readEveryType(store, entry.key());
    const QSettings file(path, QSettings::IniFormat);
    for (const QString& key : file.allKeys())
        readEveryType(store, key);
    FakeWorkspace workspace;
    (void)SleepSettings(store, workspace).appWatchRulesValue();
    return 0;
}
