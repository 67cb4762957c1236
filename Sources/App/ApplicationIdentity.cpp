#include "ApplicationIdentity.h"

#include "StandalonePowerController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// The watchdog is built and installed beside the application; the configured install location is the fallback
// for a copy of the application that was moved away from it.
QString watchdogPath() {
    const QString sibling = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("CorvaneWatchdog"));
    if (QFileInfo(sibling).isExecutable())
        return sibling;
    return QStringLiteral(CORVANE_WATCHDOG_INSTALLED_PATH);
}

} // namespace

void nameApplication() {
    QCoreApplication::setOrganizationName(QStringLiteral("quenmoor"));
    QCoreApplication::setApplicationName(QStringLiteral("CorvaneWebsite"));
}

LinuxServiceManagement makeServiceManagement() {
    return LinuxServiceManagement(watchdogPath(), StandalonePowerController::defaultLeaseURL(),
                                  QCoreApplication::applicationFilePath());
}
