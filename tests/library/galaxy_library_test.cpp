// The C library against the tool's own files: every galaxy, sheet and spin
// frame it paints must be the bytes the tool writes for the same state and
// looks. The tool runs as a child process, the library in this one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "kestrel_galaxy.h"
#include "tests/support/png_file.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

using kestrel::testing_support::TempDir;

const std::string kTool = std::string(KGS_BIN_DIR) + "/galaxy-sheet";

// The RGBA bytes of a width x height rectangle of a PNG file, as the library writes them.
std::vector<uint8_t> Rectangle(const PngFile& png, int left, int top, int width, int height) {
    std::vector<uint8_t> bytes;
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            const uint32_t p = png.At(x, y);
            bytes.insert(bytes.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                                       static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 24)});
        }
    }
    return bytes;
}

struct ToolCase {
    const char* name;
    std::vector<std::string> settings;   // besides Seed, Window = off, Atlas = json
    kg_looks looks;
    kg_sheet sheet;
    const char* file;                    // the sheet's files' base name
};

void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

class ToolFiles : public ::testing::TestWithParam<ToolCase> {};

// Each case paints with the tool, then asks the library for the sheet, for the
// galaxy of every cell's state and for every frame of the spin strip.
TEST_P(ToolFiles, TheLibraryPaintsTheToolsSheetCellsAndSpinFramesByteForByte) {
    const ToolCase& c = GetParam();
    constexpr int32_t kSeed = 7, kFrames = 4;
    TempDir dir;
    std::vector<std::string> args{"-o", dir.Path(), "-c", dir.Write("empty.ini", ""), "Seed=" + std::to_string(kSeed),
                                  "Window=off", "Atlas=json", "Spin Frames=" + std::to_string(kFrames)};
    args.insert(args.end(), c.settings.begin(), c.settings.end());
    const ProcessResult tool = RunProcess(kTool, args);
    ASSERT_EQ(tool.exitCode, 0) << tool.err;
    const PngFile png = ReadPngFile(dir / (std::string(c.file) + ".png"));
    const PngFile spin = ReadPngFile(dir / (std::string(c.file) + "-spin.png"));
    const nlohmann::json atlas = nlohmann::json::parse(std::ifstream(dir / (std::string(c.file) + ".json")));

    const kg_sheet& sheet = c.sheet;
    const int32_t count = kg_sheet_cell_count(&sheet);
    ASSERT_EQ(static_cast<size_t>(count), atlas["frames"].size());
    std::vector<uint8_t> pixels(size_t{4} * sheet.width * sheet.height);
    std::vector<kg_cell> cells(static_cast<size_t>(count));
    ASSERT_EQ(kg_paint_sheet(kSeed, &sheet, &c.looks, pixels.data(), size_t{4} * sheet.width, cells.data(),
                             cells.size()),
              KG_OK)
        << kg_last_error();
    EXPECT_TRUE(pixels == Rectangle(png, 0, 0, sheet.width, sheet.height)) << "the whole sheet differs";

    const int32_t w = sheet.cell_width, h = sheet.cell_height;
    // A stride wider than a row: the library must keep to its width.
    const size_t stride = size_t{4} * w + 12;
    std::vector<uint8_t> galaxy(stride * h), frame(size_t{4} * w * h);
    // With auto:N a sheet keeps to the colours of the whole sheet, which one galaxy cannot know.
    const bool ownColours = !(c.looks.palette && std::strncmp(c.looks.palette, "auto", 4) == 0);
    for (const auto& [name, entry] : atlas["frames"].items()) {
        SCOPED_TRACE(name);
        const int32_t index = entry["cell"], state = entry["state"], x = entry["frame"]["x"], y = entry["frame"]["y"];
        const kg_cell& cell = cells[static_cast<size_t>(index)];
        EXPECT_EQ(cell.index, index);
        EXPECT_EQ(cell.state, state);
        EXPECT_EQ(cell.style, entry["style"].get<int32_t>());
        EXPECT_EQ(cell.hue, entry["hue"].get<int32_t>());
        const char* kind = nullptr;
        ASSERT_EQ(kg_galaxy_kind(state, &c.looks, &kind), KG_OK) << kg_last_error();
        EXPECT_EQ(std::string(kind), entry.value("kind", ""));
        EXPECT_EQ(cell.column * w, x);
        EXPECT_EQ(cell.row * h, y);
        if (!ownColours) continue;

        kg_galaxy_look look{};
        ASSERT_EQ(kg_paint_galaxy(state, w, h, &c.looks, galaxy.data(), stride, &look), KG_OK) << kg_last_error();
        std::vector<uint8_t> rows;
        for (int32_t row = 0; row < h; ++row) {
            rows.insert(rows.end(), galaxy.begin() + static_cast<ptrdiff_t>(row * stride),
                        galaxy.begin() + static_cast<ptrdiff_t>(row * stride + size_t{4} * w));
        }
        EXPECT_TRUE(rows == Rectangle(png, x, y, w, h)) << "the galaxy of state " << state << " differs";
        EXPECT_EQ(look.style, cell.style);
        EXPECT_EQ(look.hue, cell.hue);

        // Row k of the strip is the k-th cell painted (cell k), turn t in column t.
        // The first rows are enough to see the turns; each frame is a whole galaxy's work.
        for (int32_t turn = 0; turn < kFrames && index < 8; ++turn) {
            ASSERT_EQ(kg_paint_spin_frame(state, w, h, turn, kFrames, &c.looks, frame.data(), size_t{4} * w), KG_OK)
                << kg_last_error();
            EXPECT_TRUE(frame == Rectangle(spin, turn * w, index * h, w, h)) << "spin frame " << turn << " differs";
        }
    }
    // The seed's first galaxy.
    if (sheet.number == 1) {
        EXPECT_EQ(kg_state_from_seed(kSeed), cells[0].state);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Looks, ToolFiles,
    ::testing::Values(
        ToolCase{"Default", {}, {}, {512, 512, 64, 64, 1}, "Out"},
        ToolCase{"StylesHuesPaletteDither",
                 {"Styles=spiral, double", "Hues=330-30", "Palette=sweetie-16", "Dither=ordered"},
                 {"spiral, double", "330-30", "sweetie-16", 1},
                 {512, 512, 64, 64, 1},
                 "Out"},
        ToolCase{"OddSizesWithARemainder",
                 {"Sheet Width=203", "Sheet Height=97", "Sprite Width=50", "Sprite Height=48", "Hues=blue"},
                 {nullptr, "blue", nullptr, 0},
                 {203, 97, 50, 48, 1},
                 "Out"},
        ToolCase{"HubbleSequence",
                 {"Styles=hubble, pale", "Tilt=0-60", "Sheet Width=320", "Sheet Height=192"},
                 {"hubble, pale", nullptr, nullptr, 0},
                 {320, 192, 64, 64, 1},
                 "Out"},
        ToolCase{"HubbleSequenceWithAPalette",
                 {"Styles=SBb, elliptical, Sd", "Palette=endesga-32", "Sheet Width=192", "Sheet Height=128",
                  "Sprite Size=48"},
                 {"SBb, elliptical, Sd", nullptr, "endesga-32", 0},
                 {192, 128, 48, 48, 1},
                 "Out"},
        ToolCase{"AutoPalette", {"Palette=auto:12"}, {nullptr, nullptr, "auto:12", 0}, {512, 512, 64, 64, 1}, "Out"},
        ToolCase{"SecondSheet", {"Sheets=2", "Styles=grey"}, {"grey", nullptr, nullptr, 0}, {512, 512, 64, 64, 2},
                 "Out-2"}),
    [](const ::testing::TestParamInfo<ToolCase>& info) { return std::string(info.param.name); });

// Every bad call returns its code and a message, and leaves the buffer as it
// was: the buffer is guarded by bytes that must stay untouched.
TEST(GalaxyLibrary, BadCallsReturnACodeAndAMessageAndWriteNothing) {
    constexpr size_t kGuard = 64;
    // Room for a whole 512 x 512 sheet, so that a call that should have been
    // refused shows as written bytes, not as a crash.
    std::vector<uint8_t> buffer(kGuard + 4 * 512 * 512 + kGuard, 0xA5);
    uint8_t* rgba = buffer.data() + kGuard;
    const kg_looks sprial{"sprial", nullptr, nullptr, 0};
    const kg_looks hues{nullptr, "400-20", nullptr, 0};
    const kg_looks file{nullptr, nullptr, "colours.hex", 0};
    const kg_looks dither{nullptr, nullptr, "pico-8", 2};
    const kg_sheet sheet{512, 512, 64, 64, 1}, huge{KG_MAX_SIZE + 1, 64, 64, 64, 1}, zeroth{64, 64, 64, 64, 0},
        past{64, 64, 64, 64, KG_MAX_SHEET_NUMBER + 1};
    kg_cell cells[4];
    const struct {
        const char* call;
        kg_status status;
        const char* says;
        std::function<kg_status()> run;
    } cases[] = {
        {"null buffer", KG_ERROR_NULL, "NULL",
         [&] { return kg_paint_galaxy(5, 64, 64, nullptr, nullptr, 256, nullptr); }},
        {"stride below a row", KG_ERROR_STRIDE, "stride 255",
         [&] { return kg_paint_galaxy(5, 64, 64, nullptr, rgba, 255, nullptr); }},
        {"width 0", KG_ERROR_RANGE, "width is 0",
         [&] { return kg_paint_galaxy(5, 0, 64, nullptr, rgba, 256, nullptr); }},
        {"height past the most", KG_ERROR_RANGE, "height is 16385",
         [&] { return kg_paint_galaxy(5, 64, KG_MAX_SIZE + 1, nullptr, rgba, 256, nullptr); }},
        {"state 0", KG_ERROR_RANGE, "state 0",
         [&] { return kg_paint_galaxy(0, 64, 64, nullptr, rgba, 256, nullptr); }},
        {"negative state", KG_ERROR_RANGE, "state -3",
         [&] { return kg_paint_galaxy(-3, 64, 64, nullptr, rgba, 256, nullptr); }},
        {"state past the most", KG_ERROR_RANGE, "state 2147483647",
         [&] { return kg_paint_galaxy(INT32_MAX, 64, 64, nullptr, rgba, 256, nullptr); }},
        {"unknown style", KG_ERROR_LOOKS, "sprial",
         [&] { return kg_paint_galaxy(5, 64, 64, &sprial, rgba, 256, nullptr); }},
        {"hues out of range", KG_ERROR_LOOKS, "hues",
         [&] { return kg_paint_galaxy(5, 64, 64, &hues, rgba, 256, nullptr); }},
        {"a palette file", KG_ERROR_LOOKS, "colours.hex",
         [&] { return kg_paint_galaxy(5, 64, 64, &file, rgba, 256, nullptr); }},
        {"dither 2", KG_ERROR_LOOKS, "dither is 2",
         [&] { return kg_paint_galaxy(5, 64, 64, &dither, rgba, 256, nullptr); }},
        {"kind into NULL", KG_ERROR_NULL, "kind is NULL", [&] { return kg_galaxy_kind(5, nullptr, nullptr); }},
        {"kind of an unknown style", KG_ERROR_LOOKS, "sprial",
         [&] {
             const char* kind = nullptr;
             return kg_galaxy_kind(5, &sprial, &kind);
         }},
        {"spin frame past the last", KG_ERROR_RANGE, "frame 8 of 8",
         [&] { return kg_paint_spin_frame(5, 64, 64, 8, 8, nullptr, rgba, 256); }},
        {"one spin frame", KG_ERROR_RANGE, "frame 0 of 1",
         [&] { return kg_paint_spin_frame(5, 64, 64, 0, 1, nullptr, rgba, 256); }},
        {"spin frame before the first", KG_ERROR_RANGE, "frame -1 of 8",
         [&] { return kg_paint_spin_frame(5, 64, 64, -1, 8, nullptr, rgba, 256); }},
        {"more spin frames than the most", KG_ERROR_RANGE, "frame 0 of 65",
         [&] { return kg_paint_spin_frame(5, 64, 64, 0, KG_MAX_SPIN_FRAMES + 1, nullptr, rgba, 256); }},
        {"null sheet", KG_ERROR_NULL, "sheet is NULL",
         [&] { return kg_paint_sheet(1, nullptr, nullptr, rgba, 256, nullptr, 0); }},
        {"sheet too wide", KG_ERROR_RANGE, "sheet width is 16385",
         [&] { return kg_paint_sheet(1, &huge, nullptr, rgba, 65540, nullptr, 0); }},
        {"sheet number 0", KG_ERROR_RANGE, "sheet number 0",
         [&] { return kg_paint_sheet(1, &zeroth, nullptr, rgba, 256, nullptr, 0); }},
        {"sheet number past the most", KG_ERROR_RANGE, "sheet number 65; it must be 1 to 64",
         [&] { return kg_paint_sheet(1, &past, nullptr, rgba, 256, nullptr, 0); }},
        {"sheet stride a cell's row", KG_ERROR_STRIDE, "stride 256 is less than width * 4 = 2048",
         [&] { return kg_paint_sheet(1, &sheet, nullptr, rgba, 256, nullptr, 0); }},
        {"cells array too short", KG_ERROR_CAPACITY, "64 cells",
         [&] { return kg_paint_sheet(1, &sheet, nullptr, rgba, 2048, cells, 4); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(c.run(), c.status);
        EXPECT_NE(std::string(kg_last_error()).find(c.says), std::string::npos) << kg_last_error();
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xA5; }))
            << "the buffer was written";
    }
    EXPECT_EQ(kg_sheet_cell_count(nullptr), 0);
    EXPECT_EQ(kg_sheet_cell_count(&huge), 0);
    EXPECT_EQ(kg_sheet_cell_count(&sheet), 64);
}

// Calls at the edges of their ranges are painted, and alike calls paint alike.
TEST(GalaxyLibrary, CallsAtTheEdgesOfTheirRangesArePainted) {
    std::vector<uint8_t> a(4 * 48 * 80), b(4 * 48 * 80);
    EXPECT_EQ(kg_paint_galaxy(KG_MAX_STATE, 48, 40, nullptr, a.data(), 4 * 48, nullptr), KG_OK) << kg_last_error();

    // The canvas is made anew for a taller galaxy of the same width: none is cut off.
    for (std::vector<uint8_t>* pixels : {&a, &b}) {
        ASSERT_EQ(kg_paint_galaxy(99, 32, 32, nullptr, pixels->data(), 4 * 32, nullptr), KG_OK);
        if (pixels == &b) {
            ASSERT_EQ(kg_paint_galaxy(99, 48, 40, nullptr, b.data(), 4 * 48, nullptr), KG_OK);
        }
        ASSERT_EQ(kg_paint_galaxy(99, 48, 80, nullptr, pixels->data(), 4 * 48, nullptr), KG_OK);
    }
    EXPECT_TRUE(a == b) << "the galaxy of 48 x 80 painted after one of 48 x 40 differs";

    // A sheet without the cells array, which the header allows, is the sheet with it.
    const kg_sheet sheet{128, 96, 32, 48, 2};
    std::vector<uint8_t> without(4 * 128 * 96), with(4 * 128 * 96);
    std::vector<kg_cell> cells(8);
    ASSERT_EQ(kg_paint_sheet(3, &sheet, nullptr, without.data(), 4 * 128, nullptr, 0), KG_OK) << kg_last_error();
    ASSERT_EQ(kg_paint_sheet(3, &sheet, nullptr, with.data(), 4 * 128, cells.data(), cells.size()), KG_OK);
    EXPECT_TRUE(without == with);
    const kg_sheet last{32, 32, 32, 32, KG_MAX_SHEET_NUMBER};
    EXPECT_EQ(kg_paint_sheet(3, &last, nullptr, with.data(), 4 * 32, nullptr, 0), KG_OK) << kg_last_error();
}

// The most spin frames, against the tool's strip of one galaxy.
TEST(GalaxyLibrary, SixtyFourSpinFramesAreTheToolsStrip) {
    constexpr int32_t kSize = 40;
    TempDir dir;
    const ProcessResult tool =
        RunProcess(kTool, {"-o", dir.Path(), "-c", dir.Write("empty.ini", ""), "Seed=11", "Window=off", "Atlas=json",
                           "Sheet Width=40", "Sheet Height=40", "Sprite Size=40",
                           "Spin Frames=" + std::to_string(KG_MAX_SPIN_FRAMES)});
    ASSERT_EQ(tool.exitCode, 0) << tool.err;
    const PngFile spin = ReadPngFile(dir / "Out-spin.png");
    ASSERT_EQ(spin.width, KG_MAX_SPIN_FRAMES * kSize);
    const int32_t state = nlohmann::json::parse(std::ifstream(dir / "Out.json"))["frames"].begin().value()["state"];
    std::vector<uint8_t> frame(4 * kSize * kSize);
    for (int32_t turn = 0; turn < KG_MAX_SPIN_FRAMES; ++turn) {
        ASSERT_EQ(kg_paint_spin_frame(state, kSize, kSize, turn, KG_MAX_SPIN_FRAMES, nullptr, frame.data(), 4 * kSize),
                  KG_OK)
            << kg_last_error();
        EXPECT_TRUE(frame == Rectangle(spin, turn * kSize, 0, kSize, kSize)) << "spin frame " << turn << " differs";
    }
}

// The painter is one per process: threads painting at once must each get
// their own galaxy, and a failure's message belongs to its thread.
TEST(GalaxyLibrary, ThreadsPaintingAtOnceEachGetTheirGalaxyAndTheirOwnError) {
    constexpr int32_t kStates[] = {715807858, 1508741722, 99, 123456789};
    std::vector<std::vector<uint8_t>> alone;
    for (const int32_t state : kStates) {
        std::vector<uint8_t> pixels(4 * 48 * 40);
        ASSERT_EQ(kg_paint_galaxy(state, 48, 40, nullptr, pixels.data(), 4 * 48, nullptr), KG_OK);
        alone.push_back(pixels);
    }
    std::vector<std::thread> threads;
    std::vector<int> wrong(std::size(kStates)), badErrors(std::size(kStates));
    for (size_t t = 0; t < std::size(kStates); ++t) {
        threads.emplace_back([&, t] {
            std::vector<uint8_t> pixels(4 * 48 * 40);
            for (int round = 0; round < 20; ++round) {
                // Sizes differ from thread to thread, so the canvas changes under them.
                std::vector<uint8_t> other(4 * 32 * (32 + t));
                kg_paint_galaxy(kStates[t], 32, 32 + static_cast<int32_t>(t), nullptr, other.data(), 4 * 32, nullptr);
                kg_paint_galaxy(kStates[t], 48, 40, nullptr, pixels.data(), 4 * 48, nullptr);
                wrong[t] += pixels != alone[t];
                const kg_status status = kg_paint_galaxy(kStates[t], static_cast<int32_t>(-t), 8, nullptr,
                                                         pixels.data(), 32, nullptr);
                badErrors[t] += status != KG_ERROR_RANGE ||
                                std::string(kg_last_error()) != "width is " + std::to_string(-static_cast<int>(t)) +
                                                                    "; it must be 1 to 16384";
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (size_t t = 0; t < std::size(kStates); ++t) {
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
        EXPECT_EQ(badErrors[t], 0) << "thread " << t;
    }
}

TEST(GalaxyLibrary, VersionIsTheToolsAndTheHeadersNumbers) {
    EXPECT_STREQ(kg_version(), KGS_VERSION);
    EXPECT_EQ(std::to_string(KG_VERSION_MAJOR) + "." + std::to_string(KG_VERSION_MINOR) + "." +
                  std::to_string(KG_VERSION_PATCH),
              KGS_VERSION);
}

}  // namespace
