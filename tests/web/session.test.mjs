// A session as its user lives it: the readout follows what was typed, a stopped scan leaves the
// scanner ready for the next one, the first page tells of a scanner that is not there, and the
// status line speaks of the last thing done.
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { describe, test } from 'node:test';

import { control, openPage, topWindow, useBrowser, useUi, windowByTemplate, withUi } from './harness.mjs';

const SETTINGS = 1000;
const browser = useBrowser();
const handleOf = (handle) => `[data-handle="${handle}"]`;

async function openSettings(ui, page) {
  await page.getByRole('button', { name: 'Scan settings...' }).click();
  const state = await ui.until((s) => {
    const top = topWindow(s);
    return top && top.template === SETTINGS;
  }, 'the settings dialog');
  const dialog = topWindow(state);
  await page.locator(handleOf(dialog.handle)).waitFor();
  return { state, dialog, element: page.locator(handleOf(dialog.handle)) };
}

// The text a control of the settings dialog has on the server once `predicate` holds for it.
async function controlText(ui, id, predicate, what) {
  const state = await ui.until((s) => {
    const dialog = windowByTemplate(s, SETTINGS);
    const c = dialog && control(s, dialog, id);
    return c && predicate(c.text);
  }, what);
  return control(state, windowByTemplate(state, SETTINGS), id).text;
}

describe('the image size readout', () => {
  let ui, page;
  useUi((started) => ({ ui, page } = started), { browser });

  test('follows a scale typed and left, a mode, a check box and a scroll bar', async () => {
    const { element } = await openSettings(ui, page);
    const readout = element.locator('[data-id="1043"]');
    const shows = async (text) => page.waitForFunction(([el, t]) => el.textContent === t, [await readout.elementHandle(), text]);
    await controlText(ui, 1043, (t) => t === '850 x 1400 pixels, 151200 bytes', 'the whole page at 100 dpi');

    const scale = element.locator('input[data-id="812"]');
    await scale.fill('10');
    await scale.press('Tab');
    await controlText(ui, 1043, (t) => t === '85 x 140 pixels, 1680 bytes', 'the readout at scale 10');
    await shows('85 x 140 pixels, 1680 bytes');

    await element.locator('select[data-id="902"]').selectOption({ label: 'Grayscale' });
    await controlText(ui, 1043, (t) => t === '85 x 140 pixels, 12320 bytes', 'the readout in gray');

    await scale.fill('20');
    await element.locator('[data-id="821"]').click();
    await controlText(ui, 1043, (t) => t === '170 x 280 pixels, 48160 bytes', 'the readout after the check box');

    await element.locator('[data-id="803"] .scroll-more').click();
    await controlText(ui, 1043, (t) => t === '171 x 282 pixels, 48504 bytes', 'the readout at 101 dpi');
    await element.getByRole('button', { name: 'Cancel' }).click();
    await ui.until((s) => s.windows.windows.length === 0, 'the dialog closed');
  });
});

describe('a stop on a slow scanner', () => {
  let ui, page;
  useUi((started) => ({ ui, page } = started), { emulatorArgs: ['--line-delay-ms', '2'], browser });

  test('leaves the scanner ready: Scan, Stop, Scan writes the page', async () => {
    let { element } = await openSettings(ui, page);
    await element.getByRole('button', { name: 'Scan', exact: true }).click();
    await ui.until((s) => s.progress && s.progress.kind === 'scan' && s.progress.fraction > 0.02, 'progress');
    await page.getByRole('button', { name: 'Stop' }).click();
    const stopped = await ui.until((s) => s.windows.messageBoxes.length === 1, 'the message box');
    assert.equal(stopped.windows.messageBoxes[0].text, 'Scan Stopped.');
    assert.equal(stopped.device.trouble, null, 'a stop is no sign of a scanner gone');
    await page.locator(handleOf(stopped.windows.messageBoxes[0].handle)).getByRole('button', { name: 'OK' }).click();
    await ui.until((s) => s.windows.windows.length === 0 && !s.busy, 'the dialog ended after the stop');
    assert.equal(await page.locator('#device-help').isVisible(), false);

    ({ element } = await openSettings(ui, page));
    await element.getByRole('button', { name: 'Scan', exact: true }).click();
    const done = await ui.until((s) => s.windows.messageBoxes.length > 0 || (s.files.length === 1 && !s.busy),
      'the second scan', 60000);
    assert.deepEqual(done.windows.messageBoxes.map((b) => b.text), []);
    assert.equal(done.device.trouble, null);
    assert.deepEqual(readdirSync(ui.outputDir).filter((name) => name.endsWith('.png')), [done.files[0].name]);
  });
});

describe('the first page', () => {
  const cases = [
    { name: 'a device that is not there', options: { device: '/nonexistent/scanner' },
      says: /could not open the scanner device \/nonexistent\/scanner\./ },
    { name: 'a scanner that does not answer', options: { emulatorArgs: ['--no-answer', '3'] },
      says: /The scanner at .*scanner did not answer\./ },
  ];
  for (const c of cases) {
    test(`tells of ${c.name} before any dialog is opened`, () => withUi(c.options, async (ui) => {
      const page = await openPage(browser(), ui);
      // The probe waits the device's read timeout for a scanner that keeps silent.
      await page.locator('#device-help').waitFor({ timeout: 30000 });
      assert.match(await page.locator('#device-problem').textContent(), c.says);
      assert.equal(await page.locator('#hint').isVisible(), false);
      assert.equal((await ui.state()).windows.windows.length, 0, 'the probe left a window behind');
      await page.close();
    }));
  }

  test('of a scanner that answers shows where to begin, and no word on -d', () => withUi({}, async (ui) => {
    const page = await openPage(browser(), ui);
    await page.locator('#hint').waitFor();
    const probed = await ui.until((s) => s.device.probed, 'the probe done');
    await page.waitForFunction((v) => Number(document.body.dataset.version) >= v, probed.version);
    assert.equal(await page.locator('#device-help').isVisible(), false);
    await page.close();
  }));
});

describe('the status line', () => {
  let ui, page;
  useUi((started) => ({ ui, page } = started), { emulatorArgs: ['--line-delay-ms', '1'], browser });
  const statusText = () => page.locator('#status-text').textContent();

  test('speaks of the last action: a saved scan is not told beside the next scan\'s stop', async () => {
    let { element } = await openSettings(ui, page);
    await element.getByRole('button', { name: 'Scan', exact: true }).click();
    const written = await ui.until((s) => s.files.length === 1 && !s.busy && s.windows.windows.length === 0,
      'the first scan', 60000);
    await page.waitForFunction((t) => document.getElementById('status-text').textContent === t,
      `Saved the scan to ${written.files[0].path}`);

    ({ element } = await openSettings(ui, page));
    // The word goes when the page hears that its click was taken, which may come after the feed has
    // shown the dialog.
    await page.waitForFunction(() => document.getElementById('status-text').textContent === '', null,
      { timeout: 5000 }).catch(async () => {
      assert.fail(`the word on the last scan outlived the next action: "${await statusText()}"`);
    });
    await element.getByRole('button', { name: 'Scan', exact: true }).click();
    await ui.until((s) => s.progress && s.progress.fraction > 0.02, 'progress');
    await page.getByRole('button', { name: 'Stop' }).click();
    const stopped = await ui.until((s) => s.windows.messageBoxes.length === 1, 'the message box');
    const box = page.locator(handleOf(stopped.windows.messageBoxes[0].handle));
    await box.getByText('Scan Stopped.').waitFor();
    assert.equal(await statusText(), '');
    await box.getByRole('button', { name: 'OK' }).click();
    await ui.until((s) => s.windows.windows.length === 0 && !s.busy, 'the dialog ended');
  });

  test('a saved document is no longer told once a new one is begun', async () => {
    await page.getByRole('button', { name: 'Save as PDF' }).click();
    const saved = await ui.until((s) => s.document.saved.length === 1 && !s.document.saving, 'the saved document', 60000);
    await page.waitForFunction((v) => Number(document.body.dataset.version) >= v, saved.version);
    assert.match(await statusText(), /^Saved the document to .*document-0001\.pdf$/);
    assert.match(await page.locator('#document-saved').textContent(), /Saved 1 page to/);

    await page.getByRole('button', { name: 'New document' }).click();
    const fresh = await ui.until((s) => s.document.pages.length === 0, 'a new document');
    await page.waitForFunction((v) => Number(document.body.dataset.version) >= v, fresh.version);
    assert.equal(await page.locator('#document-saved').isVisible(), false);
    assert.equal(await statusText(), '');
  });
});
