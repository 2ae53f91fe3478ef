// What a run tells its user besides the files: a progress line on standard
// error while cells are painted without a window (only when standard error is
// a terminal), and one summary line per sheet on standard output naming the
// files, the sizes, the seed and the time taken, so that any sheet can be
// made again.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/string.h"

namespace kestrel {

// What one summary line reports.
struct SheetSummary {
    std::vector<String> files;   // in the order written
    int32_t sheetWidth = 0, sheetHeight = 0;
    int32_t spriteWidth = 0, spriteHeight = 0;
    int32_t seed = 0;            // the run's seed
    int32_t sheetNumber = 1;     // 1 .. sheetCount
    int32_t sheetCount = 1;
    int32_t seedSheet = 0;       // painted after R: which of the seed's sheets it is; 0 in the first round
    bool cellAgain = false;      // a single cell painted again from its recorded state
    String cellSeed;             // "index:state" for that cell
    String change;               // a cell changed by a click on the finished sheet: "cell 12 painted anew"
    String cells;                // the Cells that paint the sheet again with its seed; empty when none is needed
    int32_t milliseconds = 0;    // painting and writing
};

// "Out.png, Out-hd.png: sheet 512 x 512, cells 64 x 64, seed 1234, 3.21 s", with
// "sheet 2 of 3" before the seed for several sheets; "seed 1234's sheet 4" for
// a sheet painted after R, which Seed = 1234 and Sheets = 4 paint again as
// the fourth; "cell seed 5:1234" instead of the seed for a cell painted again;
// "no files" when none could be written. The change a click made comes before
// the time, and "; Cells = 12:715807858, 40:99" after it when the sheet needs
// that setting besides its seed.
String SummaryLine(const SheetSummary& summary);
void PrintSummary(const SheetSummary& summary);

// "cell 5 of 64": the cell being painted, from 1.
std::string CellProgressText(int32_t cell, int32_t cells);
// "\r" and that line on standard error while it
// is a terminal, and clearing that line again; nothing otherwise, so logs stay clean.
void ReportCellProgress(int32_t cell, int32_t cells);
void EndCellProgress();
// The same on any stream; cell 0 clears the line.
void WriteCellProgress(std::FILE* stream, int32_t cell, int32_t cells);

}  // namespace kestrel
