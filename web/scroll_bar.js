'use strict';

// A scroll bar drawn by hand: the window manager owns its range and position, the page only reports
// which part was pressed, as a mouse on the real bar would.
const ScrollBar = (() => {
  const ARROW = 14;  // the arrow buttons are square; style.css gives them the same width

  function create(vertical, onScroll) {
    const el = document.createElement('div');
    el.classList.add('scrollbar', vertical ? 'vertical' : 'horizontal');
    // One control for a screen reader, with its value and range; the arrow keys move it
    // (keyboard.js). Its arrows and thumb are the mouse's, and no controls of their own.
    el.setAttribute('role', 'scrollbar');
    el.setAttribute('aria-orientation', vertical ? 'vertical' : 'horizontal');
    const less = document.createElement('div');
    less.className = 'scroll-arrow scroll-less';
    const track = document.createElement('div');
    track.className = 'scroll-track';
    const thumb = document.createElement('div');
    thumb.className = 'scroll-thumb';
    track.appendChild(thumb);
    const more = document.createElement('div');
    more.className = 'scroll-arrow scroll-more';
    el.append(less, track, more);
    el.scroll = { vertical, onScroll, min: 0, max: 0, pos: 0, enabled: true };

    less.addEventListener('click', () => { if (el.scroll.enabled) onScroll('lineup'); });
    more.addEventListener('click', () => { if (el.scroll.enabled) onScroll('linedown'); });
    track.addEventListener('mousedown', (event) => {
      if (!el.scroll.enabled || event.target === thumb) return;
      const box = thumb.getBoundingClientRect();
      const before = vertical ? event.clientY < box.top : event.clientX < box.left;
      onScroll(before ? 'pageup' : 'pagedown');
    });
    thumb.addEventListener('mousedown', (event) => {
      if (!el.scroll.enabled) return;
      event.preventDefault();
      const start = vertical ? event.clientY : event.clientX;
      // The mouse moves in the screen's pixels, the thumb in the desktop's, which may be drawn smaller.
      const box = el.getBoundingClientRect();
      const drawn = vertical ? el.offsetHeight : el.offsetWidth;
      const zoom = drawn > 0 && box.width > 0 ? (vertical ? box.height : box.width) / drawn : 1;
      const startOffset = parseFloat(vertical ? thumb.style.top : thumb.style.left) || 0;
      let position = el.scroll.pos;
      const move = (e) => {
        const delta = ((vertical ? e.clientY : e.clientX) - start) / zoom;
        const room = trackRoom(el);
        const offset = Math.min(Math.max(0, startOffset + delta), room);
        thumb.style[vertical ? 'top' : 'left'] = `${offset}px`;
        const span = el.scroll.max - el.scroll.min;
        position = room > 0 ? Math.round(el.scroll.min + (offset / room) * span) : el.scroll.min;
      };
      const up = () => {
        window.removeEventListener('mousemove', move);
        window.removeEventListener('mouseup', up);
        onScroll('thumbposition', position);
      };
      window.addEventListener('mousemove', move);
      window.addEventListener('mouseup', up);
    });
    return el;
  }

  function trackRoom(el) {
    const track = el.querySelector('.scroll-track');
    const thumb = el.querySelector('.scroll-thumb');
    const length = el.scroll.vertical ? track.clientHeight : track.clientWidth;
    const size = el.scroll.vertical ? thumb.offsetHeight : thumb.offsetWidth;
    return Math.max(0, length - size);
  }

  function update(el, win, enabled) {
    const s = win.scroll || {};
    el.scroll.min = s.minimum | 0;
    el.scroll.max = s.maximum | 0;
    el.scroll.pos = s.position | 0;
    el.scroll.enabled = enabled && el.scroll.max > el.scroll.min;
    el.classList.toggle('disabled', !el.scroll.enabled);
    el.setAttribute('aria-valuemin', String(el.scroll.min));
    el.setAttribute('aria-valuemax', String(el.scroll.max));
    el.setAttribute('aria-valuenow', String(el.scroll.pos));
    if (enabled) el.removeAttribute('aria-disabled');
    else el.setAttribute('aria-disabled', 'true');
    el.dataset.min = el.scroll.min;
    el.dataset.max = el.scroll.max;
    el.dataset.pos = el.scroll.pos;
    const thumb = el.querySelector('.scroll-thumb');
    thumb.style.display = el.scroll.enabled ? '' : 'none';
    const length = (el.scroll.vertical ? parseFloat(el.style.height) : parseFloat(el.style.width)) - 2 * ARROW;
    const room = Math.max(0, length - ARROW);
    const span = el.scroll.max - el.scroll.min;
    const offset = span > 0 ? ((el.scroll.pos - el.scroll.min) / span) * room : 0;
    thumb.style[el.scroll.vertical ? 'top' : 'left'] = `${offset}px`;
  }

  return { create, update };
})();
