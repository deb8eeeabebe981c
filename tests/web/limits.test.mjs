// Another program on this machine cannot stall dozscan ui: clients that trickle their request heads
// and a crowd of event streams are cut off or refused while the page's own requests go on.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { once } from 'node:events';
import net from 'node:net';
import { after, before, describe, test } from 'node:test';

import { useUi } from './harness.mjs';

// A raw connection with what arrived on it and whether the server closed it.
function connect(port) {
  const socket = net.connect({ host: '127.0.0.1', port });
  const conn = { socket, received: '', closed: false };
  socket.on('data', (chunk) => { conn.received += chunk.toString('latin1'); });
  socket.on('close', () => { conn.closed = true; });
  socket.on('error', () => {});
  conn.ready = once(socket, 'connect');
  conn.ended = once(socket, 'close');
  return conn;
}

describe('dozscan ui under local abuse', () => {
  let ui, port;
  const open = [];
  // Before the server ends, so that it leaves with no connection held open.
  after(() => { for (const conn of open) conn.socket.destroy(); });
  useUi((started) => ({ ui } = started), { device: null, page: false });
  before(() => { port = Number(new URL(ui.base).port); });

  test('listens with a backlog that fits', () => {
    const line = execFileSync('ss', ['-ltnH', `sport = :${port}`], { encoding: 'utf8' }).trim();
    assert.equal(Number(line.split(/\s+/)[2]), 256, line);
  });

  test('trickling heads are cut off and a crowd of streams refused, while normal requests are served', async () => {
    // Sixteen clients that never finish their request head, a byte at a time.
    const tricklers = Array.from({ length: 16 }, () => connect(port));
    open.push(...tricklers);
    await Promise.all(tricklers.map((t) => t.ready));
    for (const t of tricklers) t.socket.write('GET / HTTP/1.1\r\nX-Slow: ');
    const drip = setInterval(() => { for (const t of tricklers) if (!t.closed) t.socket.write('a'); }, 200);
    try {
      // Two hundred event streams asked for at once, with the token.
      const head = `GET /api/events?token=${ui.token} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n\r\n`;
      const streams = Array.from({ length: 200 }, () => connect(port));
      open.push(...streams);
      await Promise.all(streams.map(async (s) => { await s.ready; s.socket.write(head); }));
      const answered = (s) => s.closed || /^HTTP\/1\.1 \d{3}/.test(s.received);
      await new Promise((resolve) => {
        const check = setInterval(() => { if (streams.every(answered)) { clearInterval(check); resolve(); } }, 20);
      });
      const served = streams.filter((s) => s.received.startsWith('HTTP/1.1 200'));
      const refused = streams.filter((s) => s.received.startsWith('HTTP/1.1 503'));
      assert.ok(served.length <= 16, `${served.length} streams served`);
      assert.equal(served.length + refused.length, 200, 'a stream got neither its events nor a refusal');

      // The page's own requests go on meanwhile: a browser's, which carry the cookie that tells it
      // apart from other clients of the token.
      const browser = { Cookie: 'dozscan-browser=0123456789abcdef0123456789abcdef' };
      for (let i = 0; i < 10; i++) {
        const response = await ui.api('/api/snapshot', { headers: browser });
        assert.equal(response.status, 200);
        await response.json();
      }
      assert.ok(tricklers.every((t) => !t.closed), 'the test itself was too slow to show anything');
      // A refused stream is closed, so its client gets its connection back at once.
      await Promise.all(refused.map((s) => s.ended));

      // The server cuts every trickler off at the head's deadline, without serving it.
      await Promise.all(tricklers.map((t) => t.ended));
      for (const t of tricklers) assert.equal(t.received.startsWith('HTTP/1.1 200'), false);
    } finally {
      clearInterval(drip);
    }
    const response = await ui.api('/api/snapshot', { headers: { Cookie: 'dozscan-browser=0123456789abcdef0123456789abcdef' } });
    assert.equal(response.status, 200);
  });
});
