#include "generator/sheet_generator.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "generator/batch_report.h"
#include "generator/export.h"
#include "generator/painter.h"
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
#include "runtime/maths.h"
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
// the cell's background where the file is transparent: the key colour, or
// black behind a galaxy of light.
void ShowAsWritten(const RunValues& run, const Ref<TPixmap>& image, const ExportPalette& palette, int32_t x, int32_t y) {
    if (run.windowless) return;
    std::map<int32_t, bool> light;   // by cell index
    for (const AtlasCell& cell : PaintedCells().cells) light[cell.index] = IsLightStyle(cell.style);
    const Ref<TPixmap> shown = MapToPalette(image, palette.colours, palette.dither);
    for (int32_t row = 0; row < shown->height; ++row) {
        for (int32_t column = 0; column < shown->width; ++column) {
            if (shown->ReadPixel(column, row) != 0) continue;
            const int32_t cellColumn = (x + column) / run.spriteWidth, cellRow = (y + row) / run.spriteHeight;
            const auto cell = light.find(cellRow * run.cellColumns + cellColumn);
            const bool black = cellColumn < run.cellColumns && cell != light.end() && cell->second;
            shown->WritePixel(column, row, 0xFF000000u | (black ? 0 : kMaskColor));
        }
    }
    DrawPixmap(shown, x, y);
}

// A painted sheet (or cell painted again) and what its files are made from,
// kept so that they can be written again after a cell changes.
struct WrittenSheet {
    String baseName;
    Ref<TPixmap> pixels;    // keyed
    Ref<TPixmap> spin;      // the spin strip, with Spin Frames set
    AtlasSheet spinAtlas;
    int32_t left = 0, top = 0;   // where pixels sit in the window
    SheetSummary summary;
};

// Writes the files of the sheet (the PNG, its copies and atlas data, then
// the spin strip's) and, with a palette, shows the sheet as written. sheetPng
// is the sheet's file compressed as it was painted, if it was. Returns the
// number of files not written.
int32_t WriteSheetFiles(const RunValues& run, WrittenSheet& sheet, const TPngRowEncoder* sheetPng = nullptr) {
    const std::optional<ExportPalette> palette = PaletteFor(run, sheet.pixels);
    const ExportPalette* colours = palette ? &*palette : nullptr;
    sheet.summary.files.clear();
    int32_t failed = ExportSheet(sheet.pixels, run.rescaleMode, sheet.baseName,
                                 run.batch.atlasJson ? &PaintedCells() : nullptr, &sheet.summary.files, colours,
                                 sheetPng);
    if (sheet.spin) {
        failed += ExportSheet(sheet.spin, run.rescaleMode, sheet.baseName + "-spin",
                              run.batch.atlasJson ? &sheet.spinAtlas : nullptr, &sheet.summary.files, colours);
    }
    if (palette) ShowAsWritten(run, sheet.pixels, *palette, sheet.left, sheet.top);
    return failed;
}

// Paints the spin strip of what was just painted, with Spin Frames set, and
// writes every file of the sheet.
int32_t PaintSpinStripAndWrite(const RunValues& run, WrittenSheet& sheet, const TPngRowEncoder* sheetPng = nullptr) {
    if (run.batch.spinFrames > 0) sheet.spin = PaintSpinStrip(run.batch.spinFrames, sheet.spinAtlas);
    return WriteSheetFiles(run, sheet, sheetPng);
}

// The one cell that Cell Seed names, painted again and written alone as
// "<name>-cell-<index>". Returns the number of files not written.
int32_t PaintCellAgainAndExport(const RunValues& run) {
    WrittenSheet sheet;
    sheet.baseName = OutputBase(run.outputName + "-cell-" + String::FromInt(run.batch.cellIndex));
    sheet.summary = StartSummary(run);
    const int32_t start = Milliseconds();
    sheet.pixels = PaintCellAgain(run.batch.cellIndex, run.batch.cellState);
    if (!sheet.pixels) return 1;
    sheet.left = run.batch.cellIndex % run.cellColumns * run.spriteWidth;
    sheet.top = run.batch.cellIndex / run.cellColumns * run.spriteHeight;
    const int32_t failed = PaintSpinStripAndWrite(run, sheet);
    sheet.summary.cellAgain = true;
    sheet.summary.cellSeed = CellSeedText(run.batch.cellIndex, run.batch.cellState);
    sheet.summary.milliseconds = Milliseconds() - start;
    PrintSummary(sheet.summary);
    return failed;
}

// The sheets of one round, numbered "<name>-1", "<name>-2", ... when there are
// several; the seed painted sheetsBefore sheets in earlier rounds. last
// receives the last sheet painted. Returns the number of files not written.
int32_t PaintSheetsAndExport(const RunValues& run, int32_t sheetsBefore, WrittenSheet& last) {
    int32_t failed = 0;
    for (int32_t number = 1; number <= run.batch.sheets; ++number) {
        WrittenSheet sheet;
        sheet.baseName =
            OutputBase(run.batch.sheets > 1 ? run.outputName + "-" + String::FromInt(number) : run.outputName);
        sheet.summary = StartSummary(run);
        sheet.summary.sheetNumber = number;
        sheet.summary.seedSheet = sheetsBefore > 0 ? sheetsBefore + number : 0;
        sheet.summary.cells = CellsText(run.batch.cells);
        const int32_t start = Milliseconds();
        // The sheet's file is compressed row of cells by row of cells inside
        // the pauses, so that the last pause, which holds the writing of the
        // files, has one row left to do. With a palette the colours are known
        // only once the whole sheet is.
        if (run.batch.palette.Chosen()) {
            sheet.pixels = PaintSheet();
            failed += PaintSpinStripAndWrite(run, sheet);
        } else {
            TPngRowEncoder png = SheetPngEncoder(run.sheetWidth, run.sheetHeight);
            sheet.pixels = PaintSheet([&](const Ref<TPixmap>& band) { png.AddRows(*band); });
            failed += PaintSpinStripAndWrite(run, sheet, &png);
        }
        sheet.summary.milliseconds = Milliseconds() - start;
        PrintSummary(sheet.summary);
        PauseAfterGalaxy();
        if (!run.windowless) Flip(-1);
        last = std::move(sheet);
    }
    return failed;
}

// The finishing message over the sheet, readable however often it is drawn
// again: the band under it is kept, and every drawing of it starts from that
// band, in the colour, alpha and blend the first drawing had.
class FinishingMessage {
public:
    explicit FinishingMessage(const RunValues& run)
        : y_(run.sheetHeight - 14), top_(std::max(y_, 0)), width_(run.sheetWidth), height_(run.sheetHeight - top_) {
        // Drawn in whatever colour the last galaxy left; never part of the saved files.
        GetColor(red_, green_, blue_);
        alpha_ = GetAlpha();
        blend_ = GetBlend();
        Show();
    }
    // Takes the message off the window before it is painted on.
    void Hide() const { DrawPixmap(under_, 0, top_); }
    // Keeps what the window shows under the message now and draws the message over it.
    void Show() {
        under_ = GrabPixmap(0, top_, width_, height_);
        SetColor(red_, green_, blue_);
        SetAlpha(alpha_);
        SetBlend(blend_);
        DrawText("Finished : Press any key to Quit", 4, static_cast<float>(y_));
        Flip(-1);
    }

private:
    int32_t y_, top_, width_, height_;   // the band is the part of the line inside the window
    int32_t red_ = 0, green_ = 0, blue_ = 0, blend_ = 0;
    float alpha_ = 1;
    Ref<TPixmap> under_;
};

// The Cells that paint every sheet of the run as it is now: those given,
// and the cells clicked on the seed's sheet on show, named for that sheet
// alone unless it is the run's only sheet.
CellStates CuratedCells(const RunValues& run, int32_t shown, const std::map<int32_t, int32_t>& clicked) {
    CellStates cells = run.batch.cells;
    const bool onlySheet = run.batch.sheets == 1 && shown == 1;
    for (const auto& [index, state] : clicked) {
        if (onlySheet) cells.erase({shown, index});
        cells[{onlySheet ? 0 : shown, index}] = state;
    }
    return cells;
}

// Curation of the finished sheet in the window: a left click paints a new
// galaxy into the cell under the pointer, a right click gives the cell back
// the galaxy it had before; the sheet's files are written again after each,
// and a summary line names the change and the Cells that paint the sheet
// again. New galaxies come from a sequence of their own, so that the next
// sheet (R) is the one the seed paints. Returns at a key press, with the
// number of files not written.
int32_t CurateUntilAKey(const RunValues& run, WrittenSheet& sheet) {
    FinishingMessage message(run);
    const int32_t shown = SeedSheetNumber();
    std::map<int32_t, int32_t> clicked;                       // cells not as painted: index -> state
    std::map<int32_t, std::vector<int32_t>> earlier;          // each cell's earlier states, latest last
    int32_t fresh = 0, failed = 0;
    // Presses from the painting are forgotten; clicks made while one is handled are not.
    for (bool first = true;; first = false) {
        const InputPress press = WaitForKeyOrButton(first);
        if (press.key != 0) return failed;
        const int32_t column = press.x / run.spriteWidth, row = press.y / run.spriteHeight;
        if (run.batch.hasCellSeed || (press.button != 1 && press.button != 2) || press.x < 0 || press.y < 0 ||
            column >= run.cellColumns || row >= run.cellRows) {
            continue;
        }
        const int32_t index = row * run.cellColumns + column;
        std::vector<int32_t>& before = earlier[index];
        if (press.button == 2 && before.empty()) continue;
        const int32_t start = Milliseconds();
        const int32_t sequence = RandomState();
        if (press.button == 1) {
            if (fresh == 0) fresh = sequence ^ 0x2545F491;   // far from the sequence's own next draws
            before.push_back(PaintedCells().cells[static_cast<size_t>(index)].state);
            SeedRandom(fresh);
        } else {
            SeedRandom(before.back());
            before.pop_back();
        }
        message.Hide();
        const Ref<TPixmap> cell = PaintCellOnSheet(index);
        if (press.button == 1) fresh = RandomState();
        SeedRandom(sequence);
        sheet.pixels->Paste(*cell, column * run.spriteWidth, row * run.spriteHeight);
        if (sheet.spin) PaintSpinRow(sheet.spinAtlas, index, *sheet.spin);
        failed += WriteSheetFiles(run, sheet);
        sheet.summary.milliseconds = Milliseconds() - start;
        message.Show();
        if (before.empty()) {
            clicked.erase(index);   // the galaxy it was painted with again
        } else {
            clicked[index] = PaintedCells().cells[static_cast<size_t>(index)].state;
        }
        sheet.summary.change = "cell " + String::FromInt(index) + (press.button == 1 ? " painted anew" : " given back");
        sheet.summary.cells = CellsText(CuratedCells(run, shown, clicked));
        PrintSummary(sheet.summary);
    }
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
        WrittenSheet last;
        failedFiles = run.batch.hasCellSeed ? PaintCellAgainAndExport(run)
                                            : PaintSheetsAndExport(run, rounds++ * run.batch.sheets, last);
        if (run.windowless) break;   // nobody to press a key
        failedFiles += CurateUntilAKey(run, last);
    } while (IsKeyDown(kKeyR));  // R held when the wait ended: paint again into the same window and files
    return failedFiles > 0 ? ExitExportFailed : 0;
}

}  // namespace kestrel
