/*
 * Reports a run on two streams: the lasting summary goes to standard output, the passing progress
 * text to standard error. On a terminal both share a line, so EndCellProgress has to come before
 * PrintSummary or the summary starts behind leftover text.
 */
#include "generator/batch_report.h"

#include "runtime/platform.h"

namespace kestrel {
namespace {

String Size(int32_t w, int32_t h) { return String::FromInt(w) + " x " + String::FromInt(h); }

}  // namespace

String SummaryLine(const SheetSummary& s) {
    String files = s.files.empty() ? String("no files") : String::Join(", ", s.files);
    String line = files + ": sheet " + Size(s.sheetWidth, s.sheetHeight) + ", cells " +
                  Size(s.spriteWidth, s.spriteHeight);
    // A repainted cell is identified by its index and state, so the run's seed and sheet numbers
    // are left out.
    if (s.cellAgain) {
        line = line + ", cell seed " + s.cellSeed;
    } else {
        if (s.sheetCount > 1) {
            line = line + ", sheet " + String::FromInt(s.sheetNumber) + " of " + String::FromInt(s.sheetCount);
        }
        line = line + ", seed " + String::FromInt(s.seed);
        if (s.seedSheet > 0) line = line + "'s sheet " + String::FromInt(s.seedSheet);
    }
    if (!s.change.IsEmpty()) line = line + ", " + s.change;
    char seconds[32];
    // 3210 ms gives ", 3.21 s"; even the largest int32_t needs only 14 characters here.
    std::snprintf(seconds, sizeof seconds, ", %.2f s", s.milliseconds / 1000.0);
    line = line + seconds;
    return s.cells.IsEmpty() ? line : line + "; Cells = " + s.cells;
}

void PrintSummary(const SheetSummary& summary) {
    std::printf("%s\n", SummaryLine(summary).ToUtf8Buffer().c_str());
    std::fflush(stdout);
}

std::string CellProgressText(int32_t cell, int32_t cells) {
    return "cell " + std::to_string(cell) + " of " + std::to_string(cells);
}

void WriteCellProgress(std::FILE* stream, int32_t cell, int32_t cells) {
    if (cell > 0) {
        // The carriage return overwrites the previous text without erasing it. That works while
        // the cell number counts up, since the text then never gets shorter; with no newline, the
        // flush below is what makes it appear.
        std::fprintf(stream, "\r%s", CellProgressText(cell, cells).c_str());
    } else {
        std::fputs("\r\033[K", stream);   // the summary follows on a clean line
    }
    std::fflush(stream);
}

void ReportCellProgress(int32_t cell, int32_t cells) {
    if (platform::IsTerminal(stderr)) WriteCellProgress(stderr, cell, cells);
}

void EndCellProgress() { ReportCellProgress(0, 0); }

}  // namespace kestrel
