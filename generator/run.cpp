#include "generator/run.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "generator/batch_report.h"
#include "generator/export.h"
#include "generator/painter.h"
#include "generator/sheet_generator.h"
#include "graphics/graphics.h"
#include "graphics/opengl_renderer.h"
#include "graphics/software/soft_vela2d.h"
#include "graphics/vela2d.h"
#include "graphics/window/video_driver.h"
#include "runtime/app.h"
#include "runtime/maths.h"

namespace kestrel {
namespace {

static struct RunState {
    RunValues values;
    RunOptions options;
    AtlasSheet cells;
    int32_t sheetsSinceSeed = 0;   // the seed's sheet number of the last sheet painted
} runState;

constexpr int32_t kWarmUpDraws = 101;

// The settings the run keeps, with sizes the grid can be made of.
void LoadSettings(RunValues& run) {
    ReadSettings();
    static_cast<RunSettings&>(run) = GetRunSettings();
    const RunSettings defaults;
    run.sheetWidth = UsableSize(run.sheetWidth, defaults.sheetWidth, "Sheet Width");
    run.sheetHeight = UsableSize(run.sheetHeight, defaults.sheetHeight, "Sheet Height");
    run.spriteWidth = UsableSize(run.spriteWidth, defaults.spriteWidth, "Sprite Width");
    run.spriteHeight = UsableSize(run.spriteHeight, defaults.spriteHeight, "Sprite Height");
    run.batch = GetBatchSettings();
    run.renderer = GetRendererSetting();
}

// Windows on the desktop unless Window = off or there is no display. Without
// one the software renderer paints into memory alone, and the OpenGL one
// through the offscreen video driver. False, with the reason on standard
// error, when there is nothing to paint with.
bool ChooseVideo(RunValues& run) {
    run.windowless = !run.batch.window;
    if (!run.windowless && !StartDesktopVideo()) {
        run.windowless = true;
        if (DesktopVideoFailure().empty()) {
            std::fputs("No display to open a window on; painting without one\n", stderr);
        } else {
            std::fprintf(stderr, "Cannot open a window on %s; painting without one\n", DesktopVideoFailure().c_str());
        }
    }
    if (!run.windowless && !DesktopShowsWindowOf(run.sheetWidth, run.sheetHeight)) {
        run.windowless = true;
        std::fprintf(stderr,
                     "A window of %d x %d pixels is more than can be shown here as it paints; painting without one\n",
                     run.sheetWidth, run.sheetHeight);
    }
    const Ref<TVela2DDriver> openGL = run.renderer == Renderer::Software ? nullptr : OpenGLVela2DDriver();
    if (run.renderer != Renderer::Software && !openGL) {
        std::fputs("Renderer = opengl: this build has no OpenGL renderer; painting with the software renderer\n",
                   stderr);
    }
    if (!openGL) {
        SoftVela2DDriverInstance()->UseWindows(!run.windowless);
        SelectGraphicsDriver(SoftVela2DDriverInstance(), GRAPHICS_BACKBUFFER);
        return true;
    }
    SelectGraphicsDriver(openGL, GRAPHICS_BACKBUFFER);
    if (run.windowless && !StartOffscreenVideo()) {
        std::fputs("Cannot paint without a window: SDL's offscreen video driver (EGL) is not available\n", stderr);
        return false;
    }
    return true;
}

// Whether every file the settings ask for can be made; else the reason is on
// standard error, before anything is painted.
bool CanExport(const RunValues& run) {
    const bool cell = run.batch.hasCellSeed;
    String why = WhyNotExportable(cell ? run.spriteWidth : run.sheetWidth, cell ? run.spriteHeight : run.sheetHeight,
                                  run.rescaleMode, run.outputName);
    // The spin strip: a row of turns per cell painted (sizes past 2^31 fit no image either).
    const int64_t turns = run.batch.spinFrames, rows = cell ? 1 : int64_t{run.cellColumns} * run.cellRows;
    if (why.IsEmpty() && turns > 0 && rows > 0) {
        const auto size = [](int64_t n) { return static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX)); };
        why = WhyNotExportable(size(turns * run.spriteWidth), size(rows * run.spriteHeight), run.rescaleMode,
                               run.outputName + "-spin");
    }
    if (why.IsEmpty()) return true;
    std::fprintf(stderr, "Cannot save the sheet: %s; nothing was painted\n", why.ToUtf8Buffer().c_str());
    return false;
}

// Whether every cell that Cells lists is one of the sheet's; else the run
// stops, as for any setting that cannot be used, with one line naming it.
bool CellsFitTheSheet(RunValues& run) {
    const int32_t cells = run.cellColumns * run.cellRows;
    for (const auto& [key, state] : run.batch.cells) {
        if (key.index < cells) continue;
        std::fprintf(stderr, "Cells: the sheet has no cell %d (its cells are 0 to %d); nothing was painted\n", key.index,
                     cells - 1);
        run.batch.unusable = true;
        return false;
    }
    return true;
}

// Paints a galaxy from the generator's current state into one cell at its
// place on the sheet, over the cell's background. Returns its look.
GalaxyLook PaintGalaxyInCell(const RunValues& run, int32_t column, int32_t row) {
    const int32_t left = column * run.spriteWidth, top = row * run.spriteHeight;
    ResetDrawState();
    SetViewport(left, top, run.spriteWidth, run.spriteHeight);
    SetOrigin(static_cast<float>(left), static_cast<float>(top));
    SetGalaxyCell(run.spriteWidth, run.spriteHeight);
    SetColor((kMaskColor >> 16) & 0xFF, (kMaskColor >> 8) & 0xFF, kMaskColor & 0xFF);
    DrawRect(0, 0, static_cast<float>(run.spriteWidth), static_cast<float>(run.spriteHeight));
    ResetDrawState();
    const GalaxyLook look = DrawGalaxy();
    SetViewport(0, 0, run.sheetWidth, run.sheetHeight);
    SetOrigin(0, 0);
    return look;
}

// Hands the page its turn between galaxies, and ends the run where its Stop
// was pressed: the files of earlier sheets stay, the sheet being painted is
// not saved.
void BetweenGalaxiesOrStop() {
    if (!BetweenGalaxies()) return;
    std::fputs("Stopped; the sheet being painted was not saved\n", stderr);
    std::exit(ExitStopped);
}

// Paints the galaxy of one cell at its place on the sheet and records it.
void PaintCell(const RunValues& run, int32_t column, int32_t row, int32_t index) {
    AtlasCell cell{index, column, row, 0, RandomState(), 0, {}};
    const GalaxyLook look = PaintGalaxyInCell(run, column, row);
    cell.style = look.style;
    cell.hue = look.hue;
    cell.kind = KindName(look);
    runState.cells.cells.push_back(cell);
}

void StartRecording(const RunValues& run) {
    runState.cells.spriteWidth = run.spriteWidth;
    runState.cells.spriteHeight = run.spriteHeight;
    runState.cells.cells.clear();
}

// Opens the window of the sheet's size; false, with the reason on standard error, when there is none.
bool OpenSheetWindow(const RunValues& run) {
    if (!OpenGraphics(run.sheetWidth, run.sheetHeight, 0, 60, 0)) {
        std::fprintf(stderr,
                     "Cannot open a window of %d x %d pixels (no display, no OpenGL for Renderer = opengl, or a "
                     "sheet too large)\n",
                     run.sheetWidth, run.sheetHeight);
        return false;
    }
    // A surface smaller than asked (the platform shrank the window) would cut the sheet off.
    if (CurrentGraphicsWidth() != run.sheetWidth || CurrentGraphicsHeight() != run.sheetHeight) {
        std::fprintf(stderr,
                     "The sheet of %d x %d pixels is larger than a window can be here; choose a smaller "
                     "Sheet Width or Sheet Height\n",
                     run.sheetWidth, run.sheetHeight);
        CloseOpenedGraphics();
        return false;
    }
    return true;
}

// Light painted over black as colour and alpha: alpha the brightest
// channel, the colour unpremultiplied, so that the pixel drawn over black
// gives the light back (within rounding). The key colour itself would be
// keyed away; one step less blue is as near.
PackedColor LightAsAlpha(PackedColor light) {
    const uint32_t red = light >> 16 & 0xFF, green = light >> 8 & 0xFF, blue = light & 0xFF;
    const uint32_t alpha = std::max({red, green, blue});
    if (alpha == 0) return 0;
    const auto scaled = [alpha](uint32_t c) { return (c * 255 + alpha / 2) / alpha; };
    const PackedColor colour = scaled(red) << 16 | scaled(green) << 8 | scaled(blue);
    return alpha << 24 | (colour == kMaskColor ? kMaskColor - 1 : colour);
}

// Pixels read back from the sheet at (left, top) as the files hold them:
// the cells of light styles as colour and alpha, the key colour keyed out.
void MakeTransparent(const Ref<TPixmap>& pixels, int32_t left, int32_t top) {
    const RunValues& run = runState.values;
    for (const AtlasCell& cell : runState.cells.cells) {
        if (!IsLightStyle(cell.style)) continue;
        const int32_t cellLeft = cell.index % run.cellColumns * run.spriteWidth - left;
        const int32_t cellTop = cell.index / run.cellColumns * run.spriteHeight - top;
        for (int32_t y = std::max(cellTop, 0); y < std::min(cellTop + run.spriteHeight, pixels->height); ++y) {
            for (int32_t x = std::max(cellLeft, 0); x < std::min(cellLeft + run.spriteWidth, pixels->width); ++x) {
                pixels->WritePixel(x, y, LightAsAlpha(pixels->ReadPixel(x, y)));
            }
        }
    }
    KeyMaskColor(pixels);
}

// Rows of the sheet as painted, as the files hold them.
Ref<TPixmap> KeyedRows(int32_t top, int32_t rows) {
    Ref<TPixmap> band = GrabPixmap(0, top, runState.values.sheetWidth, rows);
    MakeTransparent(band, 0, top);
    return band;
}

}  // namespace

bool PrepareRun(const RunOptions& options) {
    runState.options = options;
    if (!runState.options.seedSource) runState.options.seedSource = Milliseconds;
    RunValues values;
    LoadSettings(values);
    UseRunValues(values);
    RunValues& run = runState.values;
    if (run.batch.unusable || !CellsFitTheSheet(run) || !CanExport(run) || !ChooseVideo(run) || !OpenSheetWindow(run)) {
        return false;
    }
    SetGalaxyPause(ChoosePause(run.batch.pause, runState.options.galaxyPause, run.windowless));
    SetAllowedLooks(run.batch.looks);
    run.seed = run.batch.hasSeed ? run.batch.seed : runState.options.seedSource();
    SeedRun(run.seed);
    return true;
}

void SeedRun(int32_t seed) {
    runState.sheetsSinceSeed = 0;
    SeedRandom(seed);
    for (int32_t i = 0; i < kWarmUpDraws; ++i) TruncateToInt(RandomReal(0, 10));
}

void UseRunValues(const RunValues& values) {
    RunValues& run = runState.values;
    run = values;
    StartRecording(run);
    run.cellColumns = TruncateToInt(Floor(run.sheetWidth / run.spriteWidth));
    run.cellRows = TruncateToInt(Floor(run.sheetHeight / run.spriteHeight));
    SetGalaxyCell(run.spriteWidth, run.spriteHeight);
}

int32_t ChoosePause(int32_t pauseSetting, const std::optional<int32_t>& galaxyPause, bool windowless) {
    if (pauseSetting >= 0) return pauseSetting;
    return galaxyPause.value_or(windowless ? 0 : 50);
}

const RunValues& CurrentRunValues() { return runState.values; }

void ResetDrawState() {
    SetRotation(0);
    SetAlpha(1.0f);
    SetColor(255, 255, 255);
    SetBlend(BlendMode::Alpha);
}

void KeyMaskColor(const Ref<TPixmap>& sheet) {
    for (int32_t x = 0; x < sheet->width; ++x) {
        for (int32_t y = 0; y < sheet->height; ++y) {
            PackedColor p = sheet->ReadPixel(x, y);
            if ((p & 0xFFFFFF) == kMaskColor) p = 0;
            sheet->WritePixel(x, y, p);
        }
    }
}

Ref<TPixmap> PaintSheet(const std::function<void(const Ref<TPixmap>& band)>& bandDone) {
    const RunValues& run = runState.values;
    StartRecording(run);
    RestartGalaxyPauses();
    const int32_t cells = run.cellColumns * run.cellRows, sheet = ++runState.sheetsSinceSeed;
    Cls();
    for (int32_t row = 0; row < run.cellRows; ++row) {
        for (int32_t column = 0; column < run.cellColumns; ++column) {
            const int32_t index = row * run.cellColumns + column;
            BetweenGalaxiesOrStop();
            // A page shows it in its status line, with a window or without.
            ShowRunStatus(CellProgressText(index + 1, cells));
            if (run.windowless && !run.quiet) ReportCellProgress(index + 1, cells);
            if (const std::optional<int32_t> listed = ListedState(run.batch.cells, sheet, index)) {
                // The seed's galaxy is drawn first, only to learn where its draws end,
                // so that every other cell stays as the seed paints it.
                PaintGalaxyInCell(run, column, row);
                const int32_t sequence = RandomState();
                SeedRandom(*listed);
                PaintCell(run, column, row, index);
                SeedRandom(sequence);
            } else {
                PaintCell(run, column, row, index);
            }
            if (bandDone && column + 1 == run.cellColumns) {
                const int32_t top = row * run.spriteHeight;
                const int32_t bottom = row + 1 == run.cellRows ? run.sheetHeight : top + run.spriteHeight;
                bandDone(KeyedRows(top, bottom - top));
            }
            // The last galaxy's pause is the caller's, who writes the files inside it.
            if (index + 1 < cells) {
                PauseAfterGalaxy();
                // Nobody watches a run without a window: nothing to present, no pacing.
                if (!run.windowless) Flip(-1);
            }
        }
    }
    if (bandDone && cells == 0) bandDone(KeyedRows(0, run.sheetHeight));
    if (run.windowless && !run.quiet) EndCellProgress();
    return KeyedRows(0, run.sheetHeight);
}

const AtlasSheet& PaintedCells() { return runState.cells; }

int32_t SeedSheetNumber() { return runState.sheetsSinceSeed; }

Ref<TPixmap> PaintSpinStrip(int32_t frames, AtlasSheet& strip) {
    strip = runState.cells;
    strip.spinFrames = frames;
    const int32_t rows = static_cast<int32_t>(strip.cells.size());
    Ref<TPixmap> pixels =
        CreatePixmap(frames * runState.values.spriteWidth, rows * runState.values.spriteHeight, PIXEL_RGBA8888, 4);
    for (int32_t k = 0; k < rows; ++k) PaintSpinRow(strip, k, *pixels);
    return pixels;
}

void PaintSpinRow(AtlasSheet& strip, int32_t k, TPixmap& pixels) {
    const RunValues& run = runState.values;
    const int32_t w = run.spriteWidth, h = run.spriteHeight, frames = strip.spinFrames;
    BetweenGalaxiesOrStop();
    // Row k is the k-th cell painted.
    const AtlasCell& cell = strip.cells[static_cast<size_t>(k)] = runState.cells.cells[static_cast<size_t>(k)];
    const int32_t column = cell.index % run.cellColumns, row = cell.index / run.cellColumns;
    // The sheets of a run follow one another in the generator's sequence;
    // replaying recorded cells must not move it.
    const int32_t sequence = RandomState();
    // Turn 0 last, so that the window shows the sheet as painted when the row is done.
    for (int32_t turn = frames - 1; turn >= 0; --turn) {
        SeedRandom(cell.state);
        SetGalaxySpin(turn, frames);
        PaintGalaxyInCell(run, column, row);
        Ref<TPixmap> frame = GrabPixmap(column * w, row * h, w, h);
        MakeTransparent(frame, column * w, row * h);
        pixels.Paste(*frame, turn * w, k * h);
    }
    if (!run.windowless) Flip(-1);
    SetGalaxySpin(0, 1);
    SeedRandom(sequence);
}

Ref<TPixmap> PaintCellOnSheet(int32_t index) {
    const RunValues& run = runState.values;
    const int32_t column = index % run.cellColumns, row = index / run.cellColumns;
    AtlasCell* cell = nullptr;
    for (AtlasCell& painted : runState.cells.cells) {
        if (painted.index == index) cell = &painted;
    }
    if (!cell) return nullptr;
    cell->state = RandomState();
    const GalaxyLook look = PaintGalaxyInCell(run, column, row);
    cell->style = look.style;
    cell->hue = look.hue;
    cell->kind = KindName(look);
    Ref<TPixmap> pixels =
        GrabPixmap(column * run.spriteWidth, row * run.spriteHeight, run.spriteWidth, run.spriteHeight);
    MakeTransparent(pixels, column * run.spriteWidth, row * run.spriteHeight);
    return pixels;
}

Ref<TPixmap> PaintCellAgain(int32_t index, int32_t state) {
    const RunValues& run = runState.values;
    const int32_t cells = run.cellColumns * run.cellRows;
    if (index < 0 || index >= cells) {
        std::fprintf(stderr, "Cell Seed: the sheet has no cell %d (its cells are 0 to %d)\n", index, cells - 1);
        return nullptr;
    }
    const int32_t column = index % run.cellColumns, row = index / run.cellColumns;
    StartRecording(run);
    Cls();
    SeedRandom(state);
    PaintCell(run, column, row, index);
    if (!run.windowless) Flip(-1);
    Ref<TPixmap> cell = GrabPixmap(column * run.spriteWidth, row * run.spriteHeight, run.spriteWidth, run.spriteHeight);
    MakeTransparent(cell, column * run.spriteWidth, row * run.spriteHeight);
    // The cell is the whole of its file.
    runState.cells.cells.back().column = runState.cells.cells.back().row = 0;
    return cell;
}

}  // namespace kestrel
