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
        <source>duration.untilStopped</source>
        <translation>Until Stopped</translation>
    </message>
    <message>
        <source>duration.30minutes</source>
        <translation>30 Minutes</translation>
    </message>
    <message>
        <source>duration.1hour</source>
        <translation>1 Hour</translation>
    </message>
    <message>
        <source>duration.2hours</source>
        <translation>2 Hours</translation>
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
</context>
</TS>
