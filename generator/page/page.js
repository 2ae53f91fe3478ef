// The page around the tool: a form built from the tool's settings table, a
// run per press of Paint (or at once when the address carries settings), the
// sheet painted live on the canvas, and the files the run wrote offered for
// download, one by one and as one zip archive.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  // The tool starts in this folder of the in-memory file system, as it starts
  // beside its executable on the desktop, and writes its files there.
  const FOLDER = '/sheets';
  const normalise = (key) => key.replace(/\s+/g, '').toLowerCase();

  let helper = null;     // an instance that never runs the tool: settings table, zip archives
  let table = [];        // [{keys, default, values}]
  let current = null;    // the run in progress: {instance, waiting, ended, ...}
  let nextArgs = null;   // settings to paint with once the current run has ended
  let fileUrls = [];

  // ---- the form ------------------------------------------------------------------------

  const fieldId = (setting) => 'setting-' + normalise(setting.keys[0]);
  // What a window or a renderer is means nothing in a page: an address may
  // still name them, and they reach the tool as given.
  const NOT_IN_A_PAGE = ['window', 'renderer'];
  // The settings most people change, in this order; the rest fold away.
  const FIRST = ['sheetwidth', 'sheetheight', 'spritewidth', 'spriteheight', 'seed', 'rescale', 'atlas',
                 'spinframes', 'styles', 'tilt', 'hues', 'palette', 'dither'];
  const OFF = /^(off|no|false|none|0)$/i;

  // The field of a setting by the kind of its value: a number field, a
  // switch, a menu, or text.
  function makeField(setting) {
    let field;
    if (setting.kind === 'choice') {
      field = document.createElement('select');
      field.append(new Option('(' + setting.default + ')', ''), ...setting.choices.map((word) => new Option(word, word)));
    } else {
      field = document.createElement('input');
      field.autocomplete = 'off';
      if (setting.kind === 'switch') {
        field.type = 'checkbox';
        field.checked = !OFF.test(setting.default);
      } else if (setting.kind === 'number') {
        field.type = 'number';
        field.step = 1;
        field.min = setting.least;
        field.max = setting.most;
        field.inputMode = 'numeric';
        field.placeholder = setting.default;
      } else {
        field.placeholder = setting.default;
      }
    }
    field.id = fieldId(setting);
    field.name = setting.keys[0];
    const others = setting.keys.slice(1);
    field.title = setting.values + (others.length ? ' (also: ' + others.join(', ') + ')' : '');
    return field;
  }

  // A field's value as the tool reads it: '' for the default.
  function fieldValue(setting) {
    const field = $(fieldId(setting));
    if (field.type === 'checkbox') return field.checked === !OFF.test(setting.default) ? '' : field.checked ? 'on' : 'off';
    return field.value.trim();
  }

  // Sets a field to a value; false when the field cannot hold it (a word in a
  // number field), which the tool is then given as it is, to say so.
  function setField(setting, value) {
    const field = $(fieldId(setting));
    if (field.type === 'checkbox') {
      field.checked = !OFF.test(value);
      return true;
    }
    if (field.tagName === 'SELECT' && value && ![...field.options].some((o) => o.value === value)) {
      field.append(new Option(value, value));   // an alias the menu does not list, as "larger"
    }
    field.value = value;
    return field.value === value;
  }

  function buildForm() {
    const first = $('fields'), more = $('more-fields');
    const order = (setting) => (FIRST.includes(normalise(setting.keys[0])) ? FIRST.indexOf(normalise(setting.keys[0])) : FIRST.length);
    for (const setting of [...table].sort((a, b) => order(a) - order(b))) {
      if (NOT_IN_A_PAGE.includes(normalise(setting.keys[0]))) continue;
      const row = document.createElement('div');
      row.className = 'field';
      const label = document.createElement('label');
      label.htmlFor = fieldId(setting);
      label.textContent = setting.keys[0];
      const input = makeField(setting);
      row.append(label, input);
      if (normalise(setting.keys[0]) === 'seed') {
        const button = document.createElement('button');
        button.type = 'button';
        button.id = 'new-seed';
        button.textContent = 'new seed';
        button.addEventListener('click', () => {
          input.value = String(Math.floor(Math.random() * 2147483647));
          updateShareLink();
        });
        row.append(button);
      }
      if (setting.kind !== 'choice') addControls(setting, input, row);
      const hint = document.createElement('div');
      hint.className = 'hint';
      hint.id = fieldId(setting) + '-hint';
      hint.textContent = setting.values;
      input.setAttribute('aria-describedby', hint.id);
      row.append(hint);
      (FIRST.includes(normalise(setting.keys[0])) ? first : more).append(row);
      input.addEventListener(input.tagName === 'SELECT' || input.type === 'checkbox' ? 'change' : 'input', updateShareLink);
    }
  }

  // ---- controls beside the text fields --------------------------------------------------
  //
  // The text field stays the setting's value, which runs and links read; the
  // controls only write into it, so whatever they do not cover (a number, a
  // range, a list of colours) can still be typed, and they follow what is typed.

  const syncs = [];   // each control's way of showing its field's value again
  const syncControls = () => syncs.forEach((sync) => sync());

  function setValue(input, value) {
    input.value = value;
    input.dispatchEvent(new Event('input'));
  }

  function addControls(setting, input, row) {
    const words = setting.choices || [];
    if (words.length === 0) return;
    const box = document.createElement('div');
    box.className = 'controls';
    if (setting.several) {
      severalControls(setting, input, box);
    } else {
      const menu = document.createElement('select');
      menu.setAttribute('aria-label', setting.keys[0] + ' choices');
      menu.append(new Option('(' + setting.default + ')', ''), ...words.map((word) => new Option(word, word)));
      menu.addEventListener('change', () => setValue(input, menu.value));
      syncs.push(() => {
        const typed = input.value.trim().toLowerCase();
        menu.value = words.includes(typed) ? typed : '';
      });
      box.append(menu);
    }
    const key = normalise(setting.keys[0]);
    if (key === 'hues') box.append(hueStrip(input));
    if (key === 'palette') box.append(paletteFilePicker(input));
    row.append(box);
    input.addEventListener('input', syncControls);
  }

  // Headings of the groups of styles; another group is headed by its word.
  const GROUP_TITLES = {classic: 'Classic', hubble: 'Hubble sequence'};

  // A checkbox for each style, in a section for each group of them that
  // holds no smaller group (Classic, Hubble sequence), headed by a box that
  // ticks or unticks the whole group. The boxes show what the tool reads in
  // the field (its own reader says, through kgs_style_words); ticking writes
  // the fewest words that name the same styles: a whole group by its word,
  // the default as nothing.
  function severalControls(setting, input, box) {
    const groups = setting.groups || [];
    const words = setting.choices.filter((word) => !groups.some((group) => group.word === word));
    const holds = (group, other) => other !== group && other.members.every((m) => group.members.includes(m));
    const sections = groups.filter((group) => !groups.some((other) => holds(group, other)));
    const loose = words.filter((word) => !sections.some((group) => group.members.includes(word)));
    if (loose.length) sections.push({word: '', members: loose});
    const styleWords = (text) =>
      helper.UTF8ToString(helper.ccall('kgs_style_words', 'number', ['string'], [text])).split(', ').filter(Boolean);
    const defaults = styleWords(setting.default);
    const boxes = new Map();
    const write = () => {
      const ticked = words.filter((word) => boxes.get(word).checked);
      const left = new Set(ticked);
      const same = ticked.length === defaults.length && defaults.every((word) => left.has(word));
      const parts = [];
      for (const group of [...groups].sort((a, b) => b.members.length - a.members.length)) {
        if (!group.members.every((word) => left.has(word))) continue;
        parts.push(group.word);
        group.members.forEach((word) => left.delete(word));
      }
      // Nothing ticked reads as the default too, which the boxes then show again.
      setValue(input, same ? '' : [...parts, ...ticked.filter((word) => left.has(word))].join(', '));
    };
    const checkbox = (value, text) => {
      const check = document.createElement('input');
      check.type = 'checkbox';
      check.value = value;
      const label = document.createElement('label');
      label.append(check, ' ' + text);
      return {check, label};
    };
    const toggles = sections.map((group) => {
      const set = document.createElement('fieldset');
      set.className = 'group';
      const legend = document.createElement('legend');
      let toggle = null;
      if (group.word) {
        const made = checkbox(group.word, GROUP_TITLES[group.word] || group.word);
        toggle = made.check;
        legend.append(made.label);
      }
      set.append(legend);
      for (const word of group.members) {
        const {check, label} = checkbox(word, word);
        boxes.set(word, check);
        check.addEventListener('change', write);
        set.append(label);
      }
      box.append(set);
      return {group, toggle};
    }).filter(({toggle}) => toggle);
    for (const {group, toggle} of toggles) {
      toggle.title = `tick or untick every ${group.word} style`;
      toggle.addEventListener('change', () => {
        group.members.forEach((word) => { boxes.get(word).checked = toggle.checked; });
        write();
      });
    }
    syncs.push(() => {
      const text = input.value.trim();
      const shown = new Set(styleWords(text || setting.default));
      for (const [word, check] of boxes) check.checked = shown.has(word);
      for (const {group, toggle} of toggles) {
        const ticked = group.members.filter((word) => shown.has(word)).length;
        toggle.checked = ticked === group.members.length;
        toggle.indeterminate = ticked > 0 && ticked < group.members.length;
      }
    });
  }

  // The hues around the circle as the galaxies' colour ramps place them (0
  // red, 120 green, 240 blue), with the range the field names left bright.
  function hueStrip(input) {
    const strip = document.createElement('div');
    strip.className = 'hue-strip';
    strip.setAttribute('role', 'img');
    syncs.push(() => {
      const range = helper.UTF8ToString(helper.ccall('kgs_hue_range', 'number', ['string'], [input.value.trim()]));
      const [low, high] = range ? range.split(' ').map(Number) : [0, 360];
      const shade = 'rgba(20, 22, 28, .8)';
      const stops = [];
      // Shaded outside low..high, which may run past 360 and wrap round.
      for (const [from, to] of [[low - 360, high - 360], [low, high]]) {
        stops.push(`${shade} ${Math.max(0, from) / 3.6}%`, `transparent ${Math.max(0, from) / 3.6}%`,
                   `transparent ${Math.min(360, Math.max(0, to)) / 3.6}%`, `${shade} ${Math.min(360, Math.max(0, to)) / 3.6}%`);
      }
      strip.style.background = `linear-gradient(to right, ${stops.join(', ')}), ` +
          'linear-gradient(to right, hsl(0 100% 50%), hsl(60 100% 50%), hsl(120 100% 50%), hsl(180 100% 50%), ' +
          'hsl(240 100% 50%), hsl(300 100% 50%), hsl(360 100% 50%))';
      strip.setAttribute('aria-label', range ? `hues ${low} to ${high % 360} degrees` : 'every hue');
    });
    return strip;
  }

  // A palette file read by the tool's own reader and written into the field
  // as its colours, so that a link to these settings carries the palette.
  function paletteFilePicker(input) {
    const picker = document.createElement('input');
    picker.type = 'file';
    picker.accept = '.hex,.gpl,.pal';
    picker.setAttribute('aria-label', 'Palette file (.hex, .gpl, .pal)');
    picker.addEventListener('change', async () => {
      const file = picker.files[0];
      if (!file) return;
      const path = '/palette-' + file.name.replace(/[^\w.-]/g, '_');
      helper.FS.writeFile(path, new Uint8Array(await file.arrayBuffer()));
      const colours = helper.UTF8ToString(helper.ccall('kgs_palette_file', 'number', ['string'], [path]));
      helper.FS.unlink(path);
      if (colours.startsWith('error: ')) return showMessage(file.name + ': ' + colours.slice(7));
      setValue(input, colours);
    });
    return picker;
  }

  // The settings the address names fill the fields of every setting they
  // name ("Sprite Size" both sizes); keys no field has, and values a field
  // cannot hold (a word for a number), are handed to the tool as they are,
  // which says what it makes of them.
  function takeAddress() {
    const unknown = [];
    const pairs = [...new URLSearchParams(location.search)];
    for (const [key, value] of pairs) {
      const settings = table.filter((s) => s.keys.some((k) => normalise(k) === normalise(key)) && $(fieldId(s)));
      const held = settings.filter((setting) => setField(setting, value));
      if (held.length < settings.length || settings.length === 0) unknown.push(key + '=' + value);
    }
    return {given: pairs.length > 0, unknown};
  }

  function formArguments() {
    const args = [];
    for (const setting of table) {
      const value = $(fieldId(setting)) ? fieldValue(setting) : '';
      if (value !== '') args.push(setting.keys[0] + '=' + value);
    }
    return args;
  }

  function updateShareLink() {
    const query = new URLSearchParams();
    for (const arg of formArguments()) {
      const at = arg.indexOf('=');
      query.append(arg.slice(0, at), arg.slice(at + 1));
    }
    const text = query.toString().replace(/\+/g, '%20');
    $('share').href = location.pathname + (text ? '?' + text : '');
  }

  // ---- what the tool prints ------------------------------------------------------------

  // A line of standard output (into #summary) or standard error (#messages).
  function append(id, line) {
    const element = $(id);
    element.hidden = false;
    element.textContent += line + '\n';
  }
  const showMessage = (line) => append('messages', line);

  function setStatus(text) {
    $('status').textContent = text;
  }

  // Standard error: warnings for the page, except the progress line that a
  // run without a window keeps rewriting ("\rcell 5 of 64", then "\r\x1b[K").
  function onError(text) {
    if (!text.startsWith('\r')) return showMessage(text);
    const last = text.split('\r').filter((part) => part && part !== '\x1b[K').pop();
    if (last) setStatus(last);
  }

  // Standard output: one summary line per sheet, "Out.png, Out-spin.png:
  // sheet 512 x 512, cells 64 x 64, seed 7, 1.23 s".
  function onOutput(run, line) {
    const summary = /^(.*): sheet (\d+) x (\d+), cells (\d+) x (\d+),/.exec(line);
    if (summary) {
      run.summaries.push({
        files: summary[1].split(', '),
        sheetWidth: +summary[2],
        cellWidth: +summary[4],
        cellHeight: +summary[5],
      });
    }
    append('summary', line);
    // A click changed a cell: the link names what paints this sheet again.
    const change = /, seed (-?\d+)(?:'s sheet (\d+))?, cell \d+ [^,]*, [\d.]+ s(?:; Cells = (.*))?$/.exec(line);
    if (change) {
      $('setting-seed').value = change[1];
      if (change[2]) $('setting-sheets').value = change[2];
      $('setting-cells').value = change[3] || '';
      updateShareLink();
    }
  }

  // ---- the files -----------------------------------------------------------------------

  // The files the run has written, by name: {name, path, stamp}. Half-written
  // files are hidden (their names start with a dot) until renamed into place.
  function writtenFiles(instance) {
    const fs = instance.FS;
    return fs.readdir(FOLDER).sort().filter((name) => !name.startsWith('.')).map((name) => {
      const status = fs.stat(FOLDER + '/' + name);
      return {name, path: FOLDER + '/' + name, regular: fs.isFile(status.mode),
              stamp: `${name}:${status.size}:${+status.mtime}`};
    }).filter((file) => file.regular);
  }

  function zipOf(files) {
    const fs = helper.FS;
    const folder = '/zip';
    if (fs.analyzePath(folder).exists) {
      for (const name of fs.readdir(folder)) if (name !== '.' && name !== '..') fs.unlink(folder + '/' + name);
    } else {
      fs.mkdir(folder);
    }
    for (const file of files) fs.writeFile(folder + '/' + file.name, file.bytes);
    const made = helper.ccall('kgs_zip_folder', 'number', ['string', 'string'], [folder, '/files.zip']);
    return made === 0 ? fs.readFile('/files.zip') : null;
  }

  function link(name, bytes, type) {
    const url = URL.createObjectURL(new Blob([bytes], {type}));
    fileUrls.push(url);
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    a.textContent = name;
    const item = document.createElement('li');
    item.append(a, ' (' + bytes.length.toLocaleString('en') + ' bytes)');
    return item;
  }

  const typeOf = (name) => (name.endsWith('.png') ? 'image/png' : name.endsWith('.json') ? 'application/json' : '');

  function offerFiles(run) {
    const written = writtenFiles(run.instance);
    const stamp = written.map((file) => file.stamp).join('|');
    if (stamp === run.offered) return;
    run.offered = stamp;
    for (const url of fileUrls) URL.revokeObjectURL(url);
    fileUrls = [];
    const files = written.map((file) => ({name: file.name, bytes: run.instance.FS.readFile(file.path)}));
    const list = $('file-list');
    list.replaceChildren(...files.map((file) => link(file.name, file.bytes, typeOf(file.name))));
    if (files.length > 1) {
      const zip = zipOf(files);
      if (zip) list.append(link('galaxy-sheets.zip', zip, 'application/zip'));
    }
    $('files').hidden = files.length === 0;
    previewSpin(run, files);
  }

  // ---- the spin preview ----------------------------------------------------------------

  let spinTimer = 0;

  // The strip of the last sheet painted: a row of turns per galaxy, shown
  // turning in the sheet's own layout.
  function previewSpin(run, files) {
    clearInterval(spinTimer);
    const summary = run.summaries[run.summaries.length - 1];
    const name = summary && summary.files.find((file) => file.endsWith('-spin.png'));
    const file = name && files.find((f) => f.name === name);
    $('spin').hidden = !file;
    if (!file) return;
    const image = new Image();
    image.onload = () => {
      const w = summary.cellWidth, h = summary.cellHeight;
      const frames = Math.max(1, Math.floor(image.width / w));
      const galaxies = Math.floor(image.height / h);
      const columns = Math.max(1, Math.min(galaxies, Math.floor(summary.sheetWidth / w)));
      const preview = $('spin-preview');
      preview.width = columns * w;
      preview.height = Math.ceil(galaxies / columns) * h;
      const context = preview.getContext('2d');
      let frame = 0;
      const draw = () => {
        context.clearRect(0, 0, preview.width, preview.height);
        for (let k = 0; k < galaxies; ++k) {
          context.drawImage(image, frame * w, k * h, w, h, (k % columns) * w, Math.floor(k / columns) * h, w, h);
        }
        frame = (frame + 1) % frames;
      };
      draw();
      spinTimer = setInterval(draw, 1000 / 12);
    };
    image.src = URL.createObjectURL(new Blob([file.bytes], {type: 'image/png'}));
  }

  // ---- runs ----------------------------------------------------------------------------

  async function paint(args) {
    if (current && !current.ended) {
      // A run that waits for its key ends with any key but R; a run still
      // painting is ended when it has finished.
      nextArgs = args;
      if (current.waiting) current.instance._kgs_press_key(27);
      setStatus('The next run starts when this one has finished…');
      return;
    }
    for (const id of ['summary', 'messages']) {
      $(id).textContent = '';
      $(id).hidden = true;
    }
    $('files').hidden = true;
    $('spin').hidden = true;
    clearInterval(spinTimer);
    setStatus('Starting…');
    const run = {instance: null, waiting: false, ended: false, offered: '', summaries: []};
    current = run;
    $('stop').hidden = false;
    const canvas = $('canvas');
    run.instance = await createGalaxySheet({
      canvas,
      thisProgram: FOLDER + '/galaxy-sheet',
      print: (line) => onOutput(run, line),
      printErr: onError,
      preRun: [(module) => {
        module.FS.mkdir(FOLDER);
        module.FS.chdir(FOLDER);
      }],
      onRunStatus: (text) => {
        run.waiting = false;
        setStatus(text);
      },
      // Called again for every event that ends no wait (a key released, the
      // pointer moved); the files are offered again only when they changed.
      onWaitForInput: () => {
        offerFiles(run);
        // Paint was pressed meanwhile: this run ends, the next one starts.
        if (nextArgs) return run.instance._kgs_press_key(27);
        if (run.waiting) return;
        run.waiting = true;
        setStatus('Finished. Click a galaxy to paint another in its place, right-click or long-press it to ' +
                  'take that back; with the sheet selected, R paints another sheet and any other key ends the run.');
        canvas.focus();
      },
      onExit: (code) => endRun(run, code),
      onAbort: (what) => {
        showMessage('The tool stopped: ' + what);
        endRun(run, -1);
      },
    });
    canvas.focus();
    run.instance.callMain(args);
  }

  function endRun(run, code) {
    if (run.ended) return;
    run.ended = true;
    run.waiting = false;
    offerFiles(run);
    if (run === current) $('stop').hidden = true;
    setStatus(code === 0 ? 'Done.' : code === STOPPED ? 'Stopped. The files of the sheets finished before are offered.'
                                                      : 'The run ended with exit code ' + code + '.');
    if (nextArgs) {
      const args = nextArgs;
      nextArgs = null;
      paint(args);
    }
  }

  // ---- the canvas -----------------------------------------------------------------------
  //
  // The tool hears the canvas's mouse buttons itself (a tap arrives as a left
  // click); the page keeps the right button from opening the browser's menu
  // and turns a long press of a finger, which brings no button, into one,
  // with no tap's click after it.

  const LONG_PRESS = 500;   // milliseconds

  function listenToCanvas() {
    const canvas = $('canvas');
    canvas.addEventListener('contextmenu', (event) => event.preventDefault());
    let press = null, pressedLong = false;
    const cancel = () => {
      if (press) clearTimeout(press.timer);
      press = null;
    };
    canvas.addEventListener('pointerdown', (event) => {
      cancel();
      if (event.pointerType !== 'touch' || !current || !current.waiting) return;
      const box = canvas.getBoundingClientRect();
      const x = Math.floor((event.clientX - box.left) * canvas.width / box.width);
      const y = Math.floor((event.clientY - box.top) * canvas.height / box.height);
      const run = current;
      press = {x: event.clientX, y: event.clientY,
               timer: setTimeout(() => {
                 press = null;
                 pressedLong = true;
                 run.instance._kgs_press_button(2, x, y);
               }, LONG_PRESS)};
    });
    canvas.addEventListener('touchend', (event) => {
      if (pressedLong && event.cancelable) event.preventDefault();   // no mouse events, no click
      pressedLong = false;
    }, {passive: false});
    canvas.addEventListener('pointermove', (event) => {
      if (press && Math.hypot(event.clientX - press.x, event.clientY - press.y) > 10) cancel();   // a scroll
    });
    for (const type of ['pointerup', 'pointercancel', 'pointerleave']) canvas.addEventListener(type, cancel);
  }

  // The exit code of a run ended by Stop.
  const STOPPED = 130;

  // Stop ends a run before its next galaxy (a finished run, as any key but R does).
  function stop() {
    if (!current || current.ended) return;
    if (current.waiting) return current.instance._kgs_press_key(27);
    current.instance._kgs_stop();
    setStatus('Stopping…');
  }

  // ---- start -------------------------------------------------------------------------

  async function start() {
    helper = await createGalaxySheet({noInitialRun: true, print: () => {}, printErr: showMessage});
    table = JSON.parse(helper.UTF8ToString(helper._kgs_settings_table()));
    buildForm();
    listenToCanvas();
    $('stop').addEventListener('click', stop);
    const address = takeAddress();
    syncControls();
    updateShareLink();
    $('paint').disabled = false;
    $('settings').addEventListener('submit', (event) => {
      event.preventDefault();
      history.replaceState(null, '', $('share').getAttribute('href'));
      paint(formArguments());
    });
    if (address.given) {
      paint(formArguments().concat(address.unknown));
    } else {
      setStatus('Choose settings (or none, for the defaults) and press Paint.');
    }
  }

  start();
})();
