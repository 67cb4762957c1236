// Lets the end-to-end tests read GNOME Shell's state (where an actor is, what a menu or the message tray shows):
// GNOME Shell 43 answers its own Eval only in unsafe mode, which it announces with a notification. Installed only
// into the tests' throw-away homes; it changes nothing itself.

/* exported init */

const {Gio} = imports.gi;
const Main = imports.ui.main; // eslint-disable-line no-unused-vars

const NAME = 'com.quenmoor.CorvaneWebsite.TestProbe';
const PATH = '/com/quenmoor/CorvaneWebsite/TestProbe';
const INTERFACE = `<node><interface name="${NAME}">
  <method name="Eval"><arg type="s" name="code" direction="in"/><arg type="s" name="json" direction="out"/></method>
</interface></node>`;

class Probe {
    // Runs `code` in this module's scope (Main is in reach) and answers with its value as JSON.
    Eval(code) {
        const value = eval(code); // eslint-disable-line no-eval
        return JSON.stringify(value === undefined ? null : value);
    }
}

class ProbeExtension {
    enable() {
        this._object = Gio.DBusExportedObject.wrapJSObject(INTERFACE, new Probe());
        this._object.export(Gio.DBus.session, PATH);
        this._name = Gio.bus_own_name_on_connection(Gio.DBus.session, NAME, Gio.BusNameOwnerFlags.NONE, null, null);
    }

    disable() {
        Gio.bus_unown_name(this._name);
        this._object.unexport();
    }
}

/**
 * @returns {ProbeExtension} the probe
 */
function init() {
    return new ProbeExtension();
}
