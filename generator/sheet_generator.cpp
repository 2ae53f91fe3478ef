#include "generator/sheet_generator.h"

#include <optional>

#include "generator/batch_report.h"
#include "generator/export.h"
#include "generator/run.h"
#include "graphics/graphics.h"
#include "graphics/image_font.h"
#include "graphics/opengl_renderer.h"
#include "graphics/software/soft_vela2d.h"
#include "graphics/vela2d.h"
#include "graphics/window/video_driver.h"
#include "graphics/window/window.h"
#include "images/palette.h"
#include "images/pixmap.h"
#include "images/png.h"
#include "runtime/app.h"
#include "runtime/console.h"
#include "runtime/filesystem.h"
#include "runtime/stream.h"
#include "system/event.h"
#include "system/event_queue.h"
#include "system/polled_input.h"
#include "system/system_driver.h"

namespace kestrel {

// A letter's virtual-key code is its capital's character code.
constexpr int32_t kKeyR = 'R';

void StartModules() {
    // Modules join here in dependency order as they are built.
    StartStreamModule();
    StartConsoleModule();
    StartFileSystemModule();
    StartPixmapModule();
    StartEventModule();
    StartSystemModule();
    StartPolledInputModule();
    StartGraphicsModule();
    StartVela2DModule();
    StartImageFontModule();
    StartOpenGLModules();
    StartSoftVela2DModule();
    StartEventQueueModule();
    StartPngModule();
}

namespace {

String outputDirectory;

// The base name of a sheet's files, in the output directory.
String OutputBase(const String& name) { return outputDirectory.IsEmpty() ? name : outputDirectory + "/" + name; }

SheetSummary StartSummary(const RunValues& run) {
    SheetSummary summary;
    summary.sheetWidth = run.sheetWidth;
    summary.sheetHeight = run.sheetHeight;
    summary.spriteWidth = run.spriteWidth;
    summary.spriteHeight = run.spriteHeight;
    summary.seed = run.seed;
    summary.sheetCount = run.batch.sheets;
    return summary;
}

// The colours the files of a painted image keep to: the Palette setting's,
// or with auto:N those that best represent the image. Nothing without one.
std::optional<ExportPalette> PaletteFor(const RunValues& run, const Ref<TPixmap>& image) {
    const PaletteChoice& choice = run.batch.palette;
    if (!choice.Chosen()) return std::nullopt;
    return ExportPalette{choice.autoColours > 0 ? RepresentativeColours(image, choice.autoColours) : choice.colours,
                         run.batch.orderedDither ? Dither::Ordered : Dither::None};
}

// The window shows the painted image at (x, y) as its file holds it, with
// the background where the file is transparent.
void ShowAsWritten(const RunValues& run, const Ref<TPixmap>& image, const ExportPalette& palette, int32_t x, int32_t y) {
    if (run.windowless) return;
    const Ref<TPixmap> shown = MapToPalette(image, palette.colours, palette.dither);
    for (int32_t row = 0; row < shown->height; ++row) {
        for (int32_t column = 0; column < shown->width; ++column) {
            if (shown->ReadPixel(column, row) == 0) shown->WritePixel(column, row, 0xFF000000u | kMaskColor);
        }
    }
    DrawPixmap(shown, x, y);
}

// With Spin Frames set, the spin strip of what was just painted, written as
// "<baseName>-spin" with its rescaled copies and atlas data. Returns the
// number of files not written.
int32_t PaintSpinStripAndExport(const RunValues& run, const String& baseName, SheetSummary& summary,
                                const ExportPalette* palette) {
    if (run.batch.spinFrames == 0) return 0;
    AtlasSheet atlas;
    const Ref<TPixmap> strip = PaintSpinStrip(run.batch.spinFrames, atlas);
    return ExportSheet(strip, run.rescaleMode, baseName + "-spin", run.batch.atlasJson ? &atlas : nullptr,
                       &summary.files, palette);
}

// The one cell that Cell Seed names, painted again and written alone as
// "<name>-cell-<index>". Returns the number of files not written.
int32_t PaintCellAgainAndExport(const RunValues& run) {
    SheetSummary summary = StartSummary(run);
    const int32_t start = Milliseconds();
    const Ref<TPixmap> cell = PaintCellAgain(run.batch.cellIndex, run.batch.cellState);
    if (!cell) return 1;
    const String baseName = OutputBase(run.outputName + "-cell-" + String::FromInt(run.batch.cellIndex));
    const std::optional<ExportPalette> palette = PaletteFor(run, cell);
    const ExportPalette* colours = palette ? &*palette : nullptr;
    int32_t failed = ExportSheet(cell, run.rescaleMode, baseName, run.batch.atlasJson ? &PaintedCells() : nullptr,
                                 &summary.files, colours);
    failed += PaintSpinStripAndExport(run, baseName, summary, colours);
    if (palette) {
        const int32_t index = run.batch.cellIndex, columns = run.cellColumns;
        ShowAsWritten(run, cell, *palette, index % columns * run.spriteWidth, index / columns * run.spriteHeight);
    }
    summary.cellAgain = true;
    summary.cellSeed = CellSeedText(run.batch.cellIndex, run.batch.cellState);
    summary.milliseconds = Milliseconds() - start;
    PrintSummary(summary);
    return failed;
}

// The sheets of one round, numbered "<name>-1", "<name>-2", ... when there are
// several; the seed painted sheetsBefore sheets in earlier rounds. Returns the
// number of files not written.
int32_t PaintSheetsAndExport(const RunValues& run, int32_t sheetsBefore) {
    if (run.batch.hasCellSeed) return PaintCellAgainAndExport(run);
    int32_t failed = 0;
    for (int32_t number = 1; number <= run.batch.sheets; ++number) {
        SheetSummary summary = StartSummary(run);
        summary.sheetNumber = number;
        summary.seedSheet = sheetsBefore > 0 ? sheetsBefore + number : 0;
        const int32_t start = Milliseconds();
        const Ref<TPixmap> sheet = PaintSheet();
        const String baseName =
            OutputBase(run.batch.sheets > 1 ? run.outputName + "-" + String::FromInt(number) : run.outputName);
        const std::optional<ExportPalette> palette = PaletteFor(run, sheet);
        const ExportPalette* colours = palette ? &*palette : nullptr;
        failed += ExportSheet(sheet, run.rescaleMode, baseName, run.batch.atlasJson ? &PaintedCells() : nullptr,
                              &summary.files, colours);
        failed += PaintSpinStripAndExport(run, baseName, summary, colours);
        if (palette) ShowAsWritten(run, sheet, *palette, 0, 0);
        summary.milliseconds = Milliseconds() - start;
        PrintSummary(summary);
    }
    return failed;
}

}  // namespace

void UseOutputDirectory(const String& directory) { outputDirectory = directory; }

int RunSheetGenerator() {
    SetDisplayLossExitCode(ExitWindowLost);
    if (!PrepareRun()) return CurrentRunValues().batch.unusable ? ExitExportFailed : ExitCannotPaint;
    return RunPreparedSheets();
}

int RunPreparedSheets() {
    const RunValues& run = CurrentRunValues();
    int32_t failedFiles = 0, rounds = 0;
    do {
        failedFiles = PaintSheetsAndExport(run, rounds++ * run.batch.sheets);
        if (run.windowless) break;   // nobody to press a key
        // Drawn in whatever colour the last galaxy left; never part of the saved files.
        DrawText("Finished : Press any key to Quit", 4, static_cast<float>(run.sheetHeight - 14));
        Flip(-1);
        WaitForKeyPress();
    } while (IsKeyDown(kKeyR));  // R held when the wait ended: paint again into the same window and files
    return failedFiles > 0 ? ExitExportFailed : 0;
}

}  // namespace kestrel
