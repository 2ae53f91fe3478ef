// Galaxies per second of 64 x 64 pixels through the npm package
// kestrel-galaxy, installed as its users get it (tests/web/run_tests.sh
// --bench makes the folder): under node, and in Debian's headless Chromium
// from a plain <script type="module">. One at a time with paintGalaxy, and
// 64 at a time as a 512 x 512 sheet with paintSheet; rounds of about a second
// each, their median printed. Then milliseconds per galaxy of each Hubble
// kind with paintGalaxy, 64 and 128 pixels square, the median of 30 states.
// With the native tool, its windowless sheets too, PNG files and all, for
// scale. Figures only: nothing passes or fails.
//
//   node library_npm_bench.mjs EXAMPLES_DIR [NATIVE_TOOL] [ROUNDS]
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';
import {pathToFileURL} from 'node:url';
import {launch, serve} from './page_driver.mjs';

const [examples, nativeTool, roundsText = '5'] = process.argv.slice(2);
if (!examples) {
  console.error('usage: node library_npm_bench.mjs EXAMPLES_DIR [NATIVE_TOOL] [ROUNDS]');
  process.exit(64);
}
const rounds = +roundsText;

// Runs in node and, as its source, in the page: [galaxies per second of each round].
async function measure(kg, rounds) {
  const states = Array.from({length: 256}, (_, i) => kg.stateFromSeed(i + 1));
  const sheet = {width: 512, height: 512, cell_width: 64, cell_height: 64};
  const rate = (paint) => {
    let count = 0;
    const start = performance.now();
    while (performance.now() - start < 1000) count += paint(count);
    return count / ((performance.now() - start) / 1000);
  };
  const figures = {paintGalaxy: [], paintSheet: []};
  for (let i = 0; i < 8; ++i) kg.paintGalaxy(states[i], 64, 64);  // the first calls grow the memory
  for (let round = 0; round < rounds; ++round) {
    figures.paintGalaxy.push(rate((k) => (kg.paintGalaxy(states[k % states.length], 64, 64), 1)));
    figures.paintSheet.push(rate((k) => (kg.paintSheet(k + 1, sheet), 64)));
  }
  return figures;
}

// Runs in node and, as its source, in the page: {"kind size": median ms per galaxy}.
function measureKinds(kg) {
  const kinds = ['elliptical', 'lenticular', 'Sa', 'Sb', 'Sc', 'Sd', 'SBa', 'SBb', 'SBc', 'SBd', 'irregular'];
  const states = Array.from({length: 30}, (_, i) => kg.stateFromSeed(1000 + i));
  const figures = {};
  for (const size of [64, 128]) {
    for (const state of states.slice(0, 16)) kg.paintGalaxy(state, size, size, {styles: 'hubble'});  // memory, optimised code
    for (const kind of kinds) {
      const times = states.map((state) => {
        const start = performance.now();
        kg.paintGalaxy(state, size, size, {styles: kind});
        return performance.now() - start;
      }).sort((a, b) => a - b);
      figures[`${kind} ${size}`] = times[Math.floor(times.length / 2)];
    }
  }
  return figures;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const show = (where, figures) => {
  for (const [name, values] of Object.entries(figures)) {
    console.log(`${where}, ${name}: ${median(values).toFixed(0)} galaxies/s of 64 x 64 ` +
                `(rounds: ${values.map((v) => v.toFixed(0)).join(', ')})`);
  }
};

// Median ms per galaxy of each kind, a row a kind, a column a size.
const showKinds = (where, figures) => {
  console.log(`${where}, paintGalaxy of each Hubble kind, median ms per galaxy of 30:`);
  const kinds = [...new Set(Object.keys(figures).map((key) => key.split(' ')[0]))];
  console.log(`  ${'kind'.padEnd(11)}${'64 x 64'.padStart(10)}${'128 x 128'.padStart(11)}`);
  for (const kind of kinds) {
    console.log(`  ${kind.padEnd(11)}${figures[`${kind} 64`].toFixed(1).padStart(10)}${figures[`${kind} 128`].toFixed(1).padStart(11)}`);
  }
};

console.log(`kestrel-galaxy, 64 x 64 galaxies; ${os.cpus().length} x ${os.cpus()[0].model}`);
const entry = createRequire(path.join(path.resolve(examples), 'package.json')).resolve('kestrel-galaxy');
const {default: KestrelGalaxy} = await import(pathToFileURL(entry));
const kg = await KestrelGalaxy();
show(`node ${process.version}`, await measure(kg, rounds));
showKinds(`node ${process.version}`, measureKinds(kg));

const browser = await launch('chromium');
const server = await serve(path.resolve(examples));
const page = await browser.newPage();
// An empty page of the folder, loading the package by the example's import map.
const blank = path.join(examples, 'bench.html');
const importMap = fs.readFileSync(path.join(examples, 'index.html'), 'utf8').match(/<script type="importmap">[^]*?<\/script>/)[0];
fs.writeFileSync(blank, `<!doctype html><meta charset="utf-8"><link rel="icon" href="data:,">${importMap}`);
await page.goto(server.url + 'bench.html');
const inPage = await page.evaluate(`(async () => {
  const {default: KestrelGalaxy} = await import('kestrel-galaxy');
  return (${measure})(await KestrelGalaxy(), ${rounds});
})()`);
show(await page.browser().version(), inPage);
showKinds(await page.browser().version(), await page.evaluate(`(async () => {
  const {default: KestrelGalaxy} = await import('kestrel-galaxy');
  return (${measureKinds})(await KestrelGalaxy());
})()`));
// The browser first: the server's close waits for the connections it keeps open.
await browser.close();
await server.close();
fs.rmSync(blank);

if (nativeTool) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kgs-library-bench-'));
  fs.writeFileSync(path.join(work, 'empty.ini'), '');
  const seconds = [];
  for (let round = 0; round < rounds; ++round) {
    const start = performance.now();
    execFileSync(nativeTool, ['-c', path.join(work, 'empty.ini'), '-o', work, 'Window=off', 'Sheets=10', `Seed=${round + 1}`],
                 {stdio: 'pipe'});
    seconds.push((performance.now() - start) / 1000);
  }
  fs.rmSync(work, {recursive: true, force: true});
  show('native galaxy-sheet, Window=off Sheets=10, PNG files written', {'whole run': seconds.map((s) => 640 / s)});
}
