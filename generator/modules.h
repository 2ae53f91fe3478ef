// The program's module start-up and entry.
#pragma once

namespace kestrel {

// Starts every module once, never a module before one it uses.
void StartModules();
// The sheet generator: paints, exports and waits for a key.
void RunSheetGenerator();

}  // namespace kestrel
