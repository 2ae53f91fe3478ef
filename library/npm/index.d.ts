// Types of kestrel-galaxy (index.js); the C library's kestrel_galaxy.h says the same in C.

/** What galaxies may look like: the tool's Styles, Hues, Palette and Dither settings, in their words.
 * A missing field, null or "" is the tool's default (any style, any hue, no palette). */
export interface Looks {
  /** Styles by name or number, separated by commas (any case): the classic "pale" (1), "grey" (2), "double" (3),
   * "spiral" (4); the Hubble sequence "elliptical" (5), "lenticular" (6), "Sa" to "Sd" (7 to 10), "SBa" to "SBd"
   * (11 to 14), "irregular" (15); or the groups "classic" (1 to 4, the default), "hubble" (5 to 15), "all". */
  styles?: string | null;
  /** "330-30" (degrees, wrapping), "240", or red, yellow, green, cyan, blue, magenta. */
  hues?: string | null;
  /** A built-in palette's name, "#RRGGBB ..." colours, or "auto:N". Palette files are not read. */
  palette?: string | null;
  /** With a palette: 0 (or false) the nearest colour, 1 (or true) a 4 x 4 ordered pattern. */
  dither?: 0 | 1 | boolean;
}

/** Pixels as ImageData holds them: 8-bit R, G, B, A, not premultiplied, rows top to bottom
 * without padding; the background is (0, 0, 0, 0). `new ImageData(image.data, image.width)` shows one.
 * The Hubble kinds (styles 5 to 15) are light: their alpha follows their brightness. */
export interface Image {
  width: number;
  height: number;
  data: Uint8ClampedArray;
}

/** A galaxy's Hubble type, as the atlas data's "kind" names it: E0 to E7 (an elliptical by its flattening), S0,
 * Sa to Sd, SBa to SBd, Irr; "" for the classic styles. */
export type GalaxyKind = '' | `E${0 | 1 | 2 | 3 | 4 | 5 | 6 | 7}` | 'S0' | 'Sa' | 'Sb' | 'Sc' | 'Sd' | 'SBa' | 'SBb' |
  'SBc' | 'SBd' | 'Irr';

/** A painted galaxy's style (1 to 15, numbered as Looks.styles numbers them: 1 pale, 2 grey, 3 double, 4 spiral,
 * 5 elliptical, 6 lenticular, 7 to 10 Sa to Sd, 11 to 14 SBa to SBd, 15 irregular) and base hue in degrees. */
export interface GalaxyLook {
  style: number;
  hue: number;
}

export interface Galaxy extends Image {
  look: GalaxyLook;
}

/** A sheet: its size, the size of its cells (whole cells only; the rest stays transparent), and which of
 * the seed's sheets it is (1, the default, the first, as the tool paints them one after another; at most
 * 64, and sheet k takes k times as long as the first). */
export interface Sheet {
  width: number;
  height: number;
  cell_width: number;
  cell_height: number;
  number?: number;
}

/** One cell of a sheet, as the tool's atlas data records it. */
export interface Cell {
  /** Row-major, from 0. */
  index: number;
  column: number;
  row: number;
  /** 1 to 15, as GalaxyLook numbers them. */
  style: number;
  hue: number;
  /** paintGalaxy with this state paints the cell again. */
  state: number;
  /** The galaxy's Hubble type, "" for a classic style: galaxyKind(state, looks) of the same looks. */
  kind: GalaxyKind;
}

export interface PaintedSheet extends Image {
  /** Every cell, in row-major order. */
  cells: Cell[];
}

/** The library's functions, as load() resolves to them. Each paint runs to its end before it returns. */
export interface KestrelGalaxy {
  /** The library's version, "0.1.0". */
  version(): string;
  /** The state of the first galaxy the tool paints for that seed (any 32-bit integer). */
  stateFromSeed(seed: number): number;
  /** The galaxy of that state (1 to MAX_STATE), width x height pixels (1 to MAX_SIZE each). */
  paintGalaxy(state: number, width: number, height: number, looks?: Looks | null): Galaxy;
  /** Frame `frame` (0 to frames - 1) of the galaxy turning clockwise, frames 2 to MAX_SPIN_FRAMES;
   * frame 0 is paintGalaxy's picture. An auto:N palette is drawn from this frame. */
  paintSpinFrame(state: number, width: number, height: number, frame: number, frames: number,
                 looks?: Looks | null): Image;
  /** The Hubble type of the galaxy that state paints with those looks, "" for a classic style; nothing is
   * painted, so it is quick enough to pick galaxies by type before painting them. */
  galaxyKind(state: number, looks?: Looks | null): GalaxyKind;
  /** The number of cells of a sheet, columns * rows; 0 when a size is out of range. */
  sheetCellCount(sheet: Sheet): number;
  /** The sheet of that seed as the tool writes its PNG file, with its cells. */
  paintSheet(seed: number, sheet: Sheet, looks?: Looks | null): PaintedSheet;
}

/** Compiles the WebAssembly once (later calls give the same library). */
export function load(): Promise<KestrelGalaxy>;
export default load;

/** kg_status, by its C names. */
export declare const Status: Readonly<{
  KG_OK: 0;
  KG_ERROR_NULL: 1;
  KG_ERROR_STRIDE: 2;
  KG_ERROR_RANGE: 3;
  KG_ERROR_LOOKS: 4;
  KG_ERROR_CAPACITY: 5;
  KG_ERROR_MEMORY: 6;
  KG_ERROR_INTERNAL: 7;
}>;
export type StatusName = keyof typeof Status;

export declare const MAX_SIZE: 16384;
export declare const MAX_STATE: 2147483646;
export declare const MAX_SPIN_FRAMES: 64;

/** What every function throws when the library refuses a call: code is the kg_status, codeName its
 * C name, message the library's reason. */
export declare class KestrelGalaxyError extends Error {
  readonly name: 'KestrelGalaxyError';
  readonly code: number;
  readonly codeName: StatusName;
}
