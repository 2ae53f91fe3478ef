/*
 * Pins down the exact text of the line that sums up a sheet and of the progress line that is
 * rewritten in place.
 */
#include "generator/batch_report.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace kestrel {
namespace {

TEST(SummaryLine, NamesFilesSizesSeedAndTime) {
    SheetSummary s;
    s.files = {"Out.png", "Out-hd.png"};
    s.sheetWidth = 512, s.sheetHeight = 500, s.spriteWidth = 64, s.spriteHeight = 32;
    // 3217 milliseconds are printed as 3.22 s, rounded to two decimals.
    s.seed = -12, s.milliseconds = 3217;
    EXPECT_EQ(SummaryLine(s), "Out.png, Out-hd.png: sheet 512 x 500, cells 64 x 32, seed -12, 3.22 s");
    s.sheetNumber = 2, s.sheetCount = 3;
    EXPECT_EQ(SummaryLine(s), "Out.png, Out-hd.png: sheet 512 x 500, cells 64 x 32, sheet 2 of 3, seed -12, 3.22 s");
    // A round painted after R: which of the seed's sheets it is.
    s.seedSheet = 5;
    EXPECT_EQ(SummaryLine(s),
              "Out.png, Out-hd.png: sheet 512 x 500, cells 64 x 32, sheet 2 of 3, seed -12's sheet 5, 3.22 s");
    // With cellAgain set, the cell seed takes the place of both the sheet number and the seed,
    // although sheetNumber, sheetCount and seedSheet keep their values.
    s.cellAgain = true, s.cellSeed = "5:99", s.files = {};
    EXPECT_EQ(SummaryLine(s), "no files: sheet 512 x 500, cells 64 x 32, cell seed 5:99, 3.22 s");
}

TEST(CellProgress, OneLineRewrittenInPlaceThenCleared) {
    std::FILE* file = std::tmpfile();
    ASSERT_TRUE(file);
    WriteCellProgress(file, 1, 64);
    WriteCellProgress(file, 64, 64);
    // Cell 0 stands for no progress: the cursor returns to the start and the escape sequence
    // clears the line.
    WriteCellProgress(file, 0, 64);
    std::rewind(file);
    char buffer[128] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    EXPECT_EQ(std::string(buffer, n), "\rcell 1 of 64\rcell 64 of 64\r\033[K");
}

}  // namespace
}  // namespace kestrel
