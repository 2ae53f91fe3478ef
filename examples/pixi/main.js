// Galaxies made at run time as PixiJS textures: a grid of them, and one
// turning through its spin frames. kestrel-galaxy paints the pixels of the
// galaxy-sheet tool's cells; PixiJS shows them like any other texture.
import {AnimatedSprite, Application, BufferImageSource, Sprite, Texture} from 'pixi.js';
import KestrelGalaxy from 'kestrel-galaxy';

const kg = await KestrelGalaxy();

// kestrel-galaxy gives ImageData-shaped RGBA, not premultiplied.
function textureOf(image) {
  const source = new BufferImageSource({
    resource: image.data,
    width: image.width,
    height: image.height,
    format: 'rgba8unorm', // else PixiJS takes 8-bit buffers for BGRA, and WebGPU shows them so
    alphaMode: 'premultiply-alpha-on-upload',
    scaleMode: 'nearest',
  });
  return new Texture({source});
}

// index.html?size=64&states=715807858,1234 picks the galaxies; without them,
// the first galaxy of each of the seeds 1 to 16.
const query = new URLSearchParams(location.search);
const size = Number(query.get('size') ?? 64);
const states = query.get('states')?.split(',').map(Number) ??
    Array.from({length: 16}, (_, i) => kg.stateFromSeed(i + 1));

const columns = 8;
const rows = Math.ceil(states.length / columns);
const spinSize = 128;
const app = new Application();
await app.init({width: Math.max(columns * size, spinSize), height: rows * size + spinSize, background: '#000010'});
document.body.append(app.canvas);

const galaxies = states.map((state, i) => {
  const texture = textureOf(kg.paintGalaxy(state, size, size));
  const sprite = new Sprite(texture);
  sprite.position.set((i % columns) * size, Math.floor(i / columns) * size);
  app.stage.addChild(sprite);
  return {state, texture};
});

const frames = Array.from({length: 32}, (_, k) => textureOf(kg.paintSpinFrame(states[0], spinSize, spinSize, k, 32)));
const spinner = new AnimatedSprite(frames);
spinner.position.set((app.screen.width - spinSize) / 2, rows * size);
spinner.animationSpeed = 0.5;
spinner.play();
app.stage.addChild(spinner);

// What was drawn, for the tests and the browser's console.
window.example = {app, galaxies};
