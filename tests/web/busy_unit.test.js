// A page used while scripts poll the unit: clients asking /values back to back never keep the
// page's System Name set from its turns at the exchange, so the set is answered 200 and the page
// stays connected (no 503, no reload).
'use strict';

const {test, before, after} = require('node:test');
const assert = require('node:assert');
const http = require('node:http');
const {Unit, openPage, closeBrowser, waitFor, USERS} = require('./harness');

let unit;
before(async () => { unit = await Unit.start(); });
after(async () => { await closeBrowser(); if (unit) await unit.close(); });

// `count` clients, each asking a value again as soon as it has its answer, on a kept-alive
// connection as a monitoring script does. stop() ends them and gives the answers' statuses.
function pollers(count) {
    const agent = new http.Agent({keepAlive: true, maxSockets: count});
    const auth = 'Basic ' + Buffer.from(`${USERS.reader.username}:${USERS.reader.password}`).toString('base64');
    const statuses = [];
    let running = true;
    const one = () => new Promise((resolve) => {
        const req = http.get(`${unit.base}/values?eParamID_VideoInputSelect`, {agent, headers: {Authorization: auth}},
            (res) => { res.resume(); res.on('end', () => resolve(res.statusCode)); });
        req.on('error', () => resolve(0));
    });
    const loops = Array.from({length: count}, async () => {
        while (running) statuses.push(await one());
    });
    return {
        statuses,
        async stop() {
            running = false;
            await Promise.all(loops);
            agent.destroy();
            return statuses;
        },
    };
}

test('a System Name set from the page beside clients polling back to back is answered and the page stays', async () => {
    for (const count of [2, 10]) {
        const polling = pollers(count);
        const p = await openPage(unit, '/misc.html', {user: 'admin', paused: true});
        try {
            await waitFor(`${count} clients polling`, () => polling.statuses.length >= 4 * count);
            const name = `Busy ${count}`;
            await p.page.fill('#eParamID_SysName', name);
            await p.page.click('#eParamID_SysName_apply');
            await p.settle();
            await waitFor('the name in the stand-in', async () => (await unit.text('eParamID_SysName')) === name);
            // The polls of the page's next seconds: a page that had seen a failed answer would
            // reload at the first good one.
            await p.tick(5000);
            const posts = p.responses.filter((r) => r.url.startsWith('/values?eParamID_SysName'));
            assert.ok(posts.length > 0, 'the set was posted');
            assert.deepStrictEqual(p.responses.filter((r) => r.status !== 200), [], `${count} polling`);
            assert.strictEqual(p.count('/misc.html'), 1, `the page was not reloaded (${count} polling)`);
            assert.strictEqual(await p.page.inputValue('#eParamID_SysName'), name);
            assert.deepStrictEqual(p.errors, []);
        } finally {
            await p.close();
            const statuses = await polling.stop();
            assert.deepStrictEqual(statuses.filter((s) => s !== 200), [], `the polls of ${count} clients`);
        }
    }
});
