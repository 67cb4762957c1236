<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>Corvane</name>
    <message>
        <source>menu.start</source>
        <translation>Wach halten</translation>
    </message>
    <message>
        <source>customDuration.invalid</source>
        <translation>Gib eine ganze Zahl von Minuten größer als 0 ein.</translation>
    </message>
    <message>
        <source>loginItem.name</source>
        <translation>Corvane Website</translation>
    </message>
    <message>
        <source>loginItem.comment</source>
        <translation>Hält den Computer über die Leiste wach</translation>
    </message>
    <message>
        <source>about.copyright</source>
        <translation>Copyright © %1 quenmoor</translation>
    </message>
    <message>
        <source>about.license</source>
        <translation>Lizenz: %1</translation>
    </message>
    <message>
        <source>control.usageHint</source>
        <translation>Siehe „CorvaneWebsite --help“.</translation>
    </message>
    <message>
        <source>control.error.empty</source>
        <translation>Ein Argument ist leer.</translation>
    </message>
    <message>
        <source>control.error.command.empty</source>
        <translation>„--while --“ braucht einen Befehl, der ausgeführt werden soll.</translation>
    </message>
    <message>
        <source>control.error.command.permission</source>
        <translation>„%1“ kann nicht ausgeführt werden: Zugriff verweigert.</translation>
    </message>
    <message>
        <source>control.error.command.directory</source>
        <translation>„%1“ kann nicht ausgeführt werden: Es ist ein Ordner.</translation>
    </message>
    <message>
        <source>control.error.command.other</source>
        <translation>„%1“ kann nicht ausgeführt werden</translation>
    </message>
    <message>
        <source>control.error.noSuchProcess</source>
        <translation>Es gibt keinen Prozess %1, für den wach gehalten werden kann: Es gibt ihn nicht oder er ist schon beendet.</translation>
    </message>
    <message>
        <source>control.error.noReply</source>
        <translation>Corvane Website hat nicht innerhalb von 25 Sekunden geantwortet: Es ist beschäftigt oder hängt. Es kann den Auftrag noch ausführen, sobald es wieder frei ist; prüfe deshalb mit „CorvaneWebsite --status“, bevor du ihn wiederholst.</translation>
    </message>
    <message>
        <source>control.error.failed</source>
        <translation>Die Anfrage ist fehlgeschlagen (%1).</translation>
    </message>
    <message>
        <source>control.error.owner.unknown</source>
        <translation>Wer den Namen von Corvane Website auf dem Sitzungsbus belegt (%1), lässt sich nicht feststellen: Es wurde nichts an ihn gesendet.</translation>
    </message>
    <message>
        <source>control.error.owner.otherProgram</source>
        <translation>Ein anderes Programm belegt den Namen von Corvane Website auf dem Sitzungsbus (%1): Es wurde nichts an es gesendet. Beende dieses Programm und versuche es dann erneut.</translation>
    </message>
    <message>
        <source>control.error.owner.otherCopy</source>
        <translation>In dieser Sitzung läuft eine andere Kopie von Corvane Website (%1): Es wurde nichts an sie gesendet. Nutze die Befehlszeile dieser Kopie oder beende sie zuerst.</translation>
    </message>
    <message>
        <source>control.error.owner.otherUser</source>
        <translation>Ein Prozess eines anderen Benutzers (Benutzer-ID %1) belegt den Namen von Corvane Website auf diesem Sitzungsbus: Es wurde nichts an ihn gesendet.</translation>
    </message>
    <message>
        <source>control.error.activation.failed</source>
        <translation>Der Sitzungsbus konnte Corvane Website nicht starten (%1).</translation>
    </message>
    <message>
        <source>control.error.activation.timeout</source>
        <translation>Der Sitzungsbus hat Corvane Website gestartet, aber es ist nicht rechtzeitig bereit geworden. Es wurde nichts ausgeführt; „journalctl --user -b“ sagt vielleicht, warum.</translation>
    </message>
    <message>
        <source>control.error.activation.noDisplay</source>
        <translation>Der Sitzungsbus kann Corvane Website nicht starten: Er kennt keine grafische Sitzung, in der es sich zeigen könnte (weder DISPLAY noch WAYLAND_DISPLAY steht in seiner Umgebung). Starte Corvane Website zuerst in deiner Desktop-Sitzung, aus dem Programmmenü oder mit „CorvaneWebsite &amp;“, und gib diesen Befehl dann erneut ein.</translation>
    </message>
    <message>
        <source>control.error.activation.exited</source>
        <translation>Corvane Website hat sich sofort beendet, als der Sitzungsbus es gestartet hat (%1). Starte es aus dem Programmmenü oder mit „CorvaneWebsite &amp;“ im Terminal, um zu sehen, warum.</translation>
    </message>
    <message>
        <source>control.error.activation.crashed</source>
        <translation>Corvane Website ist abgestürzt, als der Sitzungsbus es gestartet hat (%1). Starte es aus dem Programmmenü oder mit „CorvaneWebsite &amp;“ im Terminal, um zu sehen, warum.</translation>
    </message>
    <message>
        <source>control.error.activation.exec</source>
        <translation>Der Sitzungsbus konnte Corvane Website nicht ausführen (%1). Die Installation scheint beschädigt: Installiere es neu und versuche es dann erneut.</translation>
    </message>
    <message>
        <source>control.error.noReply.query</source>
        <translation>Corvane Website hat nicht innerhalb von 25 Sekunden geantwortet: Es ist beschäftigt oder hängt. Versuche es gleich noch einmal.</translation>
    </message>
    <message>
        <source>control.status.whileProcess</source>
        <translation>An, solange %1 läuft</translation>
    </message>
    <message>
        <source>control.status.processId</source>
        <translation>(PID %1)</translation>
    </message>
    <message>
        <source>duration.untilStopped</source>
        <translation>Bis zum Stoppen</translation>
    </message>
    <message>
        <source>duration.30minutes</source>
        <translation>30 Minuten</translation>
    </message>
    <message>
        <source>update.title</source>
        <translation>Softwareaktualisierung</translation>
    </message>
    <message>
        <source>update.checking</source>
        <translation>Nach Aktualisierungen suchen …</translation>
    </message>
    <message>
        <source>update.cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>update.close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>update.upToDate</source>
        <translation>Sie haben die neueste Version (%1).</translation>
    </message>
    <message>
        <source>update.available</source>
        <translation>Version %1 ist verfügbar.</translation>
    </message>
    <message>
        <source>update.releaseNotes</source>
        <translation>Versionshinweise</translation>
    </message>
    <message>
        <source>update.download</source>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <source>update.error.offline</source>
        <translation>Der Aktualisierungsserver ist nicht erreichbar. Prüfen Sie die Netzwerkverbindung und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>update.error.timeout</source>
        <translation>Der Aktualisierungsserver hat nicht rechtzeitig geantwortet. Versuchen Sie es später erneut.</translation>
    </message>
    <message>
        <source>update.error.signature</source>
        <translation>Die Aktualisierungsinformationen sind nicht mit dem Schlüssel dieses Programms signiert und wurden daher nicht verwendet.</translation>
    </message>
    <message>
        <source>update.error.malformed</source>
        <translation>Die Aktualisierungsinformationen konnten nicht gelesen werden.</translation>
    </message>
    <message>
        <source>update.error.server</source>
        <translation>Der Aktualisierungsserver hat die Aktualisierungsinformationen nicht gesendet (%1).</translation>
    </message>
    <message>
        <source>duration.1hour</source>
        <translation>1 Stunde</translation>
    </message>
    <message>
        <source>automation.fullscreen.active</source>
        <translation>Wach, solange ein Fenster im Vollbild ist</translation>
    </message>
    <message>
        <source>automation.fullscreen.waiting</source>
        <translation>Wartet auf ein Fenster im Vollbild</translation>
    </message>
    <message>
        <source>automation.audio.active</source>
        <translation>Wach, solange %1 Ton abspielt</translation>
    </message>
    <message>
        <source>automation.audio.waiting</source>
        <translation>Wartet auf Tonwiedergabe</translation>
    </message>
    <message>
        <source>automation.audio.unnamed</source>
        <translation>eine unbenannte Anwendung</translation>
    </message>
    <message>
        <source>setting.fullscreen</source>
        <translation>Wach halten, solange ein Fenster im Vollbild ist</translation>
    </message>
    <message>
        <source>setting.audio</source>
        <translation>Wach halten, solange Ton abgespielt wird</translation>
    </message>
    <message>
        <source>setting.audio.detail</source>
        <translation>Solange nur Ton den Computer wach hält, darf sich der Bildschirm trotzdem ausschalten.</translation>
    </message>
    <message>
        <source>setting.apps.frontmostUnknown</source>
        <translation>Diese Arbeitsumgebung verrät nicht, welche Anwendung vorne ist: Diese Regel kann hier nicht greifen.</translation>
    </message>
    <message>
        <source>duration.2hours</source>
        <translation>2 Stunden</translation>
    </message>
    <message>
        <source>control.warning.noLock</source>
        <translation>die Sperrdatei lässt sich nicht anlegen (%1). Läuft ohne sie weiter: eine zweite Instanz, die ohne Sitzungsbus startet, wird nicht abgehalten.</translation>
    </message>
    <message>
        <source>settings.rulesKept</source>
        <translation>Die bisher gespeicherten Anwendungsregeln ließen sich nicht lesen. Bevor sie ersetzt wurden, sind die Einstellungen unverändert in %1 aufbewahrt worden.</translation>
    </message>
    <message>
        <source>error.settings.write</source>
        <translation>Einstellungen lassen sich nicht in %1 speichern</translation>
    </message>
    <message>
        <source>error.settings.tooLarge</source>
        <translation>Einstellungsdatei über 1 MiB, nicht gelesen (Voreinstellungen gelten, nichts wird gespeichert): %1</translation>
    </message>
    <message>
        <source>duration.custom</source>
        <translation>Eigene Dauer …</translation>
    </message>
    <message>
        <source>menu.stop</source>
        <translation>Stoppen</translation>
    </message>
    <message>
        <source>menu.extend30</source>
        <translation>Um 30 Minuten verlängern</translation>
    </message>
    <message>
        <source>menu.checkUpdates</source>
        <translation>Nach Updates suchen …</translation>
    </message>
    <message>
        <source>menu.settings</source>
        <translation>Einstellungen …</translation>
    </message>
    <message>
        <source>menu.about</source>
        <translation>Über %1</translation>
    </message>
    <message>
        <source>menu.quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>state.off</source>
        <translation>Ruhezustand ist erlaubt</translation>
    </message>
    <message>
        <source>state.on</source>
        <translation>Wach bis zum Stoppen</translation>
    </message>
    <message>
        <source>state.on.remaining</source>
        <translation>Wach: noch %1</translation>
    </message>
    <message>
        <source>state.closedLid.active</source>
        <translation>Wach bei geschlossenem Deckel</translation>
    </message>
    <message>
        <source>status.tooltip.off</source>
        <translation>Ruhezustand ist erlaubt</translation>
    </message>
    <message>
        <source>status.tooltip.awake</source>
        <translation>Hält den Computer wach</translation>
    </message>
    <message>
        <source>status.tooltip.closedLid</source>
        <translation>Hält den Computer wach, auch bei geschlossenem Deckel</translation>
    </message>
    <message>
        <source>automation.schedule.status</source>
        <translation>Täglicher Zeitplan ist aktiv</translation>
    </message>
    <message>
        <source>automation.apps.active</source>
        <translation>Wach wegen %1</translation>
    </message>
    <message>
        <source>automation.apps.waiting</source>
        <translation>Wartet auf %1</translation>
    </message>
    <message>
        <source>list.separator</source>
        <translation>, </translation>
    </message>
    <message>
        <source>list.more</source>
        <translation>%1 weitere</translation>
    </message>
    <message>
        <source>about.credits</source>
        <translation>Hält deinen Computer über die Leiste wach: bis du es beendest, für eine Weile, nach Zeitplan oder solange ausgewählte Programme laufen.</translation>
    </message>
    <message>
        <source>error.assertion</source>
        <translation>%1 konnte den Computer nicht wach halten.</translation>
    </message>
    <message>
        <source>customDuration.title</source>
        <translation>Eigene Dauer</translation>
    </message>
    <message>
        <source>customDuration.description</source>
        <translation>Wie viele Minuten soll der Computer wach bleiben?</translation>
    </message>
    <message>
        <source>customDuration.start</source>
        <translation>Starten</translation>
    </message>
    <message>
        <source>customDuration.cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>customDuration.placeholder</source>
        <translation>Minuten</translation>
    </message>
    <message>
        <source>error.closedLid.command</source>
        <translation>Die Einstellung für den Ruhezustand konnte nicht geändert werden: %1</translation>
    </message>
    <message>
        <source>error.closedLid.external</source>
        <translation>Der Ruhezustand ist bereits durch ein anderes Programm oder die Systemeinstellungen abgeschaltet.</translation>
    </message>
    <message>
        <source>error.closedLid.verify</source>
        <translation>Die Einstellung für den Ruhezustand hat sich nicht wie angefordert geändert.</translation>
    </message>
    <message>
        <source>safety.closedLid.battery</source>
        <translation>Modus bei geschlossenem Deckel beendet: Der Akku ist schwach</translation>
    </message>
    <message>
        <source>safety.closedLid.thermal</source>
        <translation>Modus bei geschlossenem Deckel beendet: Der Computer ist zu heiß</translation>
    </message>
    <message>
        <source>settings.heading</source>
        <translation>Wach halten</translation>
    </message>
    <message>
        <source>settings.description</source>
        <translation>Lege fest, was während einer Sitzung wach bleibt und wann Sitzungen von selbst beginnen.</translation>
    </message>
    <message>
        <source>settings.section.power</source>
        <translation>Energie</translation>
    </message>
    <message>
        <source>setting.closedLid.detail</source>
        <translation>Schaltet den Ruhezustand für das ganze System ab, auch bei geschlossenem Deckel. Dafür muss ein Administrator einmalig erlauben, den Befehl für den Ruhezustand ohne Passwort über sudo auszuführen. Die Anleitung (README.md) und eine Beispielregel liegen in @CORVANE_DOC_DIR@. Der Ruhezustand kehrt zurück, wenn die Sitzung endet, oder innerhalb von zwei Minuten, falls das Programm unerwartet endet.</translation>
    </message>
    <message>
        <source>setting.launchBehavior</source>
        <translation>Beim Start:</translation>
    </message>
    <message>
        <source>launchBehavior.restore</source>
        <translation>Letzte Sitzung fortsetzen</translation>
    </message>
    <message>
        <source>launchBehavior.off</source>
        <translation>Nichts tun</translation>
    </message>
    <message>
        <source>launchBehavior.alwaysOn</source>
        <translation>Wach halten</translation>
    </message>
    <message>
        <source>settings.section.automation</source>
        <translation>Automatik</translation>
    </message>
    <message>
        <source>setting.schedule.from</source>
        <translation>Von</translation>
    </message>
    <message>
        <source>setting.schedule.to</source>
        <translation>bis</translation>
    </message>
    <message>
        <source>setting.apps</source>
        <translation>Wach halten, solange diese Programme laufen oder im Vordergrund sind:</translation>
    </message>
    <message>
        <source>settings.title</source>
        <translation>Einstellungen — %1</translation>
    </message>
    <message>
        <source>setting.display</source>
        <translation>Bildschirm nicht abschalten</translation>
    </message>
    <message>
        <source>setting.idle</source>
        <translation>Ruhezustand bei Inaktivität verhindern</translation>
    </message>
    <message>
        <source>setting.disk</source>
        <translation>Ruhezustand der Festplatten verhindern</translation>
    </message>
    <message>
        <source>setting.closedLid</source>
        <translation>Auch bei geschlossenem Deckel wach halten</translation>
    </message>
    <message>
        <source>setting.showRemaining</source>
        <translation>Restzeit in der Leiste anzeigen</translation>
    </message>
    <message>
        <source>setting.launchAtLogin</source>
        <translation>%1 bei der Anmeldung starten</translation>
    </message>
    <message>
        <source>setting.lowBattery</source>
        <translation>Modus bei geschlossenem Deckel bei schwachem Akku beenden</translation>
    </message>
    <message>
        <source>setting.schedule</source>
        <translation>Nach täglichem Zeitplan wach halten</translation>
    </message>
    <message>
        <source>setting.apps.add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>setting.apps.choose</source>
        <translation>Auswählen …</translation>
    </message>
    <message>
        <source>app.condition.running</source>
        <translation>wenn es läuft</translation>
    </message>
    <message>
        <source>app.condition.frontmost</source>
        <translation>im Vordergrund</translation>
    </message>
    <message>
        <source>setting.apps.remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>setting.apps.none</source>
        <translation>Noch keine Programme.</translation>
    </message>
    <message>
        <source>setting.apps.noCandidates</source>
        <translation>Keine laufenden Programme zum Hinzufügen</translation>
    </message>
    <message>
        <source>setting.apps.choose.title</source>
        <translation>Programm auswählen</translation>
    </message>
    <message>
        <source>setting.apps.choose.prompt</source>
        <translation>Auswählen</translation>
    </message>
    <message>
        <source>error.closedLid.notALease</source>
        <translation>Der Modus bei geschlossenem Deckel kann nicht festhalten, dass er die Ruhezustand-Einstellung besitzt: %1 ist keine gewöhnliche Datei. Sie bleibt unangetastet; entfernen Sie sie, um den Modus zu nutzen.</translation>
    </message>
    <message>
        <source>state.on.whileProcess</source>
        <translation>Wach, solange %1 läuft</translation>
    </message>
    <message>
        <source>error.process</source>
        <translation>Prozess %1 kann nicht beobachtet werden: Es gibt ihn nicht oder nicht mehr.</translation>
    </message>
    <message>
        <source>error.assertion.noXss</source>
        <translation>es läuft kein Bildschirmschonerdienst, und die Bibliothek der X-Bildschirmschoner-Erweiterung (libXss) ist nicht installiert</translation>
    </message>
    <message>
        <source>control.status.off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>control.status.untilStopped</source>
        <translation>An bis zum Beenden</translation>
    </message>
    <message>
        <source>control.status.remaining</source>
        <translation>An, noch %1</translation>
    </message>
    <message>
        <source>control.status.days</source>
        <translation>%1 Tage</translation>
    </message>
    <message>
        <source>control.status.manual</source>
        <translation>von Hand gestartet</translation>
    </message>
    <message>
        <source>control.status.automation</source>
        <translation>von der Automatik gestartet</translation>
    </message>
    <message>
        <source>control.status.closedLid.on</source>
        <translation>Modus bei geschlossenem Deckel an</translation>
    </message>
    <message>
        <source>control.status.closedLid.off</source>
        <translation>Modus bei geschlossenem Deckel aus</translation>
    </message>
    <message>
        <source>control.error.notRunning</source>
        <translation>Corvane Website läuft nicht.</translation>
    </message>
    <message>
        <source>control.error.notRunning.start</source>
        <translation>Corvane Website läuft nicht. Starte es zuerst, aus dem Programmmenü oder mit „CorvaneWebsite &amp;“ im Terminal, und gib diesen Befehl dann erneut ein.</translation>
    </message>
    <message>
        <source>control.error.alreadyRunning</source>
        <translation>Corvane Website läuft bereits.</translation>
    </message>
    <message>
        <source>control.error.minutes</source>
        <translation>Keine Anzahl Minuten: „%1“. Gib eine ganze Zahl größer als 0 an.</translation>
    </message>
    <message>
        <source>control.error.while</source>
        <translation>„--while“ braucht eine Prozessnummer oder „--“ mit einem Befehl dahinter, nicht „%1“.</translation>
    </message>
    <message>
        <source>control.error.combined</source>
        <translation>„%1“ lässt sich nicht mit einem anderen Befehl verbinden; gib einen Befehl nach dem anderen.</translation>
    </message>
    <message>
        <source>control.error.unknown</source>
        <translation>Unbekanntes Argument „%1“.</translation>
    </message>
    <message>
        <source>control.error.command</source>
        <translation>„%1“ kann nicht ausgeführt werden: Es gibt dieses Programm nicht.</translation>
    </message>
    <message>
        <source>control.error.startFailed</source>
        <translation>Es ließ sich keine Sperre halten: Der Computer kann weiterhin einschlafen.</translation>
    </message>
    <message>
        <source>control.error.notTimed</source>
        <translation>Es läuft keine zeitlich begrenzte Sitzung, die sich verlängern ließe.</translation>
    </message>
    <message>
        <source>control.help</source>
        <translation>Aufruf: CorvaneWebsite [BEFEHL]

Ohne Befehl startet das Programm in der Statusleiste oder öffnet die Einstellungen des schon laufenden.

Befehle an das laufende Programm:
  --start [MINUTEN]          MINUTEN lang wach halten, oder bis zum Beenden
  --stop                     die Sitzung beenden
  --extend                   eine begrenzte Sitzung um 30 Minuten verlängern
  --status [--json]          den Zustand ausgeben: eine Zeile, oder JSON für Skripte
  --while PID                wach halten, solange der Prozess PID läuft
  --while -- BEFEHL [ARG…]   BEFEHL ausführen, bis zu seinem Ende wach halten, mit seinem Status enden
  --show-settings            die Einstellungen öffnen
  --unregister-watchdog      den Wächter abmelden und enden
  --help, --version          diese Hilfe oder die Version ausgeben</translation>
    </message>
    <message>
        <source>control.error.noBus</source>
        <translation>Es gibt keinen Sitzungsbus, daher ist kein laufendes Corvane Website erreichbar.</translation>
    </message>
    <message>
        <source>control.error.busLost</source>
        <translation>Der Sitzungsbus ist weggefallen: Corvane Website beendet sich und gibt frei, was es hält, damit es neu gestartet werden kann.</translation>
    </message>
    <message>
        <source>error.assertion.display</source>
        <translation>Der Bildschirm konnte nicht wach gehalten werden.</translation>
    </message>
    <message>
        <source>error.assertion.idle</source>
        <translation>Der Ruhezustand bei Untätigkeit konnte nicht verhindert werden.</translation>
    </message>
    <message>
        <source>error.assertion.disk</source>
        <translation>Die Festplatte konnte nicht am Abschalten gehindert werden.</translation>
    </message>
    <message>
        <source>error.assertion.reason</source>
        <translation>Meldung des Systems: %1</translation>
    </message>
    <message>
        <source>error.assertion.noBus</source>
        <translation>der D-Bus-Sitzungs- oder Systembus ist nicht erreichbar</translation>
    </message>
    <message>
        <source>error.assertion.noService</source>
        <translation>kein Dienst dieser Arbeitsumgebung bietet es an</translation>
    </message>
    <message>
        <source>error.assertion.noX11</source>
        <translation>es läuft kein Bildschirmschonerdienst, und es gibt keine X-Anzeige, deren Bildschirmschoner sich aussetzen ließe</translation>
    </message>
    <message>
        <source>error.assertion.lost</source>
        <translation>%1 hat eine Möglichkeit verloren, den Computer wach zu halten.</translation>
    </message>
    <message>
        <source>state.missing.display</source>
        <translation>Bildschirm wird nicht wach gehalten: %1</translation>
    </message>
    <message>
        <source>state.missing.idle</source>
        <translation>Ruhezustand bei Untätigkeit wird nicht verhindert: %1</translation>
    </message>
    <message>
        <source>state.missing.disk</source>
        <translation>Festplatte wird nicht wach gehalten: %1</translation>
    </message>
    <message>
        <source>control.error.busy</source>
        <translation>CorvaneWebsite zeigt gerade einen Dialog: Bitte erst beantworten, dann erneut versuchen. Es wurde nichts ausgeführt.</translation>
    </message>
    <message>
        <source>control.status.held</source>
        <translation>hält %1</translation>
    </message>
    <message>
        <source>control.status.kind.display</source>
        <translation>Bildschirm</translation>
    </message>
    <message>
        <source>control.status.kind.system</source>
        <translation>Ruhezustand</translation>
    </message>
    <message>
        <source>control.status.kind.disk</source>
        <translation>Festplatte</translation>
    </message>
    <message>
        <source>control.status.notHeld</source>
        <translation>nicht gehalten: %1</translation>
    </message>
    <message>
        <source>notice.noPanel.title</source>
        <translation>%1 kann sein Symbol nicht zeigen</translation>
    </message>
    <message>
        <source>notice.noPanel.gnome</source>
        <translation>GNOME Shell zeigt von sich aus keine Symbole im Systembereich. Installiere das Paket gnome-shell-extension-corvane-website (die Erweiterung „Corvane Website“) oder gnome-shell-extension-appindicator („AppIndicator and KStatusNotifierItem Support“), schalte die Erweiterung in der Anwendung „Erweiterungen“ ein, melde dich dann ab und wieder an. Bis dahin funktionieren dieses Fenster und die Befehlszeile (CorvaneWebsite --start 30) wie gewohnt.</translation>
    </message>
    <message>
        <source>notice.noPanel.other</source>
        <translation>Keine Leiste dieser Arbeitsumgebung zeigt Symbole im Systembereich: Es läuft weder ein StatusNotifier-Host noch ein Systembereich (Benachrichtigungsfeld). Füge der Leiste einen hinzu; das Symbol erscheint, sobald er läuft. Bis dahin funktionieren dieses Fenster und die Befehlszeile (CorvaneWebsite --start 30) wie gewohnt.</translation>
    </message>
    <message>
        <source>extension.notRunning</source>
        <translation>Corvane Website läuft nicht</translation>
    </message>
    <message>
        <source>extension.start</source>
        <translation>Corvane Website starten</translation>
    </message>
</context>
</TS>
