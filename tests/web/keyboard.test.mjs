// The dialogs worked from the keyboard alone, as on the desktop: tab stops in template order, arrow
// keys within a group, mnemonics, Enter and Escape, and the browser's focus where the dialog has it.
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';

import { control, dialogOnTop as onTopWithFocus, pageCaughtUp, useUi, windowByTemplate } from './harness.mjs';

const SETTINGS = 1000, ABOUT = 1002, MORE = 1003;
const WS_TABSTOP = 0x00010000;

describe('the keyboard in the dialogs', () => {
  let ui, page;

  // The id of the control that has the browser's focus, and the one the window manager says.
  const browserFocus = () => page.evaluate(() => {
    const el = document.activeElement && document.activeElement.closest('.control');
    return el ? Number(el.dataset.id) : null;
  });
  async function focusSettles(id, what) {
    await page.waitForFunction((want) => {
      const el = document.activeElement && document.activeElement.closest('.control');
      return el && Number(el.dataset.id) === want;
    }, id).catch(async (error) => {
      throw new Error(`${what}: the browser's focus is on ${await browserFocus()}, not on ${id} (${error.message})`);
    });
    const state = await ui.until((s) => {
      const f = s.windows.windows.find((w) => w.handle === s.windows.focus);
      return f && f.id === id;
    }, `${what}: the window manager's focus on ${id}`);
    return state;
  }
  const dialogOnTop = (template, what) => onTopWithFocus(ui, page, template, what);

  useUi((started) => ({ ui, page } = started));
  before(async () => {
    await page.getByRole('button', { name: 'Scan settings...' }).click();
    await dialogOnTop(SETTINGS, 'the settings dialog');
  });

  test('the browser\'s focus is where the dialog put it, and Tab goes round the tab stops in template order', async () => {
    const { state, dialog } = await dialogOnTop(SETTINGS, 'the settings dialog');
    const children = state.windows.windows.filter((w) => w.parent === dialog.handle);
    const stops = children.filter((w) => (w.style & WS_TABSTOP) && w.enabled && w.kind !== 'groupBox').map((w) => w.id);
    // The parameter list is no tab stop, nor is any part of a scroll bar, nor the title bar's close box.
    assert.ok(!stops.includes(1002));
    const first = state.windows.windows.find((w) => w.handle === state.windows.focus);
    assert.equal(await browserFocus() ?? (await focusSettles(first.id, 'the opening focus'), first.id), first.id);
    const seen = [first.id];
    for (let i = 1; i <= stops.length; i++) {
      await page.keyboard.press('Tab');
      const expected = stops[(stops.indexOf(first.id) + i) % stops.length];
      await focusSettles(expected, `Tab number ${i}`);
      seen.push(expected);
    }
    assert.equal(seen.at(-1), first.id, 'Tab did not come round to where it began');
    for (let i = 1; i <= 3; i++) {
      await page.keyboard.press('Shift+Tab');
      await focusSettles(stops[(stops.indexOf(first.id) - i + stops.length) % stops.length], `Shift+Tab number ${i}`);
    }
  });

  test('the arrow keys move within a group and a focused scroll bar scrolls', async () => {
    const { dialog } = await dialogOnTop(SETTINGS, 'the settings dialog');
    await page.locator(`[data-handle="${dialog.handle}"] [data-id="820"] input`).focus();
    await focusSettles(820, 'Auto Background');
    await page.keyboard.press('ArrowDown');
    await focusSettles(821, 'down to Inverse Image');
    await page.keyboard.press('ArrowDown');
    await focusSettles(822, 'down to Mirror Image');
    await page.keyboard.press('ArrowDown');
    await focusSettles(820, 'round to Auto Background');

    await page.locator(`[data-handle="${dialog.handle}"] [data-id="803"]`).focus();
    const before = control(await focusSettles(803, 'the resolution bar'), dialog, 803).scroll.position;
    await page.keyboard.press('ArrowRight');
    await ui.until((s) => control(s, windowByTemplate(s, SETTINGS), 803).scroll.position > before, 'the bar moved right');
  });

  test('Alt and an underlined letter press its button, check its box or reach the control of its label', async () => {
    let { state, dialog } = await dialogOnTop(SETTINGS, 'the settings dialog');
    const inverse = control(state, dialog, 821).checked;
    await page.keyboard.press('Alt+I');
    state = await ui.until((s) => control(s, windowByTemplate(s, SETTINGS), 821).checked !== inverse, 'Alt+I checked Inverse Image');
    await page.keyboard.press('Alt+I');
    await ui.until((s) => control(s, windowByTemplate(s, SETTINGS), 821).checked === inverse, 'Alt+I again');

    await page.keyboard.press('Alt+Z');  // the label "Scale/&Zoom" hands the focus to its edit field
    await focusSettles(812, 'Alt+Z');
    assert.equal(await page.evaluate(() => document.activeElement.selectionEnd - document.activeElement.selectionStart),
      control(state, dialog, 812).text.length, 'the edit field reached by its mnemonic has its text selected');

    await page.keyboard.press('Alt+M');
    await dialogOnTop(MORE, 'Alt+M opened More');
    await page.keyboard.press('Escape');
    await dialogOnTop(SETTINGS, 'Escape closed More');
    await page.keyboard.press('Alt+A');
    ({ dialog } = await dialogOnTop(ABOUT, 'Alt+A opened About'));
    await page.keyboard.press('Enter');
    await dialogOnTop(SETTINGS, 'Enter closed About');
  });

  test('Enter presses the focused push button, which takes the default role meanwhile', async () => {
    const { dialog } = await dialogOnTop(SETTINGS, 'the settings dialog');
    const about = page.locator(`[data-handle="${dialog.handle}"] [data-id="1011"]`);
    const scan = page.locator(`[data-handle="${dialog.handle}"] [data-id="1"]`);
    await about.focus();
    await focusSettles(1011, 'About');
    await page.waitForFunction((h) => document.querySelector(`[data-handle="${h}"] [data-id="1011"]`).classList.contains('default'), dialog.handle);
    assert.equal(await scan.evaluate((el) => el.classList.contains('default')), false, 'two default buttons');
    await page.keyboard.press('Enter');
    await dialogOnTop(ABOUT, 'Enter on About opened About rather than scanning');
    await page.keyboard.press('Enter');
    await dialogOnTop(SETTINGS, 'back from About');
    assert.deepEqual((await ui.state()).files, [], 'Enter scanned');
  });
});
