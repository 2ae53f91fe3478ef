// A TypeScript program using kestrel-galaxy as its users would, type-checked
// (tsc --noEmit --strict, module nodenext) against the package installed from
// its tarball: its exports map's "types" entry and index.d.ts. The lines
// marked as expected errors are misuses the types must refuse: tsc fails
// where one is accepted, as it fails where a right use is refused.
import KestrelGalaxy, {
  KestrelGalaxyError, load, MAX_SIZE, MAX_SPIN_FRAMES, MAX_STATE, Status,
  type Cell, type Galaxy, type GalaxyKind, type Image, type Looks, type PaintedSheet, type Sheet, type StatusName,
} from 'kestrel-galaxy';

export async function paintSome(): Promise<number> {
  const kg = await KestrelGalaxy();
  const same: typeof kg = await load();
  const version: string = same.version();
  const state: number = kg.stateFromSeed(42);
  const looks: Looks = {styles: 'spiral, double', hues: '330-30', palette: 'sweetie-16', dither: 1};
  const galaxy: Galaxy = kg.paintGalaxy(state, 64, 64, looks);
  const style: number = galaxy.look.style + galaxy.look.hue;
  const data: Uint8ClampedArray = galaxy.data;
  const frame: Image = kg.paintSpinFrame(state, 64, 64, 3, MAX_SPIN_FRAMES, null);
  const sheet: Sheet = {width: 512, height: 512, cell_width: 64, cell_height: 64};
  const painted: PaintedSheet = kg.paintSheet(7, {...sheet, number: 2});
  const first: Cell = painted.cells[0];
  const count: number = kg.sheetCellCount(sheet);
  // Picking galaxies by type: a barred spiral's state, from the kinds alone.
  const hubble: Looks = {styles: 'hubble'};
  const kind: GalaxyKind = kg.galaxyKind(state, hubble);
  const barred = painted.cells.filter((cell) => cell.kind.startsWith('SB') || cell.kind === 'E7');
  const kinds: string[] = [kind, ...barred.map((cell) => cell.kind)];
  try {
    kg.paintGalaxy(0, MAX_SIZE, 64);
  } catch (error) {
    if (error instanceof KestrelGalaxyError) {
      const name: StatusName = error.codeName;
      const code: number = error.code;
      if (code === Status.KG_ERROR_RANGE && name === 'KG_ERROR_RANGE') return MAX_STATE;
    }
  }

  // @ts-expect-error a state is a number
  kg.paintGalaxy('5', 64, 64);
  // @ts-expect-error a misspelt field of the looks
  kg.paintGalaxy(5, 64, 64, {style: 'spiral'});
  // @ts-expect-error a sheet has its cells' size
  kg.paintSheet(5, {width: 64, height: 64});
  // @ts-expect-error dither is 0 or 1
  kg.paintGalaxy(5, 64, 64, {palette: 'pico-8', dither: 2});
  // @ts-expect-error no such status
  const none: StatusName = 'KG_ERROR_NOTHING';
  // @ts-expect-error no such kind: an elliptical is E0 to E7
  if (first.kind === 'E8') return 0;
  // @ts-expect-error the looks are an object, not the styles' words
  kg.galaxyKind(5, 'hubble');

  return version.length + style + data.length + frame.width + first.state + count + none.length + kinds.length;
}
