// The memory of `dozscan ui` while its document holds many pages: scans N full 300 dpi gray pages
// (2550 x 4200, 10.7 MB each) from the built-in scanner through the page's API and prints the
// server's resident memory (VmRSS) after the first page and after the last.
//
//   node bench/web/document_memory.mjs [PAGES]      (default 30; DOZSCAN_BUILD as for the tests)
import { readFileSync } from 'node:fs';

import { startUi, topWindow } from '../../tests/web/harness.mjs';

const pages = Number(process.argv[2] || 30);
const SETTINGS = 1000;

function residentMegabytes(pid) {
  const line = readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((l) => l.startsWith('VmRSS:'));
  return Number(line.split(/\s+/)[1]) / 1024;
}

const ui = await startUi({ device: null });
try {
  const post = async (path, body) => {
    const response = await ui.api(path, { method: 'POST', body });
    if (!response.ok) throw new Error(`${path}: ${response.status} ${await response.text()}`);
  };
  const settingsOnTop = () => ui.until((s) => topWindow(s)?.template === SETTINGS, 'the settings dialog');
  let afterFirst = 0;
  for (let n = 1; n <= pages; n++) {
    await post('/api/open', { dialog: 'settings' });
    await settingsOnTop();
    await post('/api/action', { action: 'pick', id: 902, index: 5 });
    await post('/api/action', { action: 'type', id: 802, text: '300' });
    await post('/api/action', { action: 'focus', id: 812 });
    await post('/api/action', { action: 'click', id: 1 });
    const state = await ui.until((s) => s.document.pages.length === n && !s.busy && s.windows.windows.length === 0,
      `page ${n}`, 120000);
    if (n === 1) {
      const [page] = state.document.pages;
      if (page.width !== 2550 || page.bitsPerPixel !== 8) throw new Error(`not a 300 dpi gray page: ${JSON.stringify(page)}`);
      afterFirst = residentMegabytes(ui.pid);
    }
  }
  const afterLast = residentMegabytes(ui.pid);
  console.log(`server RSS with 1 page held: ${afterFirst.toFixed(1)} MB`);
  console.log(`server RSS with ${pages} pages held: ${afterLast.toFixed(1)} MB (${(afterLast - afterFirst).toFixed(1)} MB more)`);
} finally {
  await ui.close();
}
