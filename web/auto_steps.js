// The automatic steps of "Saving scans": straighten, turn upright, crop to the paper and leave out
// blank pages, done to every new scan on its way to its file and its page, as the command line's
// --deskew, --auto-rotate, --crop auto and --skip-blank do. A box shows what the server holds
// unless its own change is on its way.
'use strict';

const AutoSteps = (() => {
  const $ = (id) => document.getElementById(id);
  let send = async () => ({ ok: false });
  let pending = 0;
  const boxes = { deskew: 'auto-deskew', autoRotate: 'auto-rotate', crop: 'auto-crop', skipBlank: 'auto-skip-blank' };
  let shown = null;

  async function sendChoices() {
    const body = {};
    for (const [name, id] of Object.entries(boxes)) body[name] = $(id).checked;
    pending++;
    try {
      await send('/api/processing', body);
    } finally {
      pending--;
      if (shown) render(shown);
    }
  }
  for (const id of Object.values(boxes)) $(id).addEventListener('change', sendChoices);

  function render(processing) {
    shown = processing;
    if (!processing || pending > 0) return;
    for (const [name, id] of Object.entries(boxes)) $(id).checked = !!processing[name];
  }

  return { render, setSender: (fn) => { send = fn; } };
})();
