// Driving the page in Debian's Chromium or Firefox ESR, shared by the page's tests and its
// benchmark: the browser (with every console error and warning kept), a
// static server for a folder, runs started from the page's address, and the
// files the page offers.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

// Debian's browsers: Chromium over the DevTools protocol, Firefox ESR over WebDriver BiDi.
export const BROWSERS = {
  chromium: {
    executablePath: process.env.KGS_CHROMIUM || '/usr/bin/chromium',
    // CI runs as root, where Chromium's sandbox cannot start.
    args: ['--no-sandbox', '--disable-gpu', '--mute-audio'],
  },
  firefox: {browser: 'firefox', executablePath: process.env.KGS_FIREFOX || '/usr/bin/firefox-esr'},
};

// The browser (chromium unless named, with args added to its own); close()
// resolves to the console's errors and warnings and the page's uncaught
// exceptions, as text lines.
export async function launch(name = 'chromium', {args = []} = {}) {
  const browser = await puppeteer.launch({
    ...BROWSERS[name],
    args: [...(BROWSERS[name].args || []), ...args],
    headless: true,
    // A desktop browser's window, where the sheet shows at its own size.
    defaultViewport: {width: 1280, height: 960},
  });
  const complaints = [];
  return {
    newPage: async () => {
      const page = await browser.newPage();
      page.on('console', (message) => {
        if (message.type() === 'error' || message.type() === 'warn') {
          complaints.push(`${message.type()}: ${message.text()}`);
        }
      });
      page.on('pageerror', (error) => complaints.push(`uncaught: ${error.message}`));
      return page;
    },
    close: async () => {
      await browser.close();
      return complaints;
    },
  };
}

const TYPES = {'.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm'};

// Serves the folder's files on 127.0.0.1 at a free port, as any static host would.
export async function serve(folder) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname).replace(/^\/+/, '');
    const file = path.join(folder, name);
    if (name.includes('..') || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream'});
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// The cases of compare_cases.txt: {name, cell, settings}.
export function casesFrom(file) {
  return fs.readFileSync(file, 'utf8').split('\n')
      .filter((line) => line.trim() && !line.startsWith('#'))
      .map((line) => {
        const [name, cell, ...settings] = line.trim().split(/\s+/);
        return {name, cell: +cell, settings};
      });
}

// Waits for the status line to match; raises what, and the line, when it does not in time.
export async function waitForStatus(page, pattern, timeout = 120000, what = 'the page did not get there') {
  try {
    await page.waitForFunction((source) => new RegExp(source).test(document.getElementById('status').textContent),
        {polling: 'mutation', timeout}, pattern.source);
  } catch (error) {
    const status = await page.$eval('#status', (e) => e.textContent).catch(() => '?');
    throw new Error(`${what} (waited for ${pattern}; the status says "${status}")`);
  }
}

// Keeps every text the status line shows from the page's start, with the
// time (performance.now()), so that a wait cannot miss a line shown only
// briefly: window.statusLog, [[milliseconds, text], ...].
async function recordStatus(page) {
  await page.evaluateOnNewDocument(() => {
    window.statusLog = [];
    document.addEventListener('DOMContentLoaded', () => {
      const status = document.getElementById('status');
      // Several lines shown in one task reach the observer together: each
      // is read from the text it put in.
      new MutationObserver((records) => {
        for (const record of records) {
          for (const node of record.addedNodes) window.statusLog.push([performance.now(), node.textContent]);
        }
      }).observe(status, {childList: true});
    });
  });
}

// The status lines shown since the page started, [[milliseconds, text], ...].
export const statusLog = (page) => page.evaluate(() => window.statusLog);

// Waits until the status lines shown after the first `after` of them match
// the patterns in order.
export async function waitForStatusSequence(page, after, patterns, timeout, what) {
  try {
    await page.waitForFunction((after, sources) => {
      let at = 0;
      for (const [, line] of window.statusLog.slice(after)) {
        if (at < sources.length && new RegExp(sources[at]).test(line)) ++at;
      }
      return at === sources.length;
    }, {polling: 50, timeout}, after, patterns.map((p) => p.source));
  } catch (error) {
    const log = await page.evaluate((after) => window.statusLog.slice(after).map((e) => e[1]).join(' | '), after)
        .catch(() => '?');
    throw new Error(`${what} (the status showed: ${log})`);
  }
}

// Opens the page with the settings ("Key=value") in its address, which starts
// the run, and waits until the status line matches until (by default: the
// run has finished and waits for a key, or has ended). With touch, the page
// also hears a touch screen.
export async function paint(browser, url, settings, {until = /^(Finished|Done|The run ended)/, touch = false} = {}) {
  const query = new URLSearchParams(settings.map((s) => [s.slice(0, s.indexOf('=')), s.slice(s.indexOf('=') + 1)]));
  const page = await browser.newPage();
  if (touch) await page.setViewport({...page.viewport(), hasTouch: true});
  await recordStatus(page);
  await page.goto(`${url}?${query.toString().replace(/\+/g, '%20')}`);
  await waitForStatus(page, until);
  return {page, close: () => page.close()};
}

// Name -> bytes of every file the page offers for download.
export async function offeredFiles(page) {
  const files = await page.$$eval('#file-list a', (links) => Promise.all(links.map(async (a) => {
    const bytes = new Uint8Array(await (await fetch(a.href)).arrayBuffer());
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return [a.download, btoa(text)];
  })));
  return new Map(files.map(([name, base64]) => [name, Buffer.from(base64, 'base64')]));
}

// A PNG file's pixels as 8-bit RGBA, not premultiplied: {width, height, data},
// decoded by Debian's Pillow, which no code of ours shares.
export function decoded(file) {
  const out = execFileSync('/usr/bin/python3', ['-c',
    'import sys; from PIL import Image; i = Image.open(sys.argv[1]).convert("RGBA"); ' +
    'sys.stdout.buffer.write(b"%d %d\\n" % i.size + i.tobytes())', file], {maxBuffer: 1 << 30});
  const newline = out.indexOf(10);
  const [width, height] = out.subarray(0, newline).toString().split(' ').map(Number);
  return {width, height, data: out.subarray(newline + 1)};
}

// The w x h pixels at (x, y) of an image, as a Buffer.
export function region(image, x, y, w, h) {
  const out = Buffer.alloc(w * h * 4);
  for (let row = 0; row < h; ++row) {
    const from = ((y + row) * image.width + x) * 4;
    out.set(image.data.subarray(from, from + w * 4), row * w * 4);
  }
  return out;
}

// Named checks that go on after a failure: check() runs one and prints
// "ok" or "FAIL" with its time; finish() says how they went, and ends the
// process with 1 when any failed.
export function checks() {
  const failures = [];
  return {
    async check(label, body) {
      const started = Date.now();
      try {
        await body();
        console.log(`ok   ${label} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
      } catch (error) {
        failures.push(label);
        console.log(`FAIL ${label}: ${error.message}`);
      }
    },
    finish() {
      if (failures.length) {
        console.log(`${failures.length} check(s) failed`);
        process.exit(1);
      }
      console.log('every check passed');
    },
  };
}
