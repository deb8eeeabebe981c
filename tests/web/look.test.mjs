// What the page looks like, compared with committed goldens (tests/web/golden): every dialog, a
// message box over a dialog, the case without a scanner and the page in a 640 x 480 window.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { control, expectLooksLike, openPage, topWindow, useBrowser, useUi, windowByTemplate } from './harness.mjs';

const SETTINGS = 1000, HARDWARE = 1001, ABOUT = 1002, MORE = 1003;

const browser = useBrowser();

async function dialogOnTop(ui, page, template, what) {
  const state = await ui.until((s) => topWindow(s)?.template === template, what);
  const dialog = topWindow(state);
  const element = page.locator(`.top-window[data-handle="${dialog.handle}"]`);
  await element.waitFor();
  // The page has drawn that state, focus included.
  await page.waitForFunction((v) => Number(document.body.dataset.version) >= v, state.version);
  return { state, dialog, element };
}

// Everything the test's temporary folders appear in.
const variable = (page) => [page.locator('#next-scan'), page.locator('.scan-path'), page.locator('#saved-path')];

describe('the dialogs as drawn', () => {
  let ui, page;
  useUi((started) => ({ ui, page } = started), { browser });

  test('the first page says where to begin', async () => {
    await page.locator('#hint').waitFor();
    assert.match(await page.locator('#hint').textContent(), /Scan settings\.\.\. opens the scanner's dialog/);
    await expectLooksLike(page, 'first-page', { mask: variable(page) });
  });

  test('settings, About, More and hardware information', async () => {
    await page.getByRole('button', { name: 'Scan settings...' }).click();
    let { element } = await dialogOnTop(ui, page, SETTINGS, 'the settings dialog');
    // Every control of the template lies inside the dialog, none is a window of its own, no "&" shows.
    assert.equal(await page.locator('.top-window').count(), 1);
    assert.equal(await element.evaluate((el) => el.innerText.includes('&')), false);
    await expectLooksLike(element, 'settings');

    await page.keyboard.press('Alt+A');
    ({ element } = await dialogOnTop(ui, page, ABOUT, 'About'));
    await expectLooksLike(element, 'about');
    await page.keyboard.press('Enter');
    await dialogOnTop(ui, page, SETTINGS, 'back from About');

    await page.keyboard.press('Alt+M');
    ({ element } = await dialogOnTop(ui, page, MORE, 'More'));
    await expectLooksLike(element, 'more');
    await page.keyboard.press('Escape');
    await dialogOnTop(ui, page, SETTINGS, 'back from More');
    await page.keyboard.press('Escape');
    await ui.until((s) => s.windows.windows.length === 0, 'the settings dialog closed');

    await page.getByRole('button', { name: 'Hardware information...' }).click();
    ({ element } = await dialogOnTop(ui, page, HARDWARE, 'hardware information'));
    await ui.until((s) => s.windows.windows.some((w) => w.id === 985 && w.text !== ''), 'the current error');
    await page.waitForFunction(() => [...document.querySelectorAll('[data-id="985"]')].some((e) => e.textContent !== ''));
    await expectLooksLike(element, 'hardware');
    await element.locator('[data-id="1"]').click();
    await ui.until((s) => s.windows.windows.length === 0, 'the hardware dialog closed');
  });

  test('in a 640 x 480 window the settings dialog fits whole, nothing over it', async () => {
    const small = await openPage(browser(), ui, { width: 640, height: 480 });
    await small.getByRole('button', { name: 'Scan settings...' }).click();
    const { element } = await dialogOnTop(ui, small, SETTINGS, 'the settings dialog');
    const covered = await element.evaluate((dialog) => {
      const problems = [];
      for (const control of dialog.querySelectorAll('.control')) {
        const box = control.getBoundingClientRect();
        // A group box lets the mouse through to what lies in it.
        if (box.width === 0 || control.matches('.kind-custom, .kind-groupbox')) continue;
        const x = box.left + Math.min(box.width / 2, 8), y = box.top + box.height / 2;
        const hit = document.elementFromPoint(x, y);
        if (!hit || !control.contains(hit)) problems.push(`${control.dataset.id} at ${x},${y}: ${hit?.id || hit?.className}`);
      }
      return problems;
    });
    assert.deepEqual(covered, [], 'controls out of sight or under something');
    await expectLooksLike(small, 'page-640x480', { mask: variable(small) });
    await small.keyboard.press('Escape');
    await ui.until((s) => s.windows.windows.length === 0, 'the dialog closed');
    await small.close();
  });
});

describe('on a narrow screen', () => {
  let ui;
  useUi((started) => ({ ui } = started), { page: false });

  test('at 360 pixels wide the desktop is drawn smaller, the whole dialog in sight and working', async () => {
    const phone = await openPage(browser(), ui, { width: 360, height: 640 });
    await phone.getByRole('button', { name: 'Scan settings...' }).click();
    const { element } = await dialogOnTop(ui, phone, SETTINGS, 'the settings dialog');
    const box = await element.boundingBox();
    assert.ok(box.x >= 0 && box.x + box.width <= 360, `the dialog spans ${box.x}..${box.x + box.width}`);
    await expectLooksLike(phone, 'page-360', { mask: variable(phone) });
    // Presses land where they are drawn: a check box and a scroll bar's arrow.
    await element.locator('[data-id="820"]').click();
    await ui.until((s) => control(s, windowByTemplate(s, SETTINGS), 820)?.checked === 1, 'Auto Background checked');
    const before = control(await ui.state(), windowByTemplate(await ui.state(), SETTINGS), 813).scroll.position;
    await element.locator('[data-id="813"] .scroll-more').click();
    await ui.until((s) => control(s, windowByTemplate(s, SETTINGS), 813).scroll.position > before, 'the scale scrolled');
    await phone.keyboard.press('Escape');
    await ui.until((s) => s.windows.windows.length === 0, 'the dialog closed');
    await phone.close();
  });
});

describe('without a scanner', () => {
  let ui, page;
  useUi((started) => ({ ui, page } = started), { device: '/nonexistent/scanner', browser });

  test('the message box stands alone, sized to its text, and the page says how to name a scanner', async () => {
    await page.getByRole('button', { name: 'Scan settings...' }).click();
    const state = await ui.until((s) => s.windows.messageBoxes.length === 1, 'the message box');
    // The settings dialog is still in its initialisation, hidden: none of it is drawn.
    assert.ok(state.windows.windows.some((w) => w.kind === 'dialog' && !w.visible));
    const box = page.locator(`.top-window[data-handle="${state.windows.messageBoxes[0].handle}"]`);
    await box.getByText('DIRUV.SYS is not present!').waitFor();
    await page.locator('#device-help').waitFor();
    assert.equal(await page.locator('.top-window').count(), 1, 'parts of the hidden dialog are drawn');
    assert.match(await page.locator('#device-help').textContent(), /could not open the scanner device \/nonexistent\/scanner\..*dozscan ui -d PATH/s);
    const size = await box.evaluate((el) => {
      const text = el.querySelector('.message-text');
      return { width: el.offsetWidth, clipped: text.scrollWidth > text.clientWidth || text.scrollHeight > text.clientHeight };
    });
    assert.ok(size.width < 300 && !size.clipped, `the box is ${size.width} wide, its text clipped: ${size.clipped}`);
    // The OK button has the browser's focus, so Enter or Space answers it.
    await page.waitForFunction(() => document.activeElement?.textContent === 'OK');
    await expectLooksLike(page, 'no-device', { mask: variable(page) });
    await page.keyboard.press('Enter');
    await ui.until((s) => s.windows.windows.length === 0, 'the dialog ended');
    await page.waitForFunction(() => document.querySelectorAll('.top-window').length === 0);
    assert.ok(await page.locator('#device-help').isVisible(), 'the word on -d went with the message');
  });
});

describe('a fault during a scan', () => {
  let ui, page;
  useUi((started) => ({ ui, page } = started), { emulatorArgs: ['--hang-up-after', '10'], browser });

  test('shows its message box over the settings dialog, and the dialog comes back after it', async () => {
    await page.getByRole('button', { name: 'Scan settings...' }).click();
    const { element } = await dialogOnTop(ui, page, SETTINGS, 'the settings dialog');
    await element.locator('[data-id="1"]').click();
    const state = await ui.until((s) => s.windows.messageBoxes.length === 1, 'the fault\'s message box');
    const [report] = state.windows.messageBoxes;
    assert.equal(report.text, 'Error reading Image data.');
    const box = page.locator(`.top-window[data-handle="${report.handle}"]`);
    await box.waitFor();
    await page.waitForFunction((v) => Number(document.body.dataset.version) >= v, state.version);
    await page.waitForFunction(() => document.activeElement?.closest('.message-box'));
    // The box is answerable while the scan waits for it: the dialog below is not drawn as held.
    assert.equal(await element.evaluate((el) => el.classList.contains('window-busy')), false);
    await expectLooksLike(page.locator('#desktop'), 'fault-over-settings');
    await box.getByRole('button', { name: 'Cancel' }).click();
    const cut = await ui.until((s) => s.windows.messageBoxes.length === 1 && s.windows.messageBoxes[0].handle !== report.handle,
      'the host\'s word on the cut page');
    assert.equal(cut.windows.messageBoxes[0].text, 'the scanner stopped after 10 of 1400 lines');
    await page.waitForFunction((v) => Number(document.body.dataset.version) >= v, cut.version);
    await page.keyboard.press('Enter');
    const next = await ui.until((s) => s.windows.messageBoxes.length === 1 && s.windows.messageBoxes[0].handle !== cut.windows.messageBoxes[0].handle,
      'the scan\'s own report');
    assert.equal(next.windows.messageBoxes[0].text, 'Scan Aborted.');
    await page.waitForFunction((v) => Number(document.body.dataset.version) >= v, next.version);
    await page.keyboard.press('Enter');
    await ui.until((s) => s.windows.windows.length === 0, 'the dialog ended after the scan');
    assert.deepEqual((await ui.state()).files, []);
  });
});
