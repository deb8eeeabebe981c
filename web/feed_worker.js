// One event stream for every tab of this browser: the tabs connect to this shared worker, which
// holds the stream and hands each state to all of them. A browser allows few connections to one
// server, so a stream per tab would soon leave none for the tabs' own requests.
'use strict';

const token = new URLSearchParams(self.location.search).get('token') || '';
const withToken = (path) => `${path}?token=${encodeURIComponent(token)}`;
const ports = new Set();
let source = null;
let lastState = null;
let lastSeat = null;
// 'connecting', 'live', 'reconnecting', 'refused' (the server serves no more streams), 'stopped' or
// 'signedout' (beyond loopback, the browser's sign-in ended).
let status = 'connecting';

function broadcast(message) {
  for (const port of ports) port.postMessage(message);
}

function setStatus(value) {
  if (status === value) return;
  status = value;
  broadcast({ type: 'status', value });
}

// After a failed stream: a server that still answers refused the stream, or lost it for a moment;
// one that answers nothing has stopped.
async function probe(closedForGood) {
  try {
    const response = await fetch(withToken('/api/snapshot'), { cache: 'no-store' });
    if (response.status === 401) {
      if (source) source.close();
      source = null;
      setStatus('signedout');
    } else if (closedForGood) setStatus(response.ok ? 'refused' : 'stopped');
    else setStatus('reconnecting');
  } catch (error) {
    if (source) source.close();
    source = null;
    setStatus('stopped');
  }
}

function open() {
  source = new EventSource(withToken('/api/events'));
  const mine = source;
  source.addEventListener('open', () => setStatus('live'));
  source.addEventListener('state', (event) => {
    lastState = event.data;
    broadcast({ type: 'state', data: event.data });
  });
  // Beyond loopback: who is at the controls, as this browser sees it.
  source.addEventListener('seat', (event) => {
    lastSeat = event.data;
    broadcast({ type: 'seat', data: event.data });
  });
  for (const ending of ['stopped', 'signedout']) {
    source.addEventListener(ending, () => {
      mine.close();
      if (source === mine) source = null;
      setStatus(ending);
    });
  }
  source.addEventListener('error', () => {
    if (source !== mine || status === 'stopped' || status === 'signedout') return;
    const closed = mine.readyState === EventSource.CLOSED;
    if (closed) source = null;
    probe(closed);
  });
}

self.addEventListener('connect', (event) => {
  const port = event.ports[0];
  ports.add(port);
  port.addEventListener('message', (message) => {
    if (message.data === 'bye') ports.delete(port);
  });
  port.start();
  port.postMessage({ type: 'status', value: status });
  if (lastState !== null) port.postMessage({ type: 'state', data: lastState });
  if (lastSeat !== null) port.postMessage({ type: 'seat', data: lastSeat });
  // A tab that comes after a refusal or a new sign-in tries again: another browser may have gone
  // meanwhile.
  if (!source && status !== 'stopped') {
    status = 'connecting';
    open();
  }
});
