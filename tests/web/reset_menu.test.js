// The Reset To Factory context menu of the select and spinner controls.
'use strict';

const {test, before, after} = require('node:test');
const assert = require('node:assert');
const {Unit, openPage, closeBrowser, waitFor} = require('./harness');

const LOCAL_ONLY_ALERT = 'Remote control is off. Enable it with the Remote button on the front panel.';

// Each control: its page, its parameter, a value other than the factory one, what it shows and
// how it shows a value.
const CONTROLS = [
    {page: '/index.html', param: 'eParamID_OutputFormat', changed: 3,
     shown: (p) => p.page.inputValue('#eParamID_OutputFormat'), as: (v) => String(v)},
    {page: '/audio.html', param: 'eParamID_AudioLevelChannel1', changed: 7, before: {eParamID_AudioLevelAdjustEnable: 1},
     shown: (p) => p.page.textContent('#eParamID_AudioLevelChannel1 .spinner_value'), as: (v) => `${(v / 2).toFixed(1)} dB`},
];

// One unit for the file: each test sets the values it reads.
let unit;
const factory = {};  // the fresh stand-in's values of the controls
before(async () => {
    unit = await Unit.start();
    for (const c of CONTROLS) factory[c.param] = await unit.value(c.param);
});
after(async () => { await closeBrowser(); if (unit) await unit.close(); });

for (const c of CONTROLS) {
    for (const remote of [0, 1]) {
        const title = `${c.param}: Reset To Factory with Remote Control ${remote} ` +
                      (remote === 1 ? 'alerts and sends nothing' : 'posts to /config');
        test(title, async () => {
            for (const [name, v] of Object.entries(c.before || {})) await unit.set(name, v);
            assert.notStrictEqual(factory[c.param], c.changed);
            await unit.set(c.param, c.changed);
            await unit.set('eParamID_Remote', remote);
            const p = await openPage(unit, c.page, {user: 'admin', paused: true});
            try {
                // The controls have their first answers, and the audio page its 1-second view.
                await p.settle();
                await p.tick(1000);
                assert.strictEqual(await c.shown(p), c.as(c.changed));
                await p.page.click(`#${c.param}`, {button: 'right'});
                const item = p.page.locator('#kx9_menu a');
                assert.strictEqual(await item.textContent(), 'Reset To Factory');
                await item.click();
                await p.settle();
                const resets = p.requests.filter((r) => r.url === '/config');
                if (remote === 1) {
                    assert.deepStrictEqual(p.dialogs, [LOCAL_ONLY_ALERT]);
                    assert.deepStrictEqual(resets, []);
                    assert.strictEqual(await unit.value(c.param), c.changed);
                } else {
                    assert.deepStrictEqual(p.dialogs, []);
                    assert.deepStrictEqual(resets.map((r) => [r.method, r.body]),
                        [['POST', `action=reset&paramid=${c.param}`]]);
                    await waitFor('the factory value in the stand-in', async () => (await unit.value(c.param)) === factory[c.param]);
                    // The control follows within a few seconds (a new stamp, then its poll).
                    const want = c.as(factory[c.param]);
                    for (let t = 0; t < 4000 && (await c.shown(p)) !== want; t += 1000) await p.tick(1000);
                    assert.strictEqual(await c.shown(p), want);
                }
                assert.strictEqual(await p.page.locator('#kx9_menu').count(), 0, 'the menu is closed');
                assert.deepStrictEqual(p.errors, []);
            } finally {
                await p.close();
            }
        });
    }
}
