// The host's page window: the whole page at the window's scale, the prescan image on it, and the
// selection, which the mouse draws (press outside it, or with Shift, and drag) or moves (press
// inside and drag).
// The rectangle shown while dragging is only the mouse's trace: on release it goes to the host, and
// the next state shows the selection the host took.
// From the keyboard: F6 goes from the dialog's controls to the page window and back; there the
// arrow keys move the selection and Shift with an arrow key moves its right or bottom edge.
'use strict';

const PageWindow = (() => {
  let sendSelection = null; // (rect in tenths of a millimetre) => Promise
  let previewUrl = null;    // (version) => URL of the prescan image

  function geometry(el, page) {
    const width = parseFloat(el.style.width) || el.clientWidth;
    const height = parseFloat(el.style.height) || el.clientHeight;
    // The page keeps its proportions inside the window, anchored at the top left.
    const scale = Math.min(width / page.width, height / page.height);
    return { scale, width: page.width * scale, height: page.height * scale };
  }

  function ensureParts(el) {
    if (el.page) return el.page;
    el.classList.add('page-window');
    const sheet = document.createElement('div');
    sheet.className = 'page-sheet';
    const image = document.createElement('img');
    image.className = 'page-preview';
    image.alt = '';
    image.draggable = false;
    const selection = document.createElement('div');
    selection.className = 'page-selection';
    const words = document.createElement('span');
    words.className = 'spoken';
    words.id = `page-words-${el.dataset.handle}`;
    words.setAttribute('aria-live', 'polite');
    sheet.append(image, selection, words);
    sheet.tabIndex = -1;
    sheet.setAttribute('role', 'group');
    sheet.setAttribute('aria-label', 'Page window');
    sheet.setAttribute('aria-describedby', words.id);
    sheet.setAttribute('aria-keyshortcuts', 'F6');
    el.appendChild(sheet);
    el.page = { sheet, image, selection, words, drag: null, state: null, keyed: null, returnTo: null };
    sheet.addEventListener('mousedown', (event) => startDrag(el, event));
    sheet.addEventListener('keydown', (event) => onKey(el, event));
    return el.page;
  }

  const mm = (tenths) => `${Math.round(tenths / 10)} mm`;
  function describe(page, rect) {
    page.words.textContent = rect
      ? `Selection ${mm(rect.right - rect.left)} wide and ${mm(rect.bottom - rect.top)} high, ` +
        `${mm(rect.left)} from the left and ${mm(rect.top)} from the top of the page. ` +
        'Arrow keys move it, Shift and an arrow key size it, F6 goes back to the dialog.'
      : 'No selection.';
  }

  const ARROWS = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };

  function onKey(el, event) {
    const page = el.page;
    if (event.key === 'Tab') {
      // The dialog's tab order goes on from the control the focus came from (keyboard.js).
      leave(page);
      return;
    }
    const arrow = ARROWS[event.key];
    if (!arrow || event.altKey || event.ctrlKey || event.metaKey) return;
    event.preventDefault();
    const state = page.state;
    if (!state || !state.selection || el.classList.contains('disabled')) return;
    const step = Math.max(1, Math.round(Math.max(state.width, state.height) / 100));
    const base = page.keyed || state.selection;
    const [dx, dy] = [arrow[0] * step, arrow[1] * step];
    let rect;
    if (event.shiftKey) {
      rect = {
        ...base,
        right: Math.min(state.width, Math.max(base.left + step, base.right + dx)),
        bottom: Math.min(state.height, Math.max(base.top + step, base.bottom + dy)),
      };
    } else {
      const w = base.right - base.left, h = base.bottom - base.top;
      const left = Math.min(Math.max(0, base.left + dx), state.width - w);
      const top = Math.min(Math.max(0, base.top + dy), state.height - h);
      rect = { left, top, right: left + w, bottom: top + h };
    }
    if (rect.left === base.left && rect.top === base.top && rect.right === base.right && rect.bottom === base.bottom) return;
    // Presses faster than the host answers go on from the last one sent, not from the last state.
    page.keyed = rect;
    showRect(el, rect);
    describe(page, rect);
    Promise.resolve(sendSelection(rect)).finally(() => {
      if (page.keyed === rect) page.keyed = null;
    });
  }

  function leave(page) {
    const back = page.returnTo;
    page.returnTo = null;
    if (back && back.isConnected) back.focus({ preventScroll: true });
  }

  // F6: to the page window of the dialog on top, and back.
  window.addEventListener('keydown', (event) => {
    if (event.key !== 'F6' || event.altKey || event.ctrlKey || event.metaKey || event.defaultPrevented) return;
    const active = document.activeElement;
    const inside = active && active.closest && active.closest('.page-sheet');
    if (inside) {
      event.preventDefault();
      leave(inside.closest('.page-window').page);
      return;
    }
    const sheet = document.querySelector('.top-window:not(.inactive-window) .page-sheet');
    if (!sheet || sheet.style.display === 'none') return;
    event.preventDefault();
    const page = sheet.closest('.page-window').page;
    page.returnTo = active;
    sheet.focus({ preventScroll: true });
  });

  function toPage(el, event) {
    const { sheet, state } = el.page;
    const box = sheet.getBoundingClientRect();
    const g = geometry(el, state);
    // The desktop may be drawn smaller than its own pixels (a narrow screen): the mouse is in the
    // screen's.
    const zoom = g.width > 0 && box.width > 0 ? box.width / g.width : 1;
    const clamp = (v, hi) => Math.min(Math.max(0, Math.round(v)), hi);
    return {
      x: clamp((event.clientX - box.left) / (g.scale * zoom), state.width),
      y: clamp((event.clientY - box.top) / (g.scale * zoom), state.height),
    };
  }

  function showRect(el, rect) {
    const g = geometry(el, el.page.state);
    const s = el.page.selection.style;
    s.left = `${rect.left * g.scale}px`;
    s.top = `${rect.top * g.scale}px`;
    s.width = `${Math.max(0, rect.right - rect.left) * g.scale}px`;
    s.height = `${Math.max(0, rect.bottom - rect.top) * g.scale}px`;
  }

  function startDrag(el, event) {
    const page = el.page;
    if (!page.state || !page.state.selection || event.button !== 0 || el.classList.contains('disabled')) return;
    event.preventDefault();
    const start = toPage(el, event);
    const sel = page.state.selection;
    // A press inside the selection moves it; a selection over the whole page cannot move, so there,
    // as everywhere with Shift held, the press draws a new one.
    const wholePage = sel.left <= 0 && sel.top <= 0 && sel.right >= page.state.width && sel.bottom >= page.state.height;
    const inside = !wholePage && !event.shiftKey &&
      start.x >= sel.left && start.x <= sel.right && start.y >= sel.top && start.y <= sel.bottom;
    let rect = { ...sel };
    const move = (e) => {
      const at = toPage(el, e);
      if (inside) {
        const w = sel.right - sel.left, h = sel.bottom - sel.top;
        const left = Math.min(Math.max(0, sel.left + at.x - start.x), page.state.width - w);
        const top = Math.min(Math.max(0, sel.top + at.y - start.y), page.state.height - h);
        rect = { left, top, right: left + w, bottom: top + h };
      } else {
        rect = {
          left: Math.min(start.x, at.x), top: Math.min(start.y, at.y),
          right: Math.max(start.x, at.x), bottom: Math.max(start.y, at.y),
        };
      }
      page.drag = rect;
      showRect(el, rect);
    };
    const up = () => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
      const dragged = page.drag;
      page.drag = null;
      if (dragged && dragged.right > dragged.left && dragged.bottom > dragged.top) {
        sendSelection(dragged);
      } else {
        showRect(el, page.state.selection);
      }
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
  }

  function render(el, win, model) {
    const page = ensureParts(el);
    const state = model.page;
    page.state = state;
    if (!state || !(state.width > 0) || !(state.height > 0)) {
      page.sheet.style.display = 'none';
      return;
    }
    page.sheet.style.display = '';
    const g = geometry(el, state);
    page.sheet.style.width = `${g.width}px`;
    page.sheet.style.height = `${g.height}px`;
    const preview = state.preview;
    if (preview && preview.version) {
      const url = previewUrl(preview.version);
      if (page.image.dataset.version !== String(preview.version)) {
        page.image.dataset.version = String(preview.version);
        page.image.src = url;
      }
      page.image.style.display = '';
    } else {
      page.image.removeAttribute('src');
      delete page.image.dataset.version;
      page.image.style.display = 'none';
    }
    if (state.selection && !page.drag) {
      page.selection.style.display = '';
      showRect(el, page.keyed || state.selection);
    } else if (!state.selection) {
      page.selection.style.display = 'none';
    }
    if (!page.keyed) describe(page, state.selection);
  }

  return {
    render,
    setSelectionSender: (fn) => { sendSelection = fn; },
    setPreviewUrl: (fn) => { previewUrl = fn; },
  };
})();
