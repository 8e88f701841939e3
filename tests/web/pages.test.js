// Every page loads cleanly behind the Digest login, and a reader's change is refused.
'use strict';

const {test, after} = require('node:test');
const assert = require('node:assert');
const {withUnit, openPage, closeBrowser, browser, waitFor} = require('./harness');

// Every page a browser can open, with the frame or without.
const PAGES = [
    '/', '/index.html', '/avio.html', '/audio.html', '/convert.html', '/tweak.html', '/procamp.html',
    '/caption.html', '/misc.html', '/network.html', '/snmp.html', '/alarm_config.html', '/testsignals.html',
    '/firmware.html', '/firmware.thtm', '/firmware_confirm.thtm', '/firmware_results.thtm',
    '/firmware_confirm.html', '/update_bitfile.html', '/beergoggles.html',
];

after(closeBrowser);

test('every page loads with no script error and every request answered 200', () => withUnit({}, async (unit) => {
    const problems = [];
    // Four pages at a time, each in its own browser context.
    const queue = PAGES.slice();
    const worker = async () => {
        for (let target; (target = queue.shift()) !== undefined;) await check(target);
    };
    const check = async (target) => {
        const p = await openPage(unit, target);
        try {
            // One round of every timer (1, 3 and 15 s) with the answers in.
            await p.tick(15000);
            const bad = p.responses.filter((r) => r.status !== 200);
            if (p.first.status() !== 200) problems.push(`${target}: answered ${p.first.status()}`);
            for (const e of p.errors) problems.push(`${target}: ${e}`);
            for (const r of bad) problems.push(`${target}: ${r.url} answered ${r.status}`);
            if (target.endsWith('.html') && target !== '/firmware.html' && target !== '/update_bitfile.html' &&
                target !== '/beergoggles.html' && target !== '/firmware_confirm.html') {
                // The frame is there and the page shown is marked in the navigation.
                const shown = target === '/' ? '/index.html' : target;
                const marked = await p.page.$$eval('#nav li.selected a', (as) => as.map((a) => a.getAttribute('href')));
                if (shown !== '/testsignals.html' && JSON.stringify(marked) !== JSON.stringify([shown]))
                    problems.push(`${target}: navigation marks ${JSON.stringify(marked)}`);
            }
        } finally {
            await p.close();
        }
    };
    await Promise.all([worker(), worker(), worker(), worker()]);
    assert.deepStrictEqual(problems.sort(), []);
}));

test('the first request is challenged and the Digest login passes; a wrong password gets 401', () => withUnit({}, async (unit) => {
    const b = await browser();
    const ctx = await b.newContext({httpCredentials: {username: 'reader', password: 'mint'}});
    try {
        const page = await ctx.newPage();
        const cdp = await ctx.newCDPSession(page);
        await cdp.send('Network.enable');
        const sent = [];
        cdp.on('Network.requestWillBeSentExtraInfo', (e) => sent.push(e.headers.Authorization || e.headers.authorization || ''));
        const r = await page.goto(unit.base + '/index.html');
        assert.strictEqual(r.status(), 200);
        // The browser first asks without credentials; after the 401 challenge it answers with Digest.
        await waitFor('the login requests', () => sent.length >= 2);
        assert.strictEqual(sent[0], '');
        assert.match(sent[1], /^Digest username="reader"/);
    } finally {
        await ctx.close();
    }
    const wrong = await b.newContext({httpCredentials: {username: 'reader', password: 'wrong'}});
    try {
        const page = await wrong.newPage();
        const r = await page.goto(unit.base + '/index.html');
        assert.strictEqual(r.status(), 401);
        assert.match(r.headers()['www-authenticate'] || '', /^Digest realm=/m);
    } finally {
        await wrong.close();
    }
}));

test('as reader a change is refused and the control returns to the value in force', () => withUnit({}, async (unit) => {
    await unit.set('eParamID_VideoInputSelect', 2);
    const p = await openPage(unit, '/index.html', {user: 'reader'});
    try {
        await p.tick(1000);
        const sel = p.page.locator('#eParamID_VideoInputSelect');
        assert.strictEqual(await sel.inputValue(), '2');
        await sel.selectOption('3');
        await waitFor('the refused POST', () => p.responses.some((r) => r.url === '/options?eParamID_VideoInputSelect' && r.status !== 200));
        await p.tick(3000);
        await waitFor('the control back at the value in force', async () => {
            await p.tick(1000);
            return (await p.page.locator('#eParamID_VideoInputSelect').inputValue()) === '2';
        });
        assert.strictEqual(await unit.value('eParamID_VideoInputSelect'), 2);
        // The refusal (403) counts as a failed answer: the page shows "Disconnected" and reloads
        // on the next good answer, which cancels the requests then under way.
        assert.ok(p.responses.some((r) => r.url === '/options?eParamID_VideoInputSelect' && r.status === 403));
        const unexpected = p.errors.filter((e) => !/status of 403/.test(e) && !/ net::ERR_ABORTED$/.test(e));
        assert.deepStrictEqual(unexpected, []);
    } finally {
        await p.close();
    }
}));
