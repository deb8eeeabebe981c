// The document that the session's scans make, as a strip of page thumbnails: a page is chosen with
// the mouse or the arrow keys, moved with the buttons or Ctrl and an arrow, removed with its button
// or Delete, and the whole saved as one PDF, searchable with OCR. Pages are named to the server by
// their ids, so a tab never moves or removes a page it did not see. The chosen page is turned,
// straightened, cropped to a rectangle drawn on a larger view of it, and its last change undone;
// its tile says what that change did. A change is drawn at once and
// then as the server tells it, so that several key presses in a row each act on the order before.
'use strict';

const DocumentStrip = (() => {
  const $ = (id) => document.getElementById(id);
  let send = async () => ({ ok: false }); // (path, body) => Promise<{ok, reply}>
  let say = () => {};
  let url = (path) => path;

  let doc = null;         // the last document state from the server
  let pages = [];         // the order drawn: the server's, with this tab's changes on their way
  let pending = 0;        // changes of this tab the server has not answered yet
  let awaited = 0;        // the document's version that holds every change of this tab answered
  let selected = null;    // id of the chosen page
  let confirming = false; // "New document" asked whether unsaved pages may go
  let announcedSaves = -1;
  let lastProblem = '';
  const tiles = new Map(); // id -> tile element, kept so that thumbnails load once
  let newest = 0;          // the highest page id drawn so far

  const strip = $('page-strip');

  function plural(n, word) {
    return `${n} ${word}${n === 1 ? '' : 's'}`;
  }

  function tileOf(page) {
    let tile = tiles.get(page.id);
    if (!tile) {
      tile = document.createElement('li');
      tile.className = 'page-tile';
      tile.setAttribute('role', 'option');
      tile.dataset.id = String(page.id);
      const frame = document.createElement('div');
      frame.className = 'page-thumb';
      const image = document.createElement('img');
      image.alt = '';
      image.draggable = false;
      frame.appendChild(image);
      const number = document.createElement('span');
      number.className = 'page-number';
      const size = document.createElement('span');
      size.className = 'page-facts';
      size.textContent = `${page.width} \u00d7 ${page.height}`;
      const dpi = document.createElement('span');
      dpi.className = 'page-facts';
      dpi.textContent = page.dpi ? `${Math.round(page.dpi)} dpi` : 'dpi unknown';
      const note = document.createElement('span');
      note.className = 'page-note';
      tile.append(frame, number, size, dpi, note);
      tile.addEventListener('click', () => choose(page.id, true));
      tiles.set(page.id, tile);
    }
    // A changed page brings its new thumbnail, size and note.
    if (tile.dataset.revision !== String(page.revision || 0)) {
      tile.dataset.revision = String(page.revision || 0);
      const image = tile.querySelector('img');
      image.src = url(`/api/pages/${page.id}/thumbnail.png?r=${page.revision || 0}`);
      image.width = page.thumbnail.width;
      image.height = page.thumbnail.height;
      const [size, dpi] = tile.querySelectorAll('.page-facts');
      size.textContent = `${page.width} \u00d7 ${page.height}`;
      dpi.textContent = page.dpi ? `${Math.round(page.dpi)} dpi` : 'dpi unknown';
      tile.dataset.facts = `${size.textContent} pixels, ${dpi.textContent}`;
    }
    tile.querySelector('.page-note').textContent = page.note || '';
    return tile;
  }

  function indexOf(id) {
    return pages.findIndex((p) => p.id === id);
  }

  function drawStrip() {
    const hadFocus = strip.contains(document.activeElement);
    for (const id of [...tiles.keys()]) {
      if (indexOf(id) < 0) tiles.delete(id);
    }
    // A page that just came (a scan) is the one chosen, as the newest thing on the desk.
    const fresh = pages.filter((p) => !tiles.has(p.id) && p.id > newest);
    if (fresh.length && !strip.contains(document.activeElement)) selected = fresh[fresh.length - 1].id;
    for (const p of pages) newest = Math.max(newest, p.id);
    if (selected !== null && indexOf(selected) < 0) selected = null;
    if (selected === null && pages.length) selected = pages[pages.length - 1].id;
    const ordered = pages.map((page, index) => {
      const tile = tileOf(page);
      const chosen = page.id === selected;
      tile.querySelector('.page-number').textContent = `Page ${index + 1}`;
      tile.setAttribute('aria-selected', String(chosen));
      // Named by what it shows (a name other than the words on it is one a speaking user cannot
      // say to choose it); the rest is its description.
      tile.setAttribute('aria-description', `Page ${index + 1} of ${pages.length}, ${tile.dataset.facts}` +
        (page.scan ? `, from ${page.scan}` : ''));
      tile.title = page.scan ? `From ${page.scan}` : '';
      tile.tabIndex = chosen ? 0 : -1;
      tile.classList.toggle('chosen', chosen);
      return tile;
    });
    // Moving the focused tile takes the focus from it; it comes back below.
    const same = ordered.length === strip.children.length && ordered.every((tile, i) => strip.children[i] === tile);
    if (!same) strip.replaceChildren(...ordered);
    const chosenTile = selected !== null ? tiles.get(selected) : null;
    if (hadFocus && chosenTile && document.activeElement !== chosenTile) chosenTile.focus({ preventScroll: true });
    if (chosenTile) chosenTile.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    const at = selected !== null ? indexOf(selected) : -1;
    $('page-earlier').disabled = at <= 0;
    $('page-later').disabled = at < 0 || at >= pages.length - 1;
    $('page-remove').disabled = at < 0;
    $('page-rotate-left').disabled = at < 0;
    $('page-rotate-right').disabled = at < 0;
    // A halftone's dots survive only being turned whole.
    const halftone = at >= 0 && !!pages[at].halftone;
    for (const id of ['page-straighten', 'page-crop']) {
      $(id).disabled = at < 0 || halftone;
      $(id).title = halftone ? 'A halftone page is only turned: straightening or cropping would break up its dots' : '';
    }
    $('page-undo').disabled = at < 0 || !pages[at].canUndo;
    if (cropping !== null && indexOf(cropping) < 0) closeCrop();
  }

  // The server's pages, since an edit changes a page's pixels, not the order this tab may hold.
  async function editPage(action, extra = {}, done = '') {
    const id = selected;
    if (id === null) return;
    const ok = await change('/api/pages/edit', { page: id, action, ...extra });
    if (ok && done) say(done);
  }
  $('page-rotate-left').addEventListener('click', () => editPage('rotate-left', {}, 'Rotated the page left.'));
  $('page-rotate-right').addEventListener('click', () => editPage('rotate-right', {}, 'Rotated the page right.'));
  $('page-straighten').addEventListener('click', () => editPage('straighten'));
  $('page-undo').addEventListener('click', () => editPage('undo', {}, 'Undid the last change of the page.'));

  // Crop: a rectangle dragged on a larger view of the page, in the view's pixels while drawn, in the
  // page's when sent.
  let cropping = null; // id of the page being cropped
  let drag = null;     // {x0, y0, x1, y1} in the view's pixels
  const cropImage = $('crop-image');
  const cropRect = $('crop-rect');

  function closeCrop() {
    cropping = null;
    drag = null;
    $('crop-view').hidden = true;
    cropRect.hidden = true;
    $('crop-apply').disabled = true;
  }
  $('page-crop').addEventListener('click', () => {
    if (selected === null) return;
    cropping = selected;
    drag = null;
    cropRect.hidden = true;
    $('crop-apply').disabled = true;
    const page = pages[indexOf(selected)];
    cropImage.src = url(`/api/pages/${page.id}/view.png?r=${page.revision || 0}`);
    $('crop-title').textContent = `Crop page ${indexOf(selected) + 1}`;
    $('crop-view').hidden = false;
    $('crop-cancel').focus();
  });
  function viewPoint(event) {
    const box = cropImage.getBoundingClientRect();
    return {
      x: Math.min(Math.max(event.clientX - box.left, 0), box.width),
      y: Math.min(Math.max(event.clientY - box.top, 0), box.height),
    };
  }
  function drawRect() {
    if (!drag) return;
    cropRect.hidden = false;
    cropRect.style.left = `${Math.min(drag.x0, drag.x1)}px`;
    cropRect.style.top = `${Math.min(drag.y0, drag.y1)}px`;
    cropRect.style.width = `${Math.abs(drag.x1 - drag.x0)}px`;
    cropRect.style.height = `${Math.abs(drag.y1 - drag.y0)}px`;
    $('crop-apply').disabled = Math.abs(drag.x1 - drag.x0) < 2 || Math.abs(drag.y1 - drag.y0) < 2;
  }
  cropImage.parentElement.addEventListener('pointerdown', (event) => {
    if (cropping === null) return;
    const p = viewPoint(event);
    drag = { x0: p.x, y0: p.y, x1: p.x, y1: p.y };
    cropImage.parentElement.setPointerCapture(event.pointerId);
    drawRect();
  });
  cropImage.parentElement.addEventListener('pointermove', (event) => {
    if (!drag || !cropImage.parentElement.hasPointerCapture(event.pointerId)) return;
    const p = viewPoint(event);
    drag.x1 = p.x;
    drag.y1 = p.y;
    drawRect();
  });
  $('crop-cancel').addEventListener('click', () => {
    closeCrop();
    $('page-crop').focus();
  });
  $('crop-view').addEventListener('keydown', (event) => {
    if (event.key !== 'Escape') return;
    event.stopPropagation();
    closeCrop();
    $('page-crop').focus();
  });
  $('crop-apply').addEventListener('click', async () => {
    const at = indexOf(cropping);
    if (at < 0 || !drag) return closeCrop();
    const page = pages[at];
    const box = cropImage.getBoundingClientRect();
    const sx = page.width / box.width;
    const sy = page.height / box.height;
    const left = Math.floor(Math.min(drag.x0, drag.x1) * sx);
    const top = Math.floor(Math.min(drag.y0, drag.y1) * sy);
    const width = Math.max(1, Math.min(page.width - left, Math.ceil(Math.abs(drag.x1 - drag.x0) * sx)));
    const height = Math.max(1, Math.min(page.height - top, Math.ceil(Math.abs(drag.y1 - drag.y0) * sy)));
    const id = cropping;
    closeCrop();
    selected = id;
    await editPage('crop', { rect: { left, top, width, height } }, 'Cropped the page.');
  });

  function choose(id, focus) {
    selected = id;
    drawStrip();
    if (focus && tiles.get(id)) tiles.get(id).focus({ preventScroll: true });
  }

  // The order drawn stays this tab's until the server's state holds all of its changes; a refused
  // change gives way to the server's order at once.
  async function change(path, body) {
    pending++;
    let result = { ok: false };
    try {
      result = await send(path, body);
    } finally {
      pending--;
      if (result.ok && result.reply && Number.isFinite(result.reply.version)) {
        awaited = Math.max(awaited, result.reply.version);
      }
      if (!result.ok) awaited = 0;
      adoptServerOrder();
    }
    return result.ok;
  }

  function adoptServerOrder() {
    if (!doc || pending > 0 || doc.version < awaited) return;
    pages = doc.pages.slice();
    drawStrip();
    drawSaving();
  }

  function move(by) {
    const from = selected !== null ? indexOf(selected) : -1;
    const to = from + by;
    if (from < 0 || to < 0 || to >= pages.length) return;
    const [page] = pages.splice(from, 1);
    pages.splice(to, 0, page);
    drawStrip();
    // Said once the change is on its way, so that the words are the change's own.
    change('/api/pages/move', { page: page.id, to });
    say(`Moved the page to place ${to + 1} of ${pages.length}.`);
  }

  function remove() {
    const at = selected !== null ? indexOf(selected) : -1;
    if (at < 0) return;
    const [page] = pages.splice(at, 1);
    // The next page takes the place of the one removed, as in a list.
    selected = pages.length ? pages[Math.min(at, pages.length - 1)].id : null;
    drawStrip();
    change('/api/pages/remove', { page: page.id });
    say(`Removed page ${at + 1} from the document${page.scan ? `; ${page.scan} stays in the folder` : ''}.`);
  }

  strip.addEventListener('keydown', (event) => {
    if (event.altKey || event.metaKey) return;
    const at = selected !== null ? indexOf(selected) : -1;
    const back = event.key === 'ArrowLeft' || event.key === 'ArrowUp';
    const ahead = event.key === 'ArrowRight' || event.key === 'ArrowDown';
    let handled = true;
    if ((back || ahead) && event.ctrlKey) move(back ? -1 : 1);
    else if (back && at > 0) choose(pages[at - 1].id, true);
    else if (ahead && at >= 0 && at < pages.length - 1) choose(pages[at + 1].id, true);
    else if (event.key === 'Home' && pages.length) choose(pages[0].id, true);
    else if (event.key === 'End' && pages.length) choose(pages[pages.length - 1].id, true);
    else if (event.key === 'Delete' || event.key === 'Backspace') remove();
    else handled = back || ahead;
    if (handled) event.preventDefault();
  });

  $('page-earlier').addEventListener('click', () => move(-1));
  $('page-later').addEventListener('click', () => move(1));
  $('page-remove').addEventListener('click', remove);

  // --- Saving.
  const ocr = $('save-ocr');
  const language = $('ocr-language');

  $('save-pdf').addEventListener('click', () => {
    const body = { ocr: ocr.checked };
    if (ocr.checked && !$('ocr-language-row').hidden) body.language = language.value;
    // The document's title in its metadata, where an archive or a reader's window shows it.
    const title = $('save-title').value.trim();
    if (title) body.title = title;
    send('/api/pages/save', body);
  });
  $('save-stop').addEventListener('click', () => send('/api/pages/stop', {}));
  ocr.addEventListener('change', () => { language.disabled = !ocr.checked; });

  function savedCurrent() {
    const last = doc && doc.saved[doc.saved.length - 1];
    return !!last && last.version === doc.version;
  }

  function clearPages() {
    const hadFocus = $('document').contains(document.activeElement);
    confirming = false;
    drawSaving();
    change('/api/pages/clear', { version: doc.version });
    // The question and its button go; the focus goes to where the next page comes from.
    if (hadFocus) $('open-settings').focus({ preventScroll: true });
  }
  $('new-document').addEventListener('click', () => {
    if (savedCurrent()) clearPages();
    else {
      confirming = true;
      drawSaving();
      $('clear-keep').focus();
    }
  });
  $('clear-confirm').addEventListener('click', clearPages);
  function keepPages() {
    confirming = false;
    drawSaving();
    $('new-document').focus();
  }
  $('clear-keep').addEventListener('click', keepPages);
  // Escape answers the question as its safe button does, as in any message box.
  $('confirm-clear').addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || !confirming) return;
    event.preventDefault();
    event.stopPropagation();
    keepPages();
  });

  function drawLanguages() {
    const { languages, missing } = doc.ocr;
    ocr.disabled = languages.length === 0;
    if (ocr.disabled) ocr.checked = false;
    $('ocr-missing').hidden = !missing;
    $('ocr-missing').textContent = missing ? `No text recognition: ${missing}.` : '';
    $('ocr-language-row').hidden = languages.length < 2;
    const key = JSON.stringify(languages);
    if (language.dataset.key !== key) {
      language.dataset.key = key;
      const kept = language.value;
      language.textContent = '';
      for (const name of languages) {
        const option = document.createElement('option');
        option.value = name;
        option.textContent = name;
        language.appendChild(option);
      }
      language.value = languages.includes(kept) ? kept : (doc.ocr.default || languages[0] || '');
    }
    language.disabled = !ocr.checked;
  }

  function drawSaving() {
    const saving = doc.saving;
    $('save-pdf').disabled = !!saving || pages.length === 0;
    $('save-progress').hidden = !saving;
    if (saving) {
      const working = Math.min(saving.done + 1, saving.pages);
      $('save-progress-label').textContent = saving.ocr
        ? `Saving page ${working} of ${saving.pages} and recognising its text (${saving.language})...`
        : `Saving ${plural(saving.pages, 'page')}...`;
      const percent = saving.pages ? (100 * saving.done) / saving.pages : 0;
      $('save-progress-bar').style.width = `${percent}%`;
      $('save-progress-bar').parentElement.setAttribute('aria-valuenow', String(Math.round(percent)));
    }
    const last = doc.saved[doc.saved.length - 1];
    // The line tells of the document as it stands; a change since the save made it history.
    $('document-saved').hidden = !last || last.version !== doc.version;
    if (last) {
      $('document-saved-what').textContent = `${plural(last.pages, 'page')}${last.ocr ? ', searchable,' : ''}`;
      $('document-saved-path').textContent = last.path;
      const link = $('document-saved-link');
      link.href = url(`/api/documents/${encodeURIComponent(last.name)}`);
      link.download = last.name;
    }
    $('save-problem').hidden = !doc.problem;
    $('save-problem').textContent = doc.problem ? sentence(doc.problem) : '';
    $('not-kept').hidden = !doc.notKept;
    $('not-kept').textContent = doc.notKept ? `The last scan is in its file but not in the document: ${doc.notKept}.` : '';
    const canClear = pages.length > 0 && !saving;
    if (!canClear) confirming = false;
    $('new-document-row').hidden = !canClear || confirming;
    $('confirm-clear').hidden = !confirming;
    $('confirm-clear-text').textContent =
      `Remove all ${plural(pages.length, 'page')} from the document? They are not saved as a PDF yet; their scan files stay in the folder.`;
  }

  function sentence(text) {
    const s = text.charAt(0).toUpperCase() + text.slice(1);
    return /[.!?]$/.test(s) ? s : `${s}.`;
  }

  function render(state) {
    const panel = $('document');
    if (!state) {
      panel.hidden = true;
      return;
    }
    const first = doc === null;
    doc = state;
    // A tab's own changes on their way are drawn already; the server's state takes over once it
    // holds them.
    if (pending === 0 && doc.version >= awaited) pages = doc.pages.slice();
    panel.hidden = doc.pages.length === 0 && doc.saved.length === 0 && !doc.saving && !doc.notKept;
    $('document-title').textContent = doc.pages.length ? `Document: ${plural(doc.pages.length, 'page')}` : 'Document';
    $('page-strip-empty').hidden = pages.length > 0;
    drawStrip();
    drawLanguages();
    drawSaving();
    if (announcedSaves >= 0 && doc.saved.length > announcedSaves) {
      say(`Saved the document to ${doc.saved[doc.saved.length - 1].path}`);
    }
    announcedSaves = doc.saved.length;
    if (doc.problem !== lastProblem) {
      lastProblem = doc.problem;
      if (doc.problem && !first) say(sentence(doc.problem));
    }
  }

  return {
    render,
    setSender: (fn) => { send = fn; },
    setNotice: (fn) => { say = fn; },
    setUrl: (fn) => { url = fn; },
  };
})();
