#include "QtApplicationControl.h"

#include <QApplication>
#include <QWidget>

void QtApplicationControl::setAccessoryActivationPolicy() {
    // The application has no main window, so nothing of it appears in a task bar until a dialog opens; what
    // remains is not to quit when that dialog closes.
    QApplication::setQuitOnLastWindowClosed(false);
}

void QtApplicationControl::activateIgnoringOtherApps() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (!window->isVisible())
            continue;
        window->raise();
        window->activateWindow();
    }
}

void QtApplicationControl::terminate() {
    QCoreApplication::quit();
}

QStringList QtApplicationControl::arguments() const {
    return QCoreApplication::arguments();
}

qint64 QtApplicationControl::processIdentifier() const {
    return QCoreApplication::applicationPid();
}
