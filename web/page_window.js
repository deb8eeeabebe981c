// The host's page window: the whole page at the window's scale, the prescan image on it, and the
// selection, which the mouse draws (press outside it, or with Shift, and drag) or moves (press
// inside and drag).
// The rectangle shown while dragging is only the mouse's trace: on release it goes to the host, and
// the next state shows the selection the host took.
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
    sheet.append(image, selection);
    el.appendChild(sheet);
    el.page = { sheet, image, selection, drag: null, state: null };
    sheet.addEventListener('mousedown', (event) => startDrag(el, event));
    return el.page;
  }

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
      showRect(el, state.selection);
    } else if (!state.selection) {
      page.selection.style.display = 'none';
    }
  }

  return {
    render,
    setSelectionSender: (fn) => { sendSelection = fn; },
    setPreviewUrl: (fn) => { previewUrl = fn; },
  };
})();
