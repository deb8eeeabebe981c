// dozscan ui beyond loopback, on loopback addresses other than 127.0.0.1: HTTPS with the certificate
// dozscan made (its fingerprint as printed), a plain request refused, the sign-in and its slow-down,
// the session cookie, one browser at the controls while another watches, and --allow.
import assert from 'node:assert/strict';
import { createHash, X509Certificate } from 'node:crypto';
import { statSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import tls from 'node:tls';

import { launchBrowser, newContext as newContextOf, newPage, runDozscan, useUi, VIEWPORT } from './harness.mjs';

const PASSPHRASE = 'a long walk to the scanner';
const HOST = '127.0.0.2';

function peerCertificate(port, options = {}) {
  return new Promise((resolve, reject) => {
    const socket = tls.connect({ host: HOST, port, rejectUnauthorized: false, servername: undefined, ...options }, () => {
      const certificate = socket.getPeerCertificate();
      socket.end();
      resolve(certificate);
    });
    socket.on('error', reject);
  });
}

// The certificate is one dozscan made itself. As a person would, the test checks that the server
// shows the one whose fingerprint dozscan printed, and then trusts that certificate's key alone.
async function trustedKey(ui) {
  const certificate = await peerCertificate(Number(new URL(ui.address).port));
  assert.equal(certificate.fingerprint256, ui.fingerprint);
  const key = new X509Certificate(certificate.raw).publicKey.export({ type: 'spki', format: 'der' });
  return createHash('sha256').update(key).digest('base64');
}

// What a raw connection gets back before the server closes it.
function rawExchange(port, request, options = {}) {
  return new Promise((resolve, reject) => {
    const socket = net.connect({ host: HOST, port, ...options }, () => socket.write(request));
    let received = '';
    socket.on('data', (chunk) => { received += chunk; });
    socket.on('error', (error) => (error.code === 'ECONNRESET' ? resolve(received) : reject(error)));
    socket.on('close', () => resolve(received));
  });
}

async function signIn(page, ui, passphrase) {
  await page.goto(ui.address);
  await page.locator('#passphrase').fill(passphrase);
  // The answer is a page of its own: the page of the windows, or the sign-in page saying why not.
  await Promise.all([page.waitForEvent('load'), page.getByRole('button', { name: 'Sign in' }).click()]);
}

async function signedIn(context, ui) {
  const page = await newPage(context);
  await signIn(page, ui, PASSPHRASE);
  await page.waitForFunction(() => document.body?.dataset.connection === 'live');
  return page;
}

describe('beyond loopback', () => {
  let ui;
  let browser;
  useUi((started) => ({ ui } = started),
    { passphrase: PASSPHRASE, uiArgs: ['--listen', HOST, '--port', '0', '--take-over-after', '1'], page: false });
  before(async () => { browser = await launchBrowser({ trust: [await trustedKey(ui)] }); });
  after(async () => { await browser?.close(); });
  const newContext = () => newContextOf(browser, VIEWPORT);

  test('serves HTTPS with the certificate whose fingerprint it printed, made once and kept privately', async () => {
    assert.match(ui.address, /^https:\/\/127\.0\.0\.2:\d+\/$/);
    const certificate = await peerCertificate(Number(new URL(ui.address).port));
    assert.equal(certificate.fingerprint256, ui.fingerprint);
    assert.ok(certificate.subjectaltname.includes('IP Address:127.0.0.2'), certificate.subjectaltname);
    const key = statSync(path.join(ui.config, 'dozscan', 'ui-key.pem'));
    assert.equal(key.mode & 0o777, 0o600);
  });

  test('answers plain HTTP with the https:// address and nothing else', async () => {
    const port = Number(new URL(ui.address).port);
    const answer = await rawExchange(port, `GET /api/snapshot HTTP/1.1\r\nHost: ${HOST}:${port}\r\n\r\n`);
    assert.match(answer, /^HTTP\/1\.1 400 /);
    assert.ok(answer.includes(`href="https://${HOST}:${port}/"`), answer);
    assert.ok(!answer.includes('"windows"'), 'a plain request was served');
  });

  test('a browser signs in with the passphrase and gets a strict session cookie', async () => {
    const context = await newContext();
    try {
      const page = await newPage(context);
      await page.goto(ui.address);
      assert.equal(new URL(page.url()).pathname, '/signin');
      await signIn(page, ui, PASSPHRASE);
      await page.waitForFunction(() => document.body?.dataset.connection === 'live');
      assert.equal(new URL(page.url()).pathname, '/');
      await page.getByRole('button', { name: 'Sign out' }).waitFor();
      const cookies = await context.cookies();
      // The session's cookie, and the device cookie that spares this browser its neighbours' waits.
      assert.deepEqual(cookies.map((c) => c.name).sort(), ['__Host-dozscan', '__Host-dozscan-device']);
      const cookie = cookies.find((c) => c.name === '__Host-dozscan');
      const device = cookies.find((c) => c.name === '__Host-dozscan-device');
      assert.equal(device.httpOnly && device.secure && device.sameSite === 'Strict', true, JSON.stringify(device));
      assert.equal(cookie.name, '__Host-dozscan');
      assert.equal(cookie.httpOnly, true);
      assert.equal(cookie.secure, true);
      assert.equal(cookie.sameSite, 'Strict');
      assert.equal(cookie.path, '/');
      const day = cookie.expires - Date.now() / 1000;
      assert.ok(day > 86400 - 120 && day <= 86400 + 5, `the cookie expires in ${day} s`);
      assert.equal(await page.evaluate(() => document.cookie), '', 'the page script can read the cookie');
      assert.ok(ui.stderr().includes('signed in'), ui.stderr());
      assert.ok(!ui.stderr().includes(cookie.value), 'the cookie was logged');

      await page.getByRole('button', { name: 'Sign out' }).click();
      await page.waitForURL(/\/signin$/);
      await page.goto(ui.address);
      assert.equal(new URL(page.url()).pathname, '/signin');
    } finally {
      await context.close();
    }
  });

  test('one browser at the controls: the other watches, is refused at once, and takes over once it idles', async () => {
    const contexts = [await newContext(), await newContext()];
    try {
      const holder = await signedIn(contexts[0], ui);
      const watcher = await signedIn(contexts[1], ui);

      await holder.getByRole('button', { name: 'Scan settings...' }).click();
      await holder.waitForFunction(() => document.body.dataset.seat === 'you');
      await watcher.waitForFunction(() => document.body.dataset.seat === 'other');
      const dialog = watcher.locator('.top-window').first();
      await dialog.waitFor();
      assert.match(await dialog.getAttribute('class'), /window-busy/);
      assert.equal(await watcher.locator('#seat').isVisible(), true);
      assert.match(await watcher.locator('#seat-text').textContent(), /in use from another browser/);

      // A press on the watched dialog is refused in the page, in plain words, and sends nothing.
      const posts = [];
      watcher.on('request', (request) => { if (request.method() === 'POST') posts.push(request.url()); });
      await dialog.click({ position: { x: 40, y: 60 } });
      await watcher.waitForFunction(() => document.getElementById('status-text').textContent === 'The scanner is in use from another browser.');
      await watcher.keyboard.press('Escape');
      assert.deepEqual(posts, []);
      assert.equal(await holder.locator('.top-window').count(), 1, 'the watcher closed the dialog');

      // The holder does nothing; after the idle time the watcher may take over.
      await watcher.locator('#take-over').waitFor();
      await watcher.locator('#take-over').click();
      await watcher.waitForFunction(() => document.body.dataset.seat === 'you');
      await holder.waitForFunction(() => document.body.dataset.seat === 'other');
      assert.doesNotMatch(await watcher.locator('.top-window').first().getAttribute('class'), /window-busy/);
      assert.match(await holder.locator('.top-window').first().getAttribute('class'), /window-busy/);

      // The new holder works the dialog; both see it close.
      await watcher.bringToFront();
      await watcher.locator('.top-window').first().focus();
      await watcher.keyboard.press('Escape');
      await holder.waitForFunction(() => document.querySelectorAll('.top-window').length === 0);
      await holder.waitForFunction(() => document.body.dataset.seat === '');
      assert.equal(await holder.locator('#seat').isHidden(), true);
    } finally {
      await Promise.all(contexts.map((c) => c.close()));
    }
  });
  // Last: its failures slow down every sign-in from this address for a while.
  test('a wrong passphrase is refused, and the next try from that address must wait', async () => {
    const context = await newContext();
    try {
      const page = await newPage(context);
      await signIn(page, ui, 'not the passphrase');
      await page.locator('#notice').waitFor();
      assert.match(await page.locator('#notice').textContent(), /^That is not the passphrase\. You can try again in 1 second\.$/);
      // At once again, with the right one: not even heard.
      await page.locator('#passphrase').fill(PASSPHRASE);
      const [answer] = await Promise.all([
        page.waitForResponse((response) => response.url().endsWith('/signin') && response.request().method() === 'POST'),
        page.getByRole('button', { name: 'Sign in' }).click(),
      ]);
      assert.equal(answer.status(), 429);
      assert.equal(answer.headers()['retry-after'], '1');
      assert.match(await page.locator('#notice').textContent(), /Too many failed sign-ins from this address\. Try again in 1 second\./);
      assert.deepEqual(await context.cookies(), []);
      assert.ok(ui.stderr().includes('a failed sign-in from 127.0.0.1'), ui.stderr());
      assert.ok(!ui.stderr().includes(PASSPHRASE) && !ui.stderr().includes('not the passphrase'), 'a passphrase was logged');
    } finally {
      await context.close();
    }
  });

});

describe('--allow', () => {
  let ui;
  useUi((started) => ({ ui } = started),
    { passphrase: PASSPHRASE, uiArgs: ['--listen', HOST, '--port', '0', '--allow', '127.0.0.2/32'], page: false });

  test('closes a connection from outside without a byte, and serves one from inside', async () => {
    const port = Number(new URL(ui.address).port);
    // Linux sends from 127.0.0.1 to 127.0.0.2 unless told otherwise.
    const outside = await rawExchange(port, `GET / HTTP/1.1\r\nHost: ${HOST}:${port}\r\n\r\n`);
    assert.equal(outside, '');
    await assert.rejects(peerCertificate(port));
    const inside = await peerCertificate(port, { localAddress: HOST });
    assert.equal(inside.fingerprint256, ui.fingerprint);
  });
});

describe('without a passphrase', () => {
  test('--listen refuses to start and says how to set one', async () => {
    const result = await runDozscan(['ui', '--listen', HOST, '--port', '0'],
      { env: { XDG_CONFIG_HOME: path.join(process.env.TMPDIR || '/tmp', `dozscan-none-${process.pid}`) } });
    assert.equal(result.code, 1);
    assert.match(result.stderr, /no passphrase is set/);
    assert.match(result.stderr, /dozscan ui --set-passphrase/);
    assert.equal(result.stdout, '');
  });
});
