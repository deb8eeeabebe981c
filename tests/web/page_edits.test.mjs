// A page of the document changed in the strip: turned right and back with Undo, cropped to a
// rectangle drawn on the larger view of it, straightened, each change said on its tile.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { launchBrowser, newPage, pageCaughtUp, startUi, topWindow } from './harness.mjs';

const SETTINGS = 1000;
const SCAN = 1;

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

async function scanPage(ui, page) {
  await page.getByRole('button', { name: 'Scan settings...' }).click();
  const open = await ui.until((s) => topWindow(s)?.template === SETTINGS, 'the settings dialog');
  await pageCaughtUp(page, ui, open.version);
  await page.locator(`.top-window[data-handle="${topWindow(open).handle}"] [data-id="${SCAN}"]`).click();
  const done = await ui.until((s) => s.document.pages.length === 1 && s.windows.windows.length === 0,
    'the scan and its page', 120000);
  await pageCaughtUp(page, ui, done.version);
  return done.document.pages[0];
}

// The tile shows a change once the page holds both the server's state and the answer to its request,
// which come apart.
async function tileSays(page, pattern) {
  await page.waitForFunction((source) => new RegExp(source).test(
    document.querySelector('.page-tile .page-note')?.textContent || ''), pattern.source);
}

describe('changing a page of the document', () => {
  let ui, page;
  before(async () => {
    ui = await startUi();
    page = await newPage(browser);
    await page.goto(ui.address);
  });
  after(async () => { await ui?.close(); });

  test('rotate, undo, crop and straighten act on the chosen page and say what they did', async () => {
    const scanned = await scanPage(ui, page);
    const tile = page.locator('.page-tile').first();
    assert.equal(await page.locator('#page-undo').isDisabled(), true, 'nothing to undo yet');

    await page.getByRole('button', { name: 'Rotate right' }).click();
    let state = await ui.until((s) => s.document.pages[0].width === scanned.height, 'the page turned');
    assert.equal(state.document.pages[0].height, scanned.width);
    await tileSays(page, /rotated right/);
    assert.match(await tile.getAttribute('aria-label'), new RegExp(`${scanned.height} \u00d7 ${scanned.width}`));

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
