// The pure part of the GNOME Shell extension under plain gjs, in both builds: the GNOME 43/44 build as the Shell
// loads it (`imports`) and the GNOME 45 build as a module.
//   gjs -m extension_logic_test.js <folder of the builds>
// Prints one line per failed check and exits 1 if any failed.

import System from 'system';

const [builds] = ARGV;
const uuid = 'corvane-website@quenmoor.com';
imports.searchPath.unshift(`${builds}/imports/${uuid}`);
const flavours = {
    imports: imports.logic,
    module: await import(`file://${builds}/module/${uuid}/logic.js`),
};

let failures = 0;
let checks = 0;
function check(name, actual, expected) {
    checks++;
    if (JSON.stringify(actual) === JSON.stringify(expected))
        return;
    failures++;
    print(`FAIL ${name}: got ${JSON.stringify(actual)}, expected ${JSON.stringify(expected)}`);
}

// A layout node as GetLayout gives it once unpacked: [id, properties, children].
const node = (id, properties, children = []) => [id, properties, children];

// The application's menu with no session: state line, separator, the start submenu, separator, commands.
const idleLayout = node(0, {'children-display': 'submenu'}, [
    node(1, {label: 'Off', enabled: false}),
    node(2, {type: 'separator'}),
    node(3, {label: '_Start', 'children-display': 'submenu'}, [
        node(4, {label: 'Until Stopped'}),
        node(5, {label: '30 Minutes'}),
        node(6, {type: 'separator'}),
        node(7, {label: 'Custom…'}),
    ]),
    node(8, {label: 'Stop', visible: false}),
    node(9, {type: 'separator'}),
    node(10, {label: 'Settings…'}),
    node(11, {label: 'Save __all'}),
]);

for (const [flavour, logic] of Object.entries(flavours)) {
    const name = what => `${flavour}: ${what}`;

    // The same three states as the tray icon; only the outline follows the bar's colour.
    for (const [symbol, file, tinted] of [
        ['cup.and.saucer', 'cup.and.saucer-symbolic.svg', false],
        ['cup.and.saucer.fill', 'cup.and.saucer.fill-symbolic.svg', true],
        ['cup.and.heat.waves.fill', 'cup.and.heat.waves.fill-symbolic.svg', true],
        ['', 'cup.and.saucer-symbolic.svg', false],
        ['../../etc/passwd', 'cup.and.saucer-symbolic.svg', false],
    ])
        check(name(`symbol "${symbol}"`), logic.symbolLook(symbol), {file, tinted});

    for (const [label, text] of [
        ['_Start', 'Start'],
        ['Save __all', 'Save _all'],
        ['a___b', 'a_b'],
        ['trailing_', 'trailing'],
        ['On, 29:41 left', 'On, 29:41 left'],
    ])
        check(name(`label "${label}"`), logic.plainLabel(label), text);

    const entries = logic.menuEntries(idleLayout);
    check(name('entries in order, hidden left out'), entries.map(entry => [entry.id, entry.kind, entry.label]), [
        [1, 'item', 'Off'], [2, 'separator', ''], [3, 'submenu', 'Start'], [9, 'separator', ''],
        [10, 'item', 'Settings…'], [11, 'item', 'Save _all'],
    ]);
    check(name('disabled lines stay disabled'), entries.map(entry => entry.enabled),
        [false, true, true, true, true, true]);
    check(name('submenu entries'), entries[2].children.map(entry => [entry.id, entry.kind, entry.label]),
        [[4, 'item', 'Until Stopped'], [5, 'item', '30 Minutes'], [6, 'separator', ''], [7, 'item', 'Custom…']]);
    check(name('an empty layout'), logic.menuEntries(node(0, {})), []);
    check(name('no layout'), logic.menuEntries(undefined), []);

    // The countdown retitles the first line: same shape, shown in place.
    const counting = logic.patchLayout(idleLayout, [[1, {label: 'On, 29:41 left'}]], []);
    check(name('patched label'), logic.menuEntries(counting)[0].label, 'On, 29:41 left');
    check(name('patch leaves the old layout'), logic.menuEntries(idleLayout)[0].label, 'Off');
    check(name('same shape after a retitle'),
        logic.sameShape(logic.menuEntries(idleLayout), logic.menuEntries(counting)), true);
    // A session: Stop appears, Start goes; a new shape, built anew.
    const running = logic.patchLayout(idleLayout, [[8, {visible: true}], [3, {visible: false}]], []);
    check(name('shape of a session'), logic.sameShape(logic.menuEntries(idleLayout), logic.menuEntries(running)),
        false);
    check(name('removed property'),
        logic.menuEntries(logic.patchLayout(idleLayout, [], [[1, ['enabled']]]))[0].enabled, true);
    const nested = logic.patchLayout(idleLayout, [[5, {label: '30 Min.'}]], []);
    check(name('a submenu entry patched'), logic.menuEntries(nested)[2].children[1].label, '30 Min.');
    check(name('a submenu change keeps the shape'),
        logic.sameShape(logic.menuEntries(idleLayout), logic.menuEntries(nested)), true);

    const table = {en: {'extension.start': 'Start'}, de: {'extension.start': 'Starten'}};
    for (const [languages, text] of [
        [['de_DE.UTF-8', 'de_DE', 'de', 'C'], 'Starten'],
        [['de_AT', 'de', 'C'], 'Starten'],
        [['fr_FR', 'fr', 'de', 'C'], 'Starten'],
        [['fr_FR', 'fr', 'C'], 'Start'],
        [['C'], 'Start'],
        [[], 'Start'],
    ])
        check(name(`texts for ${languages.join(' ')}`), logic.textsFor(table, languages)['extension.start'], text);
}

print(`${checks - failures} passed, ${failures} failed`);
System.exit(failures === 0 ? 0 : 1);
