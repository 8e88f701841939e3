// The browser tests' harness: a private unit (a fresh root prefix with the frontd stand-in and
// portald on a free loopback port), Debian's chromium driven by playwright-core, and helpers to
// set and read values, post as curl would, and watch what a page asks for.
//
// Every test file makes its own units; each unit is torn down (processes stopped by their pids
// and reaped, the root's message queues removed, the root removed) when the test ends, also when
// it fails.
'use strict';

const assert = require('node:assert');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const dgram = require('node:dgram');
const os = require('node:os');
const path = require('node:path');

// Where the pages' simulated clock starts.
const CLOCK_START = Date.UTC(2026, 0, 1);
const INSTALL_HINT = 'run `bash scripts/install-deps.sh` (it installs chromium and runs `npm ci` in tests/web)';
const CHROMIUM = process.env.KX9_CHROMIUM || '/usr/bin/chromium';

// Budgets in real time. Each bounds a wait for an event (a program's start, an answer, an exit)
// that comes in moments on an idle machine; they are set for a machine loaded far beyond its cores
// (the sanitizer builds of portald and the stand-in, chromium and other jobs beside them), since a
// test waits for the event and a budget only bounds how long a real fault takes to show. Simulated
// time (the pages' clock) is never waited for in real time.
const BUDGET = {
    wait: 60000,       // waitFor: a condition the test waits on
    stop: 30000,       // a program's exit after its signal, before SIGKILL
    tool: 120000,      // one kx9sim run
    curlSeconds: 60,   // one curl request (--max-time)
    launch: 120000,    // chromium's start
    action: 60000,     // a page's navigation or action in playwright
    replyMs: 5000,     // portald's wait for the stand-in's answer (reply_wait_ms): an answer that
                       // comes later shows as a failure on the page
};

// The users of a fresh portald.conf.
const USERS = {
    admin: {username: 'admin', password: 'Qx7pLm2VwR9sTb4nKc8hZg=='},
    reader: {username: 'reader', password: 'mint'},
};

// playwright-core, or a clear failure naming the install step.
function playwright() {
    const major = parseInt(process.versions.node.split('.')[0], 10);
    if (major < 20) throw new Error(`the browser tests need Node.js 20 or later, found ${process.version}: ${INSTALL_HINT}`);
    try {
        return require('playwright-core');
    } catch (e) {
        throw new Error(`playwright-core is not installed in tests/web/node_modules: ${INSTALL_HINT}`);
    }
}

// The built programs, passed by CTest in environment variables.
function program(name) {
    const p = process.env[name];
    assert.ok(p, `${name} is not set: run the browser tests through ctest (build/asan: ctest -R browser_)`);
    assert.ok(fs.existsSync(p), `${name}=${p} does not exist: build it first`);
    return p;
}

// Bounded wait for a condition, checked every `every` ms of real time.
async function waitFor(what, check, {timeoutMs = BUDGET.wait, every = 20} = {}) {
    const end = Date.now() + timeoutMs;
    for (;;) {
        const v = await check();
        if (v) return v;
        if (Date.now() > end) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
        await new Promise((r) => setTimeout(r, every));
    }
}

function freePort(kind) {
    return new Promise((resolve, reject) => {
        if (kind === 'udp') {
            const s = dgram.createSocket('udp4');
            s.bind(0, '127.0.0.1', () => {
                const port = s.address().port;
                s.close(() => resolve(port));
            });
            s.on('error', reject);
        } else {
            const s = net.createServer();
            s.listen(0, '127.0.0.1', () => {
                const port = s.address().port;
                s.close(() => resolve(port));
            });
            s.on('error', reject);
        }
    });
}

// A child process of the harness, stopped by its pid; its output goes to a file of the root.
class Child {
    constructor(argv, env, logFile, {stdin = 'ignore'} = {}) {
        this.argv = argv;
        this.logFile = logFile;
        const out = fs.openSync(logFile, 'a');
        this.proc = childProcess.spawn(argv[0], argv.slice(1), {env, stdio: [stdin, out, out]});
        fs.closeSync(out);
        this.exit = new Promise((resolve) => {
            this.proc.on('exit', (code, signal) => resolve({code, signal}));
            this.proc.on('error', (err) => resolve({code: -1, signal: null, error: err}));
        });
        this.ended = null;
        this.exit.then((e) => { this.ended = e; });
    }
    log() {
        try { return fs.readFileSync(this.logFile, 'utf8'); } catch { return ''; }
    }
    // Sends the signal and waits (at most BUDGET.stop, then SIGKILL) for the exit.
    async stop(signal = 'SIGTERM') {
        if (!this.ended && this.proc.pid) {
            try { process.kill(this.proc.pid, signal); } catch { /* already gone */ }
            const timer = setTimeout(() => {
                try { process.kill(this.proc.pid, 'SIGKILL'); } catch { /* gone */ }
            }, BUDGET.stop);
            await this.exit;
            clearTimeout(timer);
        }
        return this.ended || (await this.exit);
    }
}

// Units not yet closed: taken down when the process ends anyway (a failed hook, an early exit).
const liveUnits = new Set();
process.on('exit', () => {
    for (const u of liveUnits) u.closeNow();
});

// A private unit: root prefix, frontd stand-in (taking commands on its input) and portald.
class Unit {
    // options: mac (the simulated unit's MAC address, which gives the serial number), create
    //   (true: `kx9sim create` first), conf (extra portald.conf lines), periodUs (peer tick).
    static async start(options = {}) {
        const u = new Unit(options);
        try {
            await u._start();
        } catch (e) {
            await u.close().catch(() => {});
            throw e;
        }
        return u;
    }

    constructor(options) {
        this.options = options;
        this.root = fs.mkdtempSync(path.join(os.tmpdir(), 'kx9web.'));
        this.env = {...process.env, KX9_ROOT: this.root};
        this.children = [];
        this.peer = null;
        this.portald = null;
        this.port = 0;
        this.failures = [];
        liveUnits.add(this);
    }

    host(unitPath) { return path.join(this.root, unitPath); }

    async _start() {
        fs.mkdirSync(this.host('/var/log'), {recursive: true});
        fs.mkdirSync(this.host('/etc'), {recursive: true});
        if (this.options.create) {
            const r = this.tool(['create']);
            assert.strictEqual(r.status, 0, `kx9sim create failed:\n${r.output}`);
        }
        if (this.options.mac) this.setMac(this.options.mac);
        this.discoveryPort = await freePort('udp');
        this.remotePort = await freePort('tcp');
        const conf = [
            'port=0', 'bind=127.0.0.1', 'threads=32', `reply_wait_ms=${BUDGET.replyMs}`,
            'discovery_address=127.255.255.255', `discovery_port=${this.discoveryPort}`,
            `remote_port=${this.remotePort}`, 'discovery_wait_ms=100',
        ].concat(this.options.conf || []);
        fs.writeFileSync(this.host('/etc/portald.conf'), conf.join('\n') + '\n', {mode: 0o600});
        await this.startPeer();
        this.portald = this.spawn([program('PORTALD_BIN')], '/var/log/portald.log');
        this.port = await waitFor('portald to serve', () => {
            if (this.portald.ended) throw new Error(`portald ended at start:\n${this.portald.log()}`);
            try {
                const t = fs.readFileSync(this.host('/var/run/portald.port'), 'utf8').trim();
                return t ? parseInt(t, 10) : 0;
            } catch { return 0; }
        });
        this.base = `http://127.0.0.1:${this.port}`;
    }

    // The simulated unit's MAC address (read by the programs when they start): "02:4b:58:39:00:0c"
    // gives serial number 12; bit 0x80 of the fourth byte makes it negative.
    setMac(mac) {
        fs.mkdirSync(this.host('/var/lib/kx9sim'), {recursive: true});
        const file = this.host('/var/lib/kx9sim/network');
        let text = '';
        try { text = fs.readFileSync(file, 'utf8').split('\n').filter((l) => l && !/^mac /.test(l)).join('\n'); } catch { /* fresh */ }
        fs.writeFileSync(file, (text ? text + '\n' : '') + `mac ${mac}\n`);
    }

    // Starts a program of the unit with its root prefix; stopped at close().
    spawn(argv, logPath, opts) {
        const c = new Child(argv, this.env, this.host(logPath), opts);
        this.children.push(c);
        return c;
    }

    // Runs kx9sim to its end: {status, output}.
    tool(args) {
        const r = childProcess.spawnSync(program('KX9SIM_BIN'), args, {env: this.env, encoding: 'utf8', timeout: BUDGET.tool});
        return {status: r.status, output: (r.stdout || '') + (r.stderr || '')};
    }

    // A fake unit on the network (`kx9sim nub serve ...`), stopped at close().
    async nub(args, readyText) {
        const c = this.spawn([program('KX9SIM_BIN'), 'nub', 'serve', ...args], `/var/log/nub.${this.children.length}.log`);
        if (readyText) await waitFor(`fake unit: "${readyText}"`, () => c.ended ? (() => { throw new Error(c.log()); })() : c.log().includes(readyText));
        return c;
    }

    async startPeer() {
        const c = this.spawn([program('FRONTD_PEER_BIN'), '--commands', '--period-us', String(this.options.periodUs || 2000)],
                             '/var/log/frontd_peer.log', {stdin: 'pipe'});
        this.peer = c;
        c.proc.stdin.on('error', () => {});
        await waitFor('the frontd stand-in to serve', () => {
            if (c.ended) throw new Error(`frontd_peer ended at start:\n${c.log()}`);
            return c.log().includes('frontd_peer: serving');
        });
    }

    async stopPeer() {
        if (this.peer) await this.peer.stop('SIGTERM');
        this.peer = null;
    }

    // One command to the frontd stand-in; its answer ("ok ...") or a thrown error.
    async command(line) {
        assert.ok(this.peer && !this.peer.ended, 'the frontd stand-in is not running');
        const before = this.peer.log().split('\n').filter((l) => l.startsWith('peer: ')).length;
        this.peer.proc.stdin.write(line + '\n');
        const answer = await waitFor(`the stand-in's answer to "${line}"`, () => {
            const answers = this.peer.log().split('\n').filter((l) => l.startsWith('peer: '));
            return answers.length > before ? answers[before].slice(6) : null;
        });
        if (!answer.startsWith('ok')) throw new Error(`frontd_peer: ${answer}`);
        return answer.slice(3);
    }

    // Values set and read directly in the stand-in's configuration (no Remote Control check).
    async set(name, value) { await this.command(`set ${name} ${value}`); }
    async setText(name, text) { await this.command(`text ${name} ${text}`); }
    async value(name) { return parseInt((await this.command(`value ${name}`)).split(' ')[1], 10); }
    async text(name) { const a = await this.command(`string ${name}`); return a.slice(name.length + 1); }

    // curl against portald, as a user: {status, headers, body} of the last answer.
    curl(target, {user = 'admin', form = null, method = null} = {}) {
        const u = USERS[user];
        const args = ['-s', '-i', '--max-time', String(BUDGET.curlSeconds), '--digest', '-u', `${u.username}:${u.password}`];
        if (method) args.push('-X', method);
        for (const [k, v] of Object.entries(form || {})) args.push('--data-urlencode', `${k}=${v}`);
        args.push(this.base + target);
        const r = childProcess.spawnSync('curl', args, {encoding: 'utf8', timeout: (BUDGET.curlSeconds + 30) * 1000});
        const out = r.stdout || '';
        const at = out.lastIndexOf('HTTP/1.');
        const last = at < 0 ? out : out.slice(at);
        const end = last.indexOf('\r\n\r\n');
        const status = parseInt(last.slice(9, 12), 10) || 0;
        return {status, headers: end < 0 ? last : last.slice(0, end), body: end < 0 ? '' : last.slice(end + 4)};
    }
    // A change as another browser would make it: POST "/options?NAME" or "/values?NAME".
    post(handler, name, value, user = 'admin') {
        return this.curl(`/${handler}?${name}`, {user, form: {paramName: name, newValue: String(value)}});
    }
    // The value portald answers for a parameter ("/values?NAME").
    httpValue(name, user = 'reader') {
        const a = this.curl(`/values?${name}`, {user});
        const m = /value:"((?:[^"\\]|\\.)*)"/.exec(a.body);
        return a.status === 200 && m ? m[1] : null;
    }

    // Stops everything (portald and the stand-in expect a clean exit 0), removes the queues and
    // the root. Throws when a program ended badly (e.g. a sanitizer report), after cleaning up.
    async close() {
        const problems = [];
        for (const c of this.children.slice().reverse()) {
            const wasEnded = c.ended;
            const e = await c.stop(c === this.portald ? 'SIGINT' : 'SIGTERM');
            const name = path.basename(c.argv[0]);
            const intended = c === this.portald || c === this.peer;
            if (intended && !wasEnded && e.code !== 0)
                problems.push(`${name} ended with ${e.code === null ? e.signal : 'status ' + e.code}:\n${c.log().slice(-3000)}`);
            if (intended && wasEnded)
                problems.push(`${name} had ended during the test (${e.code === null ? e.signal : 'status ' + e.code}):\n${c.log().slice(-3000)}`);
        }
        this._removeRoot();
        if (problems.length) throw new Error(problems.join('\n'));
    }

    // At process exit: no waiting, every program killed, then the queues and the root removed.
    closeNow() {
        for (const c of this.children) {
            if (!c.ended && c.proc.pid) {
                try { process.kill(c.proc.pid, 'SIGKILL'); } catch { /* gone */ }
            }
        }
        this._removeRoot();
    }

    _removeRoot() {
        liveUnits.delete(this);
        // Only the queues this root made (its record, "KEY ID" a line) that still have that key:
        // a queue of another root that shares a key is left alone.
        let record = '';
        let live = '';
        try { record = fs.readFileSync(this.host('/var/run/kx9_queues'), 'utf8'); } catch { /* none made */ }
        try { live = fs.readFileSync('/proc/sysvipc/msg', 'utf8'); } catch { /* no table */ }
        const alive = new Set(live.split('\n').slice(1).map((l) => l.trim().split(/\s+/).slice(0, 2).join(' ')));
        for (const line of record.split('\n')) {
            const [key, id] = line.trim().split(/\s+/);
            if (id !== undefined && alive.has(key + ' ' + id))
                childProcess.spawnSync('ipcrm', ['-q', id], {stdio: 'ignore'});
        }
        fs.rmSync(this.root, {recursive: true, force: true});
    }
}

// Runs fn(unit) with a fresh unit, which is closed afterwards whatever fn does.
async function withUnit(options, fn) {
    const unit = await Unit.start(options);
    let failed = true;
    try {
        await fn(unit);
        failed = false;
    } finally {
        if (failed) await unit.close().catch(() => {});
        else await unit.close();
    }
}

// One chromium for a test file.
let browserPromise = null;
function browser() {
    if (!browserPromise) {
        const {chromium} = playwright();
        if (!fs.existsSync(CHROMIUM)) throw new Error(`${CHROMIUM} is missing: ${INSTALL_HINT}`);
        const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                      '--disable-component-update', '--disable-sync', '--disable-dev-shm-usage'];
        if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
        browserPromise = chromium.launch({executablePath: CHROMIUM, headless: true, args, timeout: BUDGET.launch});
    }
    return browserPromise;
}
async function closeBrowser() {
    if (browserPromise) {
        const b = await browserPromise.catch(() => null);
        browserPromise = null;
        if (b) await b.close();
    }
}

// A page of the unit in a fresh browser context logged in as `user` (null: no credentials), with
// the simulated clock installed before the page's scripts run (`paused`, the default: it stands
// still from the start, and timers fire only as the test advances it; false: it also runs on). It records console errors, page errors,
// failed requests and every request made.
// Pauses the page's clock at `at`. The installed clock runs in real time until it is paused, so
// on a busy machine it may already stand past `at`: then it is paused a second after where it
// stands (a few tries, as each look takes real time too).
async function pauseClock(page, at) {
    for (let attempt = 1; ; attempt++) {
        try {
            await page.clock.pauseAt(at);
            return;
        } catch (e) {
            if (attempt >= 5 || !/fast-forward to the past/.test(String(e))) throw e;
            at = (await page.evaluate(() => Date.now())) + 1000;
        }
    }
}

async function openPage(unit, target, {user = 'reader', clock = true, paused = true, waitLoad = true} = {}) {
    const b = await browser();
    const context = await b.newContext(user ? {httpCredentials: USERS[user]} : {});
    context.setDefaultTimeout(BUDGET.action);
    context.setDefaultNavigationTimeout(BUDGET.action);
    const page = await context.newPage();
    const p = {page, context, unit, errors: [], requests: [], responses: [], dialogs: []};
    const pending = new Set();
    const held = new Set();
    page.on('console', (m) => { if (m.type() === 'error') p.errors.push(`console: ${m.text()}`); });
    page.on('pageerror', (e) => p.errors.push(`page error: ${e.message}`));
    page.on('request', (r) => {
        pending.add(r);
        p.requests.push({method: r.method(), url: r.url().replace(unit.base, ''), body: r.postData()});
    });
    page.on('requestfinished', (r) => pending.delete(r));
    page.on('requestfailed', (r) => {
        pending.delete(r);
        p.errors.push(`request failed: ${r.method()} ${r.url()} ${r.failure() && r.failure().errorText}`);
    });
    page.on('response', (r) => p.responses.push({status: r.status(), url: r.url().replace(unit.base, '')}));
    page.on('dialog', (d) => { p.dialogs.push(d.message()); d.dismiss().catch(() => {}); });
    // The page counts its requests under way (as it starts them, so a request that an answer
    // starts is counted before that answer's own ends).
    await context.addInitScript(() => {
        let inFlight = 0;
        const send = XMLHttpRequest.prototype.send;
        XMLHttpRequest.prototype.send = function (...args) {
            let counted = true;
            inFlight++;
            this.addEventListener('loadend', () => { if (counted) { counted = false; inFlight--; } });
            try {
                return send.apply(this, args);
            } catch (e) {
                if (counted) { counted = false; inFlight--; }
                throw e;
            }
        };
        Object.defineProperty(window, '__kx9InFlight', {get: () => inFlight});
    });
    if (clock) {
        await page.clock.install({time: CLOCK_START});
        if (paused) await pauseClock(page, CLOCK_START + 1000);
    }
    if (target !== null) {
        const response = await page.goto(unit.base + target, {waitUntil: waitLoad ? 'load' : 'commit'});
        p.first = response;
    }
    // Requests of the page so far whose path starts with `prefix`.
    p.count = (prefix) => p.requests.filter((r) => r.url.startsWith(prefix)).length;
    // Advances the page's clock by ms (timers fire as they fall due), then waits until the
    // requests it started have their answers.
    p.tick = async (ms) => {
        await page.clock.runFor(ms);
        await p.settle();
    };
    // Advances the page's clock a second at a time, each with its answers in, until check()
    // holds; fails after maxMs of simulated time.
    p.tickUntil = async (what, check, maxMs) => {
        for (let t = 0; ; t += 1000) {
            if (await check()) return;
            if (t >= maxMs) throw new Error(`${what}: not within ${maxMs / 1000} simulated seconds`);
            await p.tick(1000);
        }
    };
    // Waits (real time, bounded) until every request of the page but those held has finished.
    p.settle = () => waitFor('the page\'s requests to finish', async () => {
        const inPage = await page.evaluate(() => window.__kx9InFlight || 0).catch(() => 1);
        return inPage <= held.size && ![...pending].some((r) => !held.has(r));
    });
    // Holds the page's requests of that method to URLs matching the pattern until the returned
    // function is called (an answer that is slow to come).
    p.hold = async (pattern, method = 'POST') => {
        let release;
        const gate = new Promise((r) => { release = r; });
        await page.route(pattern, async (route) => {
            const r = route.request();
            if (r.method() === method) {
                held.add(r);
                await gate;
                held.delete(r);
            }
            await route.continue();
        });
        return release;
    };
    p.close = () => context.close();
    return p;
}

module.exports = {Unit, withUnit, openPage, browser, closeBrowser, waitFor, USERS, INSTALL_HINT, BUDGET};
