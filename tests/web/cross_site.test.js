// A page of another site cannot change the unit through a logged-in administrator's browser: its
// own form posts to itself and is answered 307 to the unit's "/options", so the browser repeats
// the post there with the administrator's credentials and "Origin: null". portald refuses it and
// the System Name stays.
'use strict';

const {test, after} = require('node:test');
const assert = require('node:assert');
const http = require('node:http');
const {withUnit, openPage, closeBrowser, waitFor} = require('./harness');

after(closeBrowser);

// The other site, on another loopback address: "/" is a page whose form posts itself at once,
// "/go" sends the post on to `target` with 307 (the method and the body are kept).
function otherSite(target) {
    const page = `<!DOCTYPE html><html><body>
<form id="f" method="POST" action="/go">
<input name="paramName" value="eParamID_SysName"><input name="newValue" value="taken-over">
</form><script>document.getElementById('f').submit();</script></body></html>`;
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
    const site = await otherSite(`${unit.base}/options?eParamID_SysName`);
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
