// Wires the page to the server: the state comes from the event stream (and once at load), actions go
// out as posts. The page draws the last state it got and nothing else, so a reload shows the same.
'use strict';

(() => {
  const token = document.querySelector('meta[name="dozscan-token"]').content;
  const desktop = document.getElementById('desktop');
  const status = document.getElementById('status-text');
  const openSettings = document.getElementById('open-settings');
  const openHardware = document.getElementById('open-hardware');
  const progressPanel = document.getElementById('progress');
  const progressLabel = document.getElementById('progress-label');
  const progressBar = document.getElementById('progress-bar');
  const scansPanel = document.getElementById('scans');
  const scanList = document.getElementById('scan-list');
  const scanImage = document.getElementById('scan-image');
  let version = 0;
  let onTop = 0;  // the window on top in the last state shown: the keys go to it

  const withToken = (path) => `${path}${path.includes('?') ? '&' : '?'}token=${encodeURIComponent(token)}`;

  function say(text) {
    status.textContent = text;
  }

  // Posts go out one after the other: the loop must take a typed text before the focus move that
  // follows it, as the keyboard produced them.
  let queue = Promise.resolve(true);
  function post(path, body) {
    queue = queue.then(() => send(path, body), () => send(path, body));
    return queue;
  }

  async function send(path, body) {
    let response;
    try {
      response = await fetch(path, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Dozscan-Token': token },
        body: JSON.stringify(body),
      });
    } catch (error) {
      say(`The server does not answer: ${error.message}`);
      return false;
    }
    if (!response.ok) {
      const reply = await response.json().catch(() => ({}));
      say(reply.error ? `Refused: ${reply.error}` : `Refused (${response.status})`);
      return false;
    }
    return true;
  }

  Controls.setSender((action) => post('/api/action', action));
  PageWindow.setSelectionSender((rect) => post('/api/selection', rect));
  PageWindow.setPreviewUrl((v) => withToken(`/api/preview.png?v=${v}`));
  Controls.setCustomRenderer((el, win, model) => {
    if (model.page && model.page.window === win.handle) PageWindow.render(el, win, model);
  });

  openSettings.addEventListener('click', () => post('/api/open', { dialog: 'settings' }));
  openHardware.addEventListener('click', () => post('/api/open', { dialog: 'hardware' }));
  document.getElementById('stop-scan').addEventListener('click', () => post('/api/stop', {}));

  function renderProgress(progress) {
    progressPanel.hidden = !progress;
    if (!progress) return;
    const percent = Math.max(0, Math.min(100, (progress.fraction || 0) * 100));
    progressLabel.textContent = `${progress.kind === 'prescan' ? 'Prescan' : 'Scan'}: ${percent.toFixed(1)}%`;
    progressBar.style.width = `${percent}%`;
  }

  function renderFiles(files, lastFile) {
    scansPanel.hidden = files.length === 0;
    const key = JSON.stringify([files, lastFile]);
    if (scanList.dataset.key === key) return;
    scanList.dataset.key = key;
    scanList.textContent = '';
    for (const name of files) {
      const item = document.createElement('li');
      const link = document.createElement('a');
      link.href = withToken(`/api/files/${encodeURIComponent(name)}`);
      link.textContent = name;
      link.download = name;
      item.appendChild(link);
      scanList.appendChild(item);
    }
    if (lastFile && /\.png$/i.test(lastFile)) {
      scanImage.src = withToken(`/api/files/${encodeURIComponent(lastFile)}`);
      scanImage.hidden = false;
    } else {
      scanImage.hidden = true;
    }
  }

  function show(state) {
    // The load and the stream can cross; an older state never replaces a newer one.
    const stateVersion = Number(state.version) || 0;
    if (stateVersion < version) return;
    version = stateVersion;
    const model = SnapshotModel.read(state);
    onTop = model.modal;
    Controls.render(desktop, model);
    const dialogOpen = model.tops.length > 0;
    openSettings.disabled = dialogOpen;
    openHardware.disabled = dialogOpen;
    renderProgress(model.progress);
    renderFiles(model.files, model.lastFile);
    document.body.classList.toggle('busy', model.busy);
    say(model.notice);
    document.body.dataset.version = String(version);
  }

  // Keys the dialogs know: Escape cancels, Enter presses the default button.
  window.addEventListener('keydown', (event) => {
    if (event.target && event.target.tagName === 'SELECT') return;
    if (event.key === 'Escape') {
      event.preventDefault();
      if (onTop) post('/api/action', { action: 'escape', window: onTop });
    } else if (event.key === 'Enter' && !(event.target && event.target.tagName === 'BUTTON')) {
      event.preventDefault();
      if (onTop) post('/api/action', { action: 'enter', window: onTop });
    }
  });

  async function load() {
    const response = await fetch('/api/snapshot', { headers: { 'X-Dozscan-Token': token } });
    if (response.ok) show(await response.json());
  }

  const events = new EventSource(withToken('/api/events'));
  events.addEventListener('state', (event) => show(JSON.parse(event.data)));
  events.addEventListener('error', () => say('Lost the connection to dozscan; trying again...'));
  load();
})();
