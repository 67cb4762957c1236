// The pure part of the panel button: what the application's state and menu look like in GNOME Shell's top bar.
// Plain functions and values only, no library: the GNOME 43/44 build loads this file as it is (`imports`), the
// GNOME 45 build as a module with an export list appended, and the tests run it under plain gjs.

/* exported APP_SERVICE, APP_PATH, APP_INTERFACE, MENU_PATH, MENU_INTERFACE, PANEL_SERVICE, symbolLook, plainLabel,
   menuEntries, sameShape, patchLayout, textsFor */

// The running application on the session bus: its name, its control object and interface, and its menu.
var APP_SERVICE = 'com.quenmoor.CorvaneWebsite';
var APP_PATH = '/com/quenmoor/CorvaneWebsite';
var APP_INTERFACE = 'com.quenmoor.CorvaneWebsite1';
var MENU_PATH = '/com/quenmoor/CorvaneWebsite/Menu';
var MENU_INTERFACE = 'com.canonical.dbusmenu';
// Owned while the button is in the bar: the application sees that a panel shows it, and stays quiet about a
// missing tray.
var PANEL_SERVICE = 'com.quenmoor.CorvaneWebsite.Panel';

var OUTLINE_SYMBOL = 'cup.and.saucer';
var KNOWN_SYMBOLS = [OUTLINE_SYMBOL, 'cup.and.saucer.fill', 'cup.and.heat.waves.fill'];

/**
 * The icon for a symbol the application names: its file among the extension's icons and whether it is tinted.
 * The outline of a stopped session follows the bar's colour; the filled cups of a session and of closed-lid mode
 * are orange, as in the tray. An unknown or empty symbol shows the outline.
 *
 * @param {string} symbol - the application's `Symbol` property
 * @returns {{file: string, tinted: boolean}} the icon file's name and whether it is drawn orange
 */
function symbolLook(symbol) {
    const known = KNOWN_SYMBOLS.includes(symbol) ? symbol : OUTLINE_SYMBOL;
    return {file: `${known}-symbolic.svg`, tinted: known !== OUTLINE_SYMBOL};
}

/**
 * A dbusmenu label as text: a single underscore marks the access key and is dropped, a double one stands for
 * itself.
 *
 * @param {string} label - the label as the menu carries it
 * @returns {string} the text to show
 */
function plainLabel(label) {
    let text = '';
    for (let index = 0; index < label.length; index++) {
        if (label[index] !== '_')
            text += label[index];
        else if (label[index + 1] === '_')
            text += label[++index];
    }
    return text;
}

/**
 * The entries of a dbusmenu layout, as the bar's menu shows them: hidden entries left out, the rest as items,
 * separators and submenus with their own entries.
 *
 * @param {Array} layout - a `(ia{sv}av)` layout node, unpacked: [id, properties, children]
 * @returns {Array<object>} entries: {id, kind ('item', 'separator', 'submenu'), label, enabled, children}
 */
function menuEntries(layout) {
    const children = Array.isArray(layout?.[2]) ? layout[2] : [];
    const entries = [];
    for (const child of children) {
        const [id, properties = {}, grandchildren] = child;
        if (properties.visible === false)
            continue;
        let kind = 'item';
        if (properties.type === 'separator')
            kind = 'separator';
        else if (properties['children-display'] === 'submenu')
            kind = 'submenu';
        entries.push({
            id,
            kind,
            label: kind === 'separator' ? '' : plainLabel(String(properties.label ?? '')),
            enabled: properties.enabled !== false,
            children: kind === 'submenu' ? menuEntries([id, properties, grandchildren]) : [],
        });
    }
    return entries;
}

/**
 * Whether two entry lists have the same entries in the same places, so that the one can be shown by changing the
 * texts of the other in place (an open menu stays as it is).
 *
 * @param {Array<object>} first - entries
 * @param {Array<object>} second - entries
 * @returns {boolean} true when ids, kinds and submenus match
 */
function sameShape(first, second) {
    if (first.length !== second.length)
        return false;
    return first.every((entry, index) => entry.id === second[index].id && entry.kind === second[index].kind &&
        sameShape(entry.children, second[index].children));
}

/**
 * A layout with the changes of an `ItemsPropertiesUpdated` signal applied; the layout given is left as it is.
 *
 * @param {Array} layout - an unpacked layout node
 * @param {Array} updated - [[id, {name: value}], ...]
 * @param {Array} removed - [[id, [name, ...]], ...]
 * @returns {Array} the new layout
 */
function patchLayout(layout, updated, removed) {
    const changes = new Map(updated.map(([id, properties]) => [id, properties]));
    const removals = new Map(removed.map(([id, names]) => [id, names]));
    const patch = ([id, properties, children]) => {
        const next = Object.assign({}, properties, changes.get(id) ?? {});
        for (const name of removals.get(id) ?? [])
            delete next[name];
        return [id, next, (children ?? []).map(patch)];
    };
    return patch(layout);
}

/**
 * The texts of the user's language from the table of every shipped language, English where the language is not
 * shipped, as the application chooses its own.
 *
 * @param {object} table - language code to {key: text}
 * @param {Array<string>} languageNames - the user's languages, most wanted first (`GLib.get_language_names()`)
 * @returns {object} key to text
 */
function textsFor(table, languageNames) {
    for (const name of languageNames) {
        const language = name.split(/[_.@]/)[0];
        if (language && Object.prototype.hasOwnProperty.call(table, language))
            return table[language];
    }
    return table.en ?? {};
}
