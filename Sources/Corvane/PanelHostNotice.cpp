#include "AppDelegate.h"

namespace {

// Autostart at login may run before the panel does, and a panel on a busy machine takes a few seconds to come up:
// only an icon still without a panel this long after launch is worth a word to the user.
constexpr int panelHostGraceSeconds = 10;

// Lies in the runtime directory, which lives exactly as long as the login: the user hears of a missing panel once
// per login, not at every launch.
const QString toldMarkerName = QStringLiteral("com.quenmoor.CorvaneWebsite.no-panel-told");

} // namespace

void AppDelegate::watchPanelHost() {
    statusItem->setPanelHostHandler(
        [this](bool present) { asOneHandler([this, present] { panelHostChanged(present); }); });
    if (!statusItem->hasPanelHost())
        panelHostTimer_ = scheduleTimer(now().addSecs(panelHostGraceSeconds), &AppDelegate::panelHostCheck);
}

void AppDelegate::panelHostChanged(bool present) {
    // The icon shows itself wherever a panel comes; the check at launch only has to say so when none does.
    if (!present)
        return;
    panelHostTimer_.reset();
    if (!panelHostNotice)
        return;
    panelHostNotice.reset();
    if (preferencesWindowController)
        preferencesWindowController->setNotice(QString());
}

void AppDelegate::panelHostCheck() {
    panelHostTimer_.reset();
    if (statusItem->hasPanelHost())
        return;
    const TextCatalog& texts = platform_.texts;
    panelHostNotice =
        texts.text(platform_.statusBar.desktop() == PanelDesktop::gnomeShell ? QStringLiteral("notice.noPanel.gnome")
                                                                             : QStringLiteral("notice.noPanel.other"));
    const QString runtime = platform_.files.runtimeDirectory();
    if (!runtime.isEmpty()) {
        const QString marker = runtime + QLatin1Char('/') + toldMarkerName;
        if (platform_.files.exists(marker)) {
            // Told once this login; a window that is open says it all the same.
            if (preferencesWindowController)
                preferencesWindowController->setNotice(*panelHostNotice);
            return;
        }
        // A marker that cannot be written costs a second notice at the next launch, nothing more.
        (void)platform_.files.writeAtomically(marker, QByteArray());
    }
    platform_.notifications.notify(texts.format(QStringLiteral("notice.noPanel.title"), applicationName()),
                                   *panelHostNotice);
    showPreferences();
}
