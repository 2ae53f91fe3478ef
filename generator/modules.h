// The program's module start-up and entry.
#pragma once

namespace kestrel {

// Exit codes of the sheet generator besides 0 (and 255 for an error nobody handled).
enum : int {
    ExitExportFailed = 1,   // a file of the last sheet could not be written, or Cell Seed is unusable
    ExitCannotPaint = 2,    // no window could be opened for the sheet
};

// Starts every module once, never a module before one it uses.
void StartModules();
// The sheet generator: paints, exports and waits for a key; R held paints
// again. Returns the exit code of the program.
int RunSheetGenerator();

}  // namespace kestrel
