// The page with a screen reader and the keyboard alone: axe-core's rules on every view, the roles,
// names and states the accessibility tree gives the controls, the selection moved from the
// keyboard, and the focus given back when a dialog or a question goes.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { control, dialogOnTop, pageCaughtUp, useBrowser, useUi, windowByTemplate } from './harness.mjs';

const require = createRequire(path.join(path.dirname(fileURLToPath(import.meta.url)), '../../web/package.json'));
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

const SETTINGS = 1000, HARDWARE = 1001, ABOUT = 1002, MORE = 1003;
const SCALE_BAR = 813, SCAN = 1, CANCEL = 2;

const browser = useBrowser();

// axe-core's critical and serious findings on the page as it is now, one line each.
async function axeFindings(page) {
  // Evaluated through the browser's debugger, so the page's script policy does not apply to it.
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(axeSource);
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => n.target.join(' ')) }));
  });
  return violations.filter((v) => v.impact === 'critical' || v.impact === 'serious')
    .map((v) => `${v.impact} ${v.id}: ${v.nodes.slice(0, 5).join(', ')}`);
}

const onTop = dialogOnTop;

async function closed(ui, page) {
  const state = await ui.until((s) => s.windows.windows.length === 0, 'no dialog open');
  await pageCaughtUp(page, ui, state.version);
}

// The texts of the accessibility tree, as a screen reader walks it.
async function spokenTexts(page) {
  const cdp = await page.context().newCDPSession(page);
  try {
    const { nodes } = await cdp.send('Accessibility.getFullAXTree');
    return nodes.filter((n) => n.role?.value === 'StaticText' && !n.ignored).map((n) => n.name?.value ?? '');
  } finally {
    await cdp.detach();
  }
}

describe('axe-core on every view', () => {
  let ui, page;
  useUi((started) => ({ ui, page } = started), { browser });

  test('the first page, each dialog and the strip have no critical or serious finding', async () => {
    await page.locator('#hint').waitFor();
    const findings = { 'first page': await axeFindings(page) };

    await page.getByRole('button', { name: 'Scan settings...' }).click();
    const opened = await onTop(ui, page, SETTINGS, 'the settings dialog');
    findings.settings = await axeFindings(page);
    // Grayscale greys Auto Background out: an inactive control, drawn grey as the desktop draws it.
    await opened.element.locator('[data-id="902"]').selectOption({ label: 'Grayscale' });
    const grey = await ui.until((s) => control(s, windowByTemplate(s, SETTINGS), 820)?.enabled === false, 'Auto Background greyed');
    await pageCaughtUp(page, ui, grey.version);
    findings['settings in grayscale'] = await axeFindings(page);
    await page.keyboard.press('Alt+A');
    await onTop(ui, page, ABOUT, 'About');
    findings.about = await axeFindings(page);
    await page.keyboard.press('Enter');
    await onTop(ui, page, SETTINGS, 'back from About');
    await page.keyboard.press('Alt+M');
    await onTop(ui, page, MORE, 'More');
    findings.more = await axeFindings(page);
    await page.keyboard.press('Escape');
    const { element } = await onTop(ui, page, SETTINGS, 'back from More');
    await element.locator(`[data-id="${SCAN}"]`).click();
    const scanned = await ui.until((s) => s.document.pages.length === 1 && s.windows.windows.length === 0, 'a page', 120000);
    await pageCaughtUp(page, ui, scanned.version);
    await page.locator('#page-strip img').waitFor();
    findings.strip = await axeFindings(page);

    await page.getByRole('button', { name: 'Hardware information...' }).click();
    await onTop(ui, page, HARDWARE, 'hardware information');
    findings.hardware = await axeFindings(page);
    await page.keyboard.press('Enter');
    await closed(ui, page);

    await page.getByRole('button', { name: 'New document' }).click();
    await page.locator('#confirm-clear').waitFor();
    findings['the question before a new document'] = await axeFindings(page);
    assert.deepEqual(findings, Object.fromEntries(Object.keys(findings).map((k) => [k, []])));
  });
});

describe('axe-core on a message box', () => {
  let ui, page;
  useUi((started) => ({ ui, page } = started), { device: '/nonexistent/scanner', browser });

  test('the box is an alert dialog named by its caption and described by its text, with no finding', async () => {
    await page.getByRole('button', { name: 'Scan settings...' }).click();
    const state = await ui.until((s) => s.windows.messageBoxes.length === 1, 'the message box');
    await pageCaughtUp(page, ui, state.version);
    const box = page.getByRole('alertdialog', { name: 'DODE DOZ300u' });
    await box.waitFor();
    assert.equal(await box.getAttribute('aria-modal'), 'true');
    const described = await box.evaluate((el) => document.getElementById(el.getAttribute('aria-describedby'))?.textContent);
    assert.equal(described, 'DIRUV.SYS is not present!');
    // Its button has the focus, which is where a screen reader announces the box.
    await page.waitForFunction(() => document.activeElement?.closest('[role="alertdialog"]'));
    assert.deepEqual(await axeFindings(page), []);
    await page.keyboard.press('Enter');
    await closed(ui, page);
  });
});

describe('the settings dialog for a screen reader', () => {
  let ui, page;
  useUi((started) => ({ ui, page } = started), { browser });

  test('controls have their roles, whole names and states; the window is a modal dialog', async () => {
    await page.getByRole('button', { name: 'Scan settings...' }).click();
    const { state, element } = await onTop(ui, page, SETTINGS, 'the settings dialog');
    const dialog = page.getByRole('dialog', { name: 'DODE DOZ300u Scanner Driver' });
    assert.equal(await dialog.getAttribute('aria-modal'), 'true');
    const cases = [
      ['checkbox', 'Auto Background'],
      ['checkbox', 'Inverse Image'],
      ['button', 'Save'],
      ['button', 'Prescan'],
      ['combobox', 'Scan Mode'],
      ['combobox', 'Page settings'],
      ['combobox', 'Parameters'],
      ['textbox', 'Scale/Zoom (2..1620)'],
      ['scrollbar', 'Scale/Zoom (2..1620)'],
      ['scrollbar', 'Resolution (38..300)'],
    ];
    for (const [role, name] of cases) {
      assert.equal(await dialog.getByRole(role, { name, exact: true }).count(), 1, `${role} "${name}"`);
    }
    const bar = control(state, windowByTemplate(state, SETTINGS), SCALE_BAR);
    const scroll = dialog.getByRole('scrollbar', { name: 'Scale/Zoom (2..1620)' });
    assert.deepEqual(await scroll.evaluate((el) => [el.ariaValueMin, el.ariaValueMax, el.ariaValueNow, el.getAttribute('aria-controls')]),
      [String(bar.scroll.minimum), String(bar.scroll.maximum), String(bar.scroll.position), `window-${control(state, windowByTemplate(state, SETTINGS), 812).handle}`]);
    // A text with a mnemonic is read whole, not in the pieces its underline cuts it into.
    const texts = await spokenTexts(page);
    assert.ok(texts.includes('Scan Mode') && !texts.includes('Scan Mo'), JSON.stringify(texts.filter((t) => /Scan Mo/.test(t))));
    assert.ok(!texts.some((t) => t === 'Auto B'), 'Auto Background is split');

    // The scroll bar takes the arrow keys once it has the focus, and says its new value.
    await element.locator(`[data-id="${SCALE_BAR}"] .scroll-track`).click({ position: { x: 40, y: 4 } });
    await ui.until((s) => s.windows.windows.find((w) => w.handle === s.windows.focus)?.id === SCALE_BAR, 'the focus on the scale bar');
    const before = (await ui.state()).windows.windows.find((w) => w.id === SCALE_BAR).scroll.position;
    await page.keyboard.press('ArrowRight');
    const moved = await ui.until((s) => s.windows.windows.find((w) => w.id === SCALE_BAR).scroll.position > before, 'the scale moved by the keyboard');
    await pageCaughtUp(page, ui, moved.version);
    const now = moved.windows.windows.find((w) => w.id === SCALE_BAR).scroll.position;
    assert.equal(await scroll.getAttribute('aria-valuenow'), String(now));
  });

  test('About reads from its title down to its button', async () => {
    await page.keyboard.press('Alt+A');
    const { element } = await onTop(ui, page, ABOUT, 'About');
    const order = await element.locator('.dialog-client > .control').evaluateAll((all) => all.map((el) => el.textContent.trim()));
    assert.equal(order[0], 'DODE DOZ300U scanner driver.');
    assert.match(order[1], /^Version /);
    assert.match(order[2], /^Copyright/);
    assert.equal(order[3], 'Ok');
    await page.keyboard.press('Enter');
    await onTop(ui, page, SETTINGS, 'back from About');
  });

  test('the selection in the page window moves and grows from the keyboard, F6 going there and back', async () => {
    const { state } = await onTop(ui, page, SETTINGS, 'the settings dialog');
    const focusBefore = state.windows.focus;
    // The page gives the control the focus once it has drawn the dialog; F6 before that would
    // remember no control to come back to.
    await page.waitForFunction((handle) => document.activeElement?.closest('.control')?.dataset.handle === String(handle), focusBefore);
    await page.keyboard.press('F6');
    await page.waitForFunction(() => document.activeElement?.classList.contains('page-sheet'));
    const start = (await ui.state()).page.selection;
    await page.keyboard.press('Shift+ArrowLeft');
    const narrower = await ui.until((s) => s.page.selection.right < start.right, 'the right edge moved in');
    const step = start.right - narrower.page.selection.right;
    await page.keyboard.press('ArrowRight');
    const moved = await ui.until((s) => s.page.selection.left === start.left + step, 'the selection moved right');
    assert.equal(moved.page.selection.right, start.right);
    await page.keyboard.press('Shift+ArrowUp');
    await ui.until((s) => s.page.selection.bottom === start.bottom - step, 'the bottom edge moved up');
    assert.ok(await page.evaluate(() => document.activeElement?.classList.contains('page-sheet')), 'the focus stays');
    assert.match(await page.locator('.page-sheet').getAttribute('aria-describedby').then((id) => page.locator(`[id="${id}"]`).textContent()),
      /^Selection \d+ mm wide and \d+ mm high/);
    await page.keyboard.press('F6');
    await page.waitForFunction((handle) => document.activeElement?.closest('.control')?.dataset.handle === String(handle), focusBefore);
    await page.keyboard.press('Escape');
    await closed(ui, page);
  });
});

describe('the focus when a dialog or a question goes', () => {
  let ui, page;
  useUi((started) => ({ ui, page } = started), { browser });

  const activeId = () => page.evaluate(() => document.activeElement?.id || document.activeElement?.tagName);

  test('goes back to the button that opened the dialog, however it closed', async () => {
    const ways = [
      ['Hardware information...', HARDWARE, 'open-hardware', 'Enter', () => page.keyboard.press('Enter')],
      ['Scan settings...', SETTINGS, 'open-settings', 'Escape', () => page.keyboard.press('Escape')],
      ['Scan settings...', SETTINGS, 'open-settings', 'Cancel', (element) => element.locator(`[data-id="${CANCEL}"]`).click()],
      ['Scan settings...', SETTINGS, 'open-settings', 'a scan', (element) => element.locator(`[data-id="${SCAN}"]`).click()],
    ];
    for (const [button, template, opener, how, close] of ways) {
      await page.getByRole('button', { name: button }).click();
      const { element } = await onTop(ui, page, template, `${button} open`);
      await close(element);
      await ui.until((s) => s.windows.windows.length === 0, `closed by ${how}`, 120000);
      await page.waitForFunction(() => document.querySelectorAll('.top-window').length === 0);
      await page.waitForFunction((id) => document.activeElement?.id === id, opener, { timeout: 5000 })
        .catch(() => {});
      assert.equal(await activeId(), opener, `after ${how} of ${button}`);
    }
    // And the next Tab goes on from there, not into the strip.
    await page.keyboard.press('Tab');
    assert.equal(await activeId(), 'open-hardware');
  });

  test('Escape keeps the pages when asked whether to remove them, and the focus goes back', async () => {
    assert.equal((await ui.state()).document.pages.length, 1, 'the scan above made a page');
    await page.getByRole('button', { name: 'New document' }).click();
    const question = page.getByRole('alertdialog', { name: /^Remove all 1 page from the document\?/ });
    await question.waitFor();
    await page.waitForFunction(() => document.activeElement?.id === 'clear-keep');
    await page.keyboard.press('Escape');
    await question.waitFor({ state: 'hidden' });
    assert.equal(await activeId(), 'new-document');
    assert.equal((await ui.state()).document.pages.length, 1, 'Escape removed the pages');
  });
});

describe('a scan in progress for a screen reader', () => {
  let ui, page;
  useUi((started) => ({ ui, page } = started), { emulatorArgs: ['--line-delay-ms', '5'], browser });

  test('the progress is a progress bar with its value, named by a status line', async () => {
    await page.getByRole('button', { name: 'Scan settings...' }).click();
    const { element } = await onTop(ui, page, SETTINGS, 'the settings dialog');
    await element.locator(`[data-id="${SCAN}"]`).click();
    const going = await ui.until((s) => s.progress && s.progress.fraction > 0.02, 'the scan under way');
    await pageCaughtUp(page, ui, going.version);
    const bar = page.getByRole('progressbar', { name: /^Scan: \d+\.\d%$/ });
    const value = Number(await bar.getAttribute('aria-valuenow'));
    assert.ok(value > 0 && value <= 100, `aria-valuenow ${value}`);
    assert.equal(await page.locator('#progress-label').getAttribute('role'), 'status');
    assert.deepEqual(await axeFindings(page), []);
    await page.getByRole('button', { name: 'Stop' }).click();
    await ui.until((s) => !s.busy, 'the scan stopped');
  });
});
