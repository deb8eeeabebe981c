// The scans of a session as the pages of one document: the strip of thumbnails, moving and removing
// pages with the buttons and the keyboard, Save as PDF with and without OCR and the download, and
// the format panel that offers only what can hold the scan's mode.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, renameSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { expectLooksLike, fontsUsed, pageCaughtUp, topWindow, useBrowser, useUi } from './harness.mjs';

const SETTINGS = 1000;
const MODE = 902, RESOLUTION_BAR = 803, RESOLUTION_FIELD = 802, SCAN = 1;

const browser = useBrowser();

async function settingsOnTop(ui, page) {
  await page.getByRole('button', { name: 'Scan settings...' }).click();
  const state = await ui.until((s) => topWindow(s)?.template === SETTINGS, 'the settings dialog');
  await pageCaughtUp(page, ui, state.version);
  return page.locator(`.top-window[data-handle="${topWindow(state).handle}"]`);
}

// One scan from the settings dialog, as a person makes it: `prepare` sets the dialog up first.
async function scanPage(ui, page, prepare = async () => {}) {
  const pages = (await ui.state()).document.pages.length;
  const dialog = await settingsOnTop(ui, page);
  await prepare(dialog);
  await dialog.locator(`[data-id="${SCAN}"]`).click();
  const done = await ui.until((s) => s.document.pages.length === pages + 1 && s.windows.windows.length === 0,
    'the scan and its page', 120000);
  await pageCaughtUp(page, ui, done.version);
  return done;
}

// The resolution typed into its field, as a person sets it exactly.
async function typeResolution(ui, dialog, dpi) {
  const field = dialog.locator(`[data-id="${RESOLUTION_FIELD}"]`);
  await field.fill(String(dpi));
  await field.press('Tab');
  await ui.until((s) => s.windows.windows.some((w) => w.id === RESOLUTION_BAR && w.scroll?.position === dpi),
    `the resolution at ${dpi}`);
}

function pdfPages(file) {
  return Number(execFileSync('pdfinfo', [file]).toString().match(/^Pages:\s+(\d+)$/m)[1]);
}

// width x height x bits per component of each page's image, as pdfimages finds them.
function pdfImages(file) {
  return execFileSync('pdfimages', ['-list', file]).toString().split('\n').slice(2).filter((l) => l.trim())
    .map((line) => {
      const f = line.trim().split(/\s+/);
      return `${f[3]}x${f[4]}x${f[7]}`;
    });
}

function qpdfCheck(file) {
  // qpdf exits 0 for a sound file, 2 for errors and 3 for warnings; execFileSync throws on any but 0.
  return execFileSync('qpdf', ['--check', file]).toString();
}

const order = (state) => state.document.pages.map((p) => p.id);

describe('the document of a session', () => {
  let ui, page;
  useUi((started) => ({ ui, page } = started), { browser });

  test('three scans become three pages in the strip, each scaled to fit with its size and dpi', async () => {
    assert.equal(await page.locator('#document').isHidden(), true, 'no document before the first scan');
    await scanPage(ui, page);
    await scanPage(ui, page, (dialog) => dialog.locator(`[data-id="${MODE}"]`).selectOption({ label: 'Grayscale' }));
    await scanPage(ui, page, async (dialog) => {
      await dialog.locator(`[data-id="${MODE}"]`).selectOption({ label: 'Line Art' });
      await typeResolution(ui, dialog, 50);
    });
    const state = await ui.state();
    const facts = state.document.pages.map((p) => `${p.width}x${p.height}@${p.dpi}/${p.bitsPerPixel}`);
    assert.deepEqual(facts, ['850x1400@100/1', '850x1400@100/8', '425x700@50/1']);
    assert.deepEqual(state.document.pages.map((p) => p.scan), ['scan-0001.png', 'scan-0002.png', 'scan-0003.png']);

    const tiles = page.locator('#page-strip .page-tile');
    await page.waitForFunction(() => document.querySelectorAll('#page-strip img').length === 3 &&
      [...document.querySelectorAll('#page-strip img')].every((img) => img.complete && img.naturalWidth > 0));
    assert.deepEqual(await tiles.locator('.page-number').allTextContents(), ['Page 1', 'Page 2', 'Page 3']);
    assert.deepEqual(await tiles.evaluateAll((all) => all.map((t) => t.textContent.replace(/^Page \d/, ''))),
      ['850 \u00d7 1400100 dpi', '850 \u00d7 1400100 dpi', '425 \u00d7 70050 dpi']);
    assert.equal(await page.locator('#document-title').textContent(), 'Document: 3 pages');
    // Each thumbnail fits its frame whole, whatever the page's proportions.
    for (const box of await page.locator('#page-strip img').evaluateAll((all) => all.map((img) => {
      const frame = img.parentElement.getBoundingClientRect();
      const r = img.getBoundingClientRect();
      return { inside: r.left >= frame.left && r.right <= frame.right && r.top >= frame.top && r.bottom <= frame.bottom,
        fills: Math.max(r.width / frame.width, r.height / frame.height) };
    }))) {
      assert.ok(box.inside && box.fills > 0.95, JSON.stringify(box));
    }
    // The newest page is the one chosen.
    assert.equal(await tiles.nth(2).getAttribute('aria-selected'), 'true');
    await expectLooksLike(page.locator('#document'), 'document-strip');
    assert.deepEqual(await fontsUsed(page), ['Liberation Mono (served)', 'Liberation Sans (served)']);
  });

  test('pages move and are removed with the buttons and the keyboard; their scan files stay', async () => {
    const [a, b, c] = order(await ui.state());
    const tiles = page.locator('#page-strip .page-tile');
    await tiles.nth(0).click();
    await page.keyboard.press('Control+ArrowRight');
    await ui.until((s) => order(s).join() === [b, a, c].join(), 'the page moved later by the keyboard');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.id), String(a), 'the focus stays on the page');
    await page.keyboard.press('ArrowRight');
    await page.getByRole('button', { name: 'Move earlier' }).click();
    await page.getByRole('button', { name: 'Move earlier' }).click();
    await ui.until((s) => order(s).join() === [c, b, a].join(), 'the page moved to the front by the button');
    assert.equal(await page.getByRole('button', { name: 'Move earlier' }).isDisabled(), true, 'nothing before the first');

    await tiles.nth(1).click();
    await page.keyboard.press('Delete');
    await ui.until((s) => order(s).join() === [c, a].join(), 'the page removed by the keyboard');
    await pageCaughtUp(page, ui);
    assert.deepEqual(await tiles.locator('.page-number').allTextContents(), ['Page 1', 'Page 2']);
    // The page that took the removed one's place is chosen.
    assert.equal(await page.evaluate(() => document.activeElement.dataset.id), String(a));
    assert.match(await page.locator('#status-text').textContent(), /Removed page 2 from the document; scan-0002\.png stays/);
    assert.deepEqual(readdirSync(ui.outputDir).sort(), ['scan-0001.png', 'scan-0002.png', 'scan-0003.png']);

    // Another tab that still shows the removed page cannot remove anything else in its name.
    const stale = await ui.api('/api/pages/remove', { method: 'POST', body: { page: b } });
    assert.equal(stale.status, 404);
    assert.equal(order(await ui.state()).join(), [c, a].join());
  });

  test('Save as PDF writes the pages in their order beside the scans, and the page offers it for download', async () => {
    await page.getByRole('button', { name: 'Save as PDF' }).click();
    const done = await ui.until((s) => s.document.saved.length === 1, 'the document saved', 60000);
    const saved = done.document.saved[0];
    assert.equal(saved.name, 'document-0001.pdf');
    assert.equal(saved.path, path.join(ui.outputDir, 'document-0001.pdf'));
    assert.equal(saved.pages, 2);
    qpdfCheck(saved.path);
    assert.equal(pdfPages(saved.path), 2);
    assert.deepEqual(pdfImages(saved.path), ['425x700x1', '850x1400x1']);

    await pageCaughtUp(page, ui, done.version);
    assert.equal(await page.locator('#document-saved-path').textContent(), saved.path);
    assert.match(await page.locator('#status-text').textContent(), /^Saved the document to .*document-0001\.pdf$/);
    const [download] = await Promise.all([page.waitForEvent('download'), page.locator('#document-saved-link').click()]);
    assert.equal(download.suggestedFilename(), 'document-0001.pdf');
    assert.deepEqual(readFileSync(await download.path()), readFileSync(saved.path));
    await page.mouse.move(0, 0);
    await expectLooksLike(page.locator('#document'), 'document-saved', { mask: [page.locator('#document-saved-path')] });
  });

  test('with OCR the page\'s text is found in the PDF, and the page stays live while it is recognised', async () => {
    // The pages are saved as they are, so a new document starts without asking.
    await page.getByRole('button', { name: 'New document' }).click();
    await ui.until((s) => s.document.pages.length === 0, 'a new document');
    await scanPage(ui, page, (dialog) => typeResolution(ui, dialog, 300));
    await scanPage(ui, page, (dialog) => typeResolution(ui, dialog, 50));
    assert.deepEqual((await ui.state()).document.pages.map((p) => p.dpi), [300, 50]);

    await page.locator('label[for="save-ocr"]').click();
    await page.getByLabel('Title:').fill('Минуты, März «2027»');
    await page.getByRole('button', { name: 'Save as PDF' }).click();
    await page.locator('#save-progress').waitFor();
    assert.match(await page.locator('#save-progress-label').textContent(), /^Saving page 1 of 2 and recognising its text \(eng\)\.\.\.$/);
    assert.equal(await page.getByRole('button', { name: 'Save as PDF' }).isDisabled(), true);
    // The windows go on meanwhile: the settings dialog opens and is drawn while the text is read.
    await page.getByRole('button', { name: 'Scan settings...' }).click();
    const both = await ui.until((s) => s.document.saving && topWindow(s)?.template === SETTINGS,
      'the dialog open while the document is saved');
    await pageCaughtUp(page, ui, both.version);
    assert.equal(await page.locator(`.top-window[data-handle="${topWindow(both).handle}"]`).isVisible(), true);
    await page.keyboard.press('Escape');

    const done = await ui.until((s) => s.document.saved.length === 2 && !s.document.saving, 'the searchable document', 120000);
    const saved = done.document.saved[1];
    assert.equal(saved.name, 'document-0002.pdf');
    assert.equal(saved.ocr, true);
    qpdfCheck(saved.path);
    assert.equal(pdfPages(saved.path), 2);
    const text = execFileSync('pdftotext', [saved.path, '-']).toString();
    assert.match(text, /TEST CHART/, text.slice(0, 400));
    const info = execFileSync('pdfinfo', [saved.path]).toString();
    assert.match(info, /^Title: +Минуты, März «2027»$/m, info);
    await pageCaughtUp(page, ui, done.version);
    assert.match(await page.locator('#document-saved').textContent(), /Saved 2 pages, searchable, to/);
  });

  test('New document asks first when the pages are not saved as they are', async () => {
    await page.getByRole('button', { name: 'Move earlier' }).click();
    await ui.until((s) => s.document.version > s.document.saved[1].version, 'the order changed since the save');
    await page.getByRole('button', { name: 'New document' }).click();
    assert.match(await page.locator('#confirm-clear-text').textContent(), /Remove all 2 pages from the document\?/);
    await page.getByRole('button', { name: 'Keep them' }).click();
    assert.equal((await ui.state()).document.pages.length, 2);
    await page.getByRole('button', { name: 'New document' }).click();
    await page.getByRole('button', { name: 'Remove pages' }).click();
    await ui.until((s) => s.document.pages.length === 0, 'the pages removed');
    assert.ok(existsSync(path.join(ui.outputDir, 'document-0002.pdf')), 'a saved document stays');
  });
});

describe('formats and the scan mode', () => {
  let ui, page;
  useUi((started) => ({ ui, page } = started), { browser });

  test('JPEG is not offered for line art, says why, and a line art scan goes to PNG instead of failing', async () => {
    await page.locator('#format').selectOption('jpeg');
    await ui.until((s) => s.output.format === 'jpeg', 'JPEG chosen');
    assert.equal(await page.locator('#format-note').isHidden(), true, 'no dialog, no mode: nothing to say');

    const dialog = await settingsOnTop(ui, page);
    const lineArt = await ui.until((s) => s.output.depth === 1, 'the line art of the default mode');
    assert.equal(lineArt.output.effective, 'png');
    await pageCaughtUp(page, ui, lineArt.version);
    assert.equal(await page.locator('#format option[value="jpeg"]').isDisabled(), true);
    assert.equal(await page.locator('#format').inputValue(), 'png');
    const note = await page.locator('#format-note').textContent();
    assert.match(note, /JPEG is not offered for line art and halftone: it would blur/);
    assert.match(note, /The next scan is saved as PNG instead of the JPEG chosen\./);
    assert.match(await page.locator('#next-scan').textContent(), /\/scan-0001\.png$/);

    await dialog.locator(`[data-id="${SCAN}"]`).click();
    const done = await ui.until((s) => s.document.pages.length === 1 && s.windows.windows.length === 0, 'the scan', 60000);
    assert.deepEqual(done.files.map((f) => f.name), ['scan-0001.png']);
    assert.equal(readFileSync(path.join(ui.outputDir, 'scan-0001.png')).subarray(1, 4).toString(), 'PNG');

    // In gray the choice holds again.
    const again = await settingsOnTop(ui, page);
    await again.locator(`[data-id="${MODE}"]`).selectOption({ label: 'Grayscale' });
    const gray = await ui.until((s) => s.output.depth === 8, 'gray chosen');
    await pageCaughtUp(page, ui, gray.version);
    assert.equal(await page.locator('#format').inputValue(), 'jpeg');
    assert.equal(await page.locator('#format-note').isHidden(), true);
    await again.locator(`[data-id="${SCAN}"]`).click();
    const jpeg = await ui.until((s) => s.files.length === 2 && s.windows.windows.length === 0, 'the gray scan', 60000);
    assert.equal(jpeg.files[1].name, 'scan-0001.jpeg');
    assert.deepEqual([...readFileSync(path.join(ui.outputDir, 'scan-0001.jpeg')).subarray(0, 2)], [0xff, 0xd8]);
    assert.equal(jpeg.document.pages.length, 2);
  });

  test('a scan that cannot be saved says why beside the driver\'s message', async () => {
    const dialog = await settingsOnTop(ui, page);
    const away = `${ui.outputDir}.away`;
    renameSync(ui.outputDir, away);
    try {
      await dialog.locator(`[data-id="${SCAN}"]`).click();
      const aborted = await ui.until((s) => s.windows.messageBoxes.length === 1, 'the driver\'s message');
      assert.equal(aborted.windows.messageBoxes[0].text, 'Scan Aborted.');
      assert.match(aborted.notice, /^the scan was not saved: cannot write .*: /);
      await pageCaughtUp(page, ui, aborted.version);
      assert.match(await page.locator('#status-text').textContent(), /^The scan was not saved: cannot write /);
      await page.keyboard.press('Enter');
      await ui.until((s) => s.windows.messageBoxes.length === 0, 'the message answered');
    } finally {
      renameSync(away, ui.outputDir);
    }
    assert.equal((await ui.state()).document.pages.length, 2, 'a scan that failed is no page');
    await page.keyboard.press('Escape');
  });

  test('a scan that takes the name of a removed one is listed as the newest, with its own size and dpi', async () => {
    await ui.until((s) => s.windows.windows.length === 0, 'the dialog closed');
    rmSync(path.join(ui.outputDir, 'scan-0001.png'));
    const done = await scanPage(ui, page, async (dialog) => {
      await dialog.locator(`[data-id="${MODE}"]`).selectOption({ label: 'Line Art' });
      await typeResolution(ui, dialog, 50);
    });
    const file = done.files.find((f) => f.name === 'scan-0001.png');
    const bytes = readFileSync(file.path);
    assert.deepEqual([file.width, file.height, file.dpi], [bytes.readUInt32BE(16), bytes.readUInt32BE(20), 50]);
    assert.equal(done.lastFile, 'scan-0001.png', 'the PNG is newer than the JPEG of another naming');
    assert.equal(await page.locator('#scan-list .scan').first().locator('.scan-facts').textContent(),
      `${file.width} \u00d7 ${file.height} pixels, 50 dpi`);
    assert.equal(await page.locator('#saved-path').textContent(), file.path);
    // The picture is the new file's, not the removed one's under the same address.
    await page.waitForFunction((width) => document.querySelector('#scan-list .scan-image')?.naturalWidth === width,
      file.width, { timeout: 10000 });
  });
});

describe('OCR in one of several languages', () => {
  let ui, page, languages;
  before(() => {
    // Two languages installed: English, and English data under a second name.
    languages = mkdtempSync(path.join(tmpdir(), 'dozscan-tessdata-'));
    const english = '/usr/share/tesseract-ocr/5/tessdata/eng.traineddata';
    symlinkSync(english, path.join(languages, 'eng.traineddata'));
    symlinkSync(english, path.join(languages, 'zzz.traineddata'));
  });
  useUi((started) => ({ ui, page } = started), () => ({ env: { TESSDATA_PREFIX: languages }, browser }));
  after(() => rmSync(languages, { recursive: true, force: true }));

  test('the language is offered when more than one is installed, English first chosen', async () => {
    await scanPage(ui, page, (dialog) => typeResolution(ui, dialog, 50));
    assert.equal(await page.locator('#ocr-language-row').isVisible(), true);
    assert.deepEqual(await page.locator('#ocr-language option').allTextContents(), ['eng', 'zzz']);
    assert.equal(await page.locator('#ocr-language').inputValue(), 'eng');
    assert.equal(await page.locator('#ocr-language').isDisabled(), true, 'no language without OCR');
    await page.locator('label[for="save-ocr"]').click();
    await page.locator('#ocr-language').selectOption('zzz');
    await page.getByRole('button', { name: 'Save as PDF' }).click();
    const done = await ui.until((s) => s.document.saved.length === 1, 'the document saved', 60000);
    assert.equal(done.document.saved[0].language, 'zzz');
    assert.equal(done.document.saved[0].ocr, true);
  });
});
