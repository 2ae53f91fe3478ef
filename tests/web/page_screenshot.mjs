// The README's pictures of the page: a finished run of the Hubble sequence's
// galaxies with a spin strip, at a desktop browser's size, and the same at a
// phone's width. Each is kept to 256 colours (Debian's Pillow), which a
// page of flat colours and a dark sheet barely shows, at a quarter of the bytes.
//
//   node page_screenshot.mjs ONE_FILE_PAGE OUTPUT_PNG [PHONE_PNG]
import {execFileSync} from 'node:child_process';
import path from 'node:path';
import {launch, paint} from './page_driver.mjs';

const [page, output, phone] = process.argv.slice(2);

const toPalette = (file) => execFileSync('/usr/bin/python3', ['-c',
  'import sys; from PIL import Image; i = Image.open(sys.argv[1]).convert("RGB"); ' +
  'i.quantize(256, Image.Quantize.FASTOCTREE, dither=Image.Dither.NONE).save(sys.argv[1], optimize=True)', file]);

const browser = await launch();
const run = await paint(browser, 'file://' + path.resolve(page), ['Seed=7', 'Sheet Width=384', 'Sheet Height=256',
                                                                   'Spin Frames=8', 'Styles=hubble']);
// The preview turns on its own; the picture takes it at its first frame.
await run.page.evaluate(() => document.activeElement.blur());
await run.page.screenshot({path: output, fullPage: true});
if (phone) {
  await run.page.setViewport({width: 390, height: 844});
  await run.page.screenshot({path: phone, fullPage: true});
}
const complaints = await browser.close();
if (complaints.length) throw new Error(complaints.join('\n'));
for (const file of [output, phone].filter(Boolean)) toPalette(file);
