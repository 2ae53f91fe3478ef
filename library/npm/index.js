// kestrel-galaxy: the galaxies of galaxy-sheet, painted at run time by the
// tool's own code compiled to WebAssembly. Each function mirrors one of the
// C library's (kestrel_galaxy.h); this file only moves numbers, strings and
// pixels across the module's memory and turns a failing status into a throw.
import createKestrelGalaxy from './kestrel-galaxy-wasm.js';

// kg_status, by its C names.
export const Status = Object.freeze({
  KG_OK: 0,
  KG_ERROR_NULL: 1,
  KG_ERROR_STRIDE: 2,
  KG_ERROR_RANGE: 3,
  KG_ERROR_LOOKS: 4,
  KG_ERROR_CAPACITY: 5,
  KG_ERROR_MEMORY: 6,
  KG_ERROR_INTERNAL: 7,
});
const STATUS_NAMES = Object.keys(Status);

export const MAX_SIZE = 16384;
export const MAX_STATE = 2147483646;
export const MAX_SPIN_FRAMES = 64;

export class KestrelGalaxyError extends Error {
  constructor(code, message) {
    super(message);
    this.name = 'KestrelGalaxyError';
    this.code = code;
    this.codeName = STATUS_NAMES[code] ?? 'KG_ERROR_INTERNAL';
  }
}

const LOOKS_FIELDS = ['styles', 'hues', 'palette', 'dither'];
const SHEET_FIELDS = ['width', 'height', 'cell_width', 'cell_height', 'number'];
// Sizes of the C structs in wasm32, where pointers and size_t are 4 bytes.
const LOOKS_BYTES = 16, SHEET_BYTES = 20, CELL_BYTES = 24, LOOK_BYTES = 8, POINTER_BYTES = 4;

// The wasm call would wrap 2**32 + 64 to 64 and 64.5 to 64 without a word:
// anything but a whole int32_t is refused here instead.
function int32(value, what) {
  if (!Number.isInteger(value) || value < -(2 ** 31) || value >= 2 ** 31) {
    throw new KestrelGalaxyError(Status.KG_ERROR_RANGE, `${what} is ${describe(value)}; it must be a whole number`);
  }
  return value;
}

const describe = (value) => (typeof value === 'string' ? JSON.stringify(value) : String(value));

// A misspelt field ({style: 'spiral'}) would otherwise paint the default looks silently.
function checkFields(object, fields, what, code) {
  if (object === null || typeof object !== 'object') {
    throw new KestrelGalaxyError(code, `${what} must be an object with ${fields.join(', ')}`);
  }
  for (const key of Object.keys(object)) {
    if (!fields.includes(key)) {
      throw new KestrelGalaxyError(code, `${what} has no field "${key}" (it has ${fields.join(', ')})`);
    }
  }
}

const inRange = (size) => Number.isInteger(size) && size >= 1 && size <= MAX_SIZE;

function bind(module) {
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  const heap = () => module.HEAPU8;  // a new view whenever the memory grows
  const view = () => new DataView(module.HEAPU8.buffer);

  const cString = (pointer) => {
    const bytes = heap();
    const end = bytes.indexOf(0, pointer);
    return decoder.decode(bytes.subarray(pointer, end));
  };

  // Runs body with an allocator whose blocks are all freed when it returns or throws.
  function withMemory(body) {
    const blocks = [];
    const allocate = (bytes) => {
      // Beyond 2 GB, more than a wasm32 memory holds; the call would also wrap the size.
      const pointer = bytes < 2 ** 31 ? module._malloc(Math.max(bytes, 1)) : 0;
      if (!pointer) throw new KestrelGalaxyError(Status.KG_ERROR_MEMORY, `out of memory for ${bytes} bytes`);
      blocks.push(pointer);
      return pointer;
    };
    try {
      return body(allocate);
    } finally {
      for (const pointer of blocks) module._free(pointer);
    }
  }

  const check = (status) => {
    if (status !== Status.KG_OK) throw new KestrelGalaxyError(status, cString(module._kg_last_error()));
  };

  function looksStruct(allocate, looks) {
    if (looks === undefined || looks === null) return 0;
    checkFields(looks, LOOKS_FIELDS, 'looks', Status.KG_ERROR_LOOKS);
    const text = (name) => {
      const value = looks[name];
      if (value === undefined || value === null || value === '') return 0;
      if (typeof value !== 'string') {
        throw new KestrelGalaxyError(Status.KG_ERROR_LOOKS, `${name} is ${describe(value)}; it must be text`);
      }
      const bytes = encoder.encode(value);
      const pointer = allocate(bytes.length + 1);
      heap().set(bytes, pointer);
      heap()[pointer + bytes.length] = 0;
      return pointer;
    };
    let dither = looks.dither ?? 0;
    if (typeof dither === 'boolean') dither = dither ? 1 : 0;
    if (!Number.isInteger(dither) || Math.abs(dither) >= 2 ** 31) {
      throw new KestrelGalaxyError(Status.KG_ERROR_LOOKS,
          `dither is ${describe(dither)}; it must be 0 (none) or 1 (ordered)`);
    }
    const fields = [text('styles'), text('hues'), text('palette')];
    const pointer = allocate(LOOKS_BYTES);
    const memory = view();
    fields.forEach((field, i) => memory.setUint32(pointer + 4 * i, field, true));
    memory.setInt32(pointer + 12, dither, true);
    return pointer;
  }

  function sheetStruct(allocate, sheet) {
    checkFields(sheet, SHEET_FIELDS, 'sheet', Status.KG_ERROR_RANGE);
    const values = SHEET_FIELDS.map((name) => int32(name === 'number' ? sheet.number ?? 1 : sheet[name], `sheet.${name}`));
    const pointer = allocate(SHEET_BYTES);
    const memory = view();
    values.forEach((value, i) => memory.setInt32(pointer + 4 * i, value, true));
    return {pointer, values};
  }

  // Room for an image of that size, or none when a size is out of range, so
  // that the library reports it rather than an allocation failing first.
  const imageBuffer = (allocate, width, height) => (inRange(width) && inRange(height) ? allocate(width * height * 4) : 0);

  const imageFrom = (pointer, width, height) =>
    ({width, height, data: new Uint8ClampedArray(heap().subarray(pointer, pointer + width * height * 4))});

  function paintSpinFrame(state, width, height, frame, frames, looks) {
    const args = [int32(state, 'state'), int32(width, 'width'), int32(height, 'height'),
                  int32(frame, 'frame'), int32(frames, 'frames')];
    return withMemory((allocate) => {
      const looksPointer = looksStruct(allocate, looks);
      const pixels = imageBuffer(allocate, width, height);
      check(module._kg_paint_spin_frame(...args, looksPointer, pixels, width * 4));
      return imageFrom(pixels, width, height);
    });
  }

  // kg_galaxy_kind writes a pointer into slot; the text it points at lives as
  // long as the library, so it is read and never freed.
  function kindOf(slot, state, looksPointer) {
    check(module._kg_galaxy_kind(state, looksPointer, slot));
    return cString(view().getUint32(slot, true));
  }

  return Object.freeze({
    version: () => cString(module._kg_version()),

    stateFromSeed: (seed) => module._kg_state_from_seed(int32(seed, 'seed')),

    paintGalaxy(state, width, height, looks) {
      const args = [int32(state, 'state'), int32(width, 'width'), int32(height, 'height')];
      return withMemory((allocate) => {
        const looksPointer = looksStruct(allocate, looks);
        const pixels = imageBuffer(allocate, width, height);
        const look = allocate(LOOK_BYTES);
        check(module._kg_paint_galaxy(...args, looksPointer, pixels, width * 4, look));
        const memory = view();
        return {...imageFrom(pixels, width, height),
                look: {style: memory.getInt32(look, true), hue: memory.getInt32(look + 4, true)}};
      });
    },

    paintSpinFrame,

    galaxyKind(state, looks) {
      state = int32(state, 'state');
      return withMemory((allocate) => kindOf(allocate(POINTER_BYTES), state, looksStruct(allocate, looks)));
    },

    sheetCellCount: (sheet) => withMemory((allocate) => module._kg_sheet_cell_count(sheetStruct(allocate, sheet).pointer)),

    paintSheet(seed, sheet, looks) {
      seed = int32(seed, 'seed');
      return withMemory((allocate) => {
        const {pointer: sheetPointer, values: [width, height]} = sheetStruct(allocate, sheet);
        const looksPointer = looksStruct(allocate, looks);
        const count = module._kg_sheet_cell_count(sheetPointer);
        const pixels = imageBuffer(allocate, width, height);
        const cells = allocate(count * CELL_BYTES);
        const kindSlot = allocate(POINTER_BYTES);
        check(module._kg_paint_sheet(seed, sheetPointer, looksPointer, pixels, width * 4, cells, count));
        const memory = view();
        const read = (k, field) => memory.getInt32(cells + k * CELL_BYTES + 4 * field, true);
        const painted = Array.from({length: count}, (_, k) => ({
          index: read(k, 0), column: read(k, 1), row: read(k, 2), style: read(k, 3), hue: read(k, 4), state: read(k, 5),
        }));
        // kg_cell has no room for the kind (its layout is the first header's):
        // each cell's state, under the same looks, names it without painting.
        for (const cell of painted) cell.kind = kindOf(kindSlot, cell.state, looksPointer);
        return {...imageFrom(pixels, width, height), cells: painted};
      });
    },
  });
}

let loading;

// Compiles the module once, however many times it is called; resolves to the
// library's functions.
export function load() {
  loading ??= createKestrelGalaxy().then(bind, (error) => {
    loading = undefined;
    throw error;
  });
  return loading;
}

export default load;
