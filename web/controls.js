// Draws the windows of a state as classic desktop windows and turns the user's clicks, picks, typing
// and scrolling into actions for the server. Elements are kept per window handle between states so
// that an edit field being typed into keeps its text and the browser's focus.
'use strict';

const Controls = (() => {
  const { kindOf, rectOf, mnemonicParts, mnemonicOf } = SnapshotModel;
  const ICONS = { hand: 'stop', question: 'question', exclamation: 'exclamation', asterisk: 'information' };

  const COMBO_HEIGHT = 21;
  let sendAction = null;    // (action) => Promise, set by the application
  let customRenderer = null; // draws windows of classes the platform does not know (the page window)
  let busyNotice = null;     // () => void, a press on a dialog that the scanner or another browser holds
  const elements = new Map(); // handle -> {kind, el, ...}
  // Set while the page itself moves the browser's focus to where the window manager has it, so that
  // the move is not sent back as the user's.
  let following = false;

  function plainText(text) {
    return mnemonicParts(text || '').map((part) => part.text).join('');
  }

  // A text with its mnemonic letter underlined. A screen reader gets the words whole: the underlined
  // letter split them into three texts ("Auto B", "a", "ckground"), so the drawn text is hidden
  // from it and the plain one, not drawn, is read instead.
  function setMnemonicText(el, text) {
    const key = JSON.stringify(text);
    if (el.dataset.text === key) return;
    el.dataset.text = key;
    el.textContent = '';
    const parts = mnemonicParts(text || '');
    if (!parts.some((part) => part.underline)) {
      el.textContent = plainText(text);
      return;
    }
    const spoken = document.createElement('span');
    spoken.className = 'spoken';
    spoken.textContent = plainText(text);
    const drawn = document.createElement('span');
    drawn.setAttribute('aria-hidden', 'true');
    for (const part of parts) {
      if (part.underline) {
        const u = document.createElement('u');
        u.textContent = part.text;
        drawn.appendChild(u);
      } else {
        drawn.appendChild(document.createTextNode(part.text));
      }
    }
    el.append(spoken, drawn);
  }

  // Alt and the underlined letter reach the control (keyboard.js); a screen reader says so.
  function setShortcut(el, text) {
    const letter = mnemonicOf(text);
    if (letter) el.setAttribute('aria-keyshortcuts', `Alt+${letter.toUpperCase()}`);
    else el.removeAttribute('aria-keyshortcuts');
  }

  function setName(el, name) {
    if (name) el.setAttribute('aria-label', name);
    else el.removeAttribute('aria-label');
  }

  function place(el, rect, origin) {
    el.style.left = `${rect.left - origin.left}px`;
    el.style.top = `${rect.top - origin.top}px`;
    el.style.width = `${Math.max(0, rect.right - rect.left)}px`;
    el.style.height = `${Math.max(0, rect.bottom - rect.top)}px`;
  }

  function create(kind, win, top, insideMessageBox) {
    const id = win.id;
    const entry = { kind, handle: win.handle, top };
    // Every action names the window it was meant for, so that it cannot land on another one.
    const send = (action) => sendAction({ ...action, window: top });
    let el;
    switch (kind) {
      case 'button':
      case 'defbutton':
        el = document.createElement('button');
        el.type = 'button';
        el.addEventListener('click', () =>
          send(insideMessageBox ? { action: 'answer', id } : { action: 'click', id }));
        break;
      case 'checkbox': {
        el = document.createElement('div');
        el.className = 'check';
        const box = document.createElement('input');
        box.type = 'checkbox';
        box.id = `check-${win.handle}`;
        box.tabIndex = -1;
        const label = document.createElement('label');
        label.htmlFor = box.id;
        el.append(box, label);
        // The platform decides the mark: a plain check box does not check itself.
        el.addEventListener('click', (event) => {
          event.preventDefault();
          if (!box.disabled) send({ action: 'click', id });
        });
        entry.box = box;
        entry.label = label;
        break;
      }
      case 'groupbox': {
        el = document.createElement('fieldset');
        const legend = document.createElement('legend');
        el.appendChild(legend);
        entry.label = legend;
        break;
      }
      case 'edit': {
        el = document.createElement('input');
        el.type = 'text';
        el.spellcheck = false;
        el.addEventListener('input', () => { entry.dirty = true; });
        // The text goes to the window manager once, when the user is done with it.
        const commit = () => {
          if (!entry.dirty) return;
          entry.dirty = false;
          send({ action: 'type', id, text: el.value });
        };
        entry.commit = commit;
        el.addEventListener('change', commit);
        el.addEventListener('keydown', (event) => {
          if (event.key === 'Enter') {
            event.preventDefault();
            event.stopPropagation();
            commit();
            send({ action: 'enter' });
          }
        });
        break;
      }
      case 'combobox':
        el = document.createElement('select');
        el.addEventListener('change', () => {
          const index = el.selectedIndex;
          // Show the window manager's choice until it tells us otherwise.
          el.selectedIndex = entry.selection;
          if (index >= 0) send({ action: 'pick', id, index });
        });
        break;
      case 'hscroll':
      case 'vscroll':
        el = ScrollBar.create(kind === 'vscroll', (code, thumb) => send({ action: 'scroll', id, code, thumb }));
        break;
      default:
        el = document.createElement('div');
        if (kind !== 'custom' && kind !== 'blackrect' && kind !== 'whiteframe') el.classList.add('static');
        break;
    }
    // The dialog's own tab order applies (keyboard.js), not the page's.
    if (el.tabIndex >= 0 || kind === 'hscroll' || kind === 'vscroll') el.tabIndex = -1;
    // The browser's focus moves the window manager's focus too, so that an edit field hears that it
    // lost it (the dialogs take typed values then). Always sent: the last state may not show yet
    // where the previous move put the focus. A message box takes no focus moves.
    if (!insideMessageBox && SnapshotModel.canFocus({ kind: win.kind })) {
      el.addEventListener('focusin', () => {
        if (!following) send({ action: 'focus', id });
      });
    }
    el.classList.add('control', `kind-${kind}`);
    el.id = `window-${win.handle}`;
    el.dataset.handle = win.handle;
    el.dataset.id = id;
    entry.el = el;
    return entry;
  }

  // `label` is the text that names a control without a text of its own (an edit, a list, a scroll
  // bar): the static text before it in the template, as the dialog reads; `controls` the edit that
  // shows a scroll bar's value.
  function update(entry, win, model, defaultButton, label = '', controls = null) {
    const { el, kind } = entry;
    const enabled = win.enabled !== false;
    el.classList.toggle('disabled', !enabled);
    el.classList.toggle('has-focus', model.focus === win.handle);
    switch (kind) {
      case 'button':
      case 'defbutton':
        setMnemonicText(el, win.text);
        setShortcut(el, win.text);
        el.disabled = !enabled;
        // A push button with the focus takes the default role from the default button meanwhile.
        el.classList.toggle('default', win.handle === defaultButton);
        break;
      case 'checkbox':
        setMnemonicText(entry.label, win.text);
        setShortcut(entry.box, win.text);
        entry.box.checked = !!win.checked;
        entry.box.disabled = !enabled;
        break;
      case 'groupbox':
        setMnemonicText(entry.label, win.text);
        break;
      case 'edit':
        setName(el, label);
        el.disabled = !enabled;
        if (!(entry.dirty && document.activeElement === el) && el.value !== win.text) el.value = win.text || '';
        break;
      case 'combobox': {
        const items = win.items || [];
        const key = JSON.stringify(items);
        if (el.dataset.items !== key) {
          el.dataset.items = key;
          el.textContent = '';
          for (const item of items) {
            const option = document.createElement('option');
            option.textContent = item;
            el.appendChild(option);
          }
        }
        entry.selection = typeof win.selection === 'number' ? win.selection : -1;
        el.selectedIndex = entry.selection;
        el.disabled = !enabled;
        setName(el, label);
        break;
      }
      case 'hscroll':
      case 'vscroll':
        ScrollBar.update(el, win, enabled);
        setName(el, label);
        if (controls) el.setAttribute('aria-controls', controls.id);
        else el.removeAttribute('aria-controls');
        break;
      case 'blackrect':
      case 'whiteframe':
        break;
      case 'custom':
        if (customRenderer) customRenderer(el, win, model);
        break;
      default:
        setMnemonicText(el, win.text);
        // A greyed text is an inactive control's label, not text to read against the contrast rule.
        if (enabled) el.removeAttribute('aria-disabled');
        else el.setAttribute('aria-disabled', 'true');
        break;
    }
  }

  const LABELS = new Set(['text-left', 'text-center', 'text-right', 'groupbox']);
  const UNNAMED = new Set(['edit', 'combobox', 'hscroll', 'vscroll']);

  // What names each control that has no text of its own, and the edit each scroll bar goes with.
  function namesOf(children) {
    const names = new Map();
    let label = '';
    let edit = null;
    for (const child of children) {
      const kind = kindOf(child);
      if (LABELS.has(kind) && child.text) {
        label = plainText(child.text);
        edit = null;
      } else if (UNNAMED.has(kind)) {
        names.set(child.handle, { label, controls: kind === 'hscroll' || kind === 'vscroll' ? edit : null });
        if (kind === 'edit') edit = child.handle;
      }
    }
    return names;
  }

  // The order a reader goes through a dialog: line by line as it is drawn, left to right in a line,
  // whatever the template's order (which is the tab order, and stays the window manager's). A
  // window as tall as half the dialog (the page window, its frame) comes after the lines.
  function readingOrder(children, height) {
    const items = children.map((c) => ({ c, r: rectOf(c) }));
    const tall = items.filter((i) => i.r.bottom - i.r.top > height / 2);
    const rest = items.filter((i) => !tall.includes(i)).sort((a, b) => a.r.top - b.r.top || a.r.left - b.r.left);
    const lines = [];
    for (const item of rest) {
      const line = lines[lines.length - 1];
      if (line && item.r.top < line.middle) line.items.push(item);
      else lines.push({ middle: (item.r.top + item.r.bottom) / 2, items: [item] });
    }
    const ordered = lines.flatMap((line) => line.items.sort((a, b) => a.r.left - b.r.left));
    return [...ordered, ...tall].map((i) => i.c);
  }

  // Puts the elements in that order, moving only those out of place (a moved element loses the
  // browser's focus, and the order of a dialog's controls never changes once drawn).
  function arrange(container, elementsInOrder) {
    let at = container.firstElementChild;
    for (const el of elementsInOrder) {
      if (el.parentNode !== container) continue;
      if (el !== at) container.insertBefore(el, at);
      else at = at.nextElementSibling;
    }
  }

  function createWindow(win) {
    const el = document.createElement('div');
    el.className = 'window top-window';
    el.dataset.handle = win.handle;
    el.setAttribute('role', 'dialog');
    el.setAttribute('aria-labelledby', `caption-${win.handle}`);
    const bar = document.createElement('div');
    bar.className = 'title-bar';
    const caption = document.createElement('div');
    caption.className = 'title-bar-text';
    caption.id = `caption-${win.handle}`;
    // The control-menu box; its one command here is Close, which a press gives at once.
    const close = document.createElement('button');
    close.type = 'button';
    close.className = 'control-menu';
    close.setAttribute('aria-label', 'Close');
    close.tabIndex = -1;
    close.addEventListener('click', () => sendAction({ action: 'close', window: win.handle }));
    bar.append(close, caption);
    const body = document.createElement('div');
    body.className = 'window-body dialog-client';
    // While the scanner works the dialog takes nothing; a press on it says why.
    const shield = document.createElement('div');
    shield.className = 'busy-shield';
    shield.addEventListener('mousedown', (event) => {
      event.preventDefault();
      if (busyNotice) busyNotice();
    });
    el.append(bar, body, shield);
    return { kind: 'window', el, bar, caption, body, close, handle: win.handle };
  }

  function updateIcon(entry, box) {
    const icon = box ? ICONS[box.icon] : undefined;
    if (!icon) {
      if (entry.icon) entry.icon.remove();
      entry.icon = null;
      return;
    }
    if (!entry.icon) {
      entry.icon = document.createElement('div');
      entry.body.prepend(entry.icon);
    }
    entry.icon.className = `message-icon icon-${icon}`;
  }

  // The focused push button of a window, else its default push button: the one Enter presses.
  function defaultButtonOf(win, model) {
    const children = model.childrenOf(win.handle);
    const focused = children.find((c) => c.handle === model.focus);
    if (focused && (kindOf(focused) === 'button' || kindOf(focused) === 'defbutton')) return focused.handle;
    const fallback = children.find((c) => kindOf(c) === 'defbutton');
    return fallback ? fallback.handle : 0;
  }

  function childEntry(child, top, messageBox) {
    const kind = kindOf(child);
    let c = elements.get(child.handle);
    if (!c || c.kind !== kind) {
      if (c) c.el.remove();
      c = create(kind, child, top, messageBox);
      elements.set(child.handle, c);
    }
    return c;
  }

  // A message box is laid out around its text, as the platform sizes it: the icon, the text in
  // lines of a readable width, the buttons in a row below, the whole centred where the platform put
  // it.
  function renderMessageBox(entry, win, model, drawn) {
    const box = model.messageBox(win.handle);
    updateIcon(entry, box);
    if (!entry.text) {
      entry.text = document.createElement('p');
      entry.text.className = 'message-text';
      entry.text.id = `message-${win.handle}`;
      entry.el.setAttribute('aria-describedby', entry.text.id);
      entry.row = document.createElement('div');
      entry.row.className = 'message-buttons';
      entry.body.append(entry.text, entry.row);
    }
    entry.text.textContent = box ? box.text : '';
    entry.body.style.width = '';
    entry.body.style.height = '';
    const children = model.childrenOf(win.handle);
    const focusOnButton = children.some((c) => c.handle === model.focus);
    const first = children.find((c) => kindOf(c) === 'button' || kindOf(c) === 'defbutton');
    for (const child of children) {
      const kind = kindOf(child);
      if (kind !== 'button' && kind !== 'defbutton') continue;
      const c = childEntry(child, win.handle, true);
      if (c.el.parentNode !== entry.row) entry.row.appendChild(c.el);
      c.el.style.cssText = '';
      update(c, child, model, focusOnButton ? model.focus : first && first.handle);
      drawn.add(child.handle);
    }
    const rect = rectOf(win);
    const centreX = (rect.left + rect.right) / 2;
    const centreY = (rect.top + rect.bottom) / 2;
    entry.el.style.left = `${Math.max(0, Math.round(centreX - entry.el.offsetWidth / 2))}px`;
    entry.el.style.top = `${Math.max(0, Math.round(centreY - entry.el.offsetHeight / 2))}px`;
  }

  // Lays out one top-level window and its children; returns the handles drawn.
  function renderTop(desktop, win, model, z, drawn) {
    let entry = elements.get(win.handle);
    if (!entry || entry.kind !== 'window') {
      if (entry) entry.el.remove();
      entry = createWindow(win);
      elements.set(win.handle, entry);
    }
    if (entry.el.parentNode !== desktop) desktop.appendChild(entry.el);
    drawn.add(win.handle);
    const rect = rectOf(win);
    const messageBox = kindOf(win) === 'messagebox';
    const active = win.handle === model.modal;
    entry.el.classList.toggle('message-box', messageBox);
    // A message box is an alert: a screen reader says its caption and text when its button takes the
    // focus. Only the window on top is modal; those below are out of reach while it is there.
    entry.el.setAttribute('role', messageBox ? 'alertdialog' : 'dialog');
    if (active) entry.el.setAttribute('aria-modal', 'true');
    else entry.el.removeAttribute('aria-modal');
    // A modal frame (DS_MODALFRAME) is the thick one in the caption's colour; message boxes have it.
    entry.el.classList.toggle('modal-frame', messageBox || ((win.style | 0) & 0x0080) !== 0);
    entry.el.classList.toggle('inactive-window', !active);
    // A scan holds the dialog that started it; its message boxes stay answerable. A browser that
    // watches while another is at the controls answers nothing.
    entry.el.classList.toggle('window-busy', (model.busy && !messageBox) || !!model.watching);
    entry.el.style.zIndex = String(10 + z);
    entry.bar.classList.toggle('inactive', !active);
    entry.caption.textContent = win.caption !== undefined ? win.caption : (win.text || '');
    entry.close.hidden = ((win.style | 0) & 0x00080000) === 0;  // WS_SYSMENU
    if (messageBox) {
      renderMessageBox(entry, win, model, drawn);
      return;
    }
    entry.el.style.left = `${rect.left}px`;
    entry.el.style.top = `${rect.top}px`;
    entry.body.style.width = `${rect.right - rect.left}px`;
    entry.body.style.height = `${rect.bottom - rect.top}px`;
    const defaultButton = defaultButtonOf(win, model);

    const renderChildren = (parentWin, container, origin) => {
      const children = model.childrenOf(parentWin.handle);
      const names = namesOf(children);
      for (const child of children) {
        const kind = kindOf(child);
        const c = childEntry(child, win.handle, false);
        if (c.el.parentNode !== container) container.appendChild(c.el);
        place(c.el, rectOf(child), origin);
        // A drop-down list's rectangle includes its list; closed, it is one line high.
        if (kind === 'combobox') c.el.style.height = `${Math.min(COMBO_HEIGHT, parseFloat(c.el.style.height))}px`;
        const name = names.get(child.handle);
        const controls = name && name.controls ? elements.get(name.controls) : null;
        update(c, child, model, defaultButton, name ? name.label : '', controls ? controls.el : null);
        drawn.add(child.handle);
        renderChildren(child, c.el, rectOf(child));
      }
      const height = rectOf(parentWin).bottom - rectOf(parentWin).top;
      arrange(container, readingOrder(children, height).map((child) => elements.get(child.handle).el));
    };
    renderChildren(win, entry.body, rect);
  }

  function render(desktop, model) {
    const drawn = new Set();
    model.tops.forEach((win, z) => {
      renderTop(desktop, win, model, z, drawn);
    });
    for (const [handle, entry] of elements) {
      if (!drawn.has(handle)) {
        entry.el.remove();
        elements.delete(handle);
      }
    }
  }

  // The element that takes the browser's focus for a control.
  function focusTarget(handle) {
    const entry = elements.get(handle);
    if (!entry) return null;
    return entry.box || entry.el;
  }

  function entryOf(handle) {
    return elements.get(handle) || null;
  }

  // Gives the browser's focus to the control without telling the server, which has it there already.
  function follow(handle) {
    const target = focusTarget(handle);
    if (!target || document.activeElement === target) return;
    following = true;
    try {
      target.focus({ preventScroll: true });
      target.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    } finally {
      following = false;
    }
  }

  return {
    render,
    focusTarget,
    entryOf,
    follow,
    setSender: (fn) => { sendAction = fn; },
    setCustomRenderer: (fn) => { customRenderer = fn; },
    setBusyNotice: (fn) => { busyNotice = fn; },
  };
})();
