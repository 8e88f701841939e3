// The connection status: stopping frontd's side shows "Disconnected" and the controls keep their
// state; when it answers again the page reloads, except on the firmware pages.
'use strict';

const {test, before, after} = require('node:test');
const assert = require('node:assert');
const {Unit, openPage, closeBrowser} = require('./harness');

// One unit for the file; portald gives up on frontd after 2 s (real time), so that failed answers
// come soon, while a stand-in on a loaded machine still answers in time.
let unit;
before(async () => { unit = await Unit.start({conf: ['reply_wait_ms=2000']}); });
after(async () => { await closeBrowser(); if (unit) await unit.close(); });

const PAGES = [
    {page: '/index.html', reloads: true},
    {page: '/firmware.thtm', reloads: false},
    {page: '/firmware_confirm.thtm', reloads: false},
];

for (const c of PAGES) {
    test(`${c.page}: "Disconnected" while frontd does not answer, then ${c.reloads ? 'a reload' : 'no reload'}`, async () => {
        if (!unit.peer) await unit.startPeer();   // a test before this one failed midway
        await unit.set('eParamID_VideoInputSelect', 2);
        const p = await openPage(unit, c.page, {paused: true});
        try {
            let loads = 0;
            p.page.on('load', () => { loads += 1; });
            const status = () => p.page.evaluate(() => {
                const e = document.getElementById('connection_status');
                return e ? [e.textContent, e.style.color] : null;
            }).catch(() => null);   // while the page reloads
            const statusIs = async (text) => ((await status()) || [''])[0] === text;
            await p.tickUntil('Connected', () => statusIs('Connected'), 2000);
            const select = c.reloads ? p.page.locator('#eParamID_VideoInputSelect') : null;
            if (select) assert.strictEqual(await select.inputValue(), '2');
            await p.page.evaluate(() => { window.kept = 'this page'; });

            await unit.stopPeer();
            await p.tickUntil('Disconnected', () => statusIs('Disconnected'), 5000);
            assert.deepStrictEqual(await status(), ['Disconnected', 'red']);
            if (select) {
                // The controls keep their state while the answers fail.
                await p.tick(3000);
                assert.strictEqual(await select.inputValue(), '2');
                assert.strictEqual(await select.isDisabled(), false);
            }

            await unit.startPeer();
            await p.tickUntil('Connected again', () => statusIs('Connected'), 12000);
            const kept = await p.page.evaluate(() => window.kept);
            if (c.reloads) {
                assert.strictEqual(loads, 1);
                assert.strictEqual(kept, undefined);
            } else {
                assert.strictEqual(loads, 0);
                assert.strictEqual(kept, 'this page');
            }
            // Failed answers are expected here (500: frontd did not answer; 503: the request
            // could not get the exchange before its deadline), and a reload cancels the requests
            // under way.
            const unexpected = p.errors.filter((e) => !/status of 50[03]/.test(e) && !/ net::ERR_ABORTED$/.test(e));
            assert.deepStrictEqual(unexpected, []);
        } finally {
            await p.close();
        }
    });
}
