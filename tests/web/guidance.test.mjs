// What the page tells and offers around the dialogs: a held dialog during a scan, where scans go and
// how they are named, and a page for an address without its token.
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, symlinkSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { newPage, topWindow, useBrowser, useUi } from './harness.mjs';

const SETTINGS = 1000;

const browser = useBrowser();

async function settingsOnTop(ui, page) {
  const state = await ui.until((s) => topWindow(s)?.template === SETTINGS, 'the settings dialog');
  await page.waitForFunction((v) => Number(document.body.dataset.version) >= v, state.version);
  return topWindow(state);
}

describe('while a scan runs', () => {
  let ui, page;
  useUi((started) => ({ ui, page } = started), { emulatorArgs: ['--line-delay-ms', '10'], browser });

  test('the dialog is drawn held and refuses input at once, in plain words', async () => {
    await page.getByRole('button', { name: 'Scan settings...' }).click();
    const dialog = await settingsOnTop(ui, page);
    const element = page.locator(`.top-window[data-handle="${dialog.handle}"]`);
    await element.locator('[data-id="1"]').click();
    const busy = await ui.until((s) => s.busy && s.progress, 'the scan under way');
    await page.waitForFunction((v) => Number(document.body.dataset.version) >= v, busy.version);
    assert.equal(await element.evaluate((el) => el.classList.contains('window-busy')), true);

    const posted = [];
    page.on('request', (request) => { if (request.method() === 'POST') posted.push(request.url()); });
    await element.locator('[data-id="1021"]').click({ force: true });
    await page.keyboard.press('Alt+P');
    assert.equal(await page.locator('#status-text').textContent(), 'The scanner is busy.');
    assert.deepEqual(posted, [], 'the page sent input to a held dialog');
    // Whoever posts anyway hears the same at once, and nothing waits to land after the scan.
    const refused = await ui.api('/api/action', { method: 'POST', body: { action: 'click', id: 1021 } });
    assert.equal(refused.status, 409);
    assert.equal((await refused.json()).error, 'The scanner is busy.');

    await page.getByRole('button', { name: 'Stop' }).click();
    const stopped = await ui.until((s) => s.windows.messageBoxes.length === 1, 'the stop\'s message box');
    assert.equal(stopped.busy, false);
    await page.waitForFunction((v) => Number(document.body.dataset.version) >= v, stopped.version);
    assert.equal(await element.evaluate((el) => el.classList.contains('window-busy')), false);
    await page.keyboard.press('Enter');
    await ui.until((s) => s.windows.windows.length === 0, 'the dialog ended');
    assert.equal((await ui.state()).notice, '', 'a refused click was queued and dropped later');
  });
});

describe('where scans go', () => {
  let ui, page;
  useUi((started) => ({ ui, page } = started), { browser });

  test('every format of the host is offered, and a scan follows the chosen format and name pattern', async () => {
    await page.locator('#output').waitFor();
    const state = await ui.state();
    const offered = await page.locator('#format option').evaluateAll((options) => options.map((o) => o.value));
    assert.deepEqual(offered, state.output.formats);
    assert.ok(offered.includes('png') && offered.includes('tiff') && offered.includes('pnm'), offered.join());

    await page.locator('#pattern').fill('../escape-{n}');
    await page.locator('#pattern').press('Enter');
    await page.waitForFunction(() => /name pattern may hold only/.test(document.getElementById('status-text').textContent));

    await page.locator('#format').selectOption('tiff');
    await page.locator('#pattern').fill('page {n}');
    await page.locator('#pattern').press('Enter');
    await ui.until((s) => s.output.format === 'tiff' && s.output.next === 'page 0001.tiff', 'the new naming');
    await page.waitForFunction(() => document.getElementById('next-scan').textContent.endsWith('/page 0001.tiff'));
    // The refusal of the pattern before is over: the status line no longer says it.
    await page.waitForFunction(() => document.getElementById('status-text').textContent === '');

    await page.getByRole('button', { name: 'Scan settings...' }).click();
    const dialog = await settingsOnTop(ui, page);
    await page.locator(`[data-handle="${dialog.handle}"] [data-id="1"]`).click();
    const done = await ui.until((s) => s.files.length === 1 && s.windows.windows.length === 0, 'the scan', 60000);
    assert.deepEqual(readdirSync(ui.outputDir), ['page 0001.tiff']);
    const bytes = readFileSync(path.join(ui.outputDir, 'page 0001.tiff'));
    assert.ok(['II*\0', 'MM\0*'].includes(bytes.subarray(0, 4).toString('latin1')), 'not a TIFF');
    assert.equal(done.files[0].path, path.join(ui.outputDir, 'page 0001.tiff'));
    assert.equal(done.output.next, 'page 0002.tiff');
    // No preview for a format the browser cannot show, but the facts and the link are there.
    await page.locator('#scan-list .scan').waitFor();
    assert.equal(await page.locator('#scan-list .scan-image').count(), 0);
    assert.match(await page.locator('#scan-list .scan-facts').textContent(), /^\d+ \u00d7 \d+ pixels, \d+ dpi$/);

    // A name taken by a link that leads nowhere is passed by, as the scan itself passes it by.
    symlinkSync('/nonexistent/scan', path.join(ui.outputDir, 'page 0002.tiff'));
    await ui.api('/api/output', { method: 'POST', body: { format: 'tiff', pattern: 'page {n}' } });
    await ui.until((s) => s.output.next === 'page 0003.tiff', 'the next name past the link');
  });

  test('an address without its token, or with a wrong one, gets a page that says what to do', async () => {
    for (const address of [ui.base + '/', `${ui.base}/?token=${'0'.repeat(32)}`]) {
      const other = await newPage(browser());
      const response = await other.goto(address);
      assert.equal(response.status(), 403);
      assert.match(response.headers()['content-type'], /^text\/html/);
      assert.equal(await other.locator('h1').textContent(), 'dozscan cannot show this page');
      assert.match(await other.locator('body').textContent(), /Open the whole address that dozscan ui printed/);
      await other.close();
    }
  });
});
