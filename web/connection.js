// The page's line to dozscan: states come from one event stream that all tabs of the browser share
// (feed_worker.js), actions go out as posts, one after the other. It also tells when dozscan has
// stopped or cannot serve this tab, so that the page never looks alive when it is not.
'use strict';

const Connection = (() => {
  let token = '';
  let onState = () => {};
  let onStatus = () => {};
  let onSeat = () => {};
  let inFlight = 0;
  let stopped = false;

  const withToken = (path) => `${path}${path.includes('?') ? '&' : '?'}token=${encodeURIComponent(token)}`;

  function setStatus(value) {
    if (stopped) return;
    if (value === 'stopped' || value === 'signedout') stopped = true;
    onStatus(value);
  }

  // A request that found nobody: dozscan stopped, unless it answers the next question.
  async function checkAlive() {
    try {
      const response = await fetch('/api/snapshot', { headers: { 'X-Dozscan-Token': token }, cache: 'no-store' });
      return response.ok || response.status !== 503;
    } catch (error) {
      return false;
    }
  }

  function startShared() {
    const worker = new SharedWorker(withToken('/assets/feed_worker.js'), { name: 'dozscan-feed' });
    worker.port.addEventListener('message', (event) => {
      const message = event.data;
      if (message.type === 'state') onState(JSON.parse(message.data));
      else if (message.type === 'seat') onSeat(JSON.parse(message.data));
      else if (message.type === 'status') setStatus(message.value);
    });
    worker.port.start();
    window.addEventListener('pagehide', () => worker.port.postMessage('bye'));
  }

  // Without shared workers each tab holds a stream of its own.
  function startDirect() {
    const source = new EventSource(withToken('/api/events'));
    source.addEventListener('open', () => setStatus('live'));
    source.addEventListener('state', (event) => onState(JSON.parse(event.data)));
    source.addEventListener('seat', (event) => onSeat(JSON.parse(event.data)));
    source.addEventListener('stopped', () => { source.close(); setStatus('stopped'); });
    source.addEventListener('signedout', () => { source.close(); setStatus('signedout'); });
    source.addEventListener('error', async () => {
      const closed = source.readyState === EventSource.CLOSED;
      const alive = await checkAlive();
      if (!alive) { source.close(); setStatus('stopped'); } else setStatus(closed ? 'refused' : 'reconnecting');
    });
  }

  async function load() {
    try {
      const response = await fetch('/api/snapshot', { headers: { 'X-Dozscan-Token': token }, cache: 'no-store' });
      if (response.ok) onState(await response.json());
    } catch (error) {
      setStatus('stopped');
    }
  }

  function start(options) {
    ({ token, onState, onStatus } = options);
    if (options.onSeat) onSeat = options.onSeat;
    if (typeof SharedWorker === 'function') {
      try {
        startShared();
      } catch (error) {
        startDirect();
      }
    } else {
      startDirect();
    }
    load();
  }

  // Posts go out one after the other: the loop must take a typed text before the focus move that
  // follows it, as the keyboard produced them. Resolves to {ok, status, reply} or {ok, status, error, code}.
  let queue = Promise.resolve();
  let idleListener = null;
  function post(path, body) {
    inFlight++;
    let answer = null;
    const sent = queue.then(() => send(path, body)).then((result) => (answer = result));
    queue = sent.catch(() => {});
    return sent.finally(() => {
      inFlight--;
      // What waited for the user's actions to arrive (the focus following the dialog's) may run now;
      // the state that asked for it can have come before the answer to the last action. The listener
      // hears that answer (null when the post failed outright).
      if (inFlight === 0 && idleListener) idleListener(answer);
    });
  }

  async function send(path, body) {
    if (stopped) return { ok: false, status: 0, error: 'dozscan has stopped' };
    let response;
    try {
      response = await fetch(path, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Dozscan-Token': token },
        body: JSON.stringify(body),
      });
    } catch (error) {
      if (!(await checkAlive())) setStatus('stopped');
      return { ok: false, status: 0, error: 'dozscan does not answer' };
    }
    if (response.ok) return { ok: true, status: response.status, reply: await response.json().catch(() => ({})) };
    const reply = await response.json().catch(() => ({}));
    if (response.status === 503 && reply.code === 'shutting-down') setStatus('stopped');
    if (response.status === 401) setStatus('signedout');
    return { ok: false, status: response.status, error: reply.error || `refused (${response.status})`, code: reply.code };
  }

  return {
    start,
    post,
    withToken,
    pending: () => inFlight,
    onIdle: (listener) => { idleListener = listener; },
  };
})();
