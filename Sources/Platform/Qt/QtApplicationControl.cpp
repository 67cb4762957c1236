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
    // Not quit(): for a GUI application that first asks every window to close and gives up when one refuses, and
    // the settings window refuses (it hides instead, to come back as it was), so a SIGTERM or Quit while it is open
    // would leave the application running.
    QCoreApplication::exit(0);
}

QStringList QtApplicationControl::arguments() const {
    return QCoreApplication::arguments();
}

qint64 QtApplicationControl::processIdentifier() const {
    return QCoreApplication::applicationPid();
}
