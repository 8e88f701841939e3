// The frame's status line and title, and a select control's option list and change.
'use strict';

const {test, after} = require('node:test');
const assert = require('node:assert');
const {withUnit, openPage, closeBrowser, waitFor} = require('./harness');

after(closeBrowser);

test('status line: address, serial number, version, connection; the title follows the system name', () =>
    withUnit({mac: '02:4b:58:39:00:0c'}, async (unit) => {
        await unit.set('eParamID_IPConfig', 0);  // the default address copy: 192.168.0.2
        await unit.setText('eParamID_SysName', 'Studio 4');
        const p = await openPage(unit, '/index.html');
        await p.tick(1000);
        const text = (id) => p.page.textContent('#' + id);
        assert.strictEqual(await text('status_ip'), '192.168.0.2');
        assert.strictEqual(await text('status_serial'), '7R0012');
        assert.strictEqual(await text('status_version'), '2.0.2.29');
        assert.strictEqual(await text('connection_status'), 'Connected');
        assert.strictEqual(await p.page.title(), 'KX9: Studio 4');
        assert.strictEqual(await text('header_text'), 'Studio 4');
        // The name is read again every 15 seconds.
        await unit.setText('eParamID_SysName', 'Truck B');
        await p.tick(13000);
        assert.strictEqual(await p.page.title(), 'KX9: Studio 4');
        await p.tick(1000);
        assert.strictEqual(await p.page.title(), 'KX9: Truck B');
        assert.strictEqual(await text('header_text'), 'Truck B');
        assert.deepStrictEqual(p.errors, []);
        await p.close();

        // A negative serial number (bit 0x80 of the MAC's fourth byte) is an engineering unit.
        await unit.stopPeer();
        unit.setMac('02:4b:58:b9:00:05');
        await unit.startPeer();
        const q = await openPage(unit, '/');
        await q.tick(1000);
        assert.strictEqual(await q.page.textContent('#status_serial'), 'ENG0005');
        assert.deepStrictEqual(q.errors, []);
        await q.close();
    }));

test('Output Format with Frame Rates 1: only the 50 Hz family, each option keeping its value', () =>
    withUnit({}, async (unit) => {
        await unit.set('eParamID_FrameRateMode', 1);
        const p = await openPage(unit, '/index.html', {user: 'admin'});
        await p.tick(1000);
        const sel = p.page.locator('#eParamID_OutputFormat');
        const options = await sel.locator('option').evaluateAll((os) => os.map((o) => [o.value, o.textContent]));
        assert.deepStrictEqual(options, [
            ['0', 'Follow INPUT'], ['1', 'Follow REF'], ['4', 'HD 1080i 50'], ['9', 'HD 720p 50'], ['11', 'SD 625   50'],
        ]);

        // A change posts the value; until the answer comes the control is disabled and red.
        const release = await p.hold('**/options?eParamID_OutputFormat');
        await sel.selectOption('9');
        await waitFor('the POST', () => p.requests.some((r) => r.method === 'POST'));
        const post = p.requests.find((r) => r.method === 'POST');
        assert.strictEqual(post.url, '/options?eParamID_OutputFormat');
        assert.deepStrictEqual(Object.fromEntries(new URLSearchParams(post.body)),
                               {paramName: 'eParamID_OutputFormat', newValue: '9'});
        const look = () => sel.evaluate((s) => ({disabled: s.disabled, color: s.style.color}));
        assert.deepStrictEqual(await look(), {disabled: true, color: 'red'});
        await p.tick(3000);  // polls meanwhile leave it alone
        assert.deepStrictEqual(await look(), {disabled: true, color: 'red'});
        release();
        await waitFor('the answer', async () => !(await look()).disabled);
        assert.deepStrictEqual(await look(), {disabled: false, color: ''});
        assert.strictEqual(await sel.inputValue(), '9');
        assert.strictEqual(await unit.value('eParamID_OutputFormat_3'), 9);
        assert.deepStrictEqual(p.errors, []);
        await p.close();
    }));
