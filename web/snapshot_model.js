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

  function read(state) {
    const snap = state.windows || {};
    const list = (snap.windows || []).filter((win) => win.visible !== false);
    const byHandle = new Map();
    for (const win of list) byHandle.set(win.handle, win);
    const children = new Map();
    const tops = [];
    for (const win of list) {
      const parent = win.parent | 0;
      if (parent && byHandle.has(parent)) {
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
    };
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

  return { read, kindOf, rectOf, mnemonicParts };
})();

if (typeof module !== 'undefined') module.exports = SnapshotModel;
