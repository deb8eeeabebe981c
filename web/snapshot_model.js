// Reads the server's state (the window manager's snapshot and the host's page) into the shape the
// renderer walks: top-level windows in stacking order, each with its children. Nothing here is kept
// between two states; the page shows exactly what the last state says.
'use strict';

const SnapshotModel = (() => {
  // The window manager names each window's kind; the page draws one element per kind.
  const KINDS = {
    dialog: 'dialog',
    messageBox: 'messagebox',
    pushButton: 'button',
    button: 'button',
    defaultPushButton: 'defbutton',
    checkBox: 'checkbox',
    autoCheckBox: 'checkbox',
    groupBox: 'groupbox',
    leftText: 'text-left',
    centredText: 'text-center',
    rightText: 'text-right',
    static: 'text-left',
    blackRectangle: 'blackrect',
    whiteFrame: 'whiteframe',
    edit: 'edit',
    comboBox: 'combobox',
    horizontalScrollBar: 'hscroll',
    verticalScrollBar: 'vscroll',
  };

  function rectOf(win) {
    const r = win.rect || {};
    return { left: r.left | 0, top: r.top | 0, right: r.right | 0, bottom: r.bottom | 0 };
  }

  function kindOf(win) {
    return KINDS[win.kind] || 'custom';
  }

  const WS_TABSTOP = 0x00010000;
  const WS_GROUP = 0x00020000;

  // Kinds that can hold the focus; texts, frames and group boxes cannot.
  const FOCUSABLE = new Set(['button', 'defbutton', 'checkbox', 'edit', 'combobox', 'hscroll', 'vscroll']);

  function read(state) {
    const snap = state.windows || {};
    const all = snap.windows || [];
    const byHandle = new Map();
    for (const win of all) byHandle.set(win.handle, win);
    // A window shows only when it and every window it lies in show: a dialog is hidden while it
    // initialises, and so is everything in it, whatever the children's own flags say. A child whose
    // parent is gone is not shown either.
    const shown = new Map();
    const isShown = (win, depth = 0) => {
      if (shown.has(win.handle)) return shown.get(win.handle);
      let result = win.visible !== false;
      const parent = win.parent | 0;
      if (result && parent) {
        const p = byHandle.get(parent);
        result = !!p && depth < 64 && isShown(p, depth + 1);
      }
      shown.set(win.handle, result);
      return result;
    };
    const list = all.filter((win) => isShown(win));
    byHandle.clear();
    for (const win of list) byHandle.set(win.handle, win);
    const children = new Map();
    const tops = [];
    for (const win of list) {
      const parent = win.parent | 0;
      if (parent) {
        if (!children.has(parent)) children.set(parent, []);
        children.get(parent).push(win);
      } else {
        tops.push(win);
      }
    }
    // Owned windows stack above their owners, whatever order the snapshot lists them in.
    const depth = (win) => {
      let d = 0;
      for (let w = win, seen = 0; w && w.owner && byHandle.has(w.owner) && seen < 64; seen++) {
        w = byHandle.get(w.owner);
        d++;
      }
      return d;
    };
    tops.sort((a, b) => depth(a) - depth(b));
    const modal = snap.modal | 0;
    const boxes = new Map((snap.messageBoxes || []).map((box) => [box.handle, box]));
    return {
      tops,
      childrenOf: (handle) => children.get(handle) || [],
      window: (handle) => byHandle.get(handle),
      messageBox: (handle) => boxes.get(handle),
      modal,
      focus: snap.focus | 0,
      page: state.page || null,
      progress: state.progress || null,
      files: state.files || [],
      lastFile: state.lastFile || null,
      busy: !!state.busy,
      notice: state.notice || '',
      noticeCode: state.noticeCode || '',
      output: state.output || null,
      device: state.device || null,
    };
  }

  function canFocus(win) {
    return FOCUSABLE.has(kindOf(win)) && win.enabled !== false;
  }

  const isTabStop = (win) => canFocus(win) && ((win.style | 0) & WS_TABSTOP) !== 0;
  const startsGroup = (win) => ((win.style | 0) & WS_GROUP) !== 0;

  // The next control to take the focus with Tab (or Shift+Tab): the dialog's tab stops in template
  // order, around and around. From a control that is no tab stop the search starts where it stands.
  function nextTabStop(controls, current, backward) {
    const n = controls.length;
    if (n === 0) return null;
    let at = controls.findIndex((c) => c.handle === current);
    if (at < 0) at = backward ? 0 : n - 1;
    for (let step = 1; step <= n; step++) {
      const c = controls[(at + (backward ? -step : step) + n * 2) % n];
      if (isTabStop(c)) return c;
    }
    return null;
  }

  // The arrow keys move within the current control's group: from a control with WS_GROUP up to the
  // next one, around and around, over every control that can take the focus.
  function nextInGroup(controls, current, backward) {
    const at = controls.findIndex((c) => c.handle === current);
    if (at < 0) return null;
    let first = at;
    while (first > 0 && !startsGroup(controls[first])) first--;
    let end = at + 1;
    while (end < controls.length && !startsGroup(controls[end])) end++;
    const group = controls.slice(first, end);
    const me = at - first;
    for (let step = 1; step < group.length; step++) {
      const c = group[(me + (backward ? -step : step) + group.length * 2) % group.length];
      if (canFocus(c)) return c;
    }
    return null;
  }

  // The letter a text marks with "&", lower case, or '' when it marks none.
  function mnemonicOf(text) {
    const part = mnemonicParts(text || '').find((p) => p.underline);
    return part ? part.text.toLowerCase() : '';
  }

  // The control that a mnemonic letter reaches, searched from the one after the focus around the
  // dialog, and what it does there: a button is pressed, a text or group box hands the focus to the
  // next control that can take it.
  function mnemonicTarget(controls, current, letter) {
    const n = controls.length;
    let at = controls.findIndex((c) => c.handle === current);
    if (at < 0) at = n - 1;
    for (let step = 1; step <= n; step++) {
      const i = (at + step) % n;
      const c = controls[i];
      if (mnemonicOf(c.text) !== letter) continue;
      const kind = kindOf(c);
      if (kind === 'button' || kind === 'defbutton' || kind === 'checkbox') {
        return c.enabled !== false ? { control: c, press: true } : null;
      }
      if (FOCUSABLE.has(kind)) return canFocus(c) ? { control: c, press: false } : null;
      for (let j = i + 1; j < n; j++) {
        if (canFocus(controls[j])) return { control: controls[j], press: false };
        if (FOCUSABLE.has(kindOf(controls[j]))) break;
      }
      return null;
    }
    return null;
  }

  // "&Scan" -> [{text: 'S', underline: true}, ...]; "&&" stays a literal ampersand.
  function mnemonicParts(text) {
    const parts = [];
    let plain = '';
    for (let i = 0; i < text.length; i++) {
      const c = text[i];
      if (c === '&' && i + 1 < text.length) {
        if (text[i + 1] === '&') {
          plain += '&';
        } else {
          if (plain) parts.push({ text: plain, underline: false });
          parts.push({ text: text[i + 1], underline: true });
          plain = '';
        }
        i++;
      } else {
        plain += c;
      }
    }
    if (plain) parts.push({ text: plain, underline: false });
    return parts;
  }

  return { read, kindOf, rectOf, mnemonicParts, mnemonicOf, canFocus, isTabStop, nextTabStop, nextInGroup, mnemonicTarget };
})();

if (typeof module !== 'undefined') module.exports = SnapshotModel;
