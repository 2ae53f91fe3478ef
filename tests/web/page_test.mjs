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
//   with the default;
// - writing what the style checkboxes, the menus and a palette file picked
//   into the fields and the link, and painting the native tool's files for it;
// and never writing an error or a warning to the console.
//
//   node page_test.mjs PAGE_DIR ONE_FILE_PAGE NATIVE_TOOL CASES_FILE WORK_DIR
import {strict as assert} from 'node:assert';
import {execFileSync, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {BROWSERS, checks, launch, serve, casesFrom, paint, offeredFiles, statusLog, waitForStatus,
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
}

const complaints = await browser.close();
await check(`${browserName}: no error or warning on the console`, async () => {
  assert.deepEqual(complaints, [], complaints.join('\n'));
});
}
await server.close();
finish();
