// A page of another site cannot change the unit through a logged-in administrator's browser.
// Its own form posts to itself and is answered 307 to the unit's "/options", so the browser
// repeats the post there with the administrator's credentials and "Origin: null": portald refuses
// it and the System Name stays. It navigates the top window to the unit's display text or unit
// discovery with neither "Origin" nor "Referer" (the "no-referrer" policy): portald refuses both
// by the browser's Fetch metadata, and neither the display text nor a discovery runs.
'use strict';

const {test, after} = require('node:test');
const assert = require('node:assert');
const dgram = require('node:dgram');
const http = require('node:http');
const {withUnit, openPage, closeBrowser, waitFor} = require('./harness');

after(closeBrowser);

// The page whose form posts itself at once to "/go".
const POSTING_PAGE = `<!DOCTYPE html><html><body>
<form id="f" method="POST" action="/go">
<input name="paramName" value="eParamID_SysName"><input name="newValue" value="taken-over">
</form><script>document.getElementById('f').submit();</script></body></html>`;

// The page whose link, followed at once, takes the top window to `target` without a referrer.
const navigatingPage = (target) => `<!DOCTYPE html><html><body>
<a id="a" href="${target}" target="_top" referrerpolicy="no-referrer">the unit</a>
<script>document.getElementById('a').click();</script></body></html>`;

// The other site, on another loopback address: "/" is `page`, "/go" sends a post on to
// `target` with 307 (the method and the body are kept).
function otherSite(page, target = null) {
    const server = http.createServer((req, res) => {
        if (req.method === 'POST' && req.url === '/go') {
            req.resume();
            res.writeHead(307, {Location: target});
            res.end();
            return;
        }
        res.writeHead(200, {'Content-Type': 'text/html'});
        res.end(page);
    });
    return new Promise((resolve, reject) => {
        server.on('error', reject);
        server.listen(0, '127.0.0.2', () => resolve(server));
    });
}

test('a post of another site redirected with 307 to /options is refused and changes nothing', () => withUnit({}, async (unit) => {
    await unit.setText('eParamID_SysName', 'kx9-studio-a');
    const site = await otherSite(POSTING_PAGE, `${unit.base}/options?eParamID_SysName`);
    try {
        const p = await openPage(unit, null, {user: 'admin', clock: false});
        await p.page.goto(`http://127.0.0.2:${site.address().port}/`, {waitUntil: 'commit'});
        const answer = await waitFor('the browser\'s post to /options', () =>
            p.responses.find((r) => r.url.startsWith('/options') && r.status !== 401));
        const post = p.requests.find((r) => r.url.startsWith('/options'));
        assert.strictEqual(post.method, 'POST');                 // the browser did repeat the post
        assert.match(post.body || '', /newValue=taken-over/);
        assert.strictEqual(answer.status, 403);
        assert.strictEqual(await unit.text('eParamID_SysName'), 'kx9-studio-a');
        // The administrator's own page still changes it.
        assert.strictEqual(unit.post('options', 'eParamID_SysName', 'kx9-studio-b').status, 200);
        await waitFor('the new System Name', async () => (await unit.text('eParamID_SysName')) === 'kx9-studio-b');
        await p.close();
    } finally {
        await new Promise((r) => site.close(r));
    }
}));

// Counts the discovery queries sent to the unit's discovery port (every fake unit there hears
// the broadcast as this socket does).
function discoveryListener(port) {
    const socket = dgram.createSocket({type: 'udp4', reuseAddr: true});
    const listener = {queries: 0, close: () => new Promise((r) => socket.close(r))};
    socket.on('message', () => { listener.queries++; });
    return new Promise((resolve, reject) => {
        socket.on('error', reject);
        socket.bind(port, '0.0.0.0', () => resolve(listener));
    });
}

test('a navigation of another site without Origin or Referer runs neither the display text nor a discovery', () => withUnit({create: true}, async (unit) => {
    const listener = await discoveryListener(unit.discoveryPort);
    try {
        const statuses = {};
        for (const target of ['/options?beergoggles', '/nubs?action=discover_nubs&board_type=65472']) {
            const site = await otherSite(navigatingPage(unit.base + target));
            try {
                const p = await openPage(unit, null, {user: 'admin', clock: false});
                const sent = [];
                p.page.on('response', (r) => {
                    if (r.url() === unit.base + target && r.status() !== 401) sent.push(r.request().allHeaders());
                });
                await p.page.goto(`http://127.0.0.2:${site.address().port}/`, {waitUntil: 'commit'});
                const answer = await waitFor(`the navigation to ${target}`, () =>
                    p.responses.find((r) => r.url === target && r.status !== 401));
                const headers = await sent[0];
                // The browser sent the login with neither header, and said where it came from.
                assert.strictEqual(headers.origin, undefined, target);
                assert.strictEqual(headers.referer, undefined, target);
                assert.strictEqual(headers['sec-fetch-site'], 'cross-site', target);
                statuses[target] = answer.status;
                await p.close();
            } finally {
                await new Promise((r) => site.close(r));
            }
        }
        assert.deepStrictEqual(statuses, {'/options?beergoggles': 403, '/nubs?action=discover_nubs&board_type=65472': 403});
        assert.doesNotMatch(unit.tool(['programs']).output, /splashtext/);
        assert.strictEqual(listener.queries, 0);

        // The unit's own network page still runs a discovery.
        const p = await openPage(unit, '/network.html', {user: 'admin'});
        const found = await waitFor('the page\'s discovery', () =>
            p.responses.find((r) => r.url.startsWith('/nubs?')));
        assert.strictEqual(found.status, 200);
        assert.ok(listener.queries > 0);
        assert.deepStrictEqual(p.errors, []);
        await p.close();
    } finally {
        await listener.close();
    }
}));
