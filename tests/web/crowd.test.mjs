// Many browsers on one dozscan ui at once, and a browser whose page did not arrive whole.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { newContext, useBrowser, useUi } from './harness.mjs';

const browser = useBrowser();

// Every style sheet of the page applied and the page's script running: a page that looks alive is.
const wholePage = (page) => page.evaluate(() => ({
  sheets: [...document.styleSheets].filter((s) => s.href).map((s) => {
    try { return s.cssRules.length > 0; } catch { return false; }
  }),
  started: window.dozscanStarted === true,
  unserved: document.documentElement.classList.contains('unserved'),
  version: Number(document.body.dataset.version || 0),
}));

describe('twelve browsers at once', () => {
  let ui;
  useUi((started) => ({ ui } = started), { device: null, page: false });

  test('each gets every file of the page and follows the windows', async () => {
    // Twelve browser profiles (each its own cookies), all from 127.0.0.1.
    const contexts = await Promise.all(Array.from({ length: 12 }, () => newContext(browser())));
    try {
      const pages = await Promise.all(contexts.map(async (context) => {
        const page = await context.newPage();
        await page.goto(ui.address);
        return page;
      }));
      await Promise.all(pages.map((page) =>
        page.waitForFunction(() => Number(document.body?.dataset.version || 0) >= 1 ||
          document.documentElement.classList.contains('unserved'))));
      for (const [i, page] of pages.entries()) {
        const whole = await wholePage(page);
        assert.equal(whole.unserved, false, `browser ${i} was not served: ${JSON.stringify(whole)}`);
        assert.ok(whole.sheets.length > 0 && whole.sheets.every(Boolean), `browser ${i}: ${JSON.stringify(whole)}`);
        assert.ok(whole.started && whole.version >= 1, `browser ${i}: ${JSON.stringify(whole)}`);
      }
    } finally {
      await Promise.all(contexts.map((context) => context.close()));
    }
  });
});

describe('a page that did not arrive whole', () => {
  let ui;
  useUi((started) => ({ ui } = started), { device: null, page: false });

  for (const refused of ['style.css', 'app.js']) {
    test(`says so with Reload when ${refused} is refused, and reloads into a working page`, async () => {
      const context = await newContext(browser());
      try {
        const page = await context.newPage();
        const busy = (route) => route.fulfill({ status: 503, contentType: 'text/html', body: 'busy' });
        const pattern = `**/assets/${refused}?*`;
        await page.route(pattern, busy);
        await page.goto(ui.address);
        const message = page.getByRole('alertdialog', { name: 'dozscan could not load this page' });
        await message.waitFor({ state: 'visible' });
        const reload = message.getByRole('button', { name: 'Reload' });
        assert.equal(await reload.evaluate((b) => b === document.activeElement), true, 'Reload has no focus');
        assert.equal(await page.locator('#app').isVisible(), false, 'the broken page is shown beside the message');

        await page.unroute(pattern, busy);
        await reload.click();
        await page.waitForFunction(() => Number(document.body?.dataset.version || 0) >= 1);
        assert.equal(await message.isVisible(), false);
        assert.equal((await wholePage(page)).started, true);
      } finally {
        await context.close();
      }
    });
  }
});
