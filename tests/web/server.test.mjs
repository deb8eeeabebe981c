// dozscan ui as a server over its starts and under clicks that race.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { describe, test } from 'node:test';

import { startUi, topWindow } from './harness.mjs';

const SETTINGS = 1000;

describe('the address of the page', () => {
  test('stays the same from one start to the next, until --new-token makes a new token', async () => {
    const config = mkdtempSync(path.join(tmpdir(), 'dozscan-kept-'));
    try {
      const start = async (uiArgs = []) => {
        const ui = await startUi({ device: null, uiArgs, env: { XDG_CONFIG_HOME: config } });
        await ui.close();
        return new URL(ui.address);
      };
      const first = await start();
      const second = await start();
      assert.equal(second.href, first.href, 'a bookmark of the first start would not open the second');
      assert.equal(statSync(path.join(config, 'dozscan', 'ui-token')).mode & 0o777, 0o600);
      const renewed = await start(['--new-token']);
      assert.notEqual(renewed.searchParams.get('token'), first.searchParams.get('token'));
      assert.equal(renewed.port, first.port, 'a new token moved the page to another port');
    } finally {
      rmSync(config, { recursive: true, force: true });
    }
  });
});

describe('clicks that race', () => {
  test('ten Scan clicks at once start one scan and are accepted once', async () => {
    const ui = await startUi({ device: null });
    try {
      assert.equal((await ui.api('/api/open', { method: 'POST', body: { dialog: 'settings' } })).status, 202);
      await ui.until((s) => topWindow(s)?.template === SETTINGS, 'the settings dialog');
      const answers = await Promise.all(Array.from({ length: 10 }, () =>
        ui.api('/api/action', { method: 'POST', body: { action: 'click', id: 1 } })));
      const statuses = answers.map((a) => a.status);
      assert.equal(statuses.filter((s) => s === 202).length, 1, `answers ${statuses}`);
      assert.ok(statuses.every((s) => s === 202 || s === 409), `answers ${statuses}`);
      await ui.until((s) => !s.busy && s.files?.length === 1, 'one scan written', 60000);
    } finally {
      await ui.close();
    }
  });
});
