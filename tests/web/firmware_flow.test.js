// A firmware update through the pages: upload with the progress window, confirm, commit, the
// region burnt in the simulated flash, and the reboot that runs the restart script with "2".
'use strict';

const {test, after} = require('node:test');
const assert = require('node:assert');
const childProcess = require('node:child_process');
const {withUnit, openPage, closeBrowser, waitFor} = require('./harness');

after(closeBrowser);

test('upload, commit and reboot from the pages burn the image and run the restart script', () => withUnit({create: true}, async (unit) => {
    // A valid image of version 2.0.2.30 (0x0200021E), 300 KiB and a byte.
    const image = unit.host('/fw.bin');
    const made = childProcess.spawnSync(process.env.KX9_FWIMAGE_BIN, [image, '0x0200021E', String(300 * 1024 + 1)],
                                        {encoding: 'utf8'});
    assert.strictEqual(made.status, 0, made.stderr);
    assert.match(unit.tool(['firmware']).output, /^A erased /m);

    // The page's clock runs on here: while the browser waits for the upload, the progress
    // window's 500 ms polls come from the page's own timer.
    const p = await openPage(unit, '/firmware.html', {user: 'admin', paused: false});
    try {
        // The status polls (their answers are gone once the browser has the next page).
        const polls = [];
        p.page.on('response', (r) => {
            if (r.url().endsWith('/bitfile/upload/firmware-status')) polls.push(r.status());
        });
        await p.page.waitForURL(/\/firmware\.thtm$/);
        assert.strictEqual(await p.page.isVisible('#progress_window'), false);
        await p.page.setInputFiles('input[name=new_firmware]', image);
        // The upload takes seconds (the server's own pauses while it checks the image), and the
        // progress window shows the upload status meanwhile.
        await Promise.all([p.page.waitForURL(/\/firmware_confirm\.thtm$/), p.page.click('input[type=submit][value=Upload]')]);
        assert.ok(polls.length >= 1 && polls.every((s) => s === 200), `status polls: ${polls}`);
        assert.match(await p.page.textContent('#content'), /Uploaded firmware version: 2\.0\.2\.30/);

        await Promise.all([p.page.waitForURL(/\/firmware_results\.thtm$/), p.page.click('input[type=submit][value=Commit]')]);
        assert.match(await p.page.textContent('#content'), /Writing Firmware Completed Successfully/);
        const regions = unit.tool(['firmware']).output;
        assert.match(regions, /^A valid version 2\.0\.2\.30$/m);

        await Promise.all([p.page.waitForURL(unit.base + '/'), p.page.click('input[type=submit][value=Reboot]')]);
        // The restart script is started detached.
        await waitFor('the restart script', () => /reboot\.sh/.test(unit.tool(['programs']).output));
        assert.match(unit.tool(['programs']).output, /^\/usr\/local\/bin\/reboot\.sh 2$/m);
        // A poll still under way when the next page comes (the upload status, or the header's
        // Remote Control poll) is cancelled by the browser.
        const unexpected = p.errors.filter((e) => !/^request failed: GET \S+\/(bitfile\/upload\/firmware-status|options\?eParamID_Remote) net::ERR_ABORTED$/.test(e));
        assert.deepStrictEqual(unexpected, []);
    } finally {
        await p.close();
    }
}));
