// dozscan ui as a server over its starts and under clicks that race.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { describe, test } from 'node:test';

import { startUi, topWindow, withUi } from './harness.mjs';

const SETTINGS = 1000;

describe('the address of the page', () => {
  test('stays the same from one start to the next, until --new-token makes a new token', async () => {
    const config = mkdtempSync(path.join(tmpdir(), 'dozscan-kept-'));
    try {
      const start = async (uiArgs = []) => {
        const ui = await startUi({ device: null, uiArgs, env: { XDG_CONFIG_HOME: config } });
        await ui.close();
        const url = new URL(ui.address);
        url.said = ui.stderr();
        return url;
      };
      const first = await start();
      const second = await start();
      assert.equal(second.searchParams.get('token'), first.searchParams.get('token'), 'the token changed');
      // Another program may have taken the port meanwhile (tests run side by side); then it says so.
      if (second.port !== first.port) assert.match(second.said, /of the last start is in use/);
      assert.equal(statSync(path.join(config, 'dozscan', 'ui-token')).mode & 0o777, 0o600);
      const renewed = await start(['--new-token']);
      assert.notEqual(renewed.searchParams.get('token'), first.searchParams.get('token'));
      if (renewed.port !== second.port) assert.match(renewed.said, /of the last start is in use/);
    } finally {
      rmSync(config, { recursive: true, force: true });
    }
  });
});

describe('clicks that race', () => {
  test('ten Scan clicks at once start one scan and are accepted once', () => withUi({ device: null }, async (ui) => {
    assert.equal((await ui.api('/api/open', { method: 'POST', body: { dialog: 'settings' } })).status, 202);
    await ui.until((s) => topWindow(s)?.template === SETTINGS, 'the settings dialog');
    const answers = await Promise.all(Array.from({ length: 10 }, () =>
      ui.api('/api/action', { method: 'POST', body: { action: 'click', id: 1 } })));
    const statuses = answers.map((a) => a.status);
    assert.equal(statuses.filter((s) => s === 202).length, 1, `answers ${statuses}`);
    assert.ok(statuses.every((s) => s === 202 || s === 409), `answers ${statuses}`);
    await ui.until((s) => !s.busy && s.files?.length === 1, 'one scan written', 60000);
  }));
});
