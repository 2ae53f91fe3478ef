// Linked into the module (--pre-js), not shipped beside it. Emscripten's
// loader for node is CommonJS at heart: at start it takes its folder from
// __dirname, and it require()s fs and path only to read a .wasm file. In an
// ES module neither name exists; the WebAssembly is inline, so no file is
// read and the folder is never used.
var __dirname = '.';
var require = (name) => {
  throw new Error(`kestrel-galaxy loads no ${name}`);
};
