#include "generator/run.h"

#include <cstdio>

#include "generator/painter.h"
#include "graphics/graphics.h"
#include "graphics/vela2d.h"
#include "runtime/app.h"
#include "runtime/maths.h"

namespace kestrel {
namespace {

static struct RunState {
    RunValues values;
    RunOptions options;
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
}

// Opens the window of the sheet's size; false, with the reason on standard error, when there is none.
bool OpenSheetWindow(const RunValues& run) {
    if (!OpenGraphics(run.sheetWidth, run.sheetHeight, 0, 60, 0)) {
        std::fprintf(stderr,
                     "Cannot open a window of %d x %d pixels with OpenGL (no display, no OpenGL, or a sheet "
                     "too large)\n",
                     run.sheetWidth, run.sheetHeight);
        return false;
    }
    // A surface smaller than asked (the platform shrank the window) would cut the sheet off.
    if (CurrentGraphicsWidth() != run.sheetWidth || CurrentGraphicsHeight() != run.sheetHeight) {
        std::fprintf(stderr,
                     "The sheet of %d x %d pixels is larger than OpenGL can paint here; choose a smaller "
                     "Sheet Width or Sheet Height\n",
                     run.sheetWidth, run.sheetHeight);
        CloseOpenedGraphics();
        return false;
    }
    return true;
}

}  // namespace

int32_t UsableSize(int32_t value, int32_t defaultValue, const char* settingName) {
    if (value > 0) return value;
    std::fprintf(stderr, "settings.ini: %s of %d is not a size; using %d\n", settingName, value, defaultValue);
    return defaultValue;
}

bool PrepareRun(const RunOptions& options) {
    runState.options = options;
    if (!runState.options.seedSource) runState.options.seedSource = Milliseconds;
    RunValues values;
    LoadSettings(values);
    UseRunValues(values);
    if (!OpenSheetWindow(runState.values)) return false;
    SetGalaxyPause(runState.options.galaxyPause);
    SeedRandom(runState.options.seedSource());
    for (int32_t i = 0; i < kWarmUpDraws; ++i) TruncateToInt(RandomReal(0, 10));
    return true;
}

void UseRunValues(const RunValues& values) {
    RunValues& run = runState.values;
    run = values;
    run.cellColumns = TruncateToInt(Floor(run.sheetWidth / run.spriteWidth));
    run.cellRows = TruncateToInt(Floor(run.sheetHeight / run.spriteHeight));
    SetGalaxyCell(run.spriteWidth, run.spriteHeight);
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

Ref<TPixmap> PaintSheet() {
    const RunValues& run = runState.values;
    Cls();
    for (int32_t row = 0; row < run.cellRows; ++row) {
        for (int32_t column = 0; column < run.cellColumns; ++column) {
            const int32_t left = column * run.spriteWidth, top = row * run.spriteHeight;
            ResetDrawState();
            SetViewport(left, top, run.spriteWidth, run.spriteHeight);
            SetOrigin(static_cast<float>(left), static_cast<float>(top));
            SetGalaxyCell(run.spriteWidth, run.spriteHeight);
            SetColor((kMaskColor >> 16) & 0xFF, (kMaskColor >> 8) & 0xFF, kMaskColor & 0xFF);
            DrawRect(0, 0, static_cast<float>(run.spriteWidth), static_cast<float>(run.spriteHeight));
            ResetDrawState();
            PaintGalaxy();
            SetViewport(0, 0, run.sheetWidth, run.sheetHeight);
            SetOrigin(0, 0);
            Flip(-1);
        }
    }
    Ref<TPixmap> sheet = GrabPixmap(0, 0, run.sheetWidth, run.sheetHeight);
    KeyMaskColor(sheet);
    return sheet;
}

}  // namespace kestrel
