// The web page in Debian's headless Chromium and Firefox ESR, driven with
// puppeteer-core: in each browser the one-file page opened from disk and the
// page of .js + .wasm from a local static server, each
// - painting the cases of tests/e2e/compare_cases.txt named below and
//   offering exactly the files the native tool writes, byte for byte;
// - showing a partly filled sheet mid-way (a screenshot is kept);
// - painting a new sheet when R is pressed at the end, and ending on another key;
// - painting a new galaxy into the cell clicked, taking it back on a right
//   click or a long press, and linking to the settings that paint the result;
// - answering while a run without a window or of a huge sheet goes on, and
//   ending it on Stop with the finished sheets' files offered;
// - offering each setting by its kind (number fields, menus, text), the
//   common ones first and none that means nothing in a page, with the sheet
//   above the form at a phone's width (screenshots are kept);
// - showing a bad value's warning as the native tool words it, and going on
//   with the default; and a setting that cannot be used (a Tilt past 90, a
//   style that is none) in the tool's one line, painting nothing;
// - writing what the style checkboxes, the menus and a palette file picked
//   into the fields and the link, and painting the native tool's files for it;
// - grouping the style checkboxes under Classic and Hubble sequence, each
//   group ticked or unticked whole by its heading's box, the field written
//   with the fewest words the tool reads as the boxes ticked (a whole group
//   by its word), and the boxes showing what the tool reads in the field;
// - showing sheets of the Hubble kinds, tilted or in a palette, as their files
//   hold them: on the sheet each cell is its file over the background it was
//   painted on (black under the light, the key under the classic styles; no
//   magenta where the light fades), the spin preview is the spin strip, and
//   the address's Styles and Tilt fill the form and its link;
// and never writing an error or a warning to the console.
//
//   node page_test.mjs PAGE_DIR ONE_FILE_PAGE NATIVE_TOOL CASES_FILE WORK_DIR
import {strict as assert} from 'node:assert';
import {execFileSync, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {BROWSERS, checks, decoded, launch, serve, casesFrom, paint, offeredFiles, region, statusLog, waitForStatus,
        waitForStatusSequence} from './page_driver.mjs';

const [pageDir, oneFilePage, nativeTool, casesFile, work] = process.argv.slice(2);
if (!work) {
  console.error('usage: node page_test.mjs PAGE_DIR ONE_FILE_PAGE NATIVE_TOOL CASES_FILE WORK_DIR');
  process.exit(64);
}
const CASES = ['default-7', 'grow-50', 'shrink-45-partial', 'atlas-2-sheets', 'spin-8', 'palette-dither'];
fs.rmSync(work, {recursive: true, force: true});
fs.mkdirSync(work, {recursive: true});
const emptySettings = path.join(work, 'empty.ini');
fs.writeFileSync(emptySettings, '');

// The native tool's files (name -> bytes) and standard error for the settings.
function native(name, settings) {
  const dir = path.join(work, 'native', name);
  fs.mkdirSync(dir, {recursive: true});
  let stderr = '';
  try {
    execFileSync(nativeTool, ['-c', emptySettings, '-o', dir, 'Window=off', ...settings], {stdio: 'pipe'});
  } catch (error) {
    throw new Error(`the native tool failed for ${name}: ${error.stderr}`);
  }
  const files = new Map(fs.readdirSync(dir).sort().map((f) => [f, fs.readFileSync(path.join(dir, f))]));
  return {files, stderr};
}

function nativeWarnings(settings) {
  const dir = path.join(work, 'native', 'warnings');
  fs.mkdirSync(dir, {recursive: true});
  // Window=off writes no progress line when standard error is a pipe: what is left are the warnings.
  const result = spawnSync(nativeTool, ['-c', emptySettings, '-o', dir, 'Window=off', ...settings]);
  assert.equal(result.status, 0, `the native tool failed: ${result.stderr}`);
  return result.stderr.toString().split('\n').filter((line) => line);
}

// The standard error of a native run that refuses its settings, which must end it with exit code 1.
function nativeRefusal(settings) {
  const dir = path.join(work, 'native', 'refused');
  fs.mkdirSync(dir, {recursive: true});
  const result = spawnSync(nativeTool, ['-c', emptySettings, '-o', dir, 'Window=off', ...settings]);
  assert.equal(result.status, 1, `the native tool did not refuse ${settings.join(' ')}: ${result.stderr}`);
  return result.stderr.toString().split('\n').filter((line) => line);
}

// A canvas's pixels as {width, height, data}, read through a copy, so that
// the page's own canvas is read back once and the browser has nothing to warn of.
const canvasImage = (page, selector) => page.$eval(selector, (canvas) => {
  const copy = document.createElement('canvas');
  Object.assign(copy, {width: canvas.width, height: canvas.height});
  const context = copy.getContext('2d', {willReadFrequently: true});
  context.drawImage(canvas, 0, 0);
  const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
  let text = '';
  for (let i = 0; i < pixels.length; i += 0x8000) text += String.fromCharCode(...pixels.subarray(i, i + 0x8000));
  return {width: canvas.width, height: canvas.height, base64: btoa(text)};
}).then(({base64, ...size}) => ({...size, data: Buffer.from(base64, 'base64')}));

// Where a cell of the sheet on show differs from its file laid over the
// background it was painted on, as one line, or '' when nowhere. Pixels the
// file holds partly transparent may be one off: the light was turned into
// colour and alpha with rounding.
function shownUnlikeFile(shown, file, frame, background) {
  let count = 0, magenta = 0, first = '';
  for (let y = frame.y; y < frame.y + frame.h; ++y) {
    for (let x = frame.x; x < frame.x + frame.w; ++x) {
      const i = (y * file.width + x) * 4, j = (y * shown.width + x) * 4;
      const alpha = file.data[i + 3];
      const slack = alpha === 0 || alpha === 255 ? 0 : 1;
      const expected = [0, 1, 2].map((c) => Math.round((file.data[i + c] * alpha + background[c] * (255 - alpha)) / 255));
      const seen = [...shown.data.subarray(j, j + 4)];
      if (seen[3] === 255 && expected.every((value, c) => Math.abs(seen[c] - value) <= slack)) continue;
      if (seen[0] === 255 && seen[1] === 0 && seen[2] === 255) ++magenta;
      if (!count++) first = `(${x}, ${y}) shows ${seen} where the file over ${background} gives ${expected}`;
    }
  }
  return count ? `${count} pixels differ (${magenta} of them magenta), the first at ${first}` : '';
}

// Which turn of the strip the preview shows for every galaxy at once, or -1.
// The preview keeps the strip's colour and alpha as a canvas does, premultiplied:
// those products may be one off.
function previewedTurn(preview, strip, w, h) {
  const galaxies = strip.height / h, columns = Math.min(galaxies, Math.floor(preview.width / w));
  const same = (a, b) => a.every((value, i) => (i % 4 === 3 ? value === b[i]
    : Math.abs(value * a[i - i % 4 + 3] - b[i] * b[i - i % 4 + 3]) <= 255));
  for (let turn = 0; turn < strip.width / w; ++turn) {
    let all = true;
    for (let k = 0; k < galaxies && all; ++k) {
      all = same(region(preview, (k % columns) * w, Math.floor(k / columns) * h, w, h), region(strip, turn * w, k * h, w, h));
    }
    if (all) return turn;
  }
  return -1;
}

// The form's style boxes: {field, ticked: the style words ticked, groups: {word: 'all' | 'some' | 'none'}}.
const styleBoxes = (page) => page.evaluate(() => {
  const controls = document.querySelector('#setting-styles ~ .controls');
  const groups = {};
  for (const toggle of controls.querySelectorAll('legend input')) {
    groups[toggle.value] = toggle.indeterminate ? 'some' : toggle.checked ? 'all' : 'none';
  }
  return {
    field: document.getElementById('setting-styles').value,
    ticked: [...controls.querySelectorAll('fieldset > label > input')].filter((box) => box.checked).map((box) => box.value),
    groups,
  };
});

const CLASSIC = ['pale', 'grey', 'double', 'spiral'];
const HUBBLE = ['elliptical', 'lenticular', 'Sa', 'Sb', 'Sc', 'Sd', 'SBa', 'SBb', 'SBc', 'SBd', 'irregular'];
const toggle = (word) => (page) => page.click(`#setting-styles ~ .controls legend input[value="${word}"]`);
const tick = (word) => (page) => page.click(`#setting-styles ~ .controls fieldset > label > input[value="${word}"]`);
const typeStyles = (text) => async (page) => {
  await page.$eval('#setting-styles', (input) => { input.value = ''; });
  await page.type('#setting-styles', text);
};
// The style boxes step by step: [what is done, how, the field then, the boxes ticked then, each group's box then].
const STYLE_STEPS = [
  ['nothing yet', null, '', CLASSIC, {classic: 'all', hubble: 'none'}],
  ['Hubble sequence ticked', toggle('hubble'), 'all', [...CLASSIC, ...HUBBLE], {classic: 'all', hubble: 'all'}],
  ['Classic unticked', toggle('classic'), 'hubble', HUBBLE, {classic: 'none', hubble: 'all'}],
  ['pale ticked', tick('pale'), 'hubble, pale', ['pale', ...HUBBLE], {classic: 'some', hubble: 'all'}],
  ['SBb unticked', tick('SBb'), ['pale', ...HUBBLE.filter((w) => w !== 'SBb')].join(', '),
   ['pale', ...HUBBLE.filter((w) => w !== 'SBb')], {classic: 'some', hubble: 'some'}],
  ['"classic, 9" typed', typeStyles('classic, 9'), 'classic, 9', [...CLASSIC, 'Sc'], {classic: 'all', hubble: 'some'}],
  ['"HUBBLE spiral" typed', typeStyles('HUBBLE spiral'), 'HUBBLE spiral', ['spiral', ...HUBBLE],
   {classic: 'some', hubble: 'all'}],
  ['a word that is no style typed', typeStyles('hubble, sprial'), 'hubble, sprial', [], {classic: 'none', hubble: 'none'}],
  ['Hubble sequence ticked again', toggle('hubble'), 'hubble', HUBBLE, {classic: 'none', hubble: 'all'}],
  ['every box unticked: the default', toggle('hubble'), '', CLASSIC, {classic: 'all', hubble: 'none'}],
  ['Hubble sequence and Classic ticked', toggle('hubble'), 'all', [...CLASSIC, ...HUBBLE], {classic: 'all', hubble: 'all'}],
  ['grey, double, spiral unticked', async (page) => {
    for (const word of ['grey', 'double', 'spiral']) await tick(word)(page);
  }, 'hubble, pale', ['pale', ...HUBBLE], {classic: 'some', hubble: 'all'}],
];

// Sheets of the Hubble kinds, their cells' background shown in a strip
// below them, where the finishing message goes.
const HUBBLE_SHEETS = [
  ['hubble-tilted', ['Styles=hubble, pale', 'Tilt=20-75', 'Seed=12']],
  ['hubble-palette', ['Styles=hubble', 'Palette=pico-8', 'Seed=13', 'Tilt=0-90']],
].map(([name, looks]) => [name, [...looks, 'Sheet Width=256', 'Sheet Height=144', 'Spin Frames=4', 'Atlas=json', 'Pause=0']]);

// Settings that cannot be used, which the tool reports in one line before painting anything.
const REFUSED = [['Tilt=20-95'], ['Styles=hubble, SBe']];

const {check, finish} = checks();

const cases = casesFrom(casesFile).filter((c) => CASES.includes(c.name));
assert.equal(cases.length, CASES.length, `compare_cases.txt lacks one of ${CASES.join(', ')}`);
const reference = new Map(cases.map((c) => [c.name, native(c.name, c.settings)]));

const server = await serve(pageDir);
for (const browserName of Object.keys(BROWSERS)) {
const browser = await launch(browserName);
const places = [
  {label: `${browserName}, one file from disk`, url: 'file://' + path.resolve(oneFilePage)},
  {label: `${browserName}, served .js + .wasm`, url: server.url + 'index.html'},
];

for (const place of places) {
  for (const c of cases) {
    await check(`${place.label}: ${c.name} gives the native tool's files`, async () => {
      // The pause changes no byte; without it the case is quicker.
      const run = await paint(browser, place.url, [...c.settings, 'Pause=0']);
      const offered = await offeredFiles(run.page);
      const expected = reference.get(c.name).files;
      const names = [...offered.keys()].filter((name) => !name.endsWith('.zip'));
      assert.deepEqual(names, [...expected.keys()], 'the files offered are not the ones written natively');
      for (const [name, bytes] of expected) {
        assert.ok(offered.get(name).equals(bytes), `${name} differs from the native tool's`);
      }
      const zip = [...offered.keys()].find((name) => name.endsWith('.zip'));
      if (expected.size > 1) {
        assert.ok(zip, 'no zip archive of the files');
        const archive = path.join(work, `${c.name}.zip`);
        fs.writeFileSync(archive, offered.get(zip));
        const listed = execFileSync('/usr/bin/python3', ['-c',
          'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None; ' +
          'print("\\n".join(z.namelist()))', archive]).toString().trim().split('\n');
        assert.deepEqual(listed, [...expected.keys()], 'the zip archive holds other files');
      }
      await run.close();
    });
  }

  await check(`${place.label}: mid-way the sheet is partly painted`, async () => {
    const run = await paint(browser, place.url, ['Seed=7'], {until: /^cell (2\d|3\d) of 64$/});
    const cells = await run.page.$eval('#canvas', (canvas) => {
      const pixels = canvas.getContext('2d').getImageData(0, 0, 512, 512).data;
      // Whether a 64 x 64 cell has any colour but black.
      const lit = (left, top) => {
        for (let y = top; y < top + 64; ++y) {
          for (let x = left; x < left + 64; ++x) {
            const i = (y * 512 + x) * 4;
            if (pixels[i] || pixels[i + 1] || pixels[i + 2]) return true;
          }
        }
        return false;
      };
      return {first: lit(0, 0), last: lit(448, 448)};
    });
    const shot = path.join(work, `mid-way-${place.label.replace(/\W+/g, '-')}.png`);
    await run.page.screenshot({path: shot});
    assert.ok(cells.first, 'the first cell is not painted');
    assert.ok(!cells.last, 'the last cell is painted already');
    await run.close();
  });

  await check(`${place.label}: R paints another sheet and another key ends the run`, async () => {
    const run = await paint(browser, place.url, ['Seed=7', 'Pause=0', 'Sheet Width=128', 'Sheet Height=128']);
    const first = (await offeredFiles(run.page)).get('Out.png');
    let shown = (await statusLog(run.page)).length;
    await run.page.focus('#canvas');
    await run.page.keyboard.down('r');
    await waitForStatusSequence(run.page, shown, [/^cell 4 of 4$/, /^Finished/], 10000, 'R did not paint a sheet');
    await run.page.keyboard.up('r');
    const second = (await offeredFiles(run.page)).get('Out.png');
    assert.ok(first && second && !first.equals(second), 'the sheet painted after R is the first one');
    shown = (await statusLog(run.page)).length;
    await run.page.keyboard.press('q');
    await waitForStatusSequence(run.page, shown, [/^Done\.$/], 10000, 'Q did not end the run');
    await run.close();
  });

  await check(`${place.label}: a click paints another galaxy in that cell only, a right click or a long press ` +
              'takes it back, and the link paints the curated sheet', async () => {
    const settings = ['Seed=7', 'Pause=0', 'Sheet Width=256', 'Sheet Height=128', 'Atlas=json'];
    const run = await paint(browser, place.url, settings, {touch: true});
    const box = await (await run.page.$('#canvas')).boundingBox();
    // Cell 5 of the 4 x 2 grid, under the finishing message: column 1, row 1.
    const [x, y] = [box.x + 84 * box.width / 256, box.y + 84 * box.height / 128];
    // Read through a copy, so that the page's own canvas is read back only once.
    const canvasPixels = () => run.page.$eval('#canvas', (canvas) => {
      const copy = document.createElement('canvas');
      Object.assign(copy, {width: 256, height: 128});
      const context = copy.getContext('2d', {willReadFrequently: true});
      context.drawImage(canvas, 0, 0);
      return [...context.getImageData(0, 0, 256, 128).data];
    });
    // Cells whose pixels differ between two readings of the canvas.
    const changedCells = (a, b) => {
      const cells = new Set();
      for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) cells.add(Math.floor(i / 4 / 256 / 64) * 4 + Math.floor(i / 4 % 256 / 64));
      return [...cells].sort();
    };
    // Does what, then waits for the summary line it makes and for the files offered again.
    const after = async (what, line) => {
      const offered = run.page.$$eval('#file-list a', (links) => links.map((a) => a.href).join());
      const before = await offered;
      await what();
      await run.page.waitForFunction((source) => new RegExp(source, 'm').test(document.getElementById('summary').textContent),
          {timeout: 10000}, line.source).catch(() => { throw new Error(`no summary line ${line}`); });
      await run.page.waitForFunction((before) => [...document.querySelectorAll('#file-list a')].map((a) => a.href).join() !== before,
          {timeout: 10000}, before).catch(() => { throw new Error('the files were not offered again'); });
      return offeredFiles(run.page);
    };
    const painted = await offeredFiles(run.page), paintedPixels = await canvasPixels();
    await after(() => run.page.mouse.click(x, y), /cell 5 painted anew, [\d.]+ s; Cells = 5:\d+$/);
    assert.deepEqual(changedCells(paintedPixels, await canvasPixels()), [5], 'the click changed other cells');
    const long = await after(async () => {
      const touch = await run.page.touchscreen.touchStart(x, y);
      await new Promise((resolve) => setTimeout(resolve, 800));
      await touch.end();
    }, /cell 5 given back, [\d.]+ s$/);
    for (const [name, bytes] of painted) {
      // The zip archive dates its entries with the time it is made.
      if (!name.endsWith('.zip')) assert.ok(long.get(name).equals(bytes), `${name} is not given back`);
    }
    assert.deepEqual(changedCells(paintedPixels, await canvasPixels()), [], 'the canvas is not given back');
    await after(() => run.page.mouse.click(x, y), /cell 5 painted anew, [\d.]+ s; Cells = 5:\d+$/);
    await after(() => run.page.mouse.click(box.x + 10, box.y + 10), /cell 0 painted anew/);
    await after(() => run.page.mouse.click(x, y), /cell 5 painted anew, [\d.]+ s; Cells = 0:\d+, 5:\d+$/);
    const curated = await after(() => run.page.mouse.click(x, y, {button: 'right'}), /cell 5 given back, [\d.]+ s; Cells = 0:\d+, 5:\d+$/);
    const link = new URL(await run.page.$eval('#share', (a) => a.href));
    assert.match(link.searchParams.get('Cells') || '', /^0:\d+, 5:\d+$/, 'the link does not carry Cells');
    const expected = native('curated', [...link.searchParams].map(([key, value]) => key + '=' + value)).files;
    for (const [name, bytes] of expected) assert.ok(curated.get(name) && curated.get(name).equals(bytes), `${name} differs from the native tool's for the link`);
    await run.close();
  });

  for (const settings of [['Window=off', 'Sheets=1000', 'Sheet Width=128', 'Sheet Height=64', 'Seed=5'],
                          ['Sheet Width=20000', 'Sheet Height=20000', 'Seed=5']]) {
    await check(`${place.label}: ${settings.slice(0, 2).join(' ')} leaves the page answering, and Stop ends it ` +
                'with the finished files offered', async () => {
      const run = await paint(browser, place.url, settings, {until: /^cell [1-9]\d* of \d+$/});
      if (settings[0].startsWith('Sheet Width')) {
        // Too large to show as it paints: painted without a window, which the page says.
        const said = await run.page.$eval('#messages', (e) => e.textContent);
        assert.match(said, /^A window of 20000 x 20000 pixels is more than can be shown here as it paints; painting without one$/m);
      }
      // The page answers while the run goes on: script runs and the status line moves.
      const first = await run.page.$eval('#status', (e) => e.textContent);
      await run.page.waitForFunction((first) => document.getElementById('status').textContent !== first,
          {timeout: 5000}, first).catch(() => { throw new Error(`the status stays "${first}"`); });
      if (settings[0] === 'Window=off') {
        await run.page.waitForFunction(() => document.getElementById('summary').textContent.includes('sheet 2 of 1000'),
            {timeout: 60000});
      }
      const pressed = Date.now();
      await run.page.click('#stop', {timeout: 1000});
      await waitForStatus(run.page, /^Stopped\./, 10000, 'Stop did not end the run');
      assert.ok(Date.now() - pressed < 1000 + 500, `Stop took ${Date.now() - pressed} ms`);
      const offered = [...(await offeredFiles(run.page)).keys()];
      const finished = (await run.page.$eval('#summary', (e) => e.textContent)).match(/^Out-\d+\.png/gm) || [];
      assert.deepEqual(offered.filter((name) => name.endsWith('.png')).sort(), finished.sort(),
                       'the files offered are not those of the finished sheets');
      assert.ok(await run.page.$eval('#stop', (button) => button.hidden), 'Stop is still shown');
      await run.close();
    });
  }

  await check(`${place.label}: the form offers each setting by its kind, the common ones first, and a phone ` +
              'gets the sheet above the form', async () => {
    const run = await paint(browser, place.url, ['Seed=7', 'Pause=0', 'Sheet Width=256', 'Sheet Height=128',
                                                 'Window=on', 'Rescale=larger']);
    const form = await run.page.evaluate(() => {
      const field = (id) => document.getElementById('setting-' + id);
      return {
        width: [field('sheetwidth').type, field('sheetwidth').min], spin: [field('spinframes').type, field('spinframes').max],
        rescale: [field('rescale').tagName, field('rescale').value], dither: field('dither').tagName,
        output: field('output').type, window: !!field('window'), renderer: !!field('renderer'),
        folded: [...document.querySelectorAll('#more .field label')].map((l) => l.textContent),
        first: [...document.querySelectorAll('#fields .field label')].slice(0, 5).map((l) => l.textContent),
      };
    });
    assert.deepEqual(form.width, ['number', '1']);
    assert.deepEqual(form.spin, ['number', '64']);
    assert.deepEqual(form.rescale, ['SELECT', 'larger'], 'an alias from the address is kept in the menu');
    assert.equal(form.dither, 'SELECT');
    assert.equal(form.output, 'text');
    assert.ok(!form.window && !form.renderer, 'Window and Renderer are offered in a page');
    assert.deepEqual(form.first, ['Sheet Width', 'Sheet Height', 'Sprite Width', 'Sprite Height', 'Seed']);
    assert.ok(form.folded.includes('Output') && form.folded.includes('Cells'), form.folded.join());
    const shots = path.join(work, 'screenshots');
    fs.mkdirSync(shots, {recursive: true});
    const name = place.label.replace(/\W+/g, '-');
    await run.page.screenshot({path: path.join(shots, `${name}-desktop.png`), fullPage: true});
    await run.page.setViewport({width: 390, height: 844});
    const [canvasTop, formTop] = await run.page.evaluate(() =>
      ['#canvas', '#settings'].map((id) => document.querySelector(id).getBoundingClientRect().top));
    assert.ok(canvasTop < formTop, 'at a phone\'s width the form comes before the sheet');
    await run.page.screenshot({path: path.join(shots, `${name}-phone.png`), fullPage: true});
    await run.close();
  });

  await check(`${place.label}: a bad value is reported as natively and the default used`, async () => {
    const settings = ['Sheet Width=abc', 'Sheet Height=128', 'Seed=3', 'Pause=0'];
    const run = await paint(browser, place.url, settings);
    const shown = (await run.page.$eval('#messages', (e) => e.textContent)).split('\n');
    const warnings = nativeWarnings(settings);
    assert.ok(warnings.length > 0, 'the native tool gave no warning');
    for (const warning of warnings) assert.ok(shown.includes(warning), `the page does not show "${warning}"`);
    assert.equal(await run.page.$eval('#canvas', (c) => c.width), 512, 'the default width was not used');
    await run.close();
  });

  await check(`${place.label}: the controls write the fields, and a palette file travels in the link`, async () => {
    const page = await browser.newPage();
    await page.goto(place.url);
    await page.waitForSelector('#paint:not([disabled])');
    const field = (key) => page.$eval(`#setting-${key}`, (input) => input.value);
    // Two styles left of four; a named hue range shown on the strip; a menu's choice.
    for (const style of ['pale', 'grey']) await page.click(`#setting-styles ~ .controls input[value="${style}"]`);
    assert.equal(await field('styles'), 'double, spiral');
    await page.type('#setting-hues', 'blue');
    assert.equal(await page.$eval('.hue-strip', (strip) => strip.getAttribute('aria-label')), 'hues 210 to 270 degrees');
    await page.select('#setting-dither', 'ordered');
    assert.equal(await field('dither'), 'ordered');
    await page.select('#setting-palette ~ .controls select', 'pico-8');
    assert.equal(await field('palette'), 'pico-8');
    // A palette file replaces the choice with its colours, read by the tool's own reader.
    const gpl = path.join(work, 'four.gpl');
    fs.writeFileSync(gpl, 'GIMP Palette\nName: four\n#\n 26  28  44\tnight\n93 39 93\n255 205 117\n115 239 247\n');
    const picker = await page.$('#setting-palette ~ .controls input[type=file]');
    await picker.uploadFile(gpl);
    await page.waitForFunction(() => document.getElementById('setting-palette').value.startsWith('#'));
    const colours = '#1a1c2c, #5d275d, #ffcd75, #73eff7';
    assert.equal(await field('palette'), colours);
    assert.equal(await page.$eval('#setting-palette ~ .controls select', (menu) => menu.value), '');
    for (const [key, value] of [['Sheet Width', '192'], ['Sheet Height', '128'], ['Seed', '9'], ['Pause', '0']]) {
      await page.type(`#setting-${key.replace(/ /g, '').toLowerCase()}`, value);
    }
    const link = new URL(await page.$eval('#share', (a) => a.href));
    assert.equal(link.searchParams.get('Palette'), colours);
    assert.equal(link.searchParams.get('Styles'), 'double, spiral');
    await page.click('#paint');
    await waitForStatus(page, /^(Finished|Done|The run ended)/);
    const settings = [...link.searchParams].map(([key, value]) => key + '=' + value);
    const expected = native('controls', settings).files;
    const offered = await offeredFiles(page);
    assert.ok(offered.get('Out.png') && offered.get('Out.png').equals(expected.get('Out.png')),
              "the sheet differs from the native tool's for the link's settings");
    await page.close();
  });

  await check(`${place.label}: the style boxes come in two groups, each ticked whole from its heading, and write ` +
              'what the tool reads as the boxes show it; the link carries them and Tilt', async () => {
    const page = await browser.newPage();
    await page.goto(place.url);
    await page.waitForSelector('#paint:not([disabled])');
    const sections = await page.$$eval('#setting-styles ~ .controls fieldset', (sets) => sets.map((set) =>
      [set.querySelector('legend').textContent.trim(), [...set.querySelectorAll(':scope > label > input')].map((b) => b.value)]));
    assert.deepEqual(sections, [['Classic', CLASSIC], ['Hubble sequence', HUBBLE]]);
    for (const [what, how, field, ticked, groups] of STYLE_STEPS) {
      if (how) await how(page);
      assert.deepEqual(await styleBoxes(page), {field, ticked, groups}, what);
    }
    assert.deepEqual(await page.$eval('#setting-tilt', (input) => [input.type, input.placeholder]), ['text', '0-60']);
    for (const [key, value] of [['tilt', '0-30'], ['sheetwidth', '192'], ['sheetheight', '128'], ['seed', '14'],
                                ['pause', '0']]) {
      await page.type(`#setting-${key}`, value);
    }
    const link = new URL(await page.$eval('#share', (a) => a.href));
    assert.deepEqual([link.searchParams.get('Styles'), link.searchParams.get('Tilt')], ['hubble, pale', '0-30']);
    await page.click('#paint');
    await waitForStatus(page, /^(Finished|Done|The run ended)/);
    const expected = native('style-boxes', [...link.searchParams].map(([key, value]) => key + '=' + value)).files;
    const offered = await offeredFiles(page);
    assert.ok(offered.get('Out.png') && offered.get('Out.png').equals(expected.get('Out.png')),
              "the sheet differs from the native tool's for the link's settings");
    await page.close();
  });

  for (const [name, settings] of HUBBLE_SHEETS) {
    await check(`${place.label}: ${settings.slice(0, 3).join(' ')}: the files are the native tool's, the sheet and ` +
                'the spin preview show them as they are, and the form and link hold the settings', async () => {
      const run = await paint(browser, place.url, settings);
      const offered = await offeredFiles(run.page);
      const expected = native(name, settings).files;
      for (const [file, bytes] of expected) {
        assert.ok(offered.get(file) && offered.get(file).equals(bytes), `${file} differs from the native tool's`);
      }
      const dir = path.join(work, 'native', name);
      const sheet = decoded(path.join(dir, 'Out.png'));
      const frames = Object.values(JSON.parse(fs.readFileSync(path.join(dir, 'Out.json'), 'utf8')).frames);
      assert.ok(frames.some((f) => f.kind) && frames.every((f) => f.kind || f.style <= 4), 'the sheet has no Hubble kind');
      const shown = await canvasImage(run.page, '#canvas');
      for (const f of frames) {
        const unlike = shownUnlikeFile(shown, sheet, f.frame, f.kind ? [0, 0, 0] : [255, 0, 255]);
        assert.equal(unlike, '', `cell ${f.cell} (${f.kind || 'style ' + f.style}) on the canvas: ${unlike}`);
      }
      await run.page.waitForFunction(() => !document.getElementById('spin').hidden &&
                                            document.getElementById('spin-preview').width > 0, {timeout: 10000});
      const turn = previewedTurn(await canvasImage(run.page, '#spin-preview'), decoded(path.join(dir, 'Out-spin.png')), 64, 64);
      assert.notEqual(turn, -1, 'the spin preview shows no turn of the spin strip');
      const form = await run.page.evaluate(() => [...new URL(document.getElementById('share').href).searchParams]);
      for (const setting of settings) {
        const [key, value] = [setting.slice(0, setting.indexOf('=')), setting.slice(setting.indexOf('=') + 1)];
        const id = '#setting-' + key.replace(/ /g, '').toLowerCase();
        assert.equal(await run.page.$eval(id, (input) => input.value), value, `the ${key} field`);
        assert.ok(form.some(([k, v]) => k === key && v === value), `the link lacks ${setting}: ${form.join(' ')}`);
      }
      await run.close();
    });
  }

  for (const settings of REFUSED) {
    await check(`${place.label}: ${settings.join(' ')} is reported in the native tool's one line and nothing is painted`,
                async () => {
      const all = [...settings, 'Seed=3', 'Pause=0', 'Sheet Width=128', 'Sheet Height=128'];
      const lines = nativeRefusal(all);
      assert.equal(lines.length, 1, `the native tool said: ${lines.join('\n')}`);
      const run = await paint(browser, place.url, all);
      assert.match(await run.page.$eval('#status', (e) => e.textContent), /exit code 1\.$/);
      const shown = (await run.page.$eval('#messages', (e) => e.textContent)).split('\n').filter((line) => line);
      assert.deepEqual(shown, lines);
      assert.deepEqual([...(await offeredFiles(run.page)).keys()], [], 'files are offered');
      await run.close();
    });
  }
}

const complaints = await browser.close();
await check(`${browserName}: no error or warning on the console`, async () => {
  assert.deepEqual(complaints, [], complaints.join('\n'));
});
}
await server.close();
finish();
