// The alarm table, the audio level spinner and the system name field; a system name holding
// markup is shown as text.
'use strict';

const {test, before, after} = require('node:test');
const assert = require('node:assert');
const {Unit, openPage, closeBrowser, waitFor} = require('./harness');

// One unit for the file: each test sets the values it reads.
let unit;
before(async () => { unit = await Unit.start(); });
after(async () => { await closeBrowser(); if (unit) await unit.close(); });

const alarmRows = (p) => p.page.$$eval('#eParamID_Alarm tr', (rs) => rs.map((r) => `${r.className}: ${r.textContent}`));

test('the alarm table has one row per alarm bit and follows the alarm word', async () => {
    const cases = [
        {word: 5, rows: ['fault: HW Error', 'fault: Format Error']},
        {word: 0, rows: ['no_alarm: No Alarm']},
        {word: 0x2001, rows: ['fault: HW Error', 'fault: Safe Boot Mode']},
    ];
    const p = await openPage(unit, '/index.html', {paused: true});
    try {
        for (const c of cases) {
            await unit.set('eParamID_Alarm', c.word);
            // The status text's 3-second poll brings the new stamp, then the alarm control's
            // 1-second poll reads the list again.
            const want = JSON.stringify(c.rows);
            await p.tickUntil(`alarm word ${c.word}`, async () => JSON.stringify(await alarmRows(p)) === want, 4000);
        }
        assert.deepStrictEqual(p.errors, []);
    } finally {
        await p.close();
    }
});

test('a spinner held up to 1.5 dB posts 3 once, on release', async () => {
    await unit.set('eParamID_AudioLevelAdjustEnable', 1);
    const p = await openPage(unit, '/audio.html', {user: 'admin', paused: true});
    try {
        const up = p.page.locator('#eParamID_AudioLevelChannel1 .spinner_up');
        const shown = p.page.locator('#eParamID_AudioLevelChannel1 .spinner_value');
        // The page shows the level spinners once its 1-second view has read level adjust.
        await p.tickUntil('the spinner shown', () => up.isVisible(), 2000);
        assert.strictEqual(await shown.textContent(), '0.0 dB');
        const posts = () => p.requests.filter((r) => r.method === 'POST');
        await up.hover();
        await p.page.mouse.down();
        assert.strictEqual(await shown.textContent(), '0.5 dB');
        // Held: a step after 400 ms, the next one sooner.
        await p.tick(400);
        assert.strictEqual(await shown.textContent(), '1.0 dB');
        await p.tick(280);
        assert.strictEqual(await shown.textContent(), '1.5 dB');
        assert.deepStrictEqual(posts(), [], 'nothing is posted while the button is held');
        await p.page.mouse.up();
        await p.settle();
        assert.deepStrictEqual(posts().map((r) => `${r.url} ${r.body}`),
            ['/options?eParamID_AudioLevelChannel1 paramName=eParamID_AudioLevelChannel1&newValue=3']);
        // A set is not answered by frontd: the stand-in takes it in its next frame.
        await waitFor('the level in the stand-in', async () => (await unit.value('eParamID_AudioLevelChannel1')) === 3);
        // The next poll reads the value back and shows it the same.
        await p.tick(3000);
        assert.strictEqual(await shown.textContent(), '1.5 dB');
        assert.deepStrictEqual(p.errors, []);
    } finally {
        await p.close();
    }
});

test('a typed system name is posted with "." for each double quote, semicolon, "<" and ">"', async () => {
    const p = await openPage(unit, '/misc.html', {user: 'admin', paused: true});
    try {
        const typed = 'St "A"; <1>&\'x';
        const cleaned = 'St .A.. .1.&\'x';
        await p.page.fill('#eParamID_SysName', typed);
        await p.page.click('#eParamID_SysName_apply');
        await p.settle();
        const posts = p.requests.filter((r) => r.method === 'POST');
        assert.deepStrictEqual(posts.map((r) => [r.url, new URLSearchParams(r.body).get('newValue')]),
            [['/values?eParamID_SysName', cleaned]]);
        assert.strictEqual(await p.page.inputValue('#eParamID_SysName'), cleaned);
        // A set of a text is not answered by frontd: the stand-in takes it in its next frame.
        await waitFor('the name in the stand-in', async () => (await unit.text('eParamID_SysName')) === cleaned);
        assert.deepStrictEqual(p.errors, []);
    } finally {
        await p.close();
    }
});

test('a system name holding markup, set with curl, shows as text and runs nothing', async () => {
    // The values handler keeps the first 20 characters: cut markup, and a whole element.
    const names = ['"</script><img src=x onerror=alert(1)>', '<svg/onload=alert()>'];
    const shownAsText = async (p, stored) => {
        assert.strictEqual(await p.page.textContent('#header_text'), stored);
        assert.strictEqual(await p.page.title(), 'KX9: ' + stored);
        assert.strictEqual(await p.page.inputValue('#eParamID_SysName'), stored);
        assert.strictEqual(await p.page.locator('img, svg, script:not([src])').count(), 0);
        assert.deepStrictEqual(p.dialogs, []);
        assert.deepStrictEqual(p.errors, []);
    };
    for (const name of names) {
        await unit.setText('eParamID_SysName', 'Plain');
        let p = await openPage(unit, '/misc.html', {paused: true});
        try {
            assert.strictEqual(await p.page.textContent('#header_text'), 'Plain');
            assert.strictEqual(unit.post('values', 'eParamID_SysName', name).status, 200);
            const stored = name.slice(0, 20);
            await waitFor('the name in the stand-in', async () => (await unit.text('eParamID_SysName')) === stored);
            // The 15-second refresh takes the new name into the header and the title.
            await p.tick(15000);
            await shownAsText(p, stored);
            await p.close();
            // A page opened now shows it the same way from the start.
            p = await openPage(unit, '/misc.html', {paused: true});
            await p.settle();
            await shownAsText(p, stored);
        } finally {
            await p.close();
        }
    }
});
