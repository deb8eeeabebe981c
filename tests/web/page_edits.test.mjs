// A page of the document changed in the strip: turned right and back with Undo, cropped to a
// rectangle drawn on the larger view of it, straightened, each change said on its tile; and the
// automatic steps of "Saving scans" done to every new scan, a blank one left out.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { pageCaughtUp, topWindow, useBrowser, useUi } from './harness.mjs';

const SETTINGS = 1000;
const SCAN = 1;

const browser = useBrowser();

async function scanPage(ui, page, pages = 1) {
  await page.getByRole('button', { name: 'Scan settings...' }).click();
  const open = await ui.until((s) => topWindow(s)?.template === SETTINGS, 'the settings dialog');
  await pageCaughtUp(page, ui, open.version);
  await page.locator(`.top-window[data-handle="${topWindow(open).handle}"] [data-id="${SCAN}"]`).click();
  const done = await ui.until((s) => s.document.pages.length === pages && s.windows.windows.length === 0,
    'the scan and its page', 120000);
  await pageCaughtUp(page, ui, done.version);
  return done.document.pages[pages - 1];
}

// The tile shows a change once the page holds both the server's state and the answer to its request,
// which come apart.
async function tileSays(page, pattern) {
  await page.waitForFunction((source) => new RegExp(source).test(
    document.querySelector('.page-tile .page-note')?.textContent || ''), pattern.source);
}

describe('changing a page of the document', () => {
  let ui, page;
  useUi((started) => ({ ui, page } = started), { browser });

  test('rotate, undo, crop and straighten act on the chosen page and say what they did', async () => {
    const scanned = await scanPage(ui, page);
    const tile = page.locator('.page-tile').first();
    assert.equal(await page.locator('#page-undo').isDisabled(), true, 'nothing to undo yet');

    await page.getByRole('button', { name: 'Rotate right' }).click();
    let state = await ui.until((s) => s.document.pages[0].width === scanned.height, 'the page turned');
    assert.equal(state.document.pages[0].height, scanned.width);
    await tileSays(page, /rotated right/);
    assert.match(await tile.getAttribute('aria-description'), new RegExp(`${scanned.height} \u00d7 ${scanned.width}`));

    await page.getByRole('button', { name: 'Undo' }).click();
    state = await ui.until((s) => s.document.pages[0].width === scanned.width && !s.document.pages[0].canUndo,
      'the turn undone');
    await pageCaughtUp(page, ui, state.version);
    await page.waitForFunction(() => document.getElementById('page-undo').disabled);

    await page.getByRole('button', { name: 'Crop...' }).click();
    const view = page.locator('#crop-image');
    await view.waitFor({ state: 'visible' });
    await page.waitForFunction(() => document.getElementById('crop-image').complete &&
      document.getElementById('crop-image').naturalWidth > 0);
    const box = await view.boundingBox();
    // The left half of the page, less a tenth all round.
    await page.mouse.move(box.x + box.width * 0.1, box.y + box.height * 0.1);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width * 0.3, box.y + box.height * 0.5, { steps: 4 });
    await page.mouse.move(box.x + box.width * 0.5, box.y + box.height * 0.9, { steps: 4 });
    await page.mouse.up();
    await page.getByRole('button', { name: 'Crop', exact: true }).click();
    state = await ui.until((s) => s.document.pages[0].width < scanned.width, 'the page cropped');
    const cropped = state.document.pages[0];
    assert.ok(Math.abs(cropped.width - scanned.width * 0.4) <= scanned.width * 0.02, `width ${cropped.width}`);
    assert.ok(Math.abs(cropped.height - scanned.height * 0.8) <= scanned.height * 0.02, `height ${cropped.height}`);
    assert.equal(cropped.canUndo, true);
    await pageCaughtUp(page, ui, state.version);
    assert.equal(await page.locator('#crop-view').isHidden(), true);

    await page.getByRole('button', { name: 'Straighten' }).click();
    state = await ui.until((s) => /straight|no text lines/.test(s.document.pages[0].note), 'the page straightened');
    await tileSays(page, /straight|no text lines/);
  });
});

describe('the automatic steps of every new scan', () => {
  let ui, page, folder, white;
  before(() => {
    // A white sheet on the glass: a scan of it is blank.
    folder = mkdtempSync(path.join(tmpdir(), 'dozscan-blank-'));
    white = path.join(folder, 'white.pgm');
    writeFileSync(white, Buffer.concat([Buffer.from('P5\n850 1100\n255\n'), Buffer.alloc(850 * 1100, 255)]));
  });
  useUi((started) => ({ ui, page } = started), () => ({ emulatorArgs: ['--image', white, '--dpi', '100'], browser }));
  after(() => rmSync(folder, { recursive: true, force: true }));

  test('are kept by the server, said on the page, and leave a blank scan out', async () => {
    await page.locator('label[for="auto-deskew"]').click();
    let state = await ui.until((s) => s.output.processing.deskew, 'straighten chosen');
    assert.deepEqual(state.output.processing, { deskew: true, autoRotate: false, crop: false, skipBlank: false });
    const first = await scanPage(ui, page);
    assert.match(first.note, /no text lines/, 'the blank sheet has nothing to straighten by');

    await page.locator('label[for="auto-skip-blank"]').click();
    state = await ui.until((s) => s.output.processing.skipBlank, 'leave out blank chosen');
    await pageCaughtUp(page, ui, state.version);
    assert.equal(await page.locator('#auto-deskew').isChecked(), true);
    const files = state.files.length;
    await page.getByRole('button', { name: 'Scan settings...' }).click();
    const open = await ui.until((s) => topWindow(s)?.template === SETTINGS, 'the settings dialog');
    await pageCaughtUp(page, ui, open.version);
    await page.locator(`.top-window[data-handle="${topWindow(open).handle}"] [data-id="${SCAN}"]`).click();
    state = await ui.until((s) => /blank and left out/.test(s.notice) && s.windows.windows.length === 0,
      'the blank scan left out', 120000);
    assert.equal(state.document.pages.length, 1, 'no page for the blank scan');
    assert.equal(state.files.length, files, 'no file for the blank scan');

    // A halftone is not straightened, neither on its way nor in the strip.
    await page.locator('label[for="auto-skip-blank"]').click();
    await ui.until((s) => !s.output.processing.skipBlank, 'blank pages kept again');
    const dialog = await page.getByRole('button', { name: 'Scan settings...' }).click()
      .then(() => ui.until((s) => topWindow(s)?.template === SETTINGS, 'the settings dialog'));
    await pageCaughtUp(page, ui, dialog.version);
    const settings = page.locator(`.top-window[data-handle="${topWindow(dialog).handle}"]`);
    await settings.locator('[data-id="902"]').selectOption({ label: 'Halftone: 4x4 Bayer' });
    await settings.locator(`[data-id="${SCAN}"]`).click();
    state = await ui.until((s) => s.document.pages.length === 2 && s.windows.windows.length === 0,
      'the halftone scan and its page', 120000);
    const halftone = state.document.pages[1];
    assert.equal(halftone.halftone, true);
    assert.match(halftone.note, /halftone is only turned whole/);
    await pageCaughtUp(page, ui, state.version);
    await page.waitForFunction(() => document.getElementById('page-straighten').disabled &&
      document.getElementById('page-crop').disabled && !document.getElementById('page-rotate-left').disabled);
  });
});
