/*
 * Checks how a sheet of galaxies is painted cell by cell, read back and keyed, using a driver that
 * records calls instead of drawing. The Run fixture makes such a driver current and then sets the
 * run values; PaintSheet and PaintCellAgain work from that shared state, so Use has to come before
 * them. Tests compare either a log of selected operations or a hash over the whole call sequence.
 * Two plain tests cover the colour key and the choice of pause.
 */
#include "generator/run.h"

#include <gtest/gtest.h>

#include "generator/painter.h"
#include "recording_driver.h"
#include "runtime/maths.h"

namespace kestrel {
namespace {

using testing::Call;
using testing::MakeRecordingGraphicsCurrent;
using testing::Op;
using testing::RecordingDriver;

TEST(KeyMaskColor, OnlyTheBackgroundColourBecomesTransparentBlackWhateverItsAlpha) {
    // The first three pixels share the colour FF00FF with different alphas. The next three miss it
    // by one in blue, red and green in turn, which rules out a tolerance or a test of fewer
    // channels.
    const PackedColor before[] = {0xFFFF00FF, 0x00FF00FF, 0x80FF00FF, 0xFFFF00FE, 0xFFFE00FF,
                                  0xFFFF01FF, 0x7F123456, 0xFF000000, 0x00000000};
    const PackedColor after[] = {0, 0, 0, 0xFFFF00FE, 0xFFFE00FF, 0xFFFF01FF, 0x7F123456, 0xFF000000, 0};
    auto sheet = CreatePixmap(3, 3, PIXEL_RGBA8888, 4);
    // Lays the nine values out row by row: i = 5 goes to column 2, row 1.
    for (int i = 0; i < 9; ++i) WritePixel(sheet, i % 3, i / 3, before[i]);
    KeyMaskColor(sheet);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(ReadPixel(sheet, i % 3, i / 3), after[i]) << std::hex << before[i];
}

// A setting other than -1 wins even over the option, so setting 0 with option 7 gives 0. With -1
// the option decides, and without an option the result is 50 in a window and 0 without one.
TEST(ChoosePause, FiftyMillisecondsInAWindowNoneWithoutUnlessAskedOtherwise) {
    struct Case {
        int32_t setting;
        std::optional<int32_t> option;
        bool windowless;
        int32_t expected;
    };
    const Case cases[] = {
        {-1, std::nullopt, false, 50}, {-1, std::nullopt, true, 0}, {-1, 7, false, 7},
        {-1, 7, true, 7},              {0, 7, false, 0},            {120, std::nullopt, true, 120},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChoosePause(c.setting, c.option, c.windowless), c.expected)
            << c.setting << " " << c.option.value_or(-1) << " " << c.windowless;
    }
}

class Run : public ::testing::Test {
protected:
    // The pause outlives a single test, so it is set to 0 before each one and to 50 afterwards.
    void SetUp() override { SetGalaxyPause(0); }
    void TearDown() override { SetGalaxyPause(50); }

    // Makes a recording graphics the size of the sheet current, then sets run values with square
    // sprites. The cell counts are not filled in here; tests read them back from CurrentRunValues.
    Ref<RecordingDriver> Use(int32_t sheetWidth, int32_t sheetHeight, int32_t sprite) {
        auto driver = MakeRecordingGraphicsCurrent(sheetWidth, sheetHeight);
        RunValues values;
        values.sheetWidth = sheetWidth;
        values.sheetHeight = sheetHeight;
        values.spriteWidth = values.spriteHeight = sprite;
        UseRunValues(values);
        return driver;
    }
};

TEST_F(Run, CellCountsAreWholeCellsOnly) {
    Use(500, 300, 64);
    // 500 / 64 is 7.8 and 300 / 64 is 4.7; the fractions are dropped.
    EXPECT_EQ(CurrentRunValues().cellColumns, 7);
    EXPECT_EQ(CurrentRunValues().cellRows, 4);
    Use(512, 512, 64);
    EXPECT_EQ(CurrentRunValues().cellColumns, 8);
    EXPECT_EQ(CurrentRunValues().cellRows, 8);
}

TEST_F(Run, EachCellIsFilledWithTheBackgroundPaintedAndShownRowByRow) {
    auto driver = Use(200, 130, 64);  // 3 x 2 cells and strips at the right and bottom
    driver->grabColor = 0xFFFF00FF;
    // Logs the operations that frame each cell. The thousands of lines inside a galaxy stay out of
    // the log but are still counted and hashed.
    driver->logMask = (1u << int(Op::Cls)) | (1u << int(Op::SetViewport)) | (1u << int(Op::DrawRect)) |
                      (1u << int(Op::Flip)) | (1u << int(Op::GrabPixmap)) | (1u << int(Op::SetBlend)) |
                      (1u << int(Op::SetAlpha)) | (1u << int(Op::SetTransform));
    SeedRandom(7);
    const Ref<TPixmap> sheet = PaintSheet();

    std::vector<Call> expected{{Op::Cls, {}}};
    // Calls are compared byte by byte, so the minus sign of -0.0f matters: plain 0 has other bytes
    // and would not match.
    const Call reset[] = {{Op::SetTransform, {1, -0.0f, 0, 1}}, {Op::SetAlpha, {1}}, {Op::SetBlend, {3}}};
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 3; ++column) {
            const float left = 64.0f * column, top = 64.0f * row;
            expected.insert(expected.end(), std::begin(reset), std::end(reset));
            // The viewport is narrowed to the cell and the rectangle drawn from 0,0 with the
            // cell's corner as origin; for row 1, column 2 that corner is 128,64. Afterwards the
            // state is reset and the viewport widened to the whole sheet again.
            expected.push_back({Op::SetViewport, {left, top, 64, 64}});
            expected.push_back({Op::DrawRect, {0, 0, 64, 64, left, top}});
            expected.insert(expected.end(), std::begin(reset), std::end(reset));
            expected.push_back({Op::SetViewport, {0, 0, 200, 130}});
            // The last galaxy is shown by the caller, after the files are written in its pause.
            if (row * 3 + column < 5) expected.push_back({Op::Flip, {1}});
        }
    }
    expected.push_back({Op::GrabPixmap, {0, 0, 200, 130}});
    // The loop below indexes both lists, so their lengths must agree first: 6 cells of 9 calls, 5
    // flips, one clear and one grab make 61.
    ASSERT_EQ(driver->log.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(driver->log[i], expected[i]) << "call " << i << ": op " << int(driver->log[i].op) << " ("
                                               << driver->log[i].v[0] << ", " << driver->log[i].v[1] << ", "
                                               << driver->log[i].v[2] << ", " << driver->log[i].v[3] << ")";
    }
    // Every cell rectangle is the background colour; galaxies were drawn in between.
    ASSERT_EQ(driver->rectColors.size(), 6u);
    for (const auto& colour : driver->rectColors) EXPECT_EQ(colour, (std::vector<float>{255, 0, 255}));
    // The log leaves lines out, so this count is what shows that galaxies were painted.
    EXPECT_GT(driver->Count(Op::DrawLine), 6 * 1000);

    // The read-back comes back keyed: here the whole window read as background.
    ASSERT_EQ(sheet->width, 200);
    ASSERT_EQ(sheet->height, 130);
    for (int y = 0; y < 130; y += 7)
        for (int x = 0; x < 200; x += 7) ASSERT_EQ(ReadPixel(sheet, x, y), 0u);
}

TEST_F(Run, EachRowOfCellsIsHandedOnKeyedOnceItsLastGalaxyIsPaintedAndTheStripBelowWithTheLastRow) {
    struct Case {
        int32_t width, height;
        // A band is grabbed after the last galaxy of its row and before that galaxy's flip. With
        // 130 rows the first band is 64 high and the second 66, as it takes in the two rows below
        // the cells. The whole sheet is still grabbed at the end.
        std::vector<Call> expected;   // grabs and flips, in order
        std::vector<int32_t> bandHeights;
    };
    const Case cases[] = {
        // 3 x 2 cells and strips at the right and bottom
        {200, 130, {{Op::Flip, {1}}, {Op::Flip, {1}}, {Op::GrabPixmap, {0, 0, 200, 64}}, {Op::Flip, {1}},
                    {Op::Flip, {1}}, {Op::Flip, {1}}, {Op::GrabPixmap, {0, 64, 200, 66}},
                    {Op::GrabPixmap, {0, 0, 200, 130}}},
         {64, 66}},
        // no whole cell: the sheet is one band
        {50, 40, {{Op::GrabPixmap, {0, 0, 50, 40}}, {Op::GrabPixmap, {0, 0, 50, 40}}}, {40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        auto driver = Use(c.width, c.height, 64);
        driver->grabColor = 0xFFFF00FF;
        driver->logMask = (1u << int(Op::Flip)) | (1u << int(Op::GrabPixmap));
        std::vector<int32_t> heights;
        PaintSheet([&](const Ref<TPixmap>& band) {
            EXPECT_EQ(band->width, c.width);
            // The driver reads back the background colour, so a band handed on before keying would
            // show 0xFFFF00FF here.
            EXPECT_EQ(ReadPixel(band, 1, band->height - 1), 0u) << "not keyed";
            heights.push_back(band->height);
        });
        EXPECT_EQ(driver->log, c.expected);
        EXPECT_EQ(heights, c.bandHeights);
    }
}

TEST_F(Run, TheSameSeedPaintsTheSameSheetAndARepeatedSheetContinuesTheSequence) {
    auto driver = Use(128, 64, 64);
    SeedRandom(99);
    PaintSheet();
    const uint64_t first = driver->hash;
    // Restarts the hash but not the random sequence, so the second sheet continues from where the
    // first stopped.
    driver->Reset();
    PaintSheet();
    const uint64_t second = driver->hash;
    driver->Reset();
    SeedRandom(99);
    PaintSheet();
    EXPECT_EQ(driver->hash, first);
    EXPECT_NE(second, first);
}

TEST_F(Run, ASheetSmallerThanACellIsClearedAndReadBackOnly) {
    auto driver = Use(50, 40, 64);
    driver->logMask = ~0u;
    const Ref<TPixmap> sheet = PaintSheet();
    ASSERT_EQ(driver->log.size(), 2u);
    EXPECT_EQ(driver->log[0].op, Op::Cls);
    EXPECT_EQ(driver->log[1], (Call{Op::GrabPixmap, {0, 0, 50, 40}}));
    // The driver's default grey is not the background colour, so keying leaves it unchanged.
    EXPECT_EQ(ReadPixel(sheet, 10, 10), 0xFF808080u);
}

TEST_F(Run, ACellSeedIndexOutsideTheSheetIsReportedAndPaintsNothing) {
    // 128 / 32 is 4 columns and 64 / 32 is 2 rows, so 8 is the first index past the end.
    const auto driver = Use(128, 64, 32);   // cells 0 to 7
    const uint64_t untouched = driver->hash;
    for (const int32_t index : {8, -1, 1000}) {
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(PaintCellAgain(index, 1)) << index;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "Cell Seed: the sheet has no cell " + std::to_string(index) + " (its cells are 0 to 7)\n");
    }
    // Has to come before the accepted call below, whose drawing would change the hash.
    EXPECT_EQ(driver->hash, untouched) << "nothing was drawn";
    EXPECT_TRUE(PaintCellAgain(7, 1)) << "the last cell is one";
}

}  // namespace
}  // namespace kestrel
