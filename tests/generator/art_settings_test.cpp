// The settings that direct what the galaxies look like: Styles, Hues,
// Palette and Dither, read from the table as the run reads them.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "generator/settings.h"
#include "runtime/stream.h"

namespace kestrel {
namespace {

// Reads the text as a settings file into the table that GetBatchSettings then looks up, so the two
// calls must stay in this order. The text is taken by value because the stream works on a writable
// buffer, and this copy outlives the reading. The tests below count on each call replacing what
// the one before it read: a file with only Tilt, read after one with Styles, must give the default
// styles again.
BatchSettings BatchFrom(std::string text) {
    ReadSettingsStream(TRamStream::Create(text.data(), static_cast<int>(text.size()), 1, 0));
    return GetBatchSettings();
}

// Names and numbers mix freely, in either case and split by commas or blanks, and come out sorted
// and without repeats: "Pale GREY,pale" gives 1 and 2. A named hue spans 30 degrees to either side
// of its centre, so blue, at 240, is 210 to 270.
TEST(ArtSettings, StylesAndHuesBoundTheLooks) {
    const struct {
        const char* file;
        std::vector<int32_t> styles;
        // The high end passes 360 when the range wraps, which keeps low from exceeding high:
        // 330-30 becomes 330 to 30 + 360 = 390, and 360-0 becomes 360 to 360. A single hue fills
        // both ends.
        int32_t hueLow, hueHigh;
    } cases[] = {
        {"", {1, 2, 3, 4}, 0, 360},
        {"Styles = spiral\n", {4}, 0, 360},
        {"Styles = 3, 1\n", {1, 3}, 0, 360},
        {"style = Pale GREY,pale\n", {1, 2}, 0, 360},
        {"Styles = 1,2,3,4\nHues = 0-360\n", {1, 2, 3, 4}, 0, 360},
        {"Hues = 200-260\n", {1, 2, 3, 4}, 200, 260},
        {"Hues = 330-30\n", {1, 2, 3, 4}, 330, 390},
        {"Hues = 360-0\n", {1, 2, 3, 4}, 360, 360},
        {"Hues = 240\n", {1, 2, 3, 4}, 240, 240},
        {"hue = Red\n", {1, 2, 3, 4}, 330, 390},
        {"Hues = blue\n", {1, 2, 3, 4}, 210, 270},
        {"Hues = yellow\n", {1, 2, 3, 4}, 30, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ::testing::internal::CaptureStderr();
        const BatchSettings b = BatchFrom(c.file);
        // A usable file must print nothing. Fetching the text also ends the capture, which has to
        // happen before the next round starts another, since GoogleTest allows one at a time.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(b.unusable);
        // No tilt is given on the expected side, so it keeps the default there.
        EXPECT_EQ(b.looks, (AllowedLooks{c.styles, c.hueLow, c.hueHigh}));
    }
}

// The group names stand for runs of style numbers: classic is 1 to 4, hubble 5 to 15 and all both
// together. Groups and single kinds may overlap: "lenticular, hubble, pale" gives 1 and 5 to 15,
// with lenticular's 6 listed once.
TEST(ArtSettings, HubbleKindsGroupsAndTilt) {
    const std::vector<int32_t> hubble{5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    std::vector<int32_t> all{1, 2, 3, 4};
    all.insert(all.end(), hubble.begin(), hubble.end());
    const struct {
        const char* file;
        std::vector<int32_t> styles;
        // A file without Tilt gets 0 to 60, though values up to 90 may be asked for; one angle
        // sets both ends.
        int32_t tiltLow, tiltHigh;
    } cases[] = {
        {"Styles = classic\n", {1, 2, 3, 4}, 0, 60},
        {"Styles = Hubble\n", hubble, 0, 60},
        {"Styles = all\n", all, 0, 60},
        {"Styles = sba, SBd, elliptical, 15, Sa\n", {5, 7, 11, 14, 15}, 0, 60},
        {"Styles = lenticular, hubble, pale\n", {1, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 0, 60},
        {"Styles = Sc\nTilt = 70-90\n", {9}, 70, 90},
        {"Tilt = 45\n", {1, 2, 3, 4}, 45, 45},
        {"Tilt = 0 - 90\n", {1, 2, 3, 4}, 0, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ::testing::internal::CaptureStderr();
        const BatchSettings b = BatchFrom(c.file);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(b.unusable);
        // Compared field by field, as the cases say nothing of hues.
        EXPECT_EQ(b.looks.styles, c.styles);
        EXPECT_EQ(b.looks.tiltLow, c.tiltLow);
        EXPECT_EQ(b.looks.tiltHigh, c.tiltHigh);
    }
}

// One capture spans all three files, so a complaint about any of them fails the check near the
// end.
TEST(ArtSettings, PaletteAndDither) {
    ::testing::internal::CaptureStderr();
    BatchSettings b = BatchFrom("Palette = #000000 #ffffff\nDither = Ordered\n");
    // Colours are packed with alpha in the top byte, and a palette's colours are opaque, hence the
    // leading FF.
    EXPECT_EQ(b.palette.colours, (std::vector<PackedColor>{0xFF000000, 0xFFFFFFFF}));
    EXPECT_TRUE(b.orderedDither);
    b = BatchFrom("Palette = auto:32\nDither = none\n");
    // With auto the file gives only a number of colours, not the colours themselves.
    EXPECT_EQ(b.palette.autoColours, 32);
    EXPECT_FALSE(b.orderedDither);
    // A built-in palette is found by its name, blank included.
    b = BatchFrom("Palette = Sweetie 16\n");
    EXPECT_EQ(b.palette.colours.size(), 16u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(b.unusable);
}

TEST(ArtSettings, CellsAreThePairsAnAtlasRecords) {
    const struct {
        const char* file;
        // The key is the sheet, then the cell's index; the value is the state. Sheet 0 stands for
        // every sheet, so "5:7" is stored under {0, 5} and can stand beside "2/5:99" under {2, 5}.
        // A trailing comma and blanks around the signs are accepted.
        CellStates cells;
    } cases[] = {
        {"", {}},
        {"Cells = 12:715807858, 40:99\n", {{{0, 12}, 715807858}, {{0, 40}, 99}}},
        {"cells = 0:1,63:2147483646,\n", {{{0, 0}, 1}, {{0, 63}, 2147483646}}},
        // For one of the seed's sheets, beside the same cell for every sheet.
        {"Cells = 2/5:99, 5:7, 12 / 5 : 8\n", {{{0, 5}, 7}, {{2, 5}, 99}, {{12, 5}, 8}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ::testing::internal::CaptureStderr();
        const BatchSettings b = BatchFrom(c.file);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(b.unusable);
        EXPECT_EQ(b.cells, c.cells);
    }
}

// The cases sit just past the limits: state 2147483647 is one above the highest, and sheet 0
// cannot be written because it means every sheet inside the table. Unlike a hue, a tilt does not
// wrap, so 60-30 is refused. A cell may appear once per sheet: in "2/4:7, 4:7, 2/4:8" only the
// second 2/4 clashes, not the plain 4.
TEST(ArtSettings, WhatCannotBeUsedStopsTheRunWithOneLine) {
    const struct {
        const char* file;
        // The whole of standard error, compared exactly: the value as written, the reason, then
        // the outcome. For a list the reason names the first entry that fails, so "4,7" is refused
        // for "4".
        const char* err;
    } cases[] = {
        {"Styles = spiral, bar\n",
         "settings.ini: Styles = spiral, bar cannot be used; bar is not a style (pale, grey, double, spiral, "
         "elliptical, lenticular, Sa, Sb, Sc, Sd, SBa, SBb, SBc, SBd, irregular, 1 to 15, or classic, hubble, all); "
         "nothing was painted\n"},
        {"Styles = 16, Sa\n",
         "settings.ini: Styles = 16, Sa cannot be used; 16 is not a style (pale, grey, double, spiral, elliptical, "
         "lenticular, Sa, Sb, Sc, Sd, SBa, SBb, SBc, SBd, irregular, 1 to 15, or classic, hubble, all); nothing was "
         "painted\n"},
        {"Tilt = 10-100\n",
         "settings.ini: Tilt = 10-100 cannot be used; write low-high in degrees from 0 (face-on) to 90 (edge-on), "
         "low not above high, or one angle; nothing was painted\n"},
        {"Tilt = 60-30\n",
         "settings.ini: Tilt = 60-30 cannot be used; write low-high in degrees from 0 (face-on) to 90 (edge-on), "
         "low not above high, or one angle; nothing was painted\n"},
        {"Tilt = steep\n",
         "settings.ini: Tilt = steep cannot be used; write low-high in degrees from 0 (face-on) to 90 (edge-on), "
         "low not above high, or one angle; nothing was painted\n"},
        {"Styles = ,\n", "settings.ini: Styles = , cannot be used; it names no style; nothing was painted\n"},
        {"Hues = purple\n",
         "settings.ini: Hues = purple cannot be used; write low-high in degrees from 0 to 360 (330-30 wraps round), "
         "one hue, or red, yellow, green, cyan, blue or magenta; nothing was painted\n"},
        {"Hues = 10-400\n",
         "settings.ini: Hues = 10-400 cannot be used; write low-high in degrees from 0 to 360 (330-30 wraps round), "
         "one hue, or red, yellow, green, cyan, blue or magenta; nothing was painted\n"},
        {"Hues = -\n",
         "settings.ini: Hues = - cannot be used; write low-high in degrees from 0 to 360 (330-30 wraps round), one "
         "hue, or red, yellow, green, cyan, blue or magenta; nothing was painted\n"},
        {"Hues = 90-90\n",
         "settings.ini: Hues = 90-90 cannot be used; the range is empty (write 90 alone for that one hue); nothing "
         "was painted\n"},
        {"Palette = auto:0\n",
         "settings.ini: Palette = auto:0 cannot be used; auto takes a number of colours from 1 to 256 (auto:16); "
         "nothing was painted\n"},
        {"Dither = floyd\n", "settings.ini: Dither = floyd cannot be used; it is none or ordered; nothing was painted\n"},
        {"Cells = 4:2147483647\n",
         "settings.ini: Cells = 4:2147483647 cannot be used; \"4:2147483647\" is not index:state or "
         "sheet/index:state (a state from 1 to 2147483646); nothing was painted\n"},
        {"Cells = 4,7\n",
         "settings.ini: Cells = 4,7 cannot be used; \"4\" is not index:state or sheet/index:state (a state from 1 to "
         "2147483646); nothing was painted\n"},
        {"Cells = 0/4:7\n",
         "settings.ini: Cells = 0/4:7 cannot be used; \"0/4:7\" is not index:state or sheet/index:state (a state "
         "from 1 to 2147483646); nothing was painted\n"},
        {"Cells = 2/3/4:7\n",
         "settings.ini: Cells = 2/3/4:7 cannot be used; \"2/3/4:7\" is not index:state or sheet/index:state (a state "
         "from 1 to 2147483646); nothing was painted\n"},
        {"Cells = 2/4:7, 4:7, 2/4:8\n",
         "settings.ini: Cells = 2/4:7, 4:7, 2/4:8 cannot be used; cell 4 is listed twice for sheet 2; nothing was "
         "painted\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ::testing::internal::CaptureStderr();
        const BatchSettings b = BatchFrom(c.file);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err);
        // GetBatchSettings returns even after a refusal, so this flag is how a caller learns that
        // it must not paint.
        EXPECT_TRUE(b.unusable);
    }
}

}  // namespace
}  // namespace kestrel
