/*
 * Supplies status items as Qt tray icons, and tells GNOME Shell sessions from others by reading
 * the session's desktop list.
 */
#include "QtStatusBar.h"

#include "QtStatusItem.h"

#include <QStringList>

std::unique_ptr<StatusItem> QtStatusBar::makeStatusItem() {
    return std::make_unique<QtStatusItem>();
}

PanelDesktop QtStatusBar::desktop() const {
    // An unset variable splits into one empty entry, which reads as other.
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'));
    return desktops.contains(QStringLiteral("GNOME"), Qt::CaseInsensitive) ? PanelDesktop::gnomeShell
                                                                           : PanelDesktop::other;
}
