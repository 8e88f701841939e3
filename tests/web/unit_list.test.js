// The network page's list of units: this product's units and the others in two tables, each
// description shown as text and linked by the unit's address.
'use strict';

const {test, after} = require('node:test');
const assert = require('node:assert');
const {withUnit, openPage, closeBrowser, waitFor} = require('./harness');

after(closeBrowser);

const cells = (p, table) => p.page.$$eval(`#${table} td`, (tds) => tds.map((td) => {
    const a = td.querySelector('a');
    return [td.textContent.trim(), a ? a.getAttribute('href') : null];
}));
const rowLengths = (p, table) => p.page.$$eval(`#${table} tr`, (trs) => trs.map((tr) => tr.cells.length));
const shown = (p, id) => p.page.evaluate((i) => document.getElementById(i).style.display !== 'none', id);

test('units of board types 64 and 2 in their two tables; markup in a description shows as text', () => withUnit({}, async (unit) => {
    // Two of this product (their serial numbers become the descriptions) and one of another
    // product with seven boards, whose description holds markup.
    const ours1 = await unit.nub(['127.0.0.2', '64', 'KX9 converter', '12'], 'nub 127.0.0.2');
    await unit.nub(['127.0.0.3', '2', '<img src=x onerror=alert(1)>', '--boards', '7'], 'nub 127.0.0.3');
    const ours2 = await unit.nub(['127.0.0.4', '64', 'KX9 converter', '-5'], 'nub 127.0.0.4');

    const p = await openPage(unit, '/network.html', {paused: true});
    try {
        await waitFor('the unit list', async () => (await p.page.textContent('#nubs_searching')) === '' &&
                                                    (await cells(p, 'nubs_ours')).length > 0);
        assert.deepStrictEqual(await cells(p, 'nubs_ours'),
            [['7R0012', 'http://127.0.0.2/'], ['ENG0005', 'http://127.0.0.4/']]);
        // The description is cut to fit its 31 characters with the sender's address before it;
        // six units a row.
        const other = ['<img src=x onerror=a', 'http://127.0.0.3/'];
        assert.deepStrictEqual(await cells(p, 'nubs_others'), Array(7).fill(other));
        assert.deepStrictEqual(await rowLengths(p, 'nubs_others'), [6, 1]);
        assert.strictEqual(await shown(p, 'nubs_others_block'), true);
        assert.strictEqual(await shown(p, 'nubs_hint'), false);
        assert.strictEqual(await p.page.locator('img').count(), 0);
        assert.deepStrictEqual(p.dialogs, []);

        // Without units of this product, a click on the heading searches again and shows the hint.
        await ours1.stop();
        await ours2.stop();
        await p.page.click('#nubs_heading a');
        await waitFor('the second search', async () => (await p.page.textContent('#nubs_searching')) === '' &&
                                                       (await cells(p, 'nubs_ours')).length === 0);
        assert.deepStrictEqual(await cells(p, 'nubs_others'), Array(7).fill(other));
        assert.strictEqual(await shown(p, 'nubs_hint'), true);
        assert.deepStrictEqual(p.errors, []);
    } finally {
        await p.close();
    }
}));
