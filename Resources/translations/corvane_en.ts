<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>Corvane</name>
    <message>
        <source>menu.start</source>
        <translation>Keep Awake</translation>
    </message>
    <message>
        <source>customDuration.invalid</source>
        <translation>Enter a whole number of minutes greater than 0.</translation>
    </message>
    <message>
        <source>loginItem.name</source>
        <translation>Corvane Website</translation>
    </message>
    <message>
        <source>loginItem.comment</source>
        <translation>Keeps the computer awake from the panel</translation>
    </message>
    <message>
        <source>about.copyright</source>
        <translation>Copyright © %1 quenmoor</translation>
    </message>
    <message>
        <source>about.license</source>
        <translation>Licence: %1</translation>
    </message>
    <message>
        <source>control.usageHint</source>
        <translation>See “CorvaneWebsite --help”.</translation>
    </message>
    <message>
        <source>control.error.empty</source>
        <translation>An argument is empty.</translation>
    </message>
    <message>
        <source>control.error.command.empty</source>
        <translation>“--while --” needs a command to run.</translation>
    </message>
    <message>
        <source>control.error.command.permission</source>
        <translation>Cannot run “%1”: permission denied.</translation>
    </message>
    <message>
        <source>control.error.command.directory</source>
        <translation>Cannot run “%1”: it is a folder.</translation>
    </message>
    <message>
        <source>control.error.command.other</source>
        <translation>Cannot run “%1”</translation>
    </message>
    <message>
        <source>control.error.noSuchProcess</source>
        <translation>There is no process %1 to keep awake for: it does not exist or has already ended.</translation>
    </message>
    <message>
        <source>control.error.noReply</source>
        <translation>Corvane Website did not answer within 25 seconds: it is busy or hangs. It may still carry out the request once it is free again, so check with “CorvaneWebsite --status” before you repeat it.</translation>
    </message>
    <message>
        <source>control.error.failed</source>
        <translation>The request failed (%1).</translation>
    </message>
    <message>
        <source>control.error.owner.unknown</source>
        <translation>The owner of Corvane Website's name on the session bus (%1) cannot be identified: nothing was sent to it.</translation>
    </message>
    <message>
        <source>control.error.owner.otherProgram</source>
        <translation>Another program owns Corvane Website's name on the session bus (%1): nothing was sent to it. Quit that program, then try again.</translation>
    </message>
    <message>
        <source>control.error.owner.otherCopy</source>
        <translation>Another copy of Corvane Website runs in this session (%1): nothing was sent to it. Use that copy's command line, or quit it first.</translation>
    </message>
    <message>
        <source>control.error.owner.otherUser</source>
        <translation>A process of another user (user ID %1) owns Corvane Website's name on this session bus: nothing was sent to it.</translation>
    </message>
    <message>
        <source>control.error.activation.failed</source>
        <translation>The session bus could not start Corvane Website (%1).</translation>
    </message>
    <message>
        <source>control.error.activation.timeout</source>
        <translation>The session bus started Corvane Website, but it did not come up in time. Nothing was done; “journalctl --user -b” may say why.</translation>
    </message>
    <message>
        <source>control.error.activation.noDisplay</source>
        <translation>The session bus cannot start Corvane Website: it knows of no graphical session to show it in (neither DISPLAY nor WAYLAND_DISPLAY is in its environment). Start Corvane Website in your desktop session first, from the applications menu or with “CorvaneWebsite &amp;”, then run this command again.</translation>
    </message>
    <message>
        <source>control.error.activation.exited</source>
        <translation>Corvane Website ended at once when the session bus started it (%1). Start it from the applications menu, or with “CorvaneWebsite &amp;” in a terminal to see why.</translation>
    </message>
    <message>
        <source>control.error.activation.crashed</source>
        <translation>Corvane Website crashed as the session bus started it (%1). Start it from the applications menu, or with “CorvaneWebsite &amp;” in a terminal to see why.</translation>
    </message>
    <message>
        <source>control.error.activation.exec</source>
        <translation>The session bus could not run Corvane Website (%1). The installation looks broken: reinstall it, then try again.</translation>
    </message>
    <message>
        <source>control.error.noReply.query</source>
        <translation>Corvane Website did not answer within 25 seconds: it is busy or hangs. Try again in a moment.</translation>
    </message>
    <message>
        <source>control.status.whileProcess</source>
        <translation>On while %1 runs</translation>
    </message>
    <message>
        <source>control.status.processId</source>
        <translation>(PID %1)</translation>
    </message>
    <message>
        <source>duration.untilStopped</source>
        <translation>Until Stopped</translation>
    </message>
    <message>
        <source>duration.30minutes</source>
        <translation>30 Minutes</translation>
    </message>
    <message>
        <source>update.title</source>
        <translation>Software Update</translation>
    </message>
    <message>
        <source>update.checking</source>
        <translation>Checking for updates…</translation>
    </message>
    <message>
        <source>update.cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>update.close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>update.upToDate</source>
        <translation>You have the newest version (%1).</translation>
    </message>
    <message>
        <source>update.available</source>
        <translation>Version %1 is available.</translation>
    </message>
    <message>
        <source>update.releaseNotes</source>
        <translation>Release Notes</translation>
    </message>
    <message>
        <source>update.download</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>update.error.offline</source>
        <translation>The update server could not be reached. Check the network connection and try again.</translation>
    </message>
    <message>
        <source>update.error.timeout</source>
        <translation>The update server did not answer in time. Try again later.</translation>
    </message>
    <message>
        <source>update.error.signature</source>
        <translation>The update information is not signed with this program’s key, so it was not used.</translation>
    </message>
    <message>
        <source>update.error.malformed</source>
        <translation>The update information could not be read.</translation>
    </message>
    <message>
        <source>update.error.server</source>
        <translation>The update server did not send the update information (%1).</translation>
    </message>
    <message>
        <source>duration.1hour</source>
        <translation>1 Hour</translation>
    </message>
    <message>
        <source>automation.fullscreen.active</source>
        <translation>Awake while a window is fullscreen</translation>
    </message>
    <message>
        <source>automation.fullscreen.waiting</source>
        <translation>Waiting for a fullscreen window</translation>
    </message>
    <message>
        <source>automation.audio.active</source>
        <translation>Awake while %1 plays sound</translation>
    </message>
    <message>
        <source>automation.audio.waiting</source>
        <translation>Waiting for sound to play</translation>
    </message>
    <message>
        <source>automation.audio.unnamed</source>
        <translation>an unnamed application</translation>
    </message>
    <message>
        <source>setting.fullscreen</source>
        <translation>Keep awake while a window is fullscreen</translation>
    </message>
    <message>
        <source>setting.audio</source>
        <translation>Keep awake while sound plays</translation>
    </message>
    <message>
        <source>setting.audio.detail</source>
        <translation>While only sound keeps the computer awake, the display may still turn off.</translation>
    </message>
    <message>
        <source>setting.apps.frontmostUnknown</source>
        <translation>This desktop does not tell which application is in front: this rule cannot apply here.</translation>
    </message>
    <message>
        <source>duration.2hours</source>
        <translation>2 Hours</translation>
    </message>
    <message>
        <source>control.warning.noLock</source>
        <translation>the lock file cannot be made (%1). Running without it: a second instance started without a session bus is not kept out.</translation>
    </message>
    <message>
        <source>settings.rulesKept</source>
        <translation>The application rules stored before could not be read. Before replacing them, the settings were kept as they were in %1.</translation>
    </message>
    <message>
        <source>error.settings.write</source>
        <translation>Settings cannot be saved to %1</translation>
    </message>
    <message>
        <source>error.settings.tooLarge</source>
        <translation>Settings file over 1 MiB, not read (defaults apply, nothing is saved): %1</translation>
    </message>
    <message>
        <source>duration.custom</source>
        <translation>Custom…</translation>
    </message>
    <message>
        <source>menu.stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>menu.extend30</source>
        <translation>Extend by 30 Minutes</translation>
    </message>
    <message>
        <source>menu.checkUpdates</source>
        <translation>Check for Updates…</translation>
    </message>
    <message>
        <source>menu.settings</source>
        <translation>Settings…</translation>
    </message>
    <message>
        <source>menu.about</source>
        <translation>About %1</translation>
    </message>
    <message>
        <source>menu.quit</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>state.off</source>
        <translation>Sleep is allowed</translation>
    </message>
    <message>
        <source>state.on</source>
        <translation>Keeping awake until stopped</translation>
    </message>
    <message>
        <source>state.on.remaining</source>
        <translation>Keeping awake: %1 left</translation>
    </message>
    <message>
        <source>state.closedLid.active</source>
        <translation>Awake with the lid closed</translation>
    </message>
    <message>
        <source>status.tooltip.off</source>
        <translation>Sleep is allowed</translation>
    </message>
    <message>
        <source>status.tooltip.awake</source>
        <translation>Keeping the computer awake</translation>
    </message>
    <message>
        <source>status.tooltip.closedLid</source>
        <translation>Keeping the computer awake, even with the lid closed</translation>
    </message>
    <message>
        <source>automation.schedule.status</source>
        <translation>Daily schedule is on</translation>
    </message>
    <message>
        <source>automation.apps.active</source>
        <translation>Awake for %1</translation>
    </message>
    <message>
        <source>automation.apps.waiting</source>
        <translation>Waiting for %1</translation>
    </message>
    <message>
        <source>list.separator</source>
        <translation>, </translation>
    </message>
    <message>
        <source>list.more</source>
        <translation>%1 more</translation>
    </message>
    <message>
        <source>about.credits</source>
        <translation>Keeps your computer awake from the panel: until you stop it, for a while, on a schedule or while chosen applications run.</translation>
    </message>
    <message>
        <source>error.assertion</source>
        <translation>%1 could not keep the computer awake.</translation>
    </message>
    <message>
        <source>customDuration.title</source>
        <translation>Custom Duration</translation>
    </message>
    <message>
        <source>customDuration.description</source>
        <translation>How many minutes should the computer stay awake?</translation>
    </message>
    <message>
        <source>customDuration.start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>customDuration.cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>customDuration.placeholder</source>
        <translation>Minutes</translation>
    </message>
    <message>
        <source>error.closedLid.command</source>
        <translation>The sleep setting could not be changed: %1</translation>
    </message>
    <message>
        <source>error.closedLid.external</source>
        <translation>Sleep is already turned off by another program or by the system settings.</translation>
    </message>
    <message>
        <source>error.closedLid.verify</source>
        <translation>The sleep setting did not change as requested.</translation>
    </message>
    <message>
        <source>safety.closedLid.battery</source>
        <translation>Closed-lid mode ended: the battery is low</translation>
    </message>
    <message>
        <source>safety.closedLid.thermal</source>
        <translation>Closed-lid mode ended: the computer is too hot</translation>
    </message>
    <message>
        <source>settings.heading</source>
        <translation>Keep Awake</translation>
    </message>
    <message>
        <source>settings.description</source>
        <translation>Choose what stays awake during a session and when sessions start on their own.</translation>
    </message>
    <message>
        <source>settings.section.power</source>
        <translation>Power</translation>
    </message>
    <message>
        <source>setting.closedLid.detail</source>
        <translation>Turns sleep off for the whole system, also when the lid is closed. Needs a one-time set-up by an administrator: permission to run the sleep command through sudo without a password. The instructions (README.md) and an example rule are installed in @CORVANE_DOC_DIR@. Sleep comes back when the session ends, or within two minutes if the application stops unexpectedly.</translation>
    </message>
    <message>
        <source>setting.launchBehavior</source>
        <translation>At launch:</translation>
    </message>
    <message>
        <source>launchBehavior.restore</source>
        <translation>Resume the last session</translation>
    </message>
    <message>
        <source>launchBehavior.off</source>
        <translation>Do nothing</translation>
    </message>
    <message>
        <source>launchBehavior.alwaysOn</source>
        <translation>Keep awake</translation>
    </message>
    <message>
        <source>settings.section.automation</source>
        <translation>Automation</translation>
    </message>
    <message>
        <source>setting.schedule.from</source>
        <translation>From</translation>
    </message>
    <message>
        <source>setting.schedule.to</source>
        <translation>to</translation>
    </message>
    <message>
        <source>setting.apps</source>
        <translation>Keep awake while these applications run or are in front:</translation>
    </message>
    <message>
        <source>settings.title</source>
        <translation>Settings — %1</translation>
    </message>
    <message>
        <source>setting.display</source>
        <translation>Prevent display sleep</translation>
    </message>
    <message>
        <source>setting.idle</source>
        <translation>Prevent idle system sleep</translation>
    </message>
    <message>
        <source>setting.disk</source>
        <translation>Prevent disk sleep</translation>
    </message>
    <message>
        <source>setting.closedLid</source>
        <translation>Keep awake with the lid closed</translation>
    </message>
    <message>
        <source>setting.showRemaining</source>
        <translation>Show the remaining time in the panel</translation>
    </message>
    <message>
        <source>setting.launchAtLogin</source>
        <translation>Start %1 at login</translation>
    </message>
    <message>
        <source>setting.lowBattery</source>
        <translation>End closed-lid mode on low battery</translation>
    </message>
    <message>
        <source>setting.schedule</source>
        <translation>Keep awake on a daily schedule</translation>
    </message>
    <message>
        <source>setting.apps.add</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>setting.apps.choose</source>
        <translation>Choose…</translation>
    </message>
    <message>
        <source>app.condition.running</source>
        <translation>while running</translation>
    </message>
    <message>
        <source>app.condition.frontmost</source>
        <translation>while in front</translation>
    </message>
    <message>
        <source>setting.apps.remove</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>setting.apps.none</source>
        <translation>No applications yet.</translation>
    </message>
    <message>
        <source>setting.apps.noCandidates</source>
        <translation>No running applications to add</translation>
    </message>
    <message>
        <source>setting.apps.choose.title</source>
        <translation>Choose an Application</translation>
    </message>
    <message>
        <source>setting.apps.choose.prompt</source>
        <translation>Choose</translation>
    </message>
    <message>
        <source>error.closedLid.notALease</source>
        <translation>Closed-lid mode cannot record that it owns the sleep setting: %1 is not a regular file. It is left alone; remove it to use closed-lid mode.</translation>
    </message>
    <message>
        <source>state.on.whileProcess</source>
        <translation>Keeping awake while %1 runs</translation>
    </message>
    <message>
        <source>error.process</source>
        <translation>Process %1 cannot be watched: it does not exist or has already been collected.</translation>
    </message>
    <message>
        <source>error.assertion.noXss</source>
        <translation>no screen saver service runs, and the library of the X screen saver extension (libXss) is not installed</translation>
    </message>
    <message>
        <source>control.status.off</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>control.status.untilStopped</source>
        <translation>On until stopped</translation>
    </message>
    <message>
        <source>control.status.remaining</source>
        <translation>On, %1 left</translation>
    </message>
    <message>
        <source>control.status.days</source>
        <translation>%1 days</translation>
    </message>
    <message>
        <source>control.status.manual</source>
        <translation>started by hand</translation>
    </message>
    <message>
        <source>control.status.automation</source>
        <translation>started by the automation</translation>
    </message>
    <message>
        <source>control.status.closedLid.on</source>
        <translation>closed-lid mode on</translation>
    </message>
    <message>
        <source>control.status.closedLid.off</source>
        <translation>closed-lid mode off</translation>
    </message>
    <message>
        <source>control.error.notRunning</source>
        <translation>Corvane Website is not running.</translation>
    </message>
    <message>
        <source>control.error.notRunning.start</source>
        <translation>Corvane Website is not running. Start it first, from the applications menu or with “CorvaneWebsite &amp;” in a terminal, then run this command again.</translation>
    </message>
    <message>
        <source>control.error.alreadyRunning</source>
        <translation>Corvane Website is already running.</translation>
    </message>
    <message>
        <source>control.error.minutes</source>
        <translation>Not a number of minutes: “%1”. Give a whole number greater than 0.</translation>
    </message>
    <message>
        <source>control.error.while</source>
        <translation>“--while” needs a process ID or “--” followed by a command, not “%1”.</translation>
    </message>
    <message>
        <source>control.error.combined</source>
        <translation>“%1” cannot be combined with another command; give one command at a time.</translation>
    </message>
    <message>
        <source>control.error.unknown</source>
        <translation>Unknown argument “%1”.</translation>
    </message>
    <message>
        <source>control.error.command</source>
        <translation>Cannot run “%1”: no such program.</translation>
    </message>
    <message>
        <source>control.error.startFailed</source>
        <translation>No power assertion could be held: the computer can still go to sleep.</translation>
    </message>
    <message>
        <source>control.error.notTimed</source>
        <translation>No timed session is running, so there is nothing to extend.</translation>
    </message>
    <message>
        <source>control.help</source>
        <translation>Usage: CorvaneWebsite [COMMAND]

Without a command, starts the tray application, or opens the settings window of the one already running.

Commands for the running application:
  --start [MINUTES]          keep awake for MINUTES, or until stopped
  --stop                     end the session
  --extend                   add 30 minutes to a timed session
  --status [--json]          print the state: one line, or JSON for scripts
  --while PID                keep awake while process PID runs
  --while -- COMMAND [ARG…]  run COMMAND, keep awake until it ends, exit with its status
  --show-settings            open the settings window
  --unregister-watchdog      remove the watchdog agent and exit
  --help, --version          print this help or the version</translation>
    </message>
    <message>
        <source>control.error.noBus</source>
        <translation>There is no session bus, so no running Corvane Website can be reached.</translation>
    </message>
    <message>
        <source>control.error.busLost</source>
        <translation>The session bus has gone away: Corvane Website ends and gives back what it holds, so that it can be started again.</translation>
    </message>
    <message>
        <source>error.assertion.display</source>
        <translation>Keeping the display awake failed.</translation>
    </message>
    <message>
        <source>error.assertion.idle</source>
        <translation>Preventing idle system sleep failed.</translation>
    </message>
    <message>
        <source>error.assertion.disk</source>
        <translation>Keeping the disk from idling failed.</translation>
    </message>
    <message>
        <source>error.assertion.reason</source>
        <translation>The system said: %1</translation>
    </message>
    <message>
        <source>error.assertion.noBus</source>
        <translation>the D-Bus session or system bus cannot be reached</translation>
    </message>
    <message>
        <source>error.assertion.noService</source>
        <translation>no service of this desktop offers it</translation>
    </message>
    <message>
        <source>error.assertion.noX11</source>
        <translation>no screen saver service runs and there is no X display whose screen saver could be suspended</translation>
    </message>
    <message>
        <source>error.assertion.lost</source>
        <translation>%1 lost a way of keeping the computer awake.</translation>
    </message>
    <message>
        <source>state.missing.display</source>
        <translation>Display not kept awake: %1</translation>
    </message>
    <message>
        <source>state.missing.idle</source>
        <translation>Idle sleep not prevented: %1</translation>
    </message>
    <message>
        <source>state.missing.disk</source>
        <translation>Disk not kept from idling: %1</translation>
    </message>
    <message>
        <source>control.error.busy</source>
        <translation>CorvaneWebsite is showing a dialog: answer it, then try again. Nothing was done.</translation>
    </message>
    <message>
        <source>control.status.held</source>
        <translation>holding %1</translation>
    </message>
    <message>
        <source>control.status.kind.display</source>
        <translation>display</translation>
    </message>
    <message>
        <source>control.status.kind.system</source>
        <translation>idle sleep</translation>
    </message>
    <message>
        <source>control.status.kind.disk</source>
        <translation>disk</translation>
    </message>
    <message>
        <source>control.status.notHeld</source>
        <translation>not holding %1</translation>
    </message>
    <message>
        <source>notice.noPanel.title</source>
        <translation>%1 cannot show its icon</translation>
    </message>
    <message>
        <source>notice.noPanel.gnome</source>
        <translation>GNOME Shell shows no tray icons by itself. Install the package gnome-shell-extension-corvane-website (the extension “Corvane Website”) or gnome-shell-extension-appindicator (“AppIndicator and KStatusNotifierItem Support”), switch the extension on in the Extensions application, then log out and back in. Until then, this window and the command line (CorvaneWebsite --start 30) work as usual.</translation>
    </message>
    <message>
        <source>notice.noPanel.other</source>
        <translation>No panel of this desktop shows tray icons: neither a StatusNotifier host nor a system tray (notification area) runs. Add one to the panel; the icon appears as soon as it runs. Until then, this window and the command line (CorvaneWebsite --start 30) work as usual.</translation>
    </message>
    <message>
        <source>extension.notRunning</source>
        <translation>Corvane Website is not running</translation>
    </message>
    <message>
        <source>extension.start</source>
        <translation>Start Corvane Website</translation>
    </message>
</context>
</TS>
