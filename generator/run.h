// The run: PrepareRun reads the settings, opens a window exactly the size of
// the sheet and seeds the random generator; PaintSheet paints one galaxy into
// every cell of the grid, showing the window after each cell, then reads the
// sheet back and makes its background transparent.
//
// The run values are process-wide and shared with the program entry. The run
// does not export or wait for keys (generator/sheet_generator.cpp does).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "generator/atlas.h"
#include "generator/settings.h"
#include "images/pixmap.h"
#include "runtime/string.h"

namespace kestrel {

// The background of every cell, keyed out after the read-back (0xRRGGBB).
// Pixels are "keyed" when the key colour is made transparent and the cells
// of light styles, painted over black, are turned into colour and alpha.
constexpr uint32_t kMaskColor = 0xFF00FF;

// What a run can be given besides the settings file, which wins over both.
struct RunOptions {
    // The seed of the generator when no Seed setting gives one; the millisecond clock unless chosen otherwise.
    std::function<int32_t()> seedSource;
    // The pause after every galaxy, in milliseconds; unset: 50 in a window, none without one.
    std::optional<int32_t> galaxyPause;
};

// The settings of the run and the grid they give.
struct RunValues : RunSettings {
    int32_t cellColumns = 0;    // whole cells only; a remainder strip stays unpainted
    int32_t cellRows = 0;
    BatchSettings batch;
    Renderer renderer = Renderer::Software;
    bool windowless = false;    // painted offscreen: no flips, no key wait
    bool quiet = false;         // no progress line, even on a terminal (a library paints)
    int32_t seed = 0;           // what the generator was seeded with
};

// Reads the settings, opens the window (or, with Window = off or no display,
// an offscreen surface of the same size) and seeds the generator. False when
// there is nothing to paint on, or the settings ask for something that cannot
// be done (a Cell Seed that cannot be read, files too large to make); the
// reason is on standard error then.
bool PrepareRun(const RunOptions& options = RunOptions());
const RunValues& CurrentRunValues();
// Seeds the generator as every run starts: the seed, then the warm-up draws.
// RandomState() is then the state of the seed's first galaxy.
void SeedRun(int32_t seed);
// The pause after every galaxy, in milliseconds: the Pause setting when it is
// 0 or above, else the option given, else 50 in a window and none without.
int32_t ChoosePause(int32_t pauseSetting, const std::optional<int32_t>& galaxyPause, bool windowless);
// Takes the sizes, mode and name given and derives the cell counts, without
// reading the settings or opening a window: for callers that make their own
// graphics current. Every size must be above 0. The painter draws cells of
// the sprite size from then on.
void UseRunValues(const RunValues& values);

// Paints one whole sheet and returns it read back (PIXEL_RGBA8888) and keyed.
// A repeated sheet continues the generator's sequence. Without a window
// nothing is presented, and a progress line goes to a terminal. Each galaxy
// is paused after and then shown, but for the last: its pause
// (PauseAfterGalaxy) and showing it are left to the caller, who writes the
// files in that pause. bandDone, when given, receives the sheet's rows read
// back and keyed as soon as they are final, top down: each row of cells when
// its last galaxy is painted, the rows below the last row of cells with it.
Ref<TPixmap> PaintSheet(const std::function<void(const Ref<TPixmap>& band)>& bandDone = nullptr);
// The cells of the last sheet or cell painted: style and generator state of each.
const AtlasSheet& PaintedCells();
// Which of the seed's sheets PaintSheet painted last, 1 the first: the
// sheets since SeedRun, whose "sheet/index:state" Cells it follows.
int32_t SeedSheetNumber();
// Paints the cell of that row-major index again from the generator state
// recorded for it, at its own place on the sheet (where points land depends
// on the origin), and returns that cell alone, keyed. Null, with the reason on
// standard error, when the sheet has no such cell.
Ref<TPixmap> PaintCellAgain(int32_t index, int32_t state);

// The galaxies of the cells last painted (a sheet's, or the one cell painted
// again), each replayed from its recorded generator state at frames turns of
// 360 / frames degrees apiece, at its own place on the sheet: one row per cell
// in painting order, turn k in column k, keyed. Turn 0 is the cell as painted.
// strip receives the atlas data of the result. Shown cell by cell in a window,
// with no pause; leaves the generator where it was.
Ref<TPixmap> PaintSpinStrip(int32_t frames, AtlasSheet& strip);
// Row k of such a strip painted again into pixels, from what PaintedCells()
// now records for its k-th cell (which strip takes over).
void PaintSpinRow(AtlasSheet& strip, int32_t k, TPixmap& pixels);

// Paints a new galaxy from the generator's current state into the cell of
// that index on the sheet last painted, over the cell's background and with
// no pause, and records it in PaintedCells() in place of the cell's galaxy.
// Returns that cell alone, keyed; null when the sheet has no such cell. The
// generator is left where the galaxy's draws end.
Ref<TPixmap> PaintCellOnSheet(int32_t index);

// Rotation 0, alpha 1, white, blend mode Alpha: the state every cell starts from.
void ResetDrawState();

// Turns every pixel whose colour is the mask colour (whatever its alpha) into
// 0x00000000; every other pixel keeps its colour and alpha.
void KeyMaskColor(const Ref<TPixmap>& sheet);

}  // namespace kestrel
