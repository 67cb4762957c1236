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
    // Not quit(): it first asks every window to close and gives up when one refuses, as the settings window does by
    // hiding. exit() leaves every running event loop, those of open modal dialogs included, and makes any dialog
    // opened on the way out return at once; the termination handler then runs on aboutToQuit, once the main loop
    // has returned.
    QCoreApplication::exit(0);
}

QStringList QtApplicationControl::arguments() const {
    return QCoreApplication::arguments();
}

qint64 QtApplicationControl::processIdentifier() const {
    return QCoreApplication::applicationPid();
}
