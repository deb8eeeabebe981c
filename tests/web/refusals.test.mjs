// The page words a refusal by its code, not by the English text beside it: the server may reword
// its reasons without the page saying something else.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { useUi } from './harness.mjs';

describe('the words for a refusal', () => {
  let page;
  useUi((started) => ({ page } = started));

  const cases = [
    { name: 'a known code under reworded text', reply: { error: 'the second window stays shut', code: 'dialog-open' },
      words: 'A dialog is open already.' },
    { name: 'a known code under a text the page once matched otherwise',
      reply: { error: 'control 7 is disabled', code: 'no-scan' }, words: 'No scan is running.' },
    { name: 'an unknown code falls back on the text', reply: { error: 'the lid is open', code: 'lid-open' },
      words: 'The lid is open.' },
    { name: 'no code at all falls back on the text', reply: { error: 'a dialog is open already' },
      words: 'A dialog is open already.' },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const refuse = (route) => route.fulfill({ status: 409, contentType: 'application/json', body: JSON.stringify(c.reply) });
      await page.route('**/api/open', refuse);
      try {
        await page.locator('#open-settings').click();
        await page.waitForFunction((want) => document.getElementById('status-text').textContent === want, c.words);
      } finally {
        await page.unroute('**/api/open', refuse);
        await page.evaluate(() => { document.getElementById('status-text').textContent = ''; });
      }
    });
  }
});
