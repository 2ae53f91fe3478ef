// The program: its modules' start-up and the sheet generator's run loop
// (paint, export, wait for a key, R to paint again). main() only calls in here.
#pragma once

#include "runtime/string.h"

namespace kestrel {

// Exit codes of the sheet generator besides 0 (and 255 for an error nobody
// handled). 64, 66 and 73 are the BSD sysexits values that shell scripts know.
enum : int {
    ExitExportFailed = 1,                // a file of the last sheet could not be written, or a setting that decides what is painted (Cell Seed, Styles, Hues, Tilt, Palette, Dither, Cells) is unusable
    ExitCannotPaint = 2,                 // no window could be opened for the sheet
    ExitWindowLost = 3,                  // the window was destroyed from outside, or its display went away
    ExitUsage = 64,                      // the command line cannot be understood
    ExitNoSettingsFile = 66,             // the settings file it names cannot be read
    ExitNoOutputDirectory = 73,          // the output directory it names cannot be made
    ExitStopped = 130,                   // the page's Stop ended the run (as 128 + SIGINT after Ctrl+C)
};

// Where the files go: an existing directory, or empty for the working directory.
void UseOutputDirectory(const String& directory);

// Starts every module once, never a module before one it uses.
void StartModules();
// The sheet generator: paints, exports and waits for a key; R held paints
// again. Returns the exit code of the program.
int RunSheetGenerator();
// What RunSheetGenerator does once the run is prepared (PrepareRun, or
// UseRunValues over a graphics made current).
int RunPreparedSheets();

}  // namespace kestrel
