// The GNOME 45 build of the extension, as far as this machine (GNOME 43) can check it: gjs loads its entry point
// as a module, with every name it imports resolved: GNOME's libraries (St, Clutter) for real, the Shell's own
// modules as stand-ins that export what GNOME 45 and later export under these names. It has never run in a real
// GNOME Shell 45 or later.
//   gjs -m extension_module_test.js <folder of the builds>
// Exits 1 when it does not load, or loads as something else than an extension.

import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import System from 'system';

const [builds] = ARGV;
const uuid = 'corvane-website@quenmoor.com';
const source = Gio.File.new_for_path(`${builds}/module/${uuid}`);
const root = GLib.dir_make_tmp('corvane-extension-XXXXXX');

function write(path, text) {
    const file = Gio.File.new_for_path(`${root}/${path}`);
    GLib.mkdir_with_parents(file.get_parent().get_path(), 0o700);
    file.replace_contents(new TextEncoder().encode(text), null, false, Gio.FileCreateFlags.NONE, null);
}
function read(file) {
    return new TextDecoder().decode(file.load_contents(null)[1]);
}

// The stand-ins: the names the Shell's modules export in GNOME 45 and later.
write('shell/extensions/extension.js', `
export class Extension {
    constructor(metadata) { this.metadata = metadata; }
    get uuid() { return this.metadata.uuid; }
    get path() { return this.metadata.path; }
}`);
write('shell/ui/main.js', 'export const panel = {addToStatusArea() {}};');
write('shell/ui/panelMenu.js', 'export class Button {}');
write('shell/ui/popupMenu.js',
    'export class PopupMenuItem {} export class PopupSubMenuMenuItem {} export class PopupSeparatorMenuItem {}');

// The build, with the Shell's module addresses pointed at the stand-ins.
const copy = `${uuid}`;
for (const name of ['extension.js', 'logic.js', 'indicator.js']) {
    let text = read(source.get_child(name));
    text = text.replaceAll('resource:///org/gnome/shell/', `file://${root}/shell/`);
    write(`${copy}/${name}`, text);
}

let failed = false;
try {
    const module = await import(`file://${root}/${copy}/extension.js`);
    const {Extension} = await import(`file://${root}/shell/extensions/extension.js`);
    const Entry = module.default;
    if (typeof Entry !== 'function' || !(Entry.prototype instanceof Extension))
        throw new Error('the default export is not an Extension');
    for (const method of ['enable', 'disable']) {
        if (typeof Entry.prototype[method] !== 'function')
            throw new Error(`the extension has no ${method}()`);
    }
    const metadata = JSON.parse(read(source.get_child('metadata.json')));
    if (metadata.uuid !== uuid || !metadata['shell-version'].includes('45'))
        throw new Error(`metadata.json is not for GNOME 45: ${JSON.stringify(metadata)}`);
    print('1 passed, 0 failed');
} catch (error) {
    failed = true;
    print(`FAIL: ${error}\n${error.stack ?? ''}`);
    print('0 passed, 1 failed');
}
GLib.spawn_command_line_sync(`rm -rf ${GLib.shell_quote(root)}`);
System.exit(failed ? 1 : 0);
