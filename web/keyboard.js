// The keyboard as the desktop has it in a dialog: Tab and Shift+Tab go round the dialog's tab stops
// in template order, the arrow keys move within a group, a mnemonic letter (with Alt, or alone where
// the focused control takes no typing) presses its button or gives the focus to its control, Enter
// presses the focused push button or else the default one, Escape cancels. The page's own order
// applies only outside the dialogs (the toolbar, the side panels).
'use strict';

const Keyboard = (() => {
  const { kindOf, nextTabStop, nextInGroup, mnemonicTarget } = SnapshotModel;
  let model = null;
  let send = null;      // (action) => void, aimed at the window on top
  let busyNotice = null;

  const BUTTONS = new Set(['button', 'defbutton']);
  // Controls that want no typed letters, so a plain letter is a mnemonic there.
  const LETTERLESS = new Set(['button', 'defbutton', 'checkbox', 'hscroll', 'vscroll']);
  const SCROLL_KEYS = {
    ArrowLeft: 'lineup', ArrowUp: 'lineup', ArrowRight: 'linedown', ArrowDown: 'linedown',
    PageUp: 'pageup', PageDown: 'pagedown', Home: 'top', End: 'bottom',
  };

  function topWindow() {
    return model ? model.window(model.modal) : null;
  }

  // The control of the window on top that holds the browser's focus, else the window manager's.
  function focusedControl(top) {
    const active = document.activeElement;
    const el = active && active.closest ? active.closest('.control') : null;
    if (el) {
      const win = model.window(Number(el.dataset.handle));
      if (win && win.parent === top.handle) return win;
    }
    const win = model.window(model.focus);
    return win && win.parent === top.handle ? win : null;
  }

  function inDialogs(target) {
    return !target || target === document.body || target === document.documentElement ||
      !!(target.closest && target.closest('#desktop'));
  }

  function moveTo(control) {
    const target = Controls.focusTarget(control.handle);
    if (!target) return;
    target.focus({ preventScroll: true });
    target.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    // As on the desktop, an edit field reached by the keyboard has its text selected.
    if (kindOf(control) === 'edit' && target.select) target.select();
  }

  function press(control) {
    const entry = Controls.entryOf(control.handle);
    if (entry) entry.el.click();
  }

  function letterOf(event) {
    if (/^Key[A-Z]$/.test(event.code)) return event.code.slice(3).toLowerCase();
    if (/^Digit[0-9]$/.test(event.code)) return event.code.slice(5);
    return event.key && event.key.length === 1 ? event.key.toLowerCase() : '';
  }

  function onKeyDown(event) {
    const top = topWindow();
    if (!top || event.defaultPrevented || event.ctrlKey || event.metaKey) return;
    const messageBox = kindOf(top) === 'messagebox';
    const target = event.target;
    const here = inDialogs(target);
    const focused = focusedControl(top);
    const focusedKind = focused ? kindOf(focused) : '';
    const letter = letterOf(event);
    const mnemonic = letter && (event.altKey || (here && !event.shiftKey && (!focused || LETTERLESS.has(focusedKind))));
    const ours = event.key === 'Tab' || event.key === 'Enter' || event.key === 'Escape' || mnemonic ||
      (focused && (event.key in SCROLL_KEYS));
    if (!ours || (!here && !event.altKey && event.key !== 'Escape')) return;

    if ((model.busy && !messageBox) || model.watching) {
      event.preventDefault();
      if (busyNotice) busyNotice();
      return;
    }
    const controls = model.childrenOf(top.handle);

    if (event.key === 'Tab') {
      event.preventDefault();
      const next = nextTabStop(controls, focused ? focused.handle : 0, event.shiftKey);
      if (next) moveTo(next);
      return;
    }
    if (event.key === 'Escape') {
      event.preventDefault();
      send({ action: 'escape' });
      return;
    }
    if (event.key === 'Enter') {
      // A focused push button is pressed by the browser itself (its click); an edit field commits
      // its text first (controls.js).
      // A control of a window below (the keys came before the page moved the focus) is not meant.
      const mine = focused && target && target.closest && target.closest('.control') &&
        Number(target.closest('.control').dataset.handle) === focused.handle;
      if (mine && (target.tagName === 'BUTTON' || (target.tagName === 'INPUT' && target.type === 'text'))) return;
      event.preventDefault();
      send({ action: 'enter' });
      return;
    }
    if (mnemonic) {
      const found = mnemonicTarget(controls, focused ? focused.handle : 0, letter);
      if (!found) return;
      event.preventDefault();
      if (found.press) press(found.control);
      else moveTo(found.control);
      return;
    }
    if (focusedKind === 'hscroll' || focusedKind === 'vscroll') {
      event.preventDefault();
      send({ action: 'scroll', id: focused.id, code: SCROLL_KEYS[event.key] });
      return;
    }
    // Arrows move within a group from controls that do not use them themselves.
    const backward = event.key === 'ArrowLeft' || event.key === 'ArrowUp';
    const forward = event.key === 'ArrowRight' || event.key === 'ArrowDown';
    if ((backward || forward) && (BUTTONS.has(focusedKind) || focusedKind === 'checkbox')) {
      event.preventDefault();
      const next = nextInGroup(controls, focused.handle, backward);
      if (next) moveTo(next);
    }
  }

  window.addEventListener('keydown', onKeyDown);

  return {
    setModel: (m) => { model = m; },
    setSender: (fn) => { send = fn; },
    setBusyNotice: (fn) => { busyNotice = fn; },
  };
})();
