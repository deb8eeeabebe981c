// The page draws every letter in a font it serves itself, so that it looks the same on every
// machine whatever fonts that machine has: asked of the browser, which names the face it used.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { dialogOnTop, fontsUsed, useBrowser, useUi } from './harness.mjs';

const SERVED = ['Liberation Mono (served)', 'Liberation Sans (served)'];

const browser = useBrowser();

describe('the fonts of the page', () => {
  let ui, page;
  useUi((started) => ({ ui, page } = started), { browser });

  test('the first page, the settings dialog and About use only served faces', async () => {
    await page.locator('#hint').waitFor();
    await page.evaluate(() => document.fonts.ready);
    assert.deepEqual(await fontsUsed(page), SERVED);

    await page.getByRole('button', { name: 'Scan settings...' }).click();
    await dialogOnTop(ui, page, 1000, 'the settings dialog');
    await page.locator('.top-window .kind-combobox').first().waitFor();
    await page.keyboard.press('Alt+A');
    await dialogOnTop(ui, page, 1002, 'About');
    await page.waitForFunction(() => document.querySelectorAll('.top-window').length === 2);
    await page.evaluate(() => document.fonts.ready);
    const faces = await fontsUsed(page);
    assert.ok(faces.every((face) => SERVED.includes(face)), `faces: ${faces.join(', ')}`);
    assert.ok(faces.includes('Liberation Sans (served)'));
    await page.keyboard.press('Enter');
    await dialogOnTop(ui, page, 1000, 'back from About');
    await page.keyboard.press('Escape');
    await ui.until((s) => s.windows.windows.length === 0, 'the dialog closed');
  });
});

describe('the fonts of a message box', () => {
  let ui, page;
  useUi((started) => ({ ui, page } = started), { device: '/nonexistent/scanner', browser });

  test('its text, its buttons and the word on -d use only served faces', async () => {
    await page.getByRole('button', { name: 'Scan settings...' }).click();
    await ui.until((s) => s.windows.messageBoxes.length === 1, 'the message box');
    await page.getByText('DIRUV.SYS is not present!').waitFor();
    await page.locator('#device-help').waitFor();
    await page.evaluate(() => document.fonts.ready);
    assert.deepEqual(await fontsUsed(page), SERVED);
    await page.keyboard.press('Enter');
    await ui.until((s) => s.windows.windows.length === 0, 'the dialog ended');
  });
});
