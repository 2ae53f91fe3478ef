// The C library over the run: each call sets the run up as the tool would
// (windowless, software renderer, no pause, no progress) and paints with the
// very functions that paint the tool's files, so the bytes cannot differ.
#include "library/kestrel_galaxy.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <tuple>

#include "generator/painter.h"
#include "generator/palette_file.h"
#include "generator/run.h"
#include "generator/settings.h"
#include "generator/sheet_generator.h"
#include "graphics/graphics.h"
#include "graphics/software/soft_vela2d.h"
#include "images/palette.h"
#include "runtime/maths.h"

namespace kestrel {
namespace {

// The generator, the painter and the graphics are one per process.
std::mutex coreLock;
// One text per thread, so a failure on one thread cannot replace the message another is about to
// read. A successful call leaves the old text in place; the status, not the text, tells whether a
// call failed.
thread_local std::string lastError;

// Thrown by the checks below and turned into a status at the call's edge.
struct Failure {
    kg_status status;
    std::string message;
};

// Being noreturn, it lets the callers use a pointer or optional straight after the check that
// would have failed on it.
[[noreturn]] void Fail(kg_status status, std::string message) { throw Failure{status, std::move(message)}; }

// Runs a call's body and turns what it throws into a status, since an exception must not cross
// into C callers. The body's locals are unwound before a handler runs, so a lock taken in the body
// is already released when the message is stored. The bad_alloc handler must stand before that of
// std::exception, its base class, or memory failures would be reported as internal errors.
template <typename Body>
kg_status Guarded(Body&& body) {
    try {
        body();
        return KG_OK;
    } catch (const Failure& failure) {
        lastError = failure.message;
        return failure.status;
    } catch (const std::bad_alloc&) {
        lastError = "out of memory";
        return KG_ERROR_MEMORY;
    } catch (const std::exception& e) {
        lastError = e.what();
        return KG_ERROR_INTERNAL;
    }
}

// The upper bound also keeps the later arithmetic in range: 16384 * 16384 is 268435456, which an
// int32_t holds.
void CheckSize(const char* name, int32_t value) {
    if (value < 1 || value > KG_MAX_SIZE) {
        Fail(KG_ERROR_RANGE, std::string(name) + " is " + std::to_string(value) + "; it must be 1 to " +
                                 std::to_string(KG_MAX_SIZE));
    }
}

// Both ends of the positive range matter: 0 and 2147483647 are refused, 1 and 2147483646 pass.
void CheckState(int32_t state) {
    if (state < 1 || state > KG_MAX_STATE) {
        Fail(KG_ERROR_RANGE, "state " + std::to_string(state) + " is none the generator can be in (1 to " +
                                 std::to_string(KG_MAX_STATE) + ")");
    }
}

// The width must have passed CheckSize, because a negative one would turn into a huge size_t here.
// A width of 100 needs a stride of at least 400. The buffer's length is not passed in, so room for
// all the rows remains the caller's duty.
void CheckBuffer(const uint8_t* rgba, size_t stride, int32_t width) {
    if (!rgba) Fail(KG_ERROR_NULL, "the pixel buffer is NULL");
    if (stride < size_t{4} * static_cast<size_t>(width)) {
        Fail(KG_ERROR_STRIDE, "stride " + std::to_string(stride) + " is less than width * 4 = " +
                                  std::to_string(4 * static_cast<size_t>(width)));
    }
}

// The caller's kg_looks after parsing. A setting left out keeps the default member value.
struct Looks {
    AllowedLooks allowed;
    PaletteChoice palette;
    Dither dither = Dither::None;
};

// Makes NULL and "" the same, so that neither reaches a parser and the default stays.
std::optional<String> Given(const char* text) {
    if (!text || !*text) return std::nullopt;
    return String::FromUtf8Buffer(text);
}

// Parses the settings in field order and throws at the first bad one, quoting the caller's text
// and the parser's reason. The callers run it before they take coreLock, so bad settings fail
// without waiting for another thread's paint and without touching the shared run.
Looks ReadLooks(const kg_looks* given) {
    Looks looks;
    if (!given) return looks;
    String why;
    if (const auto text = Given(given->styles)) {
        const auto styles = ParseStyles(*text, why);
        if (!styles) Fail(KG_ERROR_LOOKS, "styles \"" + std::string(given->styles) + "\": " + why.ToUtf8Buffer());
        looks.allowed.styles = *styles;
    }
    if (const auto text = Given(given->hues)) {
        const auto hues = ParseHues(*text, why);
        if (!hues) Fail(KG_ERROR_LOOKS, "hues \"" + std::string(given->hues) + "\": " + why.ToUtf8Buffer());
        std::tie(looks.allowed.hueLow, looks.allowed.hueHigh) = *hues;
    }
    if (const auto text = Given(given->palette)) {
        auto palette = ReadPaletteSetting(*text, String(), why, PaletteFiles::Refused);
        if (!palette) Fail(KG_ERROR_LOOKS, "palette \"" + std::string(given->palette) + "\": " + why.ToUtf8Buffer());
        looks.palette = std::move(*palette);
    }
    // Checked even when no palette is given: a dither of 2 fails although it would have had no
    // effect.
    if (given->dither != 0 && given->dither != 1) {
        Fail(KG_ERROR_LOOKS, "dither is " + std::to_string(given->dither) + "; it must be 0 (none) or 1 (ordered)");
    }
    looks.dither = given->dither == 1 ? Dither::Ordered : Dither::None;
    return looks;
}

// Sets the run up for a sheet of that size painted on a canvas of its own,
// kept from call to call while the size stays.
void UseSheet(int32_t width, int32_t height, int32_t cellWidth, int32_t cellHeight, const Looks& looks) {
    // The initialiser of a function-local static runs once, at the first paint. Should it throw,
    // the static stays uninitialised and the next call tries again.
    static const bool selected = [] {
        StartModules();
        SoftVela2DDriverInstance()->UseWindows(false);
        SelectGraphicsDriver(SoftVela2DDriverInstance(), GRAPHICS_BACKBUFFER);
        return true;
    }();
    (void)selected;
    // Opening a canvas is skipped when the last one fits: two calls at 256 x 256 share it, and a
    // call at 512 x 256 opens another. This comes before the run values change, so a failure here
    // leaves those as they were.
    if (!OpenedGraphics() || CurrentGraphicsWidth() != width || CurrentGraphicsHeight() != height) {
        if (!OpenGraphics(width, height, 0, 60, 0)) {
            Fail(KG_ERROR_MEMORY, "no canvas of " + std::to_string(width) + " x " + std::to_string(height) +
                                      " pixels could be made");
        }
    }
    // Built afresh for each call, so that no value set for an earlier sheet carries over.
    RunValues run;
    run.sheetWidth = width;
    run.sheetHeight = height;
    run.spriteWidth = cellWidth;
    run.spriteHeight = cellHeight;
    run.windowless = true;
    run.quiet = true;
    UseRunValues(run);
    SetGalaxyPause(0);
    // Frame 0 of 1 means no turning. The reset also clears a spin left set by an earlier PaintTurn
    // that threw before its own reset.
    SetGalaxySpin(0, 1);
    SetAllowedLooks(looks.allowed);
}

// The painted image as its file holds it, in the caller's buffer.
void CopyOut(const Ref<TPixmap>& painted, const Looks& looks, uint8_t* rgba, size_t stride) {
    Ref<TPixmap> image = painted;
    const PaletteChoice& palette = looks.palette;
    // With auto:N the colours are worked out from this very image, so two images painted with the
    // same setting can get different palettes. Otherwise the listed colours are used as they are.
    if (palette.Chosen()) {
        image = MapToPalette(image, palette.autoColours > 0 ? RepresentativeColours(image, palette.autoColours)
                                                             : palette.colours,
                             looks.dither);
    }
    // The copy below counts on four bytes per pixel in R, G, B, A order, whatever format the
    // painter or the palette step left.
    if (image->format != PIXEL_RGBA8888) image = image->Convert(PIXEL_RGBA8888);
    // Source rows lie pitch bytes apart and the caller's rows stride bytes apart, so each row is
    // copied by itself. At width 100 and stride 512, 400 bytes are written and the 112 after them
    // stay untouched.
    const size_t row = size_t{4} * static_cast<size_t>(image->width);
    for (int32_t y = 0; y < image->height; ++y) {
        const uint8_t* from = image->pixels + static_cast<ptrdiff_t>(y) * image->pitch;
        std::copy(from, from + row, rgba + static_cast<size_t>(y) * stride);
    }
}

// Paints one galaxy as a sheet with a single cell of the sheet's own size, so that cell 0 fills
// the canvas. The arguments are checked before the lock is taken; the lock is then held through
// CopyOut, as the canvas and the cell records are shared.
kg_status PaintTurn(int32_t state, int32_t width, int32_t height, int32_t frame, int32_t frames,
                    const kg_looks* looks, uint8_t* rgba, size_t stride, kg_galaxy_look* look) {
    return Guarded([&] {
        CheckState(state);
        CheckSize("width", width);
        CheckSize("height", height);
        CheckBuffer(rgba, stride, width);
        const Looks wanted = ReadLooks(looks);
        std::lock_guard<std::mutex> hold(coreLock);
        UseSheet(width, height, width, height, wanted);
        // Must follow UseSheet, which sets the spin back to none.
        SetGalaxySpin(frame, frames);
        const Ref<TPixmap> painted = PaintCellAgain(0, state);
        SetGalaxySpin(0, 1);
        if (look) *look = {PaintedCells().cells.back().style, PaintedCells().cells.back().hue};
        CopyOut(painted, wanted, rgba, stride);
    });
}

// Integer division drops partial cells: a 100 x 50 sheet with 32 x 16 cells has 3 * 3 = 9. The
// range check comes first, as a cell size of 0 would divide by zero. A cell larger than the sheet
// gives 0.
int32_t CellCount(const kg_sheet& sheet) {
    for (const int32_t size : {sheet.width, sheet.height, sheet.cell_width, sheet.cell_height}) {
        if (size < 1 || size > KG_MAX_SIZE) return 0;
    }
    return (sheet.width / sheet.cell_width) * (sheet.height / sheet.cell_height);
}

}  // namespace
}  // namespace kestrel

using namespace kestrel;

extern "C" {

const char* kg_version(void) { return KGS_VERSION; }

// Points into the calling thread's own string, so the caller should copy the text if it must
// outlast that thread's next failure.
const char* kg_last_error(void) { return lastError.c_str(); }

// Reseeds the generator that the painter also draws from, hence the lock: without it, a call here
// could change the galaxies of a sheet being painted on another thread.
int32_t kg_state_from_seed(int32_t seed) {
    std::lock_guard<std::mutex> hold(coreLock);
    SeedRun(seed);
    return RandomState();
}

kg_status kg_paint_galaxy(int32_t state, int32_t width, int32_t height, const kg_looks* looks, uint8_t* rgba,
                          size_t stride, kg_galaxy_look* look) {
    // A still galaxy is frame 0 of a spin of one frame.
    return PaintTurn(state, width, height, 0, 1, looks, rgba, stride, look);
}

kg_status kg_paint_spin_frame(int32_t state, int32_t width, int32_t height, int32_t frame, int32_t frames,
                              const kg_looks* looks, uint8_t* rgba, size_t stride) {
    // Tested here because PaintTurn also accepts the single frame of a still galaxy. With 8 frames
    // the last valid frame is 7. This runs outside Guarded, so it sets the message itself.
    if (frames < 2 || frames > KG_MAX_SPIN_FRAMES || frame < 0 || frame >= frames) {
        lastError = "frame " + std::to_string(frame) + " of " + std::to_string(frames) +
                    ": frames must be 2 to " + std::to_string(KG_MAX_SPIN_FRAMES) + ", frame 0 to frames - 1";
        return KG_ERROR_RANGE;
    }
    return PaintTurn(state, width, height, frame, frames, looks, rgba, stride, nullptr);
}

// Draws the look without setting up a canvas. Seeding right before DrawLook makes the result
// depend on the state and the allowed looks alone. The palette and dither are parsed too, so bad
// ones fail here as they do when painting.
kg_status kg_galaxy_kind(int32_t state, const kg_looks* looks, const char** kind) {
    return Guarded([&] {
        CheckState(state);
        if (!kind) Fail(KG_ERROR_NULL, "kind is NULL");
        const Looks wanted = ReadLooks(looks);
        std::lock_guard<std::mutex> hold(coreLock);
        SetAllowedLooks(wanted.allowed);
        SeedRandom(state);
        *kind = KindName(DrawLook());
    });
}

int32_t kg_sheet_cell_count(const kg_sheet* sheet) { return sheet ? CellCount(*sheet) : 0; }

kg_status kg_paint_sheet(int32_t seed, const kg_sheet* sheet, const kg_looks* looks, uint8_t* rgba, size_t stride,
                         kg_cell* cells, size_t capacity) {
    return Guarded([&] {
        if (!sheet) Fail(KG_ERROR_NULL, "the sheet is NULL");
        CheckSize("sheet width", sheet->width);
        CheckSize("sheet height", sheet->height);
        CheckSize("cell width", sheet->cell_width);
        CheckSize("cell height", sheet->cell_height);
        if (sheet->number < 1 || sheet->number > KG_MAX_SHEET_NUMBER) {
            Fail(KG_ERROR_RANGE, "sheet number " + std::to_string(sheet->number) + "; it must be 1 to " +
                                     std::to_string(KG_MAX_SHEET_NUMBER));
        }
        CheckBuffer(rgba, stride, sheet->width);
        // The sizes have passed their checks, so 0 here means that a cell is larger than the
        // sheet. The capacity is compared before painting starts, and not at all when cells is
        // NULL.
        const size_t count = static_cast<size_t>(CellCount(*sheet));
        if (cells && capacity < count) {
            Fail(KG_ERROR_CAPACITY, "the sheet has " + std::to_string(count) + " cells; the array holds " +
                                        std::to_string(capacity));
        }
        const Looks wanted = ReadLooks(looks);
        std::lock_guard<std::mutex> hold(coreLock);
        UseSheet(sheet->width, sheet->height, sheet->cell_width, sheet->cell_height, wanted);
        SeedRun(seed);
        Ref<TPixmap> painted;
        // The seed is set once, before the loop, and each sheet goes on from where the one before
        // left the generator. Sheet 3 therefore needs sheets 1 and 2 painted first, and just the
        // last is kept. As number is at least 1, painted is set when the loop ends.
        for (int32_t k = 1; k <= sheet->number; ++k) painted = PaintSheet();
        CopyOut(painted, wanted, rgba, stride);
        if (!cells) return;
        for (const AtlasCell& cell : PaintedCells().cells) {
            // Placed by the cell's own index, so the array comes out row-major whatever the order
            // of the records.
            cells[cell.index] = {cell.index, cell.column, cell.row, cell.style, cell.hue, cell.state};
        }
    });
}

}  // extern "C"
