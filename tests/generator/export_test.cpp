/*
 * Checks the files that ExportSheet and WritePngFileSafely leave on disk: names, sizes, pixels,
 * permissions, and what remains when a target cannot be written. The Export fixture gives each
 * test a fresh folder, dir, and the path of "Out" in it, base. A test exports a NoisySheet there,
 * reads it back with Load and often compares the whole folder listing from Files, where a
 * forgotten temporary file would show up. ExportSheet returns how many files failed, while
 * WritePngFileSafely returns a reason that is empty on success.
 */
#include "generator/export.h"

#include <gtest/gtest.h>

#include <fstream>

#include "generator/settings.h"
#include "tests/generator/export_fixture.h"
#include "tests/support/read_file.h"

namespace kestrel {
namespace {

using testing_support::Utf8;
using testing_support::Utf8Path;
namespace fs = std::filesystem;

TEST_F(Export, EachModeWritesItsFilesAtTheirSizes) {
    struct Case {
        int32_t mode;
        // Listed in the order in which Files sorts them: '-' comes before '.', so "Out.png" is
        // last.
        std::vector<std::string> files;
        std::vector<std::pair<int, int>> sizes;  // of the files, in the same order
    };
    // From "Out" over "-hd" to "-hd2" the files grow by a factor of two, and the mode decides
    // which of them has the sheet's own size. Shrinking rounds down: 9 x 7 becomes 4 x 3 and then
    // 2 x 1.
    const Case cases[] = {
        {RescaleNone, {"Out.png"}, {{9, 7}}},
        {RescaleShrink, {"Out-hd.png", "Out-hd2.png", "Out.png"}, {{4, 3}, {9, 7}, {2, 1}}},
        {RescaleGrow, {"Out-hd.png", "Out-hd2.png", "Out.png"}, {{18, 14}, {36, 28}, {9, 7}}},
    };
    const auto sheet = NoisySheet(9, 7);
    for (const Case& c : cases) {
        // The folder is emptied first, so a file from the previous mode cannot stand in for one
        // that this mode failed to write.
        for (const auto& name : Files()) fs::remove(dir / Utf8Path(name));
        EXPECT_EQ(ExportSheet(sheet, c.mode, base), 0);
        ASSERT_EQ(Files(), c.files) << "mode " << c.mode;
        for (size_t i = 0; i < c.files.size(); ++i) {
            const auto png = Load(c.files[i]);
            EXPECT_EQ(png->width, c.sizes[i].first) << c.files[i];
            EXPECT_EQ(png->height, c.sizes[i].second) << c.files[i];
            EXPECT_EQ(png->format, PIXEL_RGBA8888) << c.files[i];
        }
    }
}

TEST_F(Export, TheSheetItselfIsSavedExactlyInEveryMode) {
    const auto sheet = NoisySheet(9, 7);
    for (auto [mode, name] : {std::pair{RescaleNone, "Out.png"}, std::pair{RescaleShrink, "Out-hd2.png"},
                              std::pair{RescaleGrow, "Out.png"}}) {
        ASSERT_EQ(ExportSheet(sheet, mode, base), 0);
        // Same compares whole pixel values, so the colour of a partly transparent pixel has to
        // survive saving and loading too.
        EXPECT_TRUE(Same(Load(name), sheet)) << "mode " << mode;
    }
}

TEST_F(Export, GrowReplicatesEveryPixelIntoBlocksOfExactlyItsValue) {
    const auto sheet = NoisySheet(9, 7);
    ASSERT_EQ(ExportSheet(sheet, RescaleGrow, base), 0);
    const auto twice = Load("Out-hd.png"), four = Load("Out-hd2.png");
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 9; ++x) {
            const PackedColor p = ReadPixel(sheet, x, y);
            // Pixel (x, y) fills the block that starts at (4x, 4y). The last one, (8, 6), ends at
            // (35, 27), the corner of the 36 x 28 file, so the loops reach every pixel of both
            // copies.
            for (int b = 0; b < 4; ++b)
                for (int a = 0; a < 4; ++a) ASSERT_EQ(ReadPixel(four, 4 * x + a, 4 * y + b), p);
            for (int b = 0; b < 2; ++b)
                for (int a = 0; a < 2; ++a) ASSERT_EQ(ReadPixel(twice, 2 * x + a, 2 * y + b), p);
        }
    }
}

TEST_F(Export, ShrinkCopiesAreResampledFromTheFullSheet) {
    const auto sheet = NoisySheet(16, 8);
    ASSERT_EQ(ExportSheet(sheet, RescaleShrink, base), 0);
    const auto half = Load("Out-hd.png"), quarter = Load("Out.png");
    // Each channel is the mean of a 2 x 2 block, rounded down: the block at (2x, 2y)
    // for the half, the centre of the 4 x 4 block for the quarter.
    auto mean = [&](int x, int y) {
        PackedColor result = 0;
        // Each 8 bit channel is summed on its own. Added up as packed values, the carry of one
        // channel would spill into the next.
        for (int shift = 0; shift < 32; shift += 8) {
            uint32_t sum = 0;
            for (int b = 0; b < 2; ++b)
                for (int a = 0; a < 2; ++a) sum += (ReadPixel(sheet, x + a, y + b) >> shift) & 0xFF;
            result |= (sum / 4) << shift;
        }
        return result;
    };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(ReadPixel(half, x, y), mean(2 * x, 2 * y)) << x << "," << y;
    // The centre starts one pixel in: pixel (1, 0) of the quarter is the mean of columns 5 and 6
    // in rows 1 and 2.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(ReadPixel(quarter, x, y), mean(4 * x + 1, 4 * y + 1)) << x << "," << y;
}

TEST_F(Export, AnExistingFileIsReplacedWholeAndKeepsItsPermissions) {
    std::ofstream(dir / "Out.png") << "an earlier sheet";
    // Reading and writing for the owner alone is narrower than what a new file usually gets, so a
    // replacement that did not take over the permissions would be noticed.
    fs::permissions(dir / "Out.png", fs::perms::owner_read | fs::perms::owner_write);
    // As the system keeps them (on Windows only whether the file may be written).
    const fs::perms permissions = fs::status(dir / "Out.png").permissions();
    const auto sheet = NoisySheet(5, 5);
    EXPECT_EQ(ExportSheet(sheet, RescaleNone, base), 0);
    EXPECT_TRUE(Same(Load("Out.png"), sheet));
    EXPECT_EQ(fs::status(dir / "Out.png").permissions(), permissions);
    EXPECT_EQ(Files(), std::vector<std::string>{"Out.png"});
}

TEST_F(Export, AnUnwritableTargetIsSkippedReportedAndLeftAsItWas) {
    // A directory in the way cannot be written even by root; a read-only file
    // stops everyone else (on Windows, everyone).
    fs::create_directory(dir / "Out-hd.png");
    std::ofstream(dir / "Out-hd2.png") << "an earlier sheet";
    fs::permissions(dir / "Out-hd2.png", fs::perms::owner_read);
    // Root writes it all the same.
    const bool readOnlyIsWritten = static_cast<bool>(std::ofstream(dir / "Out-hd2.png", std::ios::app));
    // The probe opened the file for appending, which leaves its content alone. If that worked, the
    // read-only mark stops nobody here, so the file is removed and Out-hd2.png is written as a new
    // one.
    if (readOnlyIsWritten) {
        fs::permissions(dir / "Out-hd2.png", fs::perms::owner_all);   // Windows removes no read-only file
        fs::remove(dir / "Out-hd2.png");
    }
    ::testing::internal::CaptureStderr();
    const int32_t failures = ExportSheet(NoisySheet(4, 4), RescaleGrow, base);
    const std::string err = ::testing::internal::GetCapturedStderr();

    // The directory always counts as a failure, the read-only file only where the mark holds.
    EXPECT_EQ(failures, readOnlyIsWritten ? 1 : 2);
    EXPECT_TRUE(fs::is_directory(dir / "Out-hd.png"));
    EXPECT_NE(err.find("Out-hd.png: it is a directory"), std::string::npos) << err;
    if (!readOnlyIsWritten) {
        EXPECT_EQ(ReadFile(dir / "Out-hd2.png"), "an earlier sheet");
        EXPECT_NE(err.find("Out-hd2.png: Permission denied"), std::string::npos) << err;
    } else {
        EXPECT_EQ(Load("Out-hd2.png")->width, 16);
    }
    // A target that fails does not stop the others: Out.png is written although both larger files
    // may have been skipped.
    EXPECT_EQ(Load("Out.png")->width, 4);
    EXPECT_EQ(Files(), (std::vector<std::string>{"Out-hd.png", "Out-hd2.png", "Out.png"}));
    // Windows removes no read-only file, the folder's clean-up included.
    fs::permissions(dir / "Out-hd2.png", fs::perms::owner_all);
}

TEST_F(Export, ReplacingPutsANewFileInPlaceAndLeavesAHardLinkOfTheOldOneAsItWas) {
    // Written into in place, the old file would change under both names, and a
    // failure part-way would leave a short sheet under the final one.
    std::ofstream(dir / "keep.png") << "an earlier sheet";
    std::error_code linkError;
    fs::create_hard_link(dir / "keep.png", dir / "Out.png", linkError);
    // Not every file system allows hard links, and without one there is nothing to check here.
    if (linkError) GTEST_SKIP() << "no hard link can be made here: " << linkError.message();
    const auto sheet = NoisySheet(5, 5);
    ASSERT_EQ(ExportSheet(sheet, RescaleNone, base), 0);

    EXPECT_EQ(ReadFile(dir / "keep.png"), "an earlier sheet");
    // The comparison is about the identity of the files, not their content, so it tells whether
    // the two names still lead to the same file.
    EXPECT_FALSE(fs::equivalent(dir / "keep.png", dir / "Out.png")) << "Out.png is a new file";
    EXPECT_TRUE(Same(Load("Out.png"), sheet));
}

// The names the export tries for its temporary are ".kgs-planted1.tmp",
// ".kgs-planted2.tmp", ...; how many it tried for one 3 x 3 sheet.
int ExportTryingPlantedNames(const String& base) {
    int calls = 0;
    SetTemporaryLetters([&] { return "planted" + std::to_string(++calls); });
    // A failed EXPECT lets the function go on, so the reset below is still reached. The lambda
    // refers to the local variable calls and must not stay installed after the return.
    EXPECT_EQ(ExportSheet(NoisySheet(3, 3), RescaleNone, base), 0);
    SetTemporaryLetters(nullptr);
    return calls;
}

TEST_F(Export, AFilePlantedAtTheTemporaryNameIsNeverWrittenOverAndAnotherNameIsTaken) {
    std::ofstream(dir / ".kgs-planted1.tmp") << "someone else's";
    EXPECT_EQ(ExportTryingPlantedNames(base), 2) << "the first name was taken, the second was free";
    EXPECT_EQ(ReadFile(dir / ".kgs-planted1.tmp"), "someone else's");
    EXPECT_EQ(Load("Out.png")->width, 3);
    // The planted file is not cleared away either, and the second temporary name is gone once the
    // export is done.
    EXPECT_EQ(Files(), (std::vector<std::string>{".kgs-planted1.tmp", "Out.png"}));
}

TEST_F(Export, ALinkPlantedAtTheTemporaryNameIsNeverWrittenThroughAndAnotherNameIsTaken) {
    // Outside the folder, as a file the attacker could not write themselves.
    const fs::path victim = dir.u8string() + u8"-victim";
    std::ofstream(victim) << "not yours";
    std::error_code linkError;
    fs::create_symlink(victim, dir / ".kgs-planted1.tmp", linkError);
    if (linkError) GTEST_SKIP() << "no symbolic link can be made here: " << linkError.message();
    EXPECT_EQ(ExportTryingPlantedNames(base), 2) << "the first name met a link, the second was free";
    EXPECT_EQ(ReadFile(victim), "not yours");
    EXPECT_EQ(fs::read_symlink(dir / ".kgs-planted1.tmp"), victim);
    // symlink_status does not follow links, so this would fail if the planted link itself had been
    // moved to the final name.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "Out.png")));
    EXPECT_EQ(Files(), (std::vector<std::string>{".kgs-planted1.tmp", "Out.png"}));
    fs::remove(victim);
}

TEST_F(Export, NamesInAnyScriptAreWrittenAsGivenWithTheirAtlasData) {
    const std::string name = "galaxies-\u00df-\u661f";   // galaxies-ß-星
    // An atlas without cells is enough, because only the image name in the JSON is checked.
    // Passing its address is what makes ExportSheet write the .json file next to the image.
    const AtlasSheet atlas{};
    EXPECT_EQ(ExportSheet(NoisySheet(4, 4), RescaleNone, String::FromUtf8Buffer(Utf8(dir / Utf8Path(name)).c_str()), &atlas),
              0);
    EXPECT_EQ(Files(), (std::vector<std::string>{name + ".json", name + ".png"}));
    EXPECT_EQ(Load(name + ".png")->width, 4);
    EXPECT_NE(ReadFile(dir / Utf8Path(name + ".json")).find("\"image\": \"" + name + ".png\""), std::string::npos);
}

TEST_F(Export, ANameAsLongAsTheSystemAllowsIsWritten) {
    // 251 characters and ".png": 255, the longest name a file may have here.
    const std::string name(251, 'n');
    // A temporary name formed by adding to the final one would be longer than the system allows,
    // so this passes only if the temporary name does not grow with the target's.
    EXPECT_EQ(WritePngFileSafely(NoisySheet(2, 2), String::FromUtf8Buffer(Utf8(dir / name).c_str()) + ".png"), "");
    EXPECT_EQ(Files(), std::vector<std::string>{name + ".png"});
}

TEST(WhyNotExportable, NamesTheFirstFileTooLargeToMake) {
    struct Case {
        int32_t width, height, mode;
        const char* expected;   // empty: every file can be made
    };
    // With 4 bytes a pixel, 32768 x 16384 is exactly 2 GiB and already refused, while 8191 x 4096
    // grows to 32764 x 16384 and just fits. Where several files are too large the smallest is
    // named: for 16384 x 16384 that is Out-hd.png, not Out-hd2.png. The last case shows that the
    // size has to be worked out in more than 32 bits, since four times that width does not fit
    // into int32_t.
    const Case cases[] = {
        {8192, 4096, RescaleGrow, "Out-hd2.png would be 32768 x 16384 pixels, more than an image can hold here (2 GiB)"},
        {16384, 16384, RescaleGrow, "Out-hd.png would be 32768 x 32768 pixels, more than an image can hold here (2 GiB)"},
        {8191, 4096, RescaleGrow, ""},
        {8192, 4096, RescaleShrink, ""},
        {8192, 4096, RescaleNone, ""},
        {32768, 16384, RescaleNone, "Out.png would be 32768 x 16384 pixels, more than an image can hold here (2 GiB)"},
        {32768, 16384, RescaleShrink, "Out-hd2.png would be 32768 x 16384 pixels, more than an image can hold here (2 GiB)"},
        {2147483647, 1, RescaleGrow, "Out.png would be 2147483647 x 1 pixels, more than an image can hold here (2 GiB)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " mode " + std::to_string(c.mode));
        EXPECT_EQ(WhyNotExportable(c.width, c.height, c.mode, "Out").ToUtf8Buffer(), c.expected);
    }
}

TEST_F(Export, AMissingDirectoryIsReportedWithItsReason) {
    // Neither "Out" nor "nowhere" exists as a folder, and the writer does not create them. The
    // reason returned is the system's own text, without the file name.
    const String reason = WritePngFileSafely(NoisySheet(2, 2), base + "/nowhere/x.png");
    EXPECT_EQ(reason, "No such file or directory");
}

}  // namespace
}  // namespace kestrel
