// The driver's dialogs worked through the page in a real browser, from the toolbar to a scan on
// disk, against `dozscan ui` with a software scanner behind a pseudo-terminal.
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { describe, test } from 'node:test';

import { control, dialogOnTop as onTopWithFocus, saveScreenshot, topWindow, useBrowser, useUi, windowByTemplate } from './harness.mjs';

const SETTINGS = 1000, HARDWARE = 1001, ABOUT = 1002, MORE = 1003;
const browser = useBrowser();

// The PNG's width and height from its header.
function pngSize(file) {
  const bytes = readFileSync(file);
  assert.equal(bytes.subarray(1, 4).toString(), 'PNG', `${file} is not a PNG`);
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

// A raw request, so that headers a browser or fetch would fix can be set as an attacker would.
function rawGet(base, pathname, headers) {
  const url = new URL(pathname, base);
  return new Promise((resolve, reject) => {
    const request = http.get({ host: url.hostname, port: url.port, path: url.pathname + url.search, headers },
      (response) => {
        response.resume();
        response.on('end', () => resolve(response.statusCode));
      });
    request.on('error', reject);
  });
}

describe('dozscan ui in a browser', () => {
  let ui, page;
  const selector = (handle) => `[data-handle="${handle}"]`;

  const dialogOnTop = (template, what) => onTopWithFocus(ui, page, template, what);

  async function controlState(template, id, predicate, what) {
    const state = await ui.until((s) => {
      const dialog = windowByTemplate(s, template);
      const c = dialog && control(s, dialog, id);
      return c && predicate(c);
    }, what);
    return control(state, windowByTemplate(state, template), id);
  }

  const shoot = (name, handle) => saveScreenshot(page.locator(selector(handle)), name);

  useUi((started) => ({ ui, page } = started), { browser });

  test('a request without the token, or for another host or origin, is refused', async () => {
    for (const pathname of ['/', '/api/snapshot', '/api/events']) {
      assert.equal(await rawGet(ui.base, pathname, {}), 403, pathname);
    }
    const withToken = `/?token=${ui.token}`;
    assert.equal(await rawGet(ui.base, withToken, {}), 200);
    assert.equal(await rawGet(ui.base, withToken, { Host: 'rebound.example:80' }), 403);
    assert.equal(await rawGet(ui.base, withToken, { Origin: 'http://rebound.example' }), 403);
    const posted = await fetch(`${ui.base}/api/open`, { method: 'POST', body: '{"dialog":"settings"}' });
    assert.equal(posted.status, 403);
    const malformed = await ui.api('/api/action', { method: 'POST', body: { action: 'doubleclick', id: 1 } });
    assert.equal(malformed.status, 400);
    assert.match((await malformed.json()).error, /unknown action/);
    assert.equal(windowByTemplate(await ui.state(), SETTINGS), undefined, 'a refused post opened the dialog');
  });

  test('the toolbar opens the scan settings dialog', async () => {
    await page.getByRole('button', { name: 'Scan settings...' }).click();
    const { dialog } = await dialogOnTop(SETTINGS, 'the settings dialog');
    const element = page.locator(selector(dialog.handle));
    await assert.doesNotReject(element.getByText('DODE DOZ300u Scanner Driver').waitFor());
    // Mnemonics: "&Scan" shows an underlined S.
    assert.equal(await element.locator('[data-id="1"] u').textContent(), 'S');
    assert.equal(await page.getByRole('button', { name: 'Scan settings...' }).isDisabled(), true);
    await shoot('settings', dialog.handle);
  });

  test('picking Grayscale disables Auto Background', async () => {
    const { dialog } = await dialogOnTop(SETTINGS, 'the settings dialog');
    const box = page.locator(`${selector(dialog.handle)} [data-id="820"] input`);
    assert.equal(await box.isDisabled(), false);
    await page.locator(`${selector(dialog.handle)} select[data-id="902"]`).selectOption({ label: 'Grayscale' });
    await controlState(SETTINGS, 820, (c) => c.enabled === false, 'Auto Background disabled');
    await page.waitForFunction((s) => document.querySelector(s).disabled, `${selector(dialog.handle)} [data-id="820"] input`);
    assert.equal(await page.locator(`${selector(dialog.handle)} select[data-id="902"]`).inputValue(), 'Grayscale');
  });

  test('the resolution bar moves and its edit field follows', async () => {
    const { state, dialog } = await dialogOnTop(SETTINGS, 'the settings dialog');
    const before = control(state, dialog, 803).scroll.position;
    await page.locator(`${selector(dialog.handle)} [data-id="803"] .scroll-more`).click();
    const bar = await controlState(SETTINGS, 803, (c) => c.scroll.position > before, 'the resolution bar moved');
    const edit = page.locator(`${selector(dialog.handle)} input[data-id="802"]`);
    await page.waitForFunction(([s, v]) => document.querySelector(s).value === v,
      [`${selector(dialog.handle)} input[data-id="802"]`, String(bar.scroll.position)]);
    assert.equal(await edit.inputValue(), String(bar.scroll.position));
  });

  test('dragging the thumb of the scale bar sets the scale where it is dropped', async () => {
    const { state, dialog } = await dialogOnTop(SETTINGS, 'the settings dialog');
    const before = control(state, dialog, 813).scroll;
    const thumb = await page.locator(`${selector(dialog.handle)} [data-id="813"] .scroll-thumb`).boundingBox();
    const track = await page.locator(`${selector(dialog.handle)} [data-id="813"] .scroll-track`).boundingBox();
    await page.mouse.move(thumb.x + thumb.width / 2, thumb.y + thumb.height / 2);
    await page.mouse.down();
    await page.mouse.move(track.x + track.width / 2, thumb.y + thumb.height / 2, { steps: 5 });
    await page.mouse.up();
    const bar = await controlState(SETTINGS, 813, (c) => c.scroll.position !== before.position, 'the scale moved');
    const middle = (before.minimum + before.maximum) / 2;
    assert.ok(Math.abs(bar.scroll.position - middle) < (before.maximum - before.minimum) * 0.1, `at ${bar.scroll.position}`);
    // Back to where it was, through the edit field, for the steps that follow: once the drag's last
    // moves have all been answered, so that none of them lands after the typed value.
    await page.waitForFunction(() => Connection.pending() === 0);
    const edit = page.locator(`${selector(dialog.handle)} input[data-id="812"]`);
    await edit.fill(String(before.position));
    await edit.press('Tab');
    await controlState(SETTINGS, 813, (c) => c.scroll.position === before.position, 'the scale back');
  });

  test('a scale typed into its field is taken when the focus leaves it', async () => {
    const { dialog } = await dialogOnTop(SETTINGS, 'the settings dialog');
    const edit = page.locator(`${selector(dialog.handle)} input[data-id="812"]`);
    await edit.fill('150');
    await edit.press('Tab');
    const bar = await controlState(SETTINGS, 813, (c) => c.scroll.position === 150, 'the scale bar at 150');
    assert.equal(bar.scroll.position, 150);
  });

  test('More changes the brightness, and Escape on More puts back the opening values', async () => {
    let { dialog: settings } = await dialogOnTop(SETTINGS, 'the settings dialog');
    await page.locator(`${selector(settings.handle)} [data-id="1013"]`).click();
    let { state, dialog: more } = await dialogOnTop(MORE, 'the More dialog');
    // The settings dialog is below, inactive, and refuses input meant for it.
    assert.equal(await page.locator(`${selector(settings.handle)} .title-bar`).getAttribute('class'), 'title-bar inactive');
    const refused = await ui.api('/api/action', { method: 'POST', body: { action: 'click', id: 1021 } });
    assert.equal(refused.status, 409);
    const selection = await ui.api('/api/selection', { method: 'POST', body: { left: 10, top: 10, right: 500, bottom: 500 } });
    assert.equal(selection.status, 409);
    await shoot('more', more.handle);

    const brightness = control(state, more, 842).scroll.position;
    await page.locator(`${selector(more.handle)} [data-id="842"] .scroll-more`).click();
    const moved = await controlState(MORE, 842, (c) => c.scroll.position > brightness, 'the brightness bar moved');
    await page.locator(`${selector(more.handle)} [data-id="1"]`).click();  // OK
    ({ dialog: settings } = await dialogOnTop(SETTINGS, 'the settings dialog again'));
    // A second click on OK of the closed More must not press Scan (id 1 too) of the dialog below.
    const late = await ui.api('/api/action', { method: 'POST', body: { action: 'click', id: 1, window: more.handle } });
    // Refused before it was queued: nothing of it can land later.
    assert.equal(late.status, 409);
    assert.ok(windowByTemplate(await ui.state(), SETTINGS), 'the late click scanned');

    // OK kept the new brightness: the next opening starts from it.
    await page.locator(`${selector(settings.handle)} [data-id="1013"]`).click();
    ({ state, dialog: more } = await dialogOnTop(MORE, 'the More dialog again'));
    assert.equal(control(state, more, 842).scroll.position, moved.scroll.position);
    const opening = { brightness: control(state, more, 842).scroll.position, contrast: control(state, more, 832).scroll.position };

    await page.locator(`${selector(more.handle)} [data-id="842"] .scroll-more`).click();
    await page.locator(`${selector(more.handle)} [data-id="832"] .scroll-less`).click();
    await controlState(MORE, 832, (c) => c.scroll.position < opening.contrast, 'the contrast bar moved');
    await page.keyboard.press('Escape');
    ({ dialog: settings } = await dialogOnTop(SETTINGS, 'the settings dialog after Escape'));

    await page.locator(`${selector(settings.handle)} [data-id="1013"]`).click();
    ({ state, dialog: more } = await dialogOnTop(MORE, 'the More dialog after Escape'));
    assert.deepEqual({ brightness: control(state, more, 842).scroll.position, contrast: control(state, more, 832).scroll.position },
      opening);
    await page.locator(`${selector(more.handle)} [data-id="2"]`).click();  // Cancel
    await dialogOnTop(SETTINGS, 'the settings dialog after Cancel');
  });

  test('About stacks over the settings dialog and Ok closes it', async () => {
    const { dialog: settings } = await dialogOnTop(SETTINGS, 'the settings dialog');
    await page.locator(`${selector(settings.handle)} [data-id="1011"]`).click();
    const { dialog: about } = await dialogOnTop(ABOUT, 'the About dialog');
    await page.locator(selector(about.handle)).getByText('Version', { exact: false }).waitFor();
    await shoot('about', about.handle);
    await page.locator(`${selector(about.handle)} [data-id="1"]`).click();
    await dialogOnTop(SETTINGS, 'the settings dialog after About');
  });

  test('the page size list sets the selection through the host', async () => {
    const { dialog } = await dialogOnTop(SETTINGS, 'the settings dialog');
    await page.locator(`${selector(dialog.handle)} select[data-id="1051"]`).selectOption({ label: 'Executive' });
    const state = await ui.until((s) => s.page.selection.right - s.page.selection.left === 1840, 'the Executive page');
    assert.equal(state.page.selection.bottom - state.page.selection.top, 2660);
    const box = await page.locator('.page-selection').boundingBox();
    const sheet = await page.locator('.page-sheet').boundingBox();
    assert.ok(Math.abs(box.width / sheet.width - 1840 / state.page.width) < 0.02, 'the drawn selection has the page size');
  });

  test('a reload shows the same windows', async () => {
    const describe = () => page.$$eval('.top-window', (windows) => windows.map((w) => ({
      caption: w.querySelector('.title-bar-text').textContent,
      controls: [...w.querySelectorAll('.control')].map((c) => [c.dataset.id, c.className,
        c.querySelector('input')?.checked ?? null, c.disabled ?? null, c.value ?? null, c.dataset.pos ?? null]),
    })));
    const before = await describe();
    await page.reload();
    await page.locator('.top-window').first().waitFor();
    await page.waitForFunction((n) => document.querySelectorAll('.top-window .control').length === n,
      before.reduce((n, w) => n + w.controls.length, 0));
    assert.deepEqual(await describe(), before);
  });

  test('prescan shows the page, a drawn selection goes to the host, and a scan writes the file', async () => {
    let { state, dialog } = await dialogOnTop(SETTINGS, 'the settings dialog');
    await page.locator(`${selector(dialog.handle)} [data-id="1021"]`).click();
    state = await ui.until((s) => s.page && s.page.preview, 'the prescan image');
    const preview = page.locator('.page-preview');
    await page.waitForFunction(() => {
      const img = document.querySelector('.page-preview');
      return img && img.complete && img.naturalWidth > 0;
    });
    assert.ok(await preview.isVisible());

    // Draw from a quarter to the middle of the page; Shift draws even inside the selection.
    const sheet = await page.locator('.page-sheet').boundingBox();
    await page.mouse.move(sheet.x + sheet.width * 0.25, sheet.y + sheet.height * 0.25);
    await page.keyboard.down('Shift');
    await page.mouse.down();
    await page.mouse.move(sheet.x + sheet.width * 0.4, sheet.y + sheet.height * 0.4, { steps: 4 });
    await page.mouse.move(sheet.x + sheet.width * 0.5, sheet.y + sheet.height * 0.5, { steps: 4 });
    await page.mouse.up();
    await page.keyboard.up('Shift');
    state = await ui.until((s) => s.page.selection.left > 0 && s.page.selection.right < s.page.width,
      'the drawn selection');
    const { selection, width, height } = state.page;
    const near = (value, expected) => Math.abs(value - expected) <= 30;  // tenths of a millimetre
    assert.ok(near(selection.left, width * 0.25) && near(selection.right, width * 0.5), JSON.stringify(selection));
    assert.ok(near(selection.top, height * 0.25) && near(selection.bottom, height * 0.5), JSON.stringify(selection));
    await shoot('settings-after-prescan', dialog.handle);

    // Moving the selection keeps its size.
    const box = await page.locator('.page-selection').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 + 20, box.y + box.height / 2 + 10, { steps: 4 });
    await page.mouse.up();
    state = await ui.until((s) => s.page.selection.left > selection.left, 'the moved selection');
    const moved = state.page.selection;
    assert.equal(moved.right - moved.left, selection.right - selection.left);
    assert.equal(moved.bottom - moved.top, selection.bottom - selection.top);

    ({ dialog } = await dialogOnTop(SETTINGS, 'the settings dialog'));
    const resolution = control(state, dialog, 803).scroll.position;
    const scale = control(state, dialog, 813).scroll.position;
    await page.locator(`${selector(dialog.handle)} [data-id="1"]`).click();  // Scan
    state = await ui.until((s) => s.files.length === 1 && !windowByTemplate(s, SETTINGS), 'the written scan', 60000);
    const [file] = state.files;
    assert.deepEqual(readdirSync(ui.outputDir), [file.name]);
    assert.equal(file.path, path.join(ui.outputDir, file.name));
    const size = pngSize(file.path);
    assert.deepEqual([file.width, file.height], [size.width, size.height], 'the listed size is the file\'s');
    // The geometry contract: an extent of v tenths of a millimetre is v × 720 / 254 units of 1/720
    // inch, which hold floor(units × R × S / 72000) pixels.
    const pixels = (tenths) => Math.floor(Math.round(tenths * 720 / 254) * resolution * scale / 72000);
    assert.ok(Math.abs(size.width - pixels(moved.right - moved.left)) <= 1, `width ${size.width}`);
    assert.ok(Math.abs(size.height - pixels(moved.bottom - moved.top)) <= 1, `height ${size.height}`);
    assert.ok(Math.abs(file.dpi - resolution * scale / 100) < 1, `dpi ${file.dpi}`);
    assert.equal(state.device.trouble, null, 'a working scanner was taken for a missing one');

    // The page says where the scan went and offers it for download.
    await page.locator('#saved').waitFor();
    assert.equal(await page.locator('#saved-path').textContent(), file.path);
    assert.match(await page.locator('#status-text').textContent(), new RegExp(`Saved the scan to ${file.path}`));
    const download = await ui.api(new URL(await page.locator('#saved-link').getAttribute('href'), ui.base).pathname);
    assert.equal(download.status, 200);
    assert.equal(Buffer.from(await download.arrayBuffer()).compare(readFileSync(file.path)), 0);
    const entry = page.locator('#scan-list .scan').first();
    assert.equal(await entry.getByRole('link', { name: file.name }).count(), 1);
    assert.equal(await entry.locator('.scan-facts').textContent(), `${file.width} \u00d7 ${file.height} pixels, ${Math.round(file.dpi)} dpi`);
    // The scan is shown whole, scaled down to the panel, its proportions kept.
    await page.waitForFunction(() => document.querySelector('.scan-image')?.naturalWidth > 0);
    const shown = await entry.locator('.scan-image').evaluate((img) => {
      const box = img.getBoundingClientRect();
      const panel = img.closest('.window-body').getBoundingClientRect();
      return { width: box.width, height: box.height, natural: [img.naturalWidth, img.naturalHeight],
        inside: box.left >= panel.left && box.right <= panel.right + 0.5 };
    });
    assert.ok(shown.inside, 'the scan sticks out of its panel');
    assert.ok(shown.width < shown.natural[0], 'the scan is not scaled down');
    assert.ok(Math.abs(shown.width / shown.height - shown.natural[0] / shown.natural[1]) < 0.02, 'the proportions changed');
    await saveScreenshot(page, 'page-after-scan');
    // Only files the host wrote are offered.
    assert.equal((await ui.api('/api/files/..%2F..%2Fetc%2Fpasswd')).status, 404);
  });

  test('the hardware information dialog shows what the scanner says', async () => {
    await page.getByRole('button', { name: 'Hardware information...' }).click();
    const { state, dialog } = await dialogOnTop(HARDWARE, 'the hardware information dialog');
    await ui.until((s) => control(s, windowByTemplate(s, HARDWARE), 985).text !== '', 'the current error');
    assert.equal(control(state, dialog, 981).text, '9195A');
    await shoot('hardware', dialog.handle);
    await page.keyboard.press('Escape');  // the dialog closes only through Ok
    // Input is taken in order: once the Tab after it moved the focus, the Escape was taken too.
    const before = (await ui.state()).windows.focus;
    await page.keyboard.press('Tab');
    const after = await ui.until((s) => s.windows.focus !== before, 'the Tab after Escape');
    assert.ok(windowByTemplate(after, HARDWARE), 'Escape closed the hardware information dialog');
    await page.locator(`${selector(dialog.handle)} [data-id="1"]`).click();
    await ui.until((s) => !windowByTemplate(s, HARDWARE), 'the hardware dialog closed');
  });
});

describe('dozscan ui with a slow scanner', () => {
  let ui, page;
  useUi((started) => ({ ui, page } = started), { emulatorArgs: ['--line-delay-ms', '10'], browser });

  test('a scan shows its progress and Stop ends it without a file', async () => {
    await page.getByRole('button', { name: 'Scan settings...' }).click();
    const state = await ui.until((s) => windowByTemplate(s, SETTINGS), 'the settings dialog');
    const dialog = windowByTemplate(state, SETTINGS);
    await page.locator(`[data-handle="${dialog.handle}"] [data-id="1"]`).click();
    await ui.until((s) => s.progress && s.progress.kind === 'scan' && s.progress.fraction > 0.02, 'progress');
    await page.locator('#progress').waitFor();
    assert.match(await page.locator('#progress-label').textContent(), /^Scan: \d+\.\d%$/);
    await saveScreenshot(page.locator('#progress'), 'progress');
    await page.getByRole('button', { name: 'Stop' }).click();
    const stopped = await ui.until((s) => s.windows.messageBoxes.length === 1, 'the message box');
    assert.equal(stopped.windows.messageBoxes[0].text, 'Scan Stopped.');
    assert.equal(stopped.progress, null);
    await page.locator(`[data-handle="${stopped.windows.messageBoxes[0].handle}"]`).getByRole('button', { name: 'OK' }).click();
    await ui.until((s) => s.windows.windows.length === 0, 'the dialog ended after the scan');
    assert.deepEqual(readdirSync(ui.outputDir), []);
    assert.deepEqual((await ui.state()).files, []);
  });
});

describe('dozscan ui without a scanner', () => {
  let ui, page;
  useUi((started) => ({ ui, page } = started), { device: '/nonexistent/scanner', browser });

  test('the warning comes as a message box that the page answers', async () => {
    await page.getByRole('button', { name: 'Scan settings...' }).click();
    const state = await ui.until((s) => s.windows.messageBoxes.length === 1, 'the message box');
    const box = state.windows.messageBoxes[0];
    assert.equal(box.text, 'DIRUV.SYS is not present!');
    const element = page.locator(`[data-handle="${box.handle}"]`);
    await element.getByText('DIRUV.SYS is not present!').waitFor();
    await saveScreenshot(element, 'message-box');
    await element.getByRole('button', { name: 'OK' }).click();
    // The settings dialog ends after its initialisation without a device.
    await ui.until((s) => s.windows.windows.length === 0, 'all windows closed');
    // The page follows the server's state through its event stream, so it may draw a moment later.
    await page.waitForFunction(() => document.querySelectorAll('.top-window').length === 0);
  });
});

describe('dozscan ui with its built-in emulator', () => {
  let ui;
  useUi((started) => ({ ui } = started), { device: null, page: false });

  test('the hardware information dialog reaches the scanner without a device path', async () => {
    assert.equal((await ui.api('/api/open', { method: 'POST', body: { dialog: 'hardware' } })).status, 202);
    const state = await ui.until((s) => {
      const dialog = windowByTemplate(s, HARDWARE);
      return dialog && control(s, dialog, 985).text !== '';
    }, 'the hardware information dialog');
    assert.equal(control(state, windowByTemplate(state, HARDWARE), 981).text, '9195A');
    // A second dialog cannot open over it.
    assert.equal((await ui.api('/api/open', { method: 'POST', body: { dialog: 'settings' } })).status, 409);
    assert.equal((await ui.api('/api/action', { method: 'POST', body: { action: 'click', id: 1 } })).status, 202);
    await ui.until((s) => s.windows.windows.length === 0, 'the dialog closed');
  });
});

describe('dozscan ui with a scanner that jams', () => {
  let ui, page;
  useUi((started) => ({ ui, page } = started), { emulatorArgs: ['--paper-jam-after', '20'], browser });

  test('a page the scanner cut short is told in a message box, and no file is made', async () => {
    await page.getByRole('button', { name: 'Scan settings...' }).click();
    const state = await ui.until((s) => windowByTemplate(s, SETTINGS), 'the settings dialog');
    const dialog = windowByTemplate(state, SETTINGS);
    await page.locator(`[data-handle="${dialog.handle}"] [data-id="1"]`).click();
    // The scanner falls silent after the jam; the read that waits for the next line ends the scan.
    const cut = await ui.until((s) => s.windows.messageBoxes.length === 1, 'the message box', 60000);
    const box = cut.windows.messageBoxes[0];
    assert.equal(box.text, 'the scanner stopped after 20 of 1400 lines\nCurrent Error : Paper Jam');
    const element = page.locator(`[data-handle="${box.handle}"]`);
    await element.getByText('Current Error : Paper Jam').waitFor();
    await saveScreenshot(element, 'page-cut');
    await element.getByRole('button', { name: 'OK' }).click();
    const aborted = await ui.until((s) => s.windows.messageBoxes.length === 1 && s.windows.messageBoxes[0].handle !== box.handle,
      'the driver\'s message');
    assert.equal(aborted.windows.messageBoxes[0].text, 'Scan Aborted.');
    await page.locator(`[data-handle="${aborted.windows.messageBoxes[0].handle}"]`).getByRole('button', { name: 'OK' }).click();
    await ui.until((s) => s.windows.windows.length === 0, 'the dialog ended after the scan');
    assert.deepEqual(readdirSync(ui.outputDir), []);
  });
});
