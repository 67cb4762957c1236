// The button in GNOME Shell's top bar: the cup in the state the application's tray icon shows, the time left beside
// it, and the application's own menu, read from it over D-Bus (com.canonical.dbusmenu) so that its texts and order
// are the application's, in the user's language. When the application is not running, the menu offers to start it
// (D-Bus activation). Everything follows what the application announces; nothing is asked again and again.
//
// The Shell's libraries reach this file as arguments, so that the GNOME 43/44 build (`imports`) and the GNOME 45
// build (modules) share it unchanged.

/* exported indicatorClass, loadTexts */

var _indicatorClass = null;

/**
 * The texts of the user's language, from the table the build wrote beside the extension.
 *
 * @param {object} gi - {Gio, GLib}
 * @param {string} path - the extension's folder
 * @param {object} logic - the logic module
 * @returns {object} key to text
 */
function loadTexts(gi, path, logic) {
    const {Gio, GLib} = gi;
    const [, bytes] = Gio.File.new_for_path(GLib.build_filenamev([path, 'texts.json'])).load_contents(null);
    return logic.textsFor(JSON.parse(new TextDecoder().decode(bytes)), GLib.get_language_names());
}

/**
 * The button's class, registered once per process.
 *
 * @param {object} gi - {GObject, Gio, GLib, St, Clutter}
 * @param {object} shell - the Shell's {PanelMenu, PopupMenu}
 * @param {object} logic - the logic module
 * @returns {Function} the class; `new` it with the extension's folder and its texts
 */
function indicatorClass(gi, shell, logic) {
    if (_indicatorClass)
        return _indicatorClass;
    const {GObject, Gio, GLib, St, Clutter} = gi;
    const {PanelMenu, PopupMenu} = shell;

    // The result of an asynchronous call's `finish`, or null when the call failed; a failure is logged unless the
    // call was cancelled (the application or the button went away meanwhile).
    const finished = (finish, what) => {
        try {
            return finish();
        } catch (error) {
            if (!error.matches(Gio.IOErrorEnum, Gio.IOErrorEnum.CANCELLED))
                logError(error, `Corvane Website: ${what}`);
            return null;
        }
    };

    _indicatorClass = GObject.registerClass(
    class CorvaneWebsiteIndicator extends PanelMenu.Button {
        _init(path, texts) {
            super._init(0.5, texts['extension.notRunning'], false);
            this._path = path;
            this._texts = texts;
            this._cancellable = new Gio.Cancellable();
            this._control = null;
            this._menuProxy = null;
            this._layout = null;
            this._entries = null;
            this._items = new Map();
            this._layoutRequest = 0;

            const box = new St.BoxLayout({style_class: 'panel-status-menu-box'});
            this._icon = new St.Icon({style_class: 'system-status-icon'});
            this._label = new St.Label({y_align: Clutter.ActorAlign.CENTER, visible: false});
            box.add_child(this._icon);
            box.add_child(this._label);
            this.add_child(box);

            this.menu.connect('open-state-changed', (_menu, open) => this._menuOpened(open));
            this.connect('destroy', () => this._teardown());

            this._showNotRunning();
            this._panelName = Gio.bus_own_name(Gio.BusType.SESSION, logic.PANEL_SERVICE,
                Gio.BusNameOwnerFlags.NONE, null, null, null);
            this._watch = Gio.bus_watch_name(Gio.BusType.SESSION, logic.APP_SERVICE, Gio.BusNameWatcherFlags.NONE,
                () => this._appeared(), () => this._vanished());
        }

        _teardown() {
            this._cancellable.cancel();
            Gio.bus_unwatch_name(this._watch);
            Gio.bus_unown_name(this._panelName);
            this._dropProxies();
        }

        // The application.

        _appeared() {
            this._dropProxies();
            const cancellable = new Gio.Cancellable();
            this._appCancellable = cancellable;
            // The application runs: nothing is started by asking it.
            const flags = Gio.DBusProxyFlags.DO_NOT_AUTO_START;
            Gio.DBusProxy.new(Gio.DBus.session, flags, null, logic.APP_SERVICE, logic.APP_PATH, logic.APP_INTERFACE,
                cancellable, (_source, result) => {
                    this._control = finished(() => Gio.DBusProxy.new_finish(result), 'no control interface');
                    if (!this._control)
                        return;
                    this._control.connectObject('g-properties-changed', () => this._showState(), this);
                    this._showState();
                });
            Gio.DBusProxy.new(Gio.DBus.session, flags | Gio.DBusProxyFlags.DO_NOT_LOAD_PROPERTIES, null,
                logic.APP_SERVICE, logic.MENU_PATH, logic.MENU_INTERFACE, cancellable, (_source, result) => {
                    this._menuProxy = finished(() => Gio.DBusProxy.new_finish(result), 'no menu');
                    if (!this._menuProxy)
                        return;
                    this._menuProxy.connectObject('g-signal', (_proxy, _sender, name, parameters) =>
                        this._menuSignal(name, parameters), this);
                    this._fetchLayout();
                });
        }

        _vanished() {
            this._dropProxies();
            this._showNotRunning();
        }

        _dropProxies() {
            this._appCancellable?.cancel();
            this._appCancellable = null;
            this._control?.disconnectObject(this);
            this._menuProxy?.disconnectObject(this);
            this._control = null;
            this._menuProxy = null;
            this._layout = null;
        }

        _property(name) {
            return this._control?.get_cached_property(name)?.unpack() ?? '';
        }

        _showState() {
            this._showSymbol(this._property('Symbol'));
            const label = this._property('Label');
            this._label.text = label;
            this._label.visible = label !== '';
            this.accessible_name = this._property('ToolTip') || this._texts['extension.notRunning'];
        }

        _showSymbol(symbol) {
            const look = logic.symbolLook(symbol);
            this._icon.gicon = Gio.icon_new_for_string(GLib.build_filenamev([this._path, 'icons', look.file]));
            if (look.tinted)
                this._icon.add_style_class_name('corvane-website-tinted');
            else
                this._icon.remove_style_class_name('corvane-website-tinted');
        }

        _showNotRunning() {
            this._showSymbol('');
            this._label.visible = false;
            this.accessible_name = this._texts['extension.notRunning'];
            this._entries = null;
            this._items.clear();
            this.menu.removeAll();
            const line = new PopupMenu.PopupMenuItem(this._texts['extension.notRunning']);
            line.setSensitive(false);
            this.menu.addMenuItem(line);
            const start = new PopupMenu.PopupMenuItem(this._texts['extension.start']);
            start.connect('activate', () => this._startApplication());
            this.menu.addMenuItem(start);
        }

        _startApplication() {
            // The session bus starts the application from its service file, as for any call to its name.
            Gio.DBus.session.call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
                'StartServiceByName', new GLib.Variant('(su)', [logic.APP_SERVICE, 0]), null,
                Gio.DBusCallFlags.NONE, -1, this._cancellable,
                (connection, result) => finished(() => connection.call_finish(result), 'could not be started'));
        }

        // The application's menu.

        _menuSignal(name, parameters) {
            if (name === 'LayoutUpdated') {
                this._fetchLayout();
            } else if (name === 'ItemsPropertiesUpdated' && this._layout) {
                const [updated, removed] = parameters.recursiveUnpack();
                this._showLayout(logic.patchLayout(this._layout, updated, removed));
            }
        }

        _fetchLayout() {
            const proxy = this._menuProxy;
            const request = ++this._layoutRequest;
            proxy.call('GetLayout', new GLib.Variant('(iias)', [0, -1, []]), Gio.DBusCallFlags.NONE, -1,
                this._appCancellable, (_proxy, result) => {
                    const reply = finished(() => proxy.call_finish(result), 'the menu could not be read');
                    // Only the answer to the latest request counts; the application may have changed meanwhile.
                    if (reply && request === this._layoutRequest && proxy === this._menuProxy)
                        this._showLayout(reply.recursiveUnpack()[1]);
                });
        }

        _showLayout(layout) {
            this._layout = layout;
            const entries = logic.menuEntries(layout);
            if (this._entries && logic.sameShape(this._entries, entries)) {
                // The same menu with new texts (the countdown's first line): an open menu stays as it is.
                this._updateItems(entries);
            } else {
                this.menu.removeAll();
                this._items.clear();
                for (const entry of entries)
                    this.menu.addMenuItem(this._makeItem(entry));
            }
            this._entries = entries;
        }

        _makeItem(entry) {
            if (entry.kind === 'separator')
                return new PopupMenu.PopupSeparatorMenuItem();
            let item;
            if (entry.kind === 'submenu') {
                item = new PopupMenu.PopupSubMenuMenuItem(entry.label);
                for (const child of entry.children)
                    item.menu.addMenuItem(this._makeItem(child));
            } else {
                item = new PopupMenu.PopupMenuItem(entry.label);
                item.connect('activate', () => this._sendEvent(entry.id, 'clicked'));
            }
            item.setSensitive(entry.enabled);
            this._items.set(entry.id, item);
            return item;
        }

        _updateItems(entries) {
            for (const entry of entries) {
                const item = this._items.get(entry.id);
                if (!item)
                    continue;
                if (item.label && item.label.text !== entry.label)
                    item.label.text = entry.label;
                item.setSensitive(entry.enabled);
                this._updateItems(entry.children);
            }
        }

        _menuOpened(open) {
            if (!this._menuProxy)
                return;
            // As the toolkit's own menus do: the application refreshes the first line every second while it is open.
            this._sendEvent(0, open ? 'opened' : 'closed');
            if (open)
                this._tell('AboutToShow', new GLib.Variant('(i)', [0]));
        }

        _sendEvent(id, event) {
            this._tell('Event', new GLib.Variant('(isvu)', [id, event, new GLib.Variant('i', 0), 0]));
        }

        // A call to the menu whose answer says nothing the button needs; a failure is logged.
        _tell(method, parameters) {
            const proxy = this._menuProxy;
            proxy?.call(method, parameters, Gio.DBusCallFlags.NONE, -1, this._appCancellable,
                (_proxy, result) => finished(() => proxy.call_finish(result), `${method} failed`));
        }
    });
    return _indicatorClass;
}
