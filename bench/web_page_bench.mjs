// Figures of the web page, measured side by side with the native tool:
// - the page's size (what a browser downloads, gzipped);
// - a default sheet painted with its 50 ms pauses, against the 3.2 s that
//   its 64 pauses take alone;
// - painting without pauses or a window (Sheets = 10), in the page (ASYNCIFY)
//   and by the same code built without ASYNCIFY under node, against the
//   native tool, runs taken in turns so that a busy minute hits all alike;
// - milliseconds per galaxy of each Hubble kind, 64 and 128 pixels square,
//   painted by the page's own WebAssembly (with ASYNCIFY) in Chromium: a run
//   in an instance of the page's module, each galaxy timed from its status
//   line to the next one's.
//
//   node web_page_bench.mjs WEB_BUILD_DIR NATIVE_TOOL [ROUNDS]
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import {launch, paint, statusLog} from './page_driver.mjs';

const [build, nativeTool, roundsText = '3'] = process.argv.slice(2);
if (!nativeTool) {
  console.error('usage: node web_page_bench.mjs WEB_BUILD_DIR NATIVE_TOOL [ROUNDS]');
  process.exit(64);
}
const rounds = +roundsText;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kgs-web-bench-'));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const gzipped = (file) => zlib.gzipSync(fs.readFileSync(file), {level: 9}).length;
const kb = (bytes) => `${(bytes / 1024).toFixed(0)} KB`;

// ---- size ----
const pageFiles = ['index.html', 'page.js', 'page.css', 'galaxy-sheet.js', 'galaxy-sheet.wasm'];
const pageSize = pageFiles.reduce((sum, f) => sum + gzipped(path.join(build, 'page', f)), 0);
const oneFile = gzipped(path.join(build, 'page-single', 'galaxy-sheet.html'));
console.log(`page size, gzipped: ${kb(pageSize)} (${pageFiles.join(' + ')}); one-file page ${kb(oneFile)}`);
console.log(`  .wasm unzipped: page (ASYNCIFY) ${kb(fs.statSync(path.join(build, 'page', 'galaxy-sheet.wasm')).size)}, ` +
    `node build (without) ${kb(fs.statSync(path.join(build, 'bin', 'galaxy-sheet.wasm')).size)}`);

// Seconds of each sheet from the summary lines ("..., 1.23 s").
const summarySeconds = (text) => [...text.matchAll(/, (\d+\.\d+) s$/gm)].map((m) => +m[1]);
const sum = (values) => values.reduce((a, b) => a + b, 0);

const browser = await launch();
const url = 'file://' + path.resolve(build, 'page-single', 'galaxy-sheet.html');

// ---- a default sheet with its pauses ----
const paused = [], intervals = [];
for (let i = 0; i < rounds; ++i) {
  const run = await paint(browser, url, ['Seed=7']);
  const log = await statusLog(run.page);
  const first = log.find(([, text]) => text === 'cell 1 of 64');
  const end = log.find(([, text]) => /^Finished/.test(text));
  paused.push((end[0] - first[0]) / 1000);
  // Each galaxy's line comes when the one before has had its pause and been shown.
  const cells = log.filter(([, text]) => /^cell \d+ of 64$/.test(text)).map(([ms]) => ms);
  for (let k = 2; k < cells.length; ++k) intervals.push(cells[k] - cells[k - 1]);
  await run.close();
}
const pausedMedian = median(paused);
console.log(`default sheet with 50 ms pauses, cell 1 to the end: ${paused.map((s) => s.toFixed(2)).join(', ')} s; ` +
    `median ${pausedMedian.toFixed(2)} s = ${(pausedMedian / 3.2).toFixed(3)} x 3.2 s (target at most 1.03)`);
console.log(`  one galaxy to the next: ${Math.min(...intervals).toFixed(1)} to ${Math.max(...intervals).toFixed(1)} ms, ` +
    `median ${median(intervals).toFixed(1)} ms`);

// ---- without pauses or a window ----
const settings = ['Seed=7', 'Window=off', 'Sheets=10'];
const empty = path.join(work, 'empty.ini');
fs.writeFileSync(empty, '');
const tools = {
  native: () => execFileSync(nativeTool, ['-c', empty, '-o', path.join(work, 'native'), ...settings]).toString(),
  // The same tool rasterising on the painter's thread, as the page must.
  'one thread': () => execFileSync(nativeTool, ['-c', empty, '-o', path.join(work, 'native'), ...settings],
      {env: {...process.env, KGS_RASTER_THREAD: '0'}}).toString(),
  node: () => execFileSync('node', [path.join(build, 'bin', 'galaxy-sheet.js'), '-c', empty, '-o',
    path.join(work, 'node'), ...settings], {stdio: ['ignore', 'pipe', 'ignore']}).toString(),
  page: async () => {
    const run = await paint(browser, url, settings);
    const text = await run.page.$eval('#summary', (e) => e.textContent);
    await run.close();
    return text;
  },
};
const seconds = Object.fromEntries(Object.keys(tools).map((name) => [name, []]));
for (let i = 0; i < rounds; ++i) {
  for (const [name, tool] of Object.entries(tools)) seconds[name].push(sum(summarySeconds(await tool())));
}
const base = median(seconds.native);
for (const [name, values] of Object.entries(seconds)) {
  const m = median(values);
  console.log(`10 sheets without pauses or a window, ${name.padEnd(10)}: ` +
      `${values.map((s) => s.toFixed(2)).join(', ')} s; median ${m.toFixed(2)} s = ${(m / base).toFixed(2)} x native`);
}
console.log('  (native: the release build, rasterising on its second thread; one thread: the same with ' +
    'KGS_RASTER_THREAD=0; node: the same code as the page without ASYNCIFY, which is what a callback loop would run)');

// ---- each Hubble kind, per galaxy ----
const KINDS = ['elliptical', 'lenticular', 'Sa', 'Sb', 'Sc', 'Sd', 'SBa', 'SBb', 'SBc', 'SBd', 'irregular'];
const SIZES = [64, 128];
// Milliseconds from each galaxy's progress line to the next one's, in a run
// without a window in a module of the page's own, on a sheet one cell wide:
// each cell is then a row of cells, which is rasterised and compressed into
// the PNG file before the next galaxy starts, its share of a sheet's work.
// (On a wider sheet without pauses the rasterising waits for a row's end or a
// full ring of commands.) The progress lines reach printErr only with a
// whole line, at the end: each write to standard error is timed instead.
async function galaxyTimes(page, settings) {
  return page.evaluate(async (settings) => {
    const times = [];
    let ended = null;
    const exited = new Promise((resolve) => { ended = resolve; });
    const instance = await createGalaxySheet({
      thisProgram: '/bench/galaxy-sheet',
      print: () => {},
      printErr: () => {},
      preRun: [(module) => { module.FS.mkdir('/bench'); module.FS.chdir('/bench'); }],
      onExit: ended,
    });
    const stderr = instance.FS.getStream(2);
    const write = stderr.stream_ops.write;
    stderr.stream_ops = {...stderr.stream_ops, write(stream, buffer, offset, length, ...rest) {
      if (/^\rcell \d+ of \d+$/.test(String.fromCharCode(...buffer.subarray(offset, offset + length)))) {
        times.push(performance.now());
      }
      return write.call(this, stream, buffer, offset, length, ...rest);
    }};
    instance.callMain(settings);
    const code = await exited;
    return {code, gaps: times.slice(1).map((t, i) => t - times[i])};
  }, settings);
}
const kindPage = await browser.newPage();
await kindPage.goto(url);
await kindPage.waitForSelector('#paint:not([disabled])');
// Warming up: V8 compiles the module's code again, optimised, while the first runs go on.
for (const size of SIZES) {
  await galaxyTimes(kindPage, ['Window=off', 'Pause=0', 'Styles=hubble', `Sprite Size=${size}`, `Sheet Width=${size}`,
                               `Sheet Height=${size * 32}`]);
}
const perKind = {};
for (let round = 0; round < rounds; ++round) {
  for (const size of SIZES) {
    for (const kind of KINDS) {
      const {code, gaps} = await galaxyTimes(kindPage, ['Window=off', 'Pause=0', `Seed=${round + 1}`, `Styles=${kind}`,
        `Sprite Size=${size}`, `Sheet Width=${size}`, `Sheet Height=${size * 32}`]);
      if (code !== 0 || gaps.length !== 31) throw new Error(`the page's run of ${kind} at ${size} ended with ${code}, timing ${gaps.length} galaxies`);
      // The first galaxy also grows the module's memory.
      (perKind[`${kind} ${size}`] ??= []).push(...gaps.slice(1));
    }
  }
}
const browserVersion = await kindPage.browser().version();
await kindPage.close();
const mean = (values) => values.reduce((a, b) => a + b, 0) / values.length;
console.log(`each Hubble kind in the page's WebAssembly (one-file page, ${browserVersion}), ms per galaxy painted, ` +
    `rasterised and compressed into the sheet's file: median / mean of ${rounds} x 30 galaxies (the mean holds ` +
    'the page\'s turns, every 50 ms):');
console.log(`  ${'kind'.padEnd(11)}${SIZES.map((size) => `${size} x ${size}`.padStart(16)).join('')}`);
for (const kind of KINDS) {
  const cells = SIZES.map((size) => {
    const gaps = perKind[`${kind} ${size}`];
    return `${median(gaps).toFixed(1)} / ${mean(gaps).toFixed(1)}`.padStart(16);
  });
  console.log(`  ${kind.padEnd(11)}${cells.join('')}`);
}

const complaints = await browser.close();
if (complaints.length) console.log(`console: ${complaints.join('\n')}`);
fs.rmSync(work, {recursive: true, force: true});
