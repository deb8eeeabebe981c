// Starts what the browser tests need: a software scanner behind a pseudo-terminal, `dozscan ui` on a
// free port with a temporary output directory, and Debian's Chromium driven headless.
//
// Settings (environment):
//   DOZSCAN_BUILD      build folder (default build/release)
//   DOZSCAN            the dozscan binary (default DOZSCAN_BUILD/app/dozscan)
//   DOZSCAN_EMULATOR   the emulator binary (default DOZSCAN_BUILD/scanner/doz300u-emulator)
//   CHROMIUM           the browser (default: chromium on PATH)
//   DOZSCAN_SCREENSHOTS  folder for the screenshots (default: a temporary one)
//   DOZSCAN_UPDATE_GOLDENS=1  writes the screenshots as the new goldens instead of comparing
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync, mkdtempSync, rmSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const require = createRequire(path.join(root, 'web/package.json'));
const { chromium } = require('playwright-core');
const { PNG } = require('pngjs');
const pixelmatch = (await import(require.resolve('pixelmatch'))).default;

const build = path.resolve(root, process.env.DOZSCAN_BUILD || 'build/release');

function firstExisting(...candidates) {
  return candidates.find((candidate) => candidate && existsSync(candidate));
}

export function dozscanBinary() {
  return firstExisting(process.env.DOZSCAN, path.join(build, 'app/dozscan'));
}

function onPath(name) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, name);
    if (dir && existsSync(candidate)) return candidate;
  }
  return undefined;
}

export function chromiumBinary() {
  return process.env.CHROMIUM || onPath('chromium');
}

// Screenshots go where DOZSCAN_SCREENSHOTS says (docs/screenshots to renew the committed ones), or
// into one temporary folder that goes when the run ends.
let shotsDir = null;
export function screenshotDir() {
  if (shotsDir) return shotsDir;
  if (process.env.DOZSCAN_SCREENSHOTS) {
    shotsDir = path.resolve(process.env.DOZSCAN_SCREENSHOTS);
    mkdirSync(shotsDir, { recursive: true });
  } else {
    shotsDir = mkdtempSync(path.join(tmpdir(), 'dozscan-shots-'));
    const folder = shotsDir;
    process.on('exit', () => rmSync(folder, { recursive: true, force: true }));
  }
  return shotsDir;
}

// Reads lines of a child's output until one matches; fails after `ms`.
function waitForLine(stream, pattern, ms, what) {
  const lines = createInterface({ input: stream });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${what} printed no line matching ${pattern}`)), ms);
    lines.on('line', (line) => {
      const match = line.match(pattern);
      if (match) {
        clearTimeout(timer);
        resolve(match);
      }
    });
  });
}

async function stop(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  child.kill('SIGTERM');
  // Generous: the browser suites run side by side, and a sanitizer build on a loaded machine may take
  // seconds to leave; one that hangs is still killed, and the close then fails.
  const timer = setTimeout(() => child.kill('SIGKILL'), 15000);
  await once(child, 'exit');
  clearTimeout(timer);
}

// Runs dozscan once to its end with `input` on standard input; resolves to {code, stdout, stderr}.
export function runDozscan(args, { input = '', env = {} } = {}) {
  const child = spawn(dozscanBinary(), args, { stdio: ['pipe', 'pipe', 'pipe'], env: { ...process.env, ...env } });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (chunk) => { stdout += chunk; });
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  child.stdin.end(input);
  return new Promise((resolve) => child.on('close', (code) => resolve({ code, stdout, stderr })));
}

// One `dozscan ui` with its own scanner and output directory: the emulator behind a pseudo-terminal
// by default, the device at `device` when given, dozscan's built-in emulator when `device` is null.
// With `passphrase`, it is set first and dozscan serves beyond loopback as `uiArgs` say (--listen
// ...): the address is then https://, and `fingerprint` is the certificate's as dozscan printed it.
// `env` adds to the environment of dozscan ui.
export async function startUi({ emulatorArgs = [], device, uiArgs = [], passphrase, env = {} } = {}) {
  const work = mkdtempSync(path.join(tmpdir(), 'dozscan-ui-'));
  const outputDir = path.join(work, 'scans');
  mkdirSync(outputDir);
  let emulator = null;
  if (device === undefined) {
    const emulatorBinary = firstExisting(process.env.DOZSCAN_EMULATOR, path.join(build, 'scanner/doz300u-emulator'));
    if (!emulatorBinary) throw new Error(`no emulator under ${build}`);
    device = path.join(work, 'scanner');
    emulator = spawn(emulatorBinary, ['--link', device, ...emulatorArgs], { stdio: ['ignore', 'pipe', 'inherit'] });
    await waitForLine(emulator.stdout, /^\/dev\//, 10000, 'the emulator');
  }
  // The host's settings file goes into the work folder: each run starts from the driver's defaults
  // and leaves the user's own settings alone.
  const config = path.join(work, 'config');
  if (passphrase !== undefined) {
    const set = await runDozscan(['ui', '--set-passphrase', '--passphrase-stdin'],
      { input: `${passphrase}\n`, env: { XDG_CONFIG_HOME: config } });
    if (set.code !== 0) throw new Error(`dozscan ui --set-passphrase failed: ${set.stderr}`);
  }
  const ui = spawn(dozscanBinary(), ['ui', ...(device ? ['-d', device] : []), '--output-dir', outputDir, ...uiArgs],
    { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, XDG_CONFIG_HOME: path.join(work, 'config'), ...env } });
  let errors = '';
  let killedOnPurpose = false;
  ui.stderr.on('data', (chunk) => { errors += chunk; });
  let address;
  let fingerprint;
  if (passphrase === undefined) {
    [address] = await waitForLine(ui.stdout, /^http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32}$/, 10000, 'dozscan ui');
  } else {
    const lines = createInterface({ input: ui.stdout });
    [address, fingerprint] = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`dozscan ui printed no address and fingerprint: ${errors}`)), 10000);
      let first;
      lines.on('line', (line) => {
        if (!first && /^https:\/\//.test(line)) first = line;
        const match = line.match(/^SHA-256 fingerprint: ([0-9A-F:]{95})$/);
        if (match && first) {
          clearTimeout(timer);
          resolve([first, match[1]]);
        }
      });
    });
  }
  const url = new URL(address);
  const token = url.searchParams.get('token');
  const base = url.origin;
  return {
    address, base, token, outputDir, fingerprint, config, pid: ui.pid,
    stderr: () => errors,
    async api(pathname, { method = 'GET', body, headers = {} } = {}) {
      const response = await fetch(base + pathname, {
        method,
        headers: { 'X-Dozscan-Token': token, 'Content-Type': 'application/json', ...headers },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      return response;
    },
    async state() {
      const response = await this.api('/api/snapshot');
      return response.json();
    },
    // Polls the server's state until `predicate` holds; returns that state.
    async until(predicate, what, ms = 20000) {
      const end = Date.now() + ms;
      let last;
      while (Date.now() < end) {
        last = await this.state();
        if (predicate(last)) return last;
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      throw new Error(`timed out waiting for ${what}; last state: ${JSON.stringify(last).slice(0, 2000)}`);
    },
    // Ends dozscan ui with a signal while the test goes on: SIGTERM as Ctrl-C would, SIGKILL as a
    // crash would.
    async terminate(signal = 'SIGTERM') {
      if (ui.exitCode !== null || ui.signalCode !== null) return;
      if (signal === 'SIGKILL') killedOnPurpose = true;
      ui.kill(signal);
      await once(ui, 'exit');
    },
    // Ends dozscan ui as Ctrl-C would; it must leave cleanly (a sanitizer's report fails here).
    async close() {
      await stop(ui);
      await stop(emulator);
      rmSync(work, { recursive: true, force: true });
      if (ui.exitCode !== 0 && !killedOnPurpose) {
        throw new Error(`dozscan ui ended with ${ui.exitCode ?? ui.signalCode}:\n${errors}`);
      }
    },
  };
}

// Runs `body` with a `dozscan ui` of its own (startUi's options), which is closed however the body
// ends; resolves to what the body returns.
export async function withUi(options, body) {
  const ui = await startUi(options);
  try {
    return await body(ui);
  } finally {
    await ui.close();
  }
}

// Every page of the tests: one size, one pixel per CSS pixel, no motion, so that screenshots repeat.
export const VIEWPORT = { width: 1000, height: 600 };
export async function newPage(browserOrContext, viewport = VIEWPORT) {
  const page = await browserOrContext.newPage({ viewport, deviceScaleFactor: 1, reducedMotion: 'reduce' });
  page.on('pageerror', (error) => { throw error; });
  return page;
}

// `extra` adds to the settings every page shares (ignoreHTTPSErrors for a certificate dozscan made).
export async function newContext(browser, viewport = VIEWPORT, extra = {}) {
  return browser.newContext({ viewport, deviceScaleFactor: 1, reducedMotion: 'reduce', ...extra });
}

// A new page (in a browser or a context) on the page of `ui`.
export async function openPage(browserOrContext, ui, viewport = VIEWPORT) {
  const page = await newPage(browserOrContext, viewport);
  await page.goto(ui.address);
  return page;
}

// The browser of a test file: launched before its first test and closed after its last. Called at
// the top of the file; the function it returns gives the browser to the tests and to useUi.
export function useBrowser() {
  let browser;
  before(async () => { browser = await launchBrowser(); });
  after(async () => { await browser?.close(); });
  return () => browser;
}

// A describe block's own `dozscan ui` with a page open on it and drawn: started before the block's first test
// and ended after its last; `take` receives { ui, page } as soon as both are there. A block's hooks
// run in the order they were registered: a `before` registered after this call finds the server
// started, an `after` registered before it runs while the server still serves. `options` are
// startUi's, or a function that gives them when the block starts, and besides:
//   browser  the file's browser (what useBrowser returned); without it the block launches its own
//   page     false for the server alone
export function useUi(take, options = {}) {
  let ui = null;
  let own = null;
  before(async () => {
    const { browser, page: withPage = true, ...server } = typeof options === 'function' ? options() : options;
    ui = await startUi(server);
    let page = null;
    if (withPage) {
      if (!browser) own = await launchBrowser();
      page = await openPage(own ?? browser(), ui);
      // Parts of the page stand before the server's state arrives (the hint, empty notes): a test
      // begins on the page as drawn from that state.
      await page.waitForFunction(() => Number(document.body?.dataset.version || 0) >= 1);
    }
    take({ ui, page });
  });
  after(async () => {
    await own?.close();
    await ui?.close();
  });
}

const pageOf = (target) => (typeof target.page === 'function' ? target.page() : target);

// The page's fonts come from its own assets and the pictures from the server: a screenshot taken
// before they arrived would differ from run to run.
async function settled(page) {
  await page.evaluate(() => document.fonts.ready);
  await page.waitForFunction(() => [...document.images].every((img) => img.complete));
}

// Writes a screenshot of `target` (a page or a locator) as NAME.png among those kept for people.
export async function saveScreenshot(target, name) {
  await settled(pageOf(target));
  await target.screenshot({ path: path.join(screenshotDir(), `${name}.png`) });
}

// Compares a screenshot (of a page or a locator) with tests/web/golden/NAME.png. Anti-aliasing aside,
// at most `tolerance` of the pixels may differ; on a mismatch the actual image and a picture of the
// differences are written beside the golden, so that a person can look at all three.
const goldenDir = path.join(root, 'tests/web/golden');
export async function expectLooksLike(target, name, { mask = [], tolerance = 0.002 } = {}) {
  await settled(pageOf(target));
  const shot = await target.screenshot({ animations: 'disabled', caret: 'hide', mask, maskColor: '#ff00ff' });
  // The screenshots kept for people show everything, temporary folders included.
  const plain = mask.length ? await target.screenshot({ animations: 'disabled', caret: 'hide' }) : shot;
  writeFileSync(path.join(screenshotDir(), `${name}.png`), plain);
  const goldenFile = path.join(goldenDir, `${name}.png`);
  const actualFile = path.join(goldenDir, `${name}.actual.png`);
  const diffFile = path.join(goldenDir, `${name}.diff.png`);
  if (process.env.DOZSCAN_UPDATE_GOLDENS === '1') {
    mkdirSync(goldenDir, { recursive: true });
    writeFileSync(goldenFile, shot);
    rmSync(actualFile, { force: true });
    rmSync(diffFile, { force: true });
    return;
  }
  if (!existsSync(goldenFile)) {
    writeFileSync(actualFile, shot);
    throw new Error(`no golden ${goldenFile}; the screenshot is in ${actualFile} (DOZSCAN_UPDATE_GOLDENS=1 makes it the golden)`);
  }
  const expected = PNG.sync.read(readFileSync(goldenFile));
  const actual = PNG.sync.read(shot);
  let problem = null;
  if (expected.width !== actual.width || expected.height !== actual.height) {
    problem = `size ${actual.width}x${actual.height}, golden ${expected.width}x${expected.height}`;
  } else {
    const diff = new PNG({ width: actual.width, height: actual.height });
    const differing = pixelmatch(expected.data, actual.data, diff.data, actual.width, actual.height, { threshold: 0.1 });
    const allowed = Math.floor(actual.width * actual.height * tolerance);
    if (differing > allowed) {
      problem = `${differing} pixels differ (at most ${allowed} may)`;
      writeFileSync(diffFile, PNG.sync.write(diff));
    }
  }
  if (problem) {
    writeFileSync(actualFile, shot);
    throw new Error(`${name} does not look like its golden: ${problem}; see ${actualFile}`);
  }
  rmSync(actualFile, { force: true });
  rmSync(diffFile, { force: true });
}

// Waits until the page drew the server's state of at least this version (or the newest when none).
export async function pageCaughtUp(page, ui, version) {
  const target = version ?? (await ui.state()).version;
  await page.waitForFunction((v) => Number(document.body.dataset.version || 0) >= v, target);
}

// `trust` names certificates by the base64 SHA-256 of their public key (the certificate dozscan made
// beyond loopback): the browser takes them as valid. Its per-request way of ignoring certificate
// errors is no substitute: each new connection fails its handshake once and the request starts
// again, and a page that opens many connections at once now and then loses a stylesheet to the
// browser's limit of restarts.
export async function launchBrowser({ trust = [] } = {}) {
  const trusted = trust.length ? [`--ignore-certificate-errors-spki-list=${trust.join(',')}`] : [];
  const executablePath = chromiumBinary();
  if (!executablePath) throw new Error('chromium is not on PATH (Debian package chromium), nor given as CHROMIUM');
  const isRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  return chromium.launch({
    executablePath,
    headless: true,
    // Playwright adds --no-sandbox exactly when the sandbox is off; the sandbox needs a non-root user.
    chromiumSandbox: !isRoot,
    // Text drawn the same way on every run and machine: no hinting, no sub-pixel colours.
    args: ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--no-first-run', '--font-render-hinting=none', '--disable-lcd-text', '--force-color-profile=srgb',
      '--hide-scrollbars', ...trusted],
  });
}

// The windows of a state, found by what a person sees.
export function windowByTemplate(state, template) {
  return state.windows.windows.find((w) => w.kind === 'dialog' && w.template === template);
}

export function control(state, dialog, id) {
  return state.windows.windows.find((w) => w.parent === dialog.handle && w.id === id);
}

export function topWindow(state) {
  return state.windows.windows.find((w) => w.handle === state.windows.modal);
}

// Waits until the dialog of `template` is on top, drawn, and holds the browser's focus: keys go where
// the browser's focus is, and the page moves the focus into a new dialog only once the answers to its
// own posts (the key or click that opened it) are in, which on a loaded machine can come after the
// state that shows the dialog. A key pressed before then lands in the dialog below.
export async function dialogOnTop(ui, page, template, what) {
  const state = await ui.until((s) => topWindow(s)?.template === template, what);
  const { handle } = topWindow(state);
  const element = page.locator(`.top-window[data-handle="${handle}"]`);
  await element.waitFor();
  await pageCaughtUp(page, ui, state.version);
  await page.waitForFunction(
    (h) => document.activeElement?.closest('.top-window')?.dataset.handle === String(h), handle);
  return { state, dialog: topWindow(state), element };
}

// The faces Chromium drew the page's visible text in, as "family (served)" or "family (machine)":
// what the browser chose glyph by glyph, fallbacks included, not what the stylesheet asked for.
export async function fontsUsed(page) {
  const cdp = await page.context().newCDPSession(page);
  try {
    await cdp.send('DOM.enable');
    await cdp.send('CSS.enable');
    const { root } = await cdp.send('DOM.getDocument', { depth: -1 });
    const { nodeIds } = await cdp.send('DOM.querySelectorAll', { nodeId: root.nodeId, selector: 'body, body *' });
    const used = new Set();
    for (const nodeId of nodeIds) {
      const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
      for (const font of fonts) used.add(`${font.familyName} (${font.isCustomFont ? 'served' : 'machine'})`);
    }
    return [...used].sort();
  } finally {
    await cdp.detach();
  }
}
