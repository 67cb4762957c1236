// The extension for GNOME Shell 43 and 44, which load extensions through `imports`.

/* exported init */

const {GObject, Gio, GLib, St, Clutter} = imports.gi;
const ExtensionUtils = imports.misc.extensionUtils;
const Main = imports.ui.main;
const PanelMenu = imports.ui.panelMenu;
const PopupMenu = imports.ui.popupMenu;

const Me = ExtensionUtils.getCurrentExtension();
const Logic = Me.imports.logic;
const Indicator = Me.imports.indicator;

class CorvaneWebsiteExtension {
    constructor(uuid) {
        this._uuid = uuid;
        this._indicator = null;
    }

    enable() {
        const Button = Indicator.indicatorClass({GObject, Gio, GLib, St, Clutter}, {PanelMenu, PopupMenu}, Logic);
        this._indicator = new Button(Me.path, Indicator.loadTexts({Gio, GLib}, Me.path, Logic));
        Main.panel.addToStatusArea(this._uuid, this._indicator);
    }

    disable() {
        this._indicator?.destroy();
        this._indicator = null;
    }
}

/**
 * @param {object} metadata - the extension's metadata
 * @returns {CorvaneWebsiteExtension} the extension
 */
function init(metadata) {
    return new CorvaneWebsiteExtension(metadata.uuid);
}
