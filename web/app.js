// Wires the page to the server and draws what is around the dialogs: the toolbar, the hints, the
// scanner's progress, where scans go and the scans themselves. The page draws the last state it got
// and nothing else, so a reload shows the same.
'use strict';

(() => {
  const { kindOf } = SnapshotModel;
  const BUSY = 'The scanner is busy.';
  const IN_USE = 'The scanner is in use from another browser.';
  const token = document.querySelector('meta[name="dozscan-token"]').content;
  // "token" on this machine; "sign-in" beyond loopback, where one browser at a time is at the controls.
  const access = document.querySelector('meta[name="dozscan-access"]').content;
  const $ = (id) => document.getElementById(id);
  const app = $('app');
  const desktop = $('desktop');
  const status = $('status-text');
  const openSettings = $('open-settings');
  const openHardware = $('open-hardware');
  let version = 0;
  let model = null;
  let lastState = null;
  let seat = { holder: null, canTakeOver: false };
  let lastNotice = '';
  let announcedFiles = -1;  // scans already in the list when the page came; only newer are announced

  // Every line on the status bar belongs to the action that made it: an action of this page that
  // succeeds later takes away what earlier ones said. Words that come while an action is on its
  // way (its refusal, what the server tells of it) belong to that action.
  let actions = 0;
  let spokenFor = 0;
  function say(text) {
    status.textContent = text;
    spokenFor = actions;
  }
  function beginAction() {
    return ++actions;
  }
  function actionSucceeded(action) {
    if (spokenFor < action) status.textContent = '';
  }

  // The server's reasons are exact; the person at the page gets them in plain words.
  // By the code the server names each refusal with (app/ui/server/refusal_code.h), so that rewording its
  // text changes nothing here; a refusal without a known code is shown in its own words.
  const WORDS = {
    'busy': BUSY,
    'seat-taken': IN_USE,
    'signed-out': 'This browser is signed out. Sign in again.',
    'not-on-top': 'That window is no longer the one on top, so nothing was done.',
    'message-box-open': 'Answer the message first.',
    'no-dialog': 'No dialog is open.',
    'control-disabled': 'That control cannot be used now.',
    'no-system-menu': 'This dialog closes only through its buttons.',
    'no-scan': 'No scan is running.',
    'shutting-down': 'dozscan is shutting down.',
    'dialog-open': 'A dialog is open already.',
    'window-on-top': 'Close the window on top first.',
  };
  function plainWords(text, code) {
    if (code && Object.hasOwn(WORDS, code)) return WORDS[code];
    if (!text) return '';
    const reason = text.replace(/^.*? was not taken: /, '');
    const sentence = reason.charAt(0).toUpperCase() + reason.slice(1);
    return /[.!?]$/.test(sentence) ? sentence : `${sentence}.`;
  }

  // The state the page had when it sent its last action: once the actions are answered, the focus
  // follows the dialog's at once only if a newer state came meanwhile or the action was refused,
  // else a moment later. An action is answered when it is taken, often before the state it makes,
  // and following the older state would put the focus back where the user had just moved it from.
  let versionAtLastAction = 0;

  async function send(path, body) {
    const action = beginAction();
    versionAtLastAction = version;
    const result = await Connection.post(path, body);
    if (result.ok) actionSucceeded(action);
    else if (result.status !== 0) refused(result.error, result.code);
    return result;
  }

  async function post(path, body) {
    return (await send(path, body)).ok;
  }

  function refused(error, code) {
    const words = plainWords(error, code);
    say(words);
    // The refusal can come after the state that ended the scan: the page then asks for the state
    // once more rather than keep a word that no longer holds.
    if ((words === BUSY && model && !model.busy) || (words === IN_USE && model && !model.watching)) refreshState();
  }

  async function refreshState() {
    try {
      const response = await fetch('/api/snapshot', { headers: { 'X-Dozscan-Token': token }, cache: 'no-store' });
      if (response.ok) show(await response.json());
    } catch (error) {
      // The event stream tells of a dozscan that is gone.
    }
  }

  // The dialog that a scan or another browser holds takes nothing: refused here at once, not queued
  // behind the scan nor sent to be refused. The words say why.
  function heldBy() {
    if (!model) return '';
    if (model.watching) return IN_USE;
    if (!model.busy) return '';
    const top = model.window(model.modal);
    return !top || kindOf(top) !== 'messagebox' ? BUSY : '';
  }

  function refuseHeld() {
    const why = heldBy();
    if (why) say(why);
    return why;
  }

  function act(action) {
    if (refuseHeld()) return Promise.resolve(false);
    return post('/api/action', action);
  }

  Controls.setSender(act);
  Controls.setBusyNotice(refuseHeld);
  Keyboard.setSender((action) => act({ ...action, window: model ? model.modal : 0 }));
  Keyboard.setBusyNotice(refuseHeld);
  PageWindow.setSelectionSender((rect) => {
    if (refuseHeld()) return Promise.resolve(false);
    return post('/api/selection', rect);
  });
  PageWindow.setPreviewUrl((v) => Connection.withToken(`/api/preview.png?v=${v}`));
  DocumentStrip.setSender(send);
  DocumentStrip.setNotice(say);
  DocumentStrip.setUrl(Connection.withToken);
  AutoSteps.setSender((path, body) => post(path, body));
  Controls.setCustomRenderer((el, win, m) => {
    if (m.page && m.page.window === win.handle) PageWindow.render(el, win, m);
  });

  // The button that opened the dialogs: the focus goes back to it when the last of them closes, as
  // the desktop gives it back to the window that opened a dialog. Without it, the focus fell to
  // the page and the next Tab went on from wherever the browser had been (the strip's Remove).
  let opener = null;
  let dialogWasOpen = false;
  let focusToReturn = false;
  openSettings.addEventListener('click', () => { opener = openSettings; post('/api/open', { dialog: 'settings' }); });
  openHardware.addEventListener('click', () => { opener = openHardware; post('/api/open', { dialog: 'hardware' }); });

  function returnFocus() {
    if (!focusToReturn) return;
    const active = document.activeElement;
    const lost = !active || active === document.body || !active.isConnected || desktop.contains(active);
    if (!lost) {
      focusToReturn = false;
      return;
    }
    const target = opener || openSettings;
    if (target.disabled) return;  // still held by a scan; the next state tries again
    target.focus({ preventScroll: true });
    focusToReturn = document.activeElement !== target;
  }
  $('stop-scan').addEventListener('click', () => {
    if (model && model.watching) say(IN_USE);
    else post('/api/stop', {});
  });
  $('take-over').addEventListener('click', () => post('/api/take', {}));
  $('sign-out').hidden = access !== 'sign-in';
  $('sign-out').addEventListener('click', async () => {
    await post('/signout', {});
    window.location.assign('/signin');
  });
  $('reload').addEventListener('click', () => window.location.reload());

  // --- Where scans go.
  const formatChoice = $('format');
  const patternField = $('pattern');
  // A naming refused before and taken now: the refusal no longer stands on the status line.
  let namingRefusal = null;
  async function sendNaming() {
    if (refuseHeld()) return;
    const taken = await post('/api/output', { format: formatChoice.value, pattern: patternField.value.trim() });
    if (!taken) {
      namingRefusal = status.textContent;
    } else {
      if (namingRefusal !== null && status.textContent === namingRefusal) say('');
      namingRefusal = null;
    }
  }
  formatChoice.addEventListener('change', sendNaming);
  patternField.addEventListener('change', sendNaming);
  patternField.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      event.stopPropagation();
      sendNaming();
    }
  });

  function renderOutput(output) {
    $('output').hidden = !output;
    if (!output) return;
    const key = JSON.stringify(output.formats);
    if (formatChoice.dataset.formats !== key) {
      formatChoice.dataset.formats = key;
      formatChoice.textContent = '';
      for (const name of output.formats) {
        const option = document.createElement('option');
        option.value = name;
        option.textContent = name.toUpperCase();
        formatChoice.appendChild(option);
      }
    }
    // A format that cannot hold the mode chosen for the next scan is not offered, and the panel says why.
    const unfit = output.unfit || [];
    for (const option of formatChoice.options) option.disabled = unfit.some((u) => u.format === option.value);
    const effective = output.effective || output.format;
    if (document.activeElement !== formatChoice) formatChoice.value = effective;
    if (document.activeElement !== patternField) patternField.value = output.pattern;
    const note = unfit.map((u) => u.reason);
    if (effective !== output.format) {
      note.push(`The next scan is saved as ${effective.toUpperCase()} instead of the ${output.format.toUpperCase()} chosen.`);
    }
    $('format-note').hidden = note.length === 0;
    $('format-note').textContent = note.join(' ');
    $('next-scan').textContent = output.next ? `${output.directory}/${output.next}` : 'no free name';
    AutoSteps.render(output.processing);
  }

  // --- Progress of a running scan.
  function renderProgress(progress) {
    $('progress').hidden = !progress;
    if (!progress) return;
    const percent = Math.max(0, Math.min(100, (progress.fraction || 0) * 100));
    $('progress-label').textContent = `${progress.kind === 'prescan' ? 'Prescan' : 'Scan'}: ${percent.toFixed(1)}%`;
    $('progress-bar').style.width = `${percent}%`;
    $('progress-bar').parentElement.setAttribute('aria-valuenow', percent.toFixed(1));
  }

  // --- The scans written so far, newest first, each scaled to fit the panel.
  // A file under the name of a removed one is another picture: the browser must not show the one it
  // kept for that address.
  function fileUrl(file) {
    return Connection.withToken(`/api/files/${encodeURIComponent(file.name)}?v=${file.serial}`);
  }

  function scanEntry(file) {
    const item = document.createElement('li');
    item.className = 'scan';
    if (/\.png$/i.test(file.name)) {
      const image = document.createElement('img');
      image.className = 'scan-image';
      image.alt = `The scan ${file.name}`;
      image.src = fileUrl(file);
      item.appendChild(image);
    }
    const name = document.createElement('a');
    name.href = fileUrl(file);
    name.download = file.name;
    name.textContent = file.name;
    const facts = document.createElement('span');
    facts.className = 'scan-facts';
    const dpi = file.dpi ? `, ${Math.round(file.dpi)} dpi` : '';
    facts.textContent = `${file.width} \u00d7 ${file.height} pixels${dpi}`;
    const where = document.createElement('code');
    where.className = 'scan-path';
    where.textContent = file.path;
    item.append(name, facts, where);
    return item;
  }

  function renderFiles(files) {
    $('scans').hidden = files.length === 0;
    const list = $('scan-list');
    const key = JSON.stringify(files);
    if (list.dataset.key !== key) {
      list.dataset.key = key;
      list.textContent = '';
      for (const file of [...files].reverse()) list.appendChild(scanEntry(file));
    }
    const last = files[files.length - 1];
    $('saved').hidden = !last;
    if (last) {
      $('saved-path').textContent = last.path;
      const link = $('saved-link');
      link.href = fileUrl(last);
      link.download = last.name;
    }
    if (announcedFiles >= 0 && files.length > announcedFiles && last) say(`Saved the scan to ${last.path}`);
    announcedFiles = files.length;
  }

  // --- A scanner that could not be reached: how to name the right one.
  function renderDevice(device) {
    const trouble = device && device.trouble;
    // Beside a message box it explains the message; a dialog that came up after all covers it.
    $('device-help').hidden = !trouble || model.tops.some((w) => kindOf(w) === 'dialog');
    if (!trouble) return;
    const where = device.path ? ` ${device.path}` : '';
    $('device-problem').textContent = trouble === 'open'
      ? `dozscan could not open the scanner device${where}.`
      : `The scanner${where ? ` at${where}` : ''} did not answer.`;
  }

  let followLater = null;
  Connection.onIdle((answer) => {
    clearTimeout(followLater);
    if (version > versionAtLastAction || !answer || !answer.ok) {
      followFocus();
      return;
    }
    // The action's state is on its way; should none come (the action changed nothing), the state the
    // page has is the dialog's after all.
    followLater = setTimeout(followFocus, 250);
  });
  function followFocus() {
    // Only while nothing the user did is still on its way, and never out of the side panels.
    if (!model || Connection.pending() > 0 || model.busy) return;
    const active = document.activeElement;
    // The selection of the page window is the keyboard's own place (page_window.js), not a control.
    if (active && active.closest && active.closest('.page-sheet')) return;
    const free = !active || active === document.body || active.disabled || desktop.contains(active) ||
      $('toolbar').contains(active);
    if (!free) return;
    const top = model.window(model.modal);
    if (!top) return;
    if (kindOf(top) === 'messagebox') {
      const box = desktop.querySelector(`.top-window[data-handle="${top.handle}"]`);
      if (box && !box.contains(active)) {
        const button = box.querySelector('.message-buttons button.default') || box.querySelector('.message-buttons button');
        if (button) button.focus({ preventScroll: true });
      }
      return;
    }
    const focused = model.window(model.focus);
    if (focused && focused.parent === top.handle) Controls.follow(focused.handle);
  }

  // In a short window the desktop moves up as far as the windows on it allow, so that a dialog fits
  // whole instead of ending under the status bar; in a tall one it keeps the screen's own places.
  // In a window narrower than the screen of the window manager (a phone's), the whole desktop is
  // drawn smaller, so that a dialog is never cut at the right.
  const DESKTOP_HEIGHT = 504;
  const DESKTOP_WIDTH = 640;
  function fitDesktop() {
    if (!model) return;
    const width = $('main').clientWidth;
    const zoom = width > 0 && width < DESKTOP_WIDTH ? width / DESKTOP_WIDTH : 1;
    desktop.style.zoom = zoom < 1 ? String(zoom) : '';
    const room = $('main').clientHeight / zoom;
    let shift = 0;
    if (room < DESKTOP_HEIGHT) {
      const tops = model.tops.map((w) => SnapshotModel.rectOf(w).top);
      if (!$('device-help').hidden) tops.push(16);
      if (!$('hint').hidden) tops.push(16);
      const highest = tops.length ? Math.min(...tops) : 0;
      shift = Math.max(0, Math.min(highest - 4, DESKTOP_HEIGHT - room));
    }
    desktop.style.marginTop = shift ? `${-shift}px` : '';
  }
  window.addEventListener('resize', fitDesktop);

  // --- Beyond loopback: who is at the controls.
  function renderSeat() {
    const watching = seat.holder === 'other';
    $('seat').hidden = !watching;
    $('seat-idle').hidden = !watching || !seat.canTakeOver;
    document.body.dataset.seat = seat.holder || '';
  }

  function showSeat(next) {
    seat = next;
    if (lastState) draw(lastState);
  }

  function show(state) {
    // The load and the stream can cross; an older state never replaces a newer one.
    const stateVersion = Number(state.version) || 0;
    if (stateVersion < version) return;
    version = stateVersion;
    lastState = state;
    draw(state);
  }

  function draw(state) {
    model = SnapshotModel.read(state);
    model.watching = seat.holder === 'other';
    Keyboard.setModel(model);
    Controls.render(desktop, model);
    const dialogOpen = model.tops.length > 0 || !!state.dialogOpen;
    openSettings.disabled = dialogOpen || model.busy;
    openHardware.disabled = dialogOpen || model.busy;
    if (dialogWasOpen && model.tops.length === 0) focusToReturn = true;
    if (model.tops.length > 0) focusToReturn = false;
    dialogWasOpen = model.tops.length > 0;
    renderSeat();
    $('hint').hidden = model.tops.length > 0 || !!(model.device && model.device.trouble);
    renderProgress(model.progress);
    renderFiles(model.files);
    renderOutput(model.output);
    renderDevice(model.device);
    DocumentStrip.render(state.document || null);
    document.body.classList.toggle('busy', model.busy);
    if (model.notice !== lastNotice) {
      lastNotice = model.notice;
      if (model.notice) say(plainWords(model.notice, model.noticeCode));
    }
    if (!model.busy && status.textContent === BUSY) say('');
    if (!model.watching && status.textContent === IN_USE) say('');
    fitDesktop();
    followFocus();
    returnFocus();
    document.body.dataset.version = String(version);
  }

  // --- dozscan gone, or unable to serve this tab: the page says so and takes no more input.
  function showStatus(value) {
    if (value === 'signedout') {
      $('halt-title').textContent = 'Signed out';
      $('halt-text').textContent = 'This browser is no longer signed in to dozscan: it signed out, or it was not used for a day. Sign in again to go on.';
      $('reload').textContent = 'Sign in';
      app.inert = true;
      document.body.classList.add('halted');
      $('halt').hidden = false;
      $('reload').focus();
    } else if (value === 'stopped' || value === 'refused') {
      $('halt-title').textContent = value === 'stopped' ? 'dozscan has stopped' : 'dozscan cannot serve this tab';
      $('halt-text').textContent = value === 'stopped'
        ? 'The page shows the windows as they were when dozscan ended. Start dozscan ui again and open the address it prints.'
        : 'dozscan sends its windows to as many browsers as it can follow at once, and this one came too late. Close dozscan pages in another browser, then reload this one.';
      app.inert = true;
      document.body.classList.add('halted');
      $('halt').hidden = false;
      $('reload').focus();
    } else if (value === 'reconnecting') {
      say('Lost the connection to dozscan; trying again...');
    } else if (value === 'live' && /^Lost the connection/.test(status.textContent)) {
      say('');
    }
    document.body.dataset.connection = value;
  }

  Connection.start({ token, onState: show, onStatus: showStatus, onSeat: showSeat });
  // The page's own check that every part of it arrived (index.html) looks for this.
  window.dozscanStarted = true;
})();
