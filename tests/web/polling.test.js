// Select and input controls stop polling while the change stamp stays the same, and a change made
// by another client reaches every page that shows parameters within three seconds.
'use strict';

const {test, after} = require('node:test');
const assert = require('node:assert');
const {withUnit, openPage, closeBrowser} = require('./harness');

after(closeBrowser);

// Per page: a select control that another client changes (and, where there is one, the input
// control), chosen so the change has no effect on the other controls of the page.
const PAGES = [
    ['/index.html', 'eParamID_AudioFollowVideo'],
    ['/avio.html', 'eParamID_FreezeOutput'],
    ['/audio.html', 'eParamID_AudioLevelAdjustEnable'],
    ['/convert.html', 'eParamID_UpconvertMode'],
    ['/tweak.html', 'eParamID_OutputTimingMode'],
    ['/procamp.html', 'eParamID_ProcAmpEnable'],
    ['/caption.html', 'eParamID_ClosedCaptionOptions'],
    ['/misc.html', 'eParamID_ScreenSaverEnable', 'eParamID_SysName'],
    ['/network.html', 'eParamID_IPConfig'],
    ['/snmp.html', 'eParamID_SNMPEnable'],
    ['/alarm_config.html', 'eParamID_SuppressFormatAlarm'],
    ['/testsignals.html', 'eParamID_TestPatternSelect'],
];

// Another valid value of a select parameter, from its option list.
function otherValue(unit, name) {
    const a = unit.curl(`/options?${name}`, {user: 'reader'});
    const options = [...a.body.matchAll(/\{value:"([^"]*)", text:"([^"]*)", selected:"([^"]*)"\}/g)];
    const other = options.find((o) => o[2] !== 'invalid' && o[3] !== 'true');
    assert.ok(other, `${name} has no other option:\n${a.body}`);
    return other[1];
}

// The pages one after the other on one unit: a page's changes are the only ones while it is open.
const checkPages = (pages, problems) => withUnit({}, async (unit) => {
    for (const [target, select, input] of pages) {
        const p = await openPage(unit, target);
        try {
            await p.tick(5000);
            const selects = await p.page.$$eval('select.select_control', (ss) => ss.map((s) => s.id));
            assert.ok(selects.includes(select), `${target} shows no ${select}`);
            // Two simulated minutes with nothing changed: no select asks again (the connection
            // check asks for the Remote Control list too, so that one is not counted).
            const asked = () => p.requests.filter((r) => r.method === 'GET' && selects.some((id) =>
                id !== 'eParamID_Remote' && r.url === `/options?${id}`)).length;
            const inputAsked = () => p.count(`/values?${input}`);
            const before = asked(), inputBefore = inputAsked();
            for (let s = 0; s < 12; s++) await p.tick(10000);
            if (asked() !== before) problems.push(`${target}: selects asked ${asked() - before} times in 2 minutes`);
            // The frame reads the system name every 15 s for the title, at the same address.
            if (input && inputAsked() - inputBefore > 120 / 15)
                problems.push(`${target}: ${input} asked ${inputAsked() - inputBefore} times in 2 minutes`);

            // Another client changes the value: the page shows it within three seconds.
            const value = otherValue(unit, select);
            assert.strictEqual(unit.post('options', select, value).status, 200);
            const text = `Set by curl ${target.length}`;
            if (input) assert.strictEqual(unit.post('values', input, text).status, 200);
            for (let s = 0; s < 3; s++) await p.tick(1000);
            const shown = await p.page.locator('#' + select).inputValue();
            if (shown !== value) problems.push(`${target}: ${select} shows ${shown} 3 s after the change to ${value}`);
            if (input) {
                const shownText = await p.page.locator('#' + input).inputValue();
                if (shownText !== text) problems.push(`${target}: ${input} shows "${shownText}" 3 s after the change`);
            }
            for (const e of p.errors) problems.push(`${target}: ${e}`);
        } finally {
            await p.close();
        }
    }
});

test('with the stamp unchanged the selects stop polling; a change by another client shows within 3 s', async () => {
    // Three units side by side, four pages each.
    const problems = [];
    await Promise.all([0, 1, 2].map((k) => checkPages(PAGES.filter((_, i) => i % 3 === k), problems)));
    assert.deepStrictEqual(problems.sort(), []);
});
