// The reference the whole-process benchmark compares the application with: the least a Qt tray utility can be.
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QMenu menu;
    menu.addAction(QStringLiteral("Start"));
    menu.addAction(QStringLiteral("30 minutes"));
    menu.addAction(QStringLiteral("1 hour"));
    menu.addAction(QStringLiteral("Settings…"));
    QObject::connect(menu.addAction(QStringLiteral("Quit")), &QAction::triggered, &application,
                     &QCoreApplication::quit);

    QSystemTrayIcon icon(QIcon(QStringLiteral(":/icons/cup.and.saucer.svg")));
    icon.setToolTip(QStringLiteral("Bare tray"));
    icon.setContextMenu(&menu);
    icon.show();
    return application.exec();
}
