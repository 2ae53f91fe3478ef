// Paints the galaxies of the states given side by side, left to right, each
// SIZE x SIZE pixels in the default looks, and writes them to standard output
// as a PAM image (P7, RGB_ALPHA), which netpbm's pamtopng and ImageMagick read:
//
//   node galaxy-strip.mjs 64 715807858 1508741722 > strip.pam
//
// A state names one galaxy; the atlas data of galaxy-sheet records each
// cell's, so a strip repaints chosen cells of a sheet. The C example
// (examples/c/galaxy_strip.c) takes the same arguments and writes the same bytes.
import KestrelGalaxy, {KestrelGalaxyError, MAX_SIZE, MAX_STATE} from 'kestrel-galaxy';

const kg = await KestrelGalaxy();
const [size, ...states] = process.argv.slice(2).map((text) => (/^\d+$/.test(text) ? Number(text) : NaN));
if (!states.length || !(size >= 1 && size <= MAX_SIZE)) {
  console.error(`usage: node galaxy-strip.mjs SIZE STATE... > strip.pam (kestrel-galaxy ${kg.version()})`);
  process.exit(64);
}
const bad = states.findIndex((state) => !(state >= 1 && state <= MAX_STATE));
if (bad >= 0) {
  console.error(`galaxy-strip: ${process.argv[bad + 3]} is not a state (1 to ${MAX_STATE})`);
  process.exit(64);
}

let galaxies;
try {
  galaxies = states.map((state) => kg.paintGalaxy(state, size, size));
} catch (error) {
  if (!(error instanceof KestrelGalaxyError)) throw error;
  console.error(`galaxy-strip: ${error.message}`);
  process.exit(1);
}

const width = size * states.length;
const strip = Buffer.alloc(width * size * 4);
galaxies.forEach((galaxy, k) => {
  for (let y = 0; y < size; ++y) {
    strip.set(galaxy.data.subarray(y * size * 4, (y + 1) * size * 4), (y * width + k * size) * 4);
  }
});
const header = `P7\nWIDTH ${width}\nHEIGHT ${size}\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n`;
process.stdout.write(Buffer.concat([Buffer.from(header, 'ascii'), strip]));
