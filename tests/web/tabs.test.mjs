// Many tabs and browsers on one dozscan ui, and a dozscan that goes away under an open page.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { control, newContext, openPage, topWindow, useBrowser, useUi, windowByTemplate, withUi } from './harness.mjs';

const SETTINGS = 1000;

const browser = useBrowser();

const drawnVersion = (page) => page.evaluate(() => Number(document.body.dataset.version || 0));
const caughtUp = (page, version) =>
  page.waitForFunction((v) => Number(document.body.dataset.version || 0) >= v, version);

describe('eight tabs of one browser', () => {
  let ui, context;
  // Registered first, so the context closes before the server does.
  before(async () => { context = await newContext(browser()); });
  after(async () => { await context?.close(); });
  useUi((started) => ({ ui } = started), { page: false });

  test('all follow the dialog and each one\'s clicks arrive', async () => {
    const pages = await Promise.all(Array.from({ length: 8 }, () => openPage(context, ui)));
    await Promise.all(pages.map(async (page) => caughtUp(page, 1)));
    // A tab in the background gets few animation frames, which Playwright's clicks wait for; a
    // person clicks in the tab in front too.
    await pages[0].bringToFront();
    await pages[0].getByRole('button', { name: 'Scan settings...' }).click();
    let state = await ui.until((s) => topWindow(s)?.template === SETTINGS, 'the settings dialog');
    await Promise.all(pages.map((page) => caughtUp(page, state.version)));
    const dialog = windowByTemplate(state, SETTINGS);
    for (const page of pages) assert.equal(await page.locator(`[data-handle="${dialog.handle}"]`).count(), 1);

    // A click in each tab in turn moves the resolution bar one step; every tab sees every step.
    const start = control(state, dialog, 803).scroll.position;
    for (const [n, page] of pages.entries()) {
      await page.bringToFront();
      await page.locator(`[data-handle="${dialog.handle}"] [data-id="803"] .scroll-more`).click();
      state = await ui.until((s) => control(s, windowByTemplate(s, SETTINGS), 803).scroll.position > start + n,
        `the click of tab ${n + 1}`);
    }
    await Promise.all(pages.map((page) => caughtUp(page, state.version)));
    const position = String(control(state, windowByTemplate(state, SETTINGS), 803).scroll.position);
    for (const page of pages) {
      assert.equal(await page.locator(`[data-handle="${dialog.handle}"] [data-id="803"]`).getAttribute('data-pos'), position);
    }
    await pages[7].bringToFront();
    await pages[7].keyboard.press('Escape');
    await ui.until((s) => s.windows.windows.length === 0, 'the dialog closed from the last tab');
  });
});

describe('more browsers than dozscan follows', () => {
  let ui;
  const contexts = [];
  // Registered first, so the browsers close before the server does.
  after(() => Promise.all(contexts.map((c) => c.close())));
  useUi((started) => ({ ui } = started), { page: false });

  test('the one too many says so, and is served once another browser went', async () => {
    // Each browser context has its own shared worker and so its own stream; dozscan follows sixteen.
    const pages = [];
    for (let i = 0; i < 16; i++) {
      contexts.push(await newContext(browser()));
      pages.push(await openPage(contexts[i], ui));
    }
    await Promise.all(pages.map((page) => page.waitForFunction(() => document.body.dataset.connection === 'live')));
    contexts.push(await newContext(browser()));
    const late = await openPage(contexts[16], ui);
    await late.locator('#halt').waitFor();
    assert.equal(await late.locator('#halt-title').textContent(), 'dozscan cannot serve this tab');
    assert.equal(await late.evaluate(() => document.getElementById('app').inert), true);

    await contexts[0].close();
    contexts.shift();
    // The stream of the closed browser ends when dozscan next writes to it (its keep-alive), so a
    // reload may come too early once or twice; each try waits for its answer.
    for (let attempt = 0; attempt < 40; attempt++) {
      await late.reload();
      await late.waitForFunction(() => ['live', 'refused'].includes(document.body.dataset.connection));
      if (await late.evaluate(() => document.body.dataset.connection) === 'live') break;
    }
    assert.equal(await late.evaluate(() => document.body.dataset.connection), 'live');
    assert.equal(await late.locator('#halt').isHidden(), true);
  });
});

describe('a dozscan that goes away', () => {
  for (const [signal, how] of [['SIGTERM', 'stops'], ['SIGHUP', 'loses its terminal'], ['SIGKILL', 'dies']]) {
    test(`when it ${how}, the open page greys out and offers a reload`, () => withUi({}, async (ui) => {
      const context = await newContext(browser());
      try {
        const page = await openPage(context, ui);
        await page.getByRole('button', { name: 'Scan settings...' }).click();
        const state = await ui.until((s) => topWindow(s)?.template === SETTINGS, 'the settings dialog');
        await caughtUp(page, state.version);
        await ui.terminate(signal);
        await page.locator('#halt').waitFor();
        assert.equal(await page.locator('#halt-title').textContent(), 'dozscan has stopped');
        assert.equal(await page.evaluate(() => document.getElementById('app').inert), true, 'the dead page takes input');
        assert.ok(await drawnVersion(page) >= state.version);
        await page.waitForFunction(() => document.activeElement?.id === 'reload');
      } finally {
        await context.close();
      }
    }));
  }
});
