// Reads the server's state (the window manager's snapshot and the host's page) into the shape the
// renderer walks: top-level windows in stacking order, each with its children. Nothing here is kept
// between two states; the page shows exactly what the last state says.
'use strict';

const SnapshotModel = (() => {
  // Low word of the style: the kind of control within its class.
  const BS_DEFPUSHBUTTON = 1, BS_CHECKBOX = 2, BS_AUTOCHECKBOX = 3, BS_GROUPBOX = 7;
  const SS_CENTER = 1, SS_RIGHT = 2, SS_BLACKRECT = 4, SS_WHITEFRAME = 9;

  function rectOf(win) {
    const r = win.rect || win.rectangle || {};
    if (Array.isArray(r)) return { left: r[0], top: r[1], right: r[2], bottom: r[3] };
    return { left: r.left | 0, top: r.top | 0, right: r.right | 0, bottom: r.bottom | 0 };
  }

  function classOf(win) {
    return String(win.class || win.className || '').toLowerCase();
  }

  // What a window is on the page, from its class and the low word of its style.
  function kindOf(win) {
    const cls = classOf(win);
    const low = (win.style >>> 0) & 0xffff;
    const kind = low & 0x0f;
    if (cls === 'messagebox') return 'messagebox';
    if (cls === 'button') {
      if (kind === BS_GROUPBOX) return 'groupbox';
      if (kind === BS_CHECKBOX || kind === BS_AUTOCHECKBOX) return 'checkbox';
      return kind === BS_DEFPUSHBUTTON ? 'defbutton' : 'button';
    }
    if (cls === 'edit') return 'edit';
    if (cls === 'combobox') return 'combobox';
    if (cls === 'scrollbar') return (win.style & 1) ? 'vscroll' : 'hscroll';
    if (cls === 'static') {
      if (kind === SS_BLACKRECT) return 'blackrect';
      if (kind === SS_WHITEFRAME) return 'whiteframe';
      if (kind === SS_CENTER) return 'text-center';
      if (kind === SS_RIGHT) return 'text-right';
      return 'text-left';
    }
    if (cls === 'dialog' || cls === '#32770') return 'dialog';
    return 'custom';
  }

  function read(state) {
    const snap = state.windows || {};
    const list = Array.isArray(snap) ? snap : (snap.windows || []);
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
    const modal = snap.modal !== undefined ? snap.modal : (tops.length ? tops[tops.length - 1].handle : 0);
    return {
      tops,
      childrenOf: (handle) => children.get(handle) || [],
      window: (handle) => byHandle.get(handle),
      modal,
      focus: snap.focus | 0,
      page: state.page || null,
      progress: state.progress || null,
      files: state.files || [],
      lastFile: state.lastFile || null,
      busy: !!state.busy,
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

  return { read, kindOf, rectOf, classOf, mnemonicParts };
})();

if (typeof module !== 'undefined') module.exports = SnapshotModel;
