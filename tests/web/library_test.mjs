// The npm package kestrel-galaxy as its users get it: installed from its
// tarball beside the examples (EXAMPLES_DIR holds node_modules, the PixiJS
// example's index.html and main.js), held against the native tool:
// - the Node example's strip of the default sheet's states equals its cells
//   (tests/library/compare_strip.py, which holds the C example alike);
// - a TypeScript program (library_types.ts) type-checks against the types;
// - under node, sheets of several sizes, looks and sheet numbers equal the
//   tool's PNG files byte for byte, with the atlas's cells and kinds, each
//   cell's galaxy painted alone equal to its cell, with its look and kind;
//   spin frames equal its spin strips; classic and Hubble kinds alike, with
//   and without a palette;
// - bad calls throw a KestrelGalaxyError with the library's code and words,
//   and leave the library working;
// - in headless Chromium (WebGL) and Firefox ESR, the PixiJS example, loading
//   both packages with an import map and no bundler, makes textures whose
//   read-back pixels equal the tool's cells, and by default shows the first
//   galaxies of the seeds 1 to 16 as node paints them, as it does bundled by
//   esbuild and built by Vite; with no error or warning on the console.
//
//   node library_test.mjs EXAMPLES_DIR NATIVE_TOOL WORK_DIR COMPARE_STRIP_PY
import {strict as assert} from 'node:assert';
import {execFileSync, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';
import {pathToFileURL} from 'node:url';
import * as esbuild from 'esbuild';
import * as vite from 'vite';
import {checks, decoded, launch, region, serve} from './page_driver.mjs';

const [examples, nativeTool, work, compareStrip] = process.argv.slice(2);
if (!compareStrip) {
  console.error('usage: node library_test.mjs EXAMPLES_DIR NATIVE_TOOL WORK_DIR COMPARE_STRIP_PY');
  process.exit(64);
}
fs.rmSync(work, {recursive: true, force: true});
fs.mkdirSync(work, {recursive: true});
const emptySettings = path.join(work, 'empty.ini');
fs.writeFileSync(emptySettings, '');

// The package by its name, as the examples' folder resolves it (its exports included).
const entry = createRequire(path.join(path.resolve(examples), 'package.json')).resolve('kestrel-galaxy');
const {default: KestrelGalaxy, KestrelGalaxyError, Status} = await import(pathToFileURL(entry));
const kg = await KestrelGalaxy();

// The native tool's files for the settings, in a folder of their own.
function native(name, settings) {
  const dir = path.join(work, name);
  fs.mkdirSync(dir, {recursive: true});
  execFileSync(nativeTool, ['-c', emptySettings, '-o', dir, 'Window=off', ...settings], {stdio: 'pipe'});
  return dir;
}

// Says where two images differ, if they do.
function sameImage(actual, expected, what) {
  assert.deepEqual([actual.width, actual.height], [expected.width, expected.height], `${what}: the size differs`);
  const a = Buffer.from(actual.data.buffer, actual.data.byteOffset, actual.data.length);
  const b = Buffer.from(expected.data.buffer, expected.data.byteOffset, expected.data.length);
  if (a.equals(b)) return;
  let count = 0, first = -1;
  for (let i = 0; i < a.length; i += 4) {
    if (a.readUInt32BE(i) !== b.readUInt32BE(i)) {
      ++count;
      if (first < 0) first = i;
    }
  }
  const at = first / 4;
  assert.fail(`${what}: ${count} pixels differ, the first at (${at % expected.width}, ${Math.floor(at / expected.width)}): ` +
              `${[...a.subarray(first, first + 4)]} where the tool has ${[...b.subarray(first, first + 4)]}`);
}

// The atlas's frames, in its order: {name, x, y, w, h, cell, style, hue, state, kind}; the
// atlas names no kind for the classic styles, which the package gives as "".
const atlasFrames = (file) => Object.entries(JSON.parse(fs.readFileSync(file, 'utf8')).frames)
    .map(([name, f]) => ({name, ...f.frame, cell: f.cell, style: f.style, hue: f.hue, state: f.state, kind: f.kind ?? ''}));

const {check, finish} = checks();

const defaultDir = native('default-7', ['Seed=7', 'Atlas=json']);
const defaultSheet = decoded(path.join(defaultDir, 'Out.png'));
const defaultCells = atlasFrames(path.join(defaultDir, 'Out.json'));

// ---- node ----

await check('node: the Node example paints the default sheet\'s cells from their states', async () => {
  const run = spawnSync('/usr/bin/python3', [compareStrip, path.join(defaultDir, 'Out.png'), path.join(defaultDir, 'Out.json'),
                                             '--', process.execPath, path.join(examples, 'galaxy-strip.mjs')]);
  assert.equal(run.status, 0, `${run.stdout}${run.stderr}`);
});

await check('node: a TypeScript program that uses the package type-checks against its types, which refuse its misuses',
            async () => {
  const tsc = createRequire(import.meta.url).resolve('typescript/bin/tsc');
  const run = spawnSync(process.execPath, [tsc, '--noEmit', '--strict', '--module', 'nodenext', '--target', 'es2022',
                                           '--lib', 'es2022,dom', 'library_types.ts'], {cwd: examples});
  assert.equal(run.status, 0, `${run.stdout}${run.stderr}`);
});

// Sheets with an atlas also have each cell's galaxy painted alone, and those
// with Spin Frames every frame of their strip. The package has no Tilt: the
// tool's default range, written out, is the one it paints.
const SHEETS = [
  // [name, the tool's settings, the file, paintSheet's seed, sheet and looks]
  ['default sheet', ['Seed=7'], 'Out.png', 7, {width: 512, height: 512, cell_width: 64, cell_height: 64, number: 1}],
  ['Hubble kinds and the pale style, spinning', ['Seed=12', 'Sheet Width=256', 'Sheet Height=192',
   'Styles=hubble, pale', 'Tilt=0-60', 'Spin Frames=4', 'Atlas=json'], 'Out.png',
   12, {width: 256, height: 192, cell_width: 64, cell_height: 64}, {styles: 'hubble, pale'}],
  ['Hubble kinds by name and number in a palette, cells of 48 x 40', ['Seed=13', 'Sheet Width=192', 'Sheet Height=120',
   'Sprite Width=48', 'Sprite Height=40', 'Styles=elliptical, SBb, 9, irregular', 'Hues=cyan', 'Palette=sweetie-16',
   'Spin Frames=2', 'Atlas=json'], 'Out.png',
   13, {width: 192, height: 120, cell_width: 48, cell_height: 40},
   {styles: 'elliptical, SBb, 9, irregular', hues: 'cyan', palette: 'sweetie-16'}],
  ['styles and hues', ['Seed=3', 'Sheet Width=256', 'Sheet Height=128', 'Styles=spiral, pale', 'Hues=blue'], 'Out.png',
   3, {width: 256, height: 128, cell_width: 64, cell_height: 64}, {styles: 'spiral, pale', hues: 'blue'}],
  ['a palette, dithered', ['Seed=9', 'Sheet Width=192', 'Sheet Height=128', 'Palette=pico-8', 'Dither=ordered'], 'Out.png',
   9, {width: 192, height: 128, cell_width: 64, cell_height: 64}, {palette: 'pico-8', dither: 1}],
  ['the second sheet, cells of 32 x 48 with a margin', ['Seed=5', 'Sheets=2', 'Sheet Width=100', 'Sheet Height=100',
   'Sprite Width=32', 'Sprite Height=48', 'Atlas=json'], 'Out-2.png',
   5, {width: 100, height: 100, cell_width: 32, cell_height: 48, number: 2}],
];
for (const [name, settings, file, seed, sheet, looks] of SHEETS) {
  await check(`node: paintSheet paints the tool's file for ${name}`, async () => {
    const dir = name === 'default sheet' ? defaultDir : native(name.replace(/\W+/g, '-'), settings);
    const painted = kg.paintSheet(seed, sheet, looks);
    const image = decoded(path.join(dir, file));
    sameImage(painted, image, file);
    const atlas = path.join(dir, file.replace(/\.png$/, '.json'));
    if (!fs.existsSync(atlas)) return;
    const frames = atlasFrames(atlas);
    const cells = frames.map((f) => ({index: f.cell, column: f.x / sheet.cell_width, row: f.y / sheet.cell_height,
                                      style: f.style, hue: f.hue, state: f.state, kind: f.kind}));
    assert.deepEqual(painted.cells, cells, 'the cells are not the atlas\'s');
    assert.equal(kg.sheetCellCount(sheet), cells.length);
    for (const f of frames) {
      const galaxy = kg.paintGalaxy(f.state, f.w, f.h, looks);
      sameImage(galaxy, {width: f.w, height: f.h, data: region(image, f.x, f.y, f.w, f.h)}, `${f.name} painted alone`);
      assert.deepEqual(galaxy.look, {style: f.style, hue: f.hue}, `${f.name}'s look`);
      assert.equal(kg.galaxyKind(f.state, looks), f.kind, `${f.name}'s kind`);
    }
    const spinAtlas = path.join(dir, file.replace(/\.png$/, '-spin.json'));
    if (!fs.existsSync(spinAtlas)) return;
    const strip = decoded(spinAtlas.replace(/\.json$/, '.png'));
    const spin = atlasFrames(spinAtlas);
    const frameCount = spin.length / frames.length;
    for (const f of spin) {
      const frame = Number(f.name.split('-').at(-1));
      sameImage(kg.paintSpinFrame(f.state, f.w, f.h, frame, frameCount, looks),
                {width: f.w, height: f.h, data: region(strip, f.x, f.y, f.w, f.h)}, f.name);
    }
  });
}

await check('node: each galaxy of the default sheet has its cell\'s look, and its state comes from the seed', async () => {
  assert.equal(kg.stateFromSeed(7), defaultCells[0].state);
  for (const cell of defaultCells) {
    const galaxy = kg.paintGalaxy(cell.state, 64, 64);
    assert.deepEqual(galaxy.look, {style: cell.style, hue: cell.hue}, `cell ${cell.cell}`);
  }
});

await check('node: spin frames equal the tool\'s spin strip', async () => {
  const dir = native('spin', ['Seed=17', 'Sheet Width=128', 'Sheet Height=64', 'Spin Frames=8', 'Atlas=json']);
  const strip = decoded(path.join(dir, 'Out-spin.png'));
  for (const f of atlasFrames(path.join(dir, 'Out-spin.json'))) {
    const frame = Number(f.name.split('-').at(-1));
    sameImage(kg.paintSpinFrame(f.state, f.w, f.h, frame, 8), {width: f.w, height: f.h, data: region(strip, f.x, f.y, f.w, f.h)},
              `${f.name}`);
  }
});

const BAD_CALLS = [
  // [what, the call, the status, the message]
  ['a style misspelt', () => kg.paintGalaxy(5, 64, 64, {styles: 'sprial'}), 'KG_ERROR_LOOKS', /^styles "sprial": /],
  ['a galaxy too wide', () => kg.paintGalaxy(5, 16385, 64), 'KG_ERROR_RANGE', /^width is 16385; it must be 1 to 16384$/],
  ['a sheet too tall', () => kg.paintSheet(5, {width: 64, height: 20000, cell_width: 8, cell_height: 8}),
   'KG_ERROR_RANGE', /^sheet height is 20000/],
  ['state 0', () => kg.paintGalaxy(0, 64, 64), 'KG_ERROR_RANGE', /^state 0 /],
  ['one spin frame', () => kg.paintSpinFrame(5, 64, 64, 0, 1), 'KG_ERROR_RANGE', /^frame 0 of 1: /],
  ['a palette that is none', () => kg.paintGalaxy(5, 64, 64, {palette: 'nonesuch'}), 'KG_ERROR_LOOKS', /^palette "nonesuch": /],
  ['dither 2', () => kg.paintGalaxy(5, 64, 64, {palette: 'pico-8', dither: 2}), 'KG_ERROR_LOOKS', /^dither is 2/],
  ['a size of 2^32 + 64, which wasm would take for 64', () => kg.paintGalaxy(5, 2 ** 32 + 64, 64), 'KG_ERROR_RANGE', /whole number/],
  ['a looks field misspelt', () => kg.paintGalaxy(5, 64, 64, {style: 'spiral'}), 'KG_ERROR_LOOKS', /no field "style"/],
  ['the kind of state 0', () => kg.galaxyKind(0, {styles: 'hubble'}), 'KG_ERROR_RANGE', /^state 0 /],
  ['the kind of a style that is none', () => kg.galaxyKind(5, {styles: 'hubble, SBe'}), 'KG_ERROR_LOOKS',
   /^styles "hubble, SBe": SBe is not a style/],
  ['the kind of a state of 2^31', () => kg.galaxyKind(2 ** 31), 'KG_ERROR_RANGE', /whole number/],
];
await check('node: bad calls throw a KestrelGalaxyError with the library\'s code and words, and leave it working', async () => {
  for (const [what, call, codeName, message] of BAD_CALLS) {
    assert.throws(call, (error) => {
      assert.ok(error instanceof KestrelGalaxyError, `${what}: ${error}`);
      assert.deepEqual([error.code, error.codeName], [Status[codeName], codeName], `${what}: ${error.message}`);
      assert.match(error.message, message, what);
      return true;
    }, what);
  }
  const cell = defaultCells[9];
  sameImage(kg.paintGalaxy(cell.state, 64, 64), {width: 64, height: 64, data: region(defaultSheet, cell.x, cell.y, 64, 64)},
            'a galaxy painted after the failures');
});

// ---- the PixiJS example in the browsers ----

// Chromium with SwiftShader's WebGL, which it no longer falls back to unasked,
// so that the textures go through a GPU's upload and read-back (PixiJS would
// fall back to its canvas renderer unsaid). Firefox ESR as it comes: headless
// here it offers no WebGL, and PixiJS draws on a canvas, which says the
// package loads and paints there too.
const BROWSERS_USED = [['chromium', {args: ['--enable-unsafe-swiftshader']}, 'webgl'], ['firefox', {}, null]];

// The example's page for a bundle of both packages, which needs no import map:
// written into a new folder of the examples' folder, whose node_modules the bundlers find.
function pageWithoutImportMap(folder) {
  const page = fs.readFileSync(path.join(examples, 'index.html'), 'utf8').replace(/<script type="importmap">[^]*?<\/script>/, '');
  assert.ok(!page.includes('importmap'), 'the example page has no import map to take out');
  fs.rmSync(folder, {recursive: true, force: true});
  fs.mkdirSync(folder);
  fs.writeFileSync(path.join(folder, 'index.html'), page);
}

// The same example as most games ship it: esbuild bundles both packages
// into one script for browsers, which a page without an import map loads.
await check('esbuild bundles the PixiJS example with the package for browsers', async () => {
  const bundled = path.resolve(examples, 'bundled');
  pageWithoutImportMap(bundled);
  const {errors, warnings} = await esbuild.build({
    absWorkingDir: path.resolve(examples), entryPoints: ['main.js'], outfile: path.join(bundled, 'main.js'),
    bundle: true, format: 'esm', platform: 'browser', target: 'es2022', logLevel: 'silent',
  });
  assert.deepEqual([...errors, ...warnings], []);
});

// And as most web game templates build it: Vite's production build of the
// page, served as its files. The example's top-level await needs es2022,
// above Vite's default targets; './' lets the files be served from any
// folder; the package's WebAssembly is inline, which takes the main chunk
// past Vite's 500 kB warning.
await check('Vite builds the PixiJS example with the package for browsers', async () => {
  const source = path.resolve(examples, 'vite');
  pageWithoutImportMap(source);
  fs.copyFileSync(path.join(examples, 'main.js'), path.join(source, 'main.js'));
  const complaints = [];
  const logger = vite.createLogger('silent');
  logger.warn = logger.warnOnce = logger.error = (message) => complaints.push(message);
  await vite.build({
    root: source, base: './', configFile: false, customLogger: logger,
    build: {outDir: 'dist', target: 'es2022', chunkSizeWarningLimit: 1024},
  });
  assert.deepEqual(complaints, []);
});
const server = await serve(path.resolve(examples));
for (const [browserName, options, renderer] of BROWSERS_USED) {
  const browser = await launch(browserName, options);

  // The example's galaxies as its textures hold them: [{state, width, height, data}].
  const shownGalaxies = async (query, folder = '') => {
    const page = await browser.newPage();
    await page.goto(`${server.url}${folder}index.html${query}`);
    await page.waitForFunction(() => window.example, {timeout: 60000})
        .catch(() => { throw new Error('the example did not start'); });
    const used = await page.evaluate(() => window.example.app.renderer.name);
    if (renderer) assert.equal(used, renderer, `PixiJS drew with ${used}`);
    const galaxies = await page.evaluate(() => window.example.galaxies.map(({state, texture}) => {
      const {pixels, width, height} = window.example.app.renderer.extract.pixels(texture);
      let text = '';
      for (let i = 0; i < pixels.length; i += 0x8000) text += String.fromCharCode(...pixels.subarray(i, i + 0x8000));
      return {state, width, height, base64: btoa(text)};
    }));
    await page.close();
    return galaxies.map(({base64, ...rest}) => ({...rest, data: Buffer.from(base64, 'base64')}));
  };

  await check(`${browserName}: the PixiJS example's textures read back as the tool's cells`, async () => {
    const states = defaultCells.map((c) => c.state);
    const shown = await shownGalaxies(`?size=64&states=${states.join(',')}`);
    assert.deepEqual(shown.map((g) => g.state), states, 'the example shows other states');
    shown.forEach((galaxy, k) => {
      const c = defaultCells[k];
      sameImage(galaxy, {width: 64, height: 64, data: region(defaultSheet, c.x, c.y, 64, 64)}, `cell ${k}`);
    });
  });

  for (const [form, folder] of [['', ''], ['bundled by esbuild, ', 'bundled/'], ['built by Vite, ', 'vite/dist/']]) {
    await check(`${browserName}: ${form}by default the example shows the seeds 1 to 16 as node paints them`, async () => {
      const shown = await shownGalaxies('', folder);
      const states = Array.from({length: 16}, (_, i) => kg.stateFromSeed(i + 1));
      assert.deepEqual(shown.map((g) => g.state), states, 'the example shows other states');
      shown.forEach((galaxy, k) => sameImage(galaxy, kg.paintGalaxy(states[k], 64, 64), `galaxy ${k}`));
    });
  }

  // Reading a texture back stalls the GPU, which WebGL says; anything else counts.
  const complaints = (await browser.close()).filter((line) => !/GPU stall due to ReadPixels/.test(line));
  await check(`${browserName}: no error or warning on the console`, async () => {
    assert.deepEqual(complaints, [], complaints.join('\n'));
  });
}
await server.close();

finish();
