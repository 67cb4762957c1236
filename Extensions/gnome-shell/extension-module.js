// The extension for GNOME Shell 45 and later, which load extensions as modules.

import GObject from 'gi://GObject';
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import St from 'gi://St';
import Clutter from 'gi://Clutter';

import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';
import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import * as PanelMenu from 'resource:///org/gnome/shell/ui/panelMenu.js';
import * as PopupMenu from 'resource:///org/gnome/shell/ui/popupMenu.js';

import * as Logic from './logic.js';
import * as Indicator from './indicator.js';

export default class CorvaneWebsiteExtension extends Extension {
    enable() {
        const Button = Indicator.indicatorClass({GObject, Gio, GLib, St, Clutter}, {PanelMenu, PopupMenu}, Logic);
        this._indicator = new Button(this.path, Indicator.loadTexts({Gio, GLib}, this.path, Logic));
        Main.panel.addToStatusArea(this.uuid, this._indicator);
    }

    disable() {
        this._indicator?.destroy();
        this._indicator = null;
    }
}
