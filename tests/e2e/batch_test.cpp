// galaxy-sheet without a window: runs with no display at all, fixed seeds,
// several sheets, atlas JSON read back by Python's json module, and a cell
// painted again from its recorded state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "png_file.h"
#include "process.h"
#include "x_display.h"

namespace fs = std::filesystem;

namespace {

const std::string tool = std::string(KGS_BIN_DIR) + "/galaxy-sheet";
const std::string atlasReader = std::string(KGS_SOURCE_DIR) + "/tests/e2e/atlas_frames.py";

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct Frame {
    std::string name;
    int x = 0, y = 0, w = 0, h = 0, rotated = 0, trimmed = 0, cell = 0, style = 0;
    long state = 0;
    std::string cellSeed;
};

struct Atlas {
    std::string image;
    int width = 0, height = 0;
    std::string scale;
    std::vector<Frame> frames;
};

// A directory of its own with a copy of the tool (which works in its own
// directory) and a settings file; runs it with no display in the environment.
class Batch {
public:
    explicit Batch(const std::string& settings) {
        char dirTemplate[] = "/tmp/kgs-batch-XXXXXX";
        if (!mkdtemp(dirTemplate)) throw std::runtime_error("mkdtemp failed");
        dir_ = dirTemplate;
        fs::copy_file(tool, Path("galaxy-sheet"));
        Settings(settings);
    }
    ~Batch() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    void Settings(const std::string& settings) const {
        std::ofstream(Path("settings.ini"), std::ios::binary) << settings;
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // No DISPLAY, no WAYLAND_DISPLAY and no driver asked for: as on a build server.
    ProcessResult Run() const {
        return RunProcess(FindProgram("env"),
                          {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER", Path("galaxy-sheet")});
    }

    // The atlas files as Python's json module reads them.
    std::vector<Atlas> ReadAtlases(const std::vector<std::string>& names) const {
        std::vector<std::string> args = {atlasReader};
        for (const auto& n : names) args.push_back(Path(n));
        const ProcessResult python = RunProcess(FindProgram("python3"), args);
        EXPECT_EQ(python.exitCode, 0) << python.err;
        std::vector<Atlas> atlases;
        std::istringstream lines(python.out);
        std::string kind;
        while (lines >> kind) {
            if (kind == "file") {
                atlases.emplace_back();
                Atlas& a = atlases.back();
                lines >> a.image >> a.width >> a.height >> a.scale;
            } else if (kind == "frame" && !atlases.empty()) {
                Frame f;
                lines >> f.name >> f.x >> f.y >> f.w >> f.h >> f.rotated >> f.trimmed >> f.cell >> f.style >> f.state >>
                    f.cellSeed;
                atlases.back().frames.push_back(f);
            } else {
                ADD_FAILURE() << "unexpected output: " << kind;
                break;
            }
        }
        return atlases;
    }

private:
    std::string dir_;
};

// The pixels of a rectangle of a file.
std::vector<uint32_t> Crop(const PngFile& png, int x, int y, int w, int h) {
    std::vector<uint32_t> pixels;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) pixels.push_back(png.At(i, j));
    return pixels;
}

TEST(GalaxySheetBatch, WithoutADisplayTheSheetIsPaintedAndTheRunEndsWithZero) {
    Batch batch("Seed = 42\nSheet Width = 200\nSheet Height = 100\nSprite Size = 32\n");
    const ProcessResult result = batch.Run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::regex summary(R"(Out\.png: sheet 200 x 100, cells 32 x 32, seed 42, \d+\.\d\d s\n)");
    EXPECT_TRUE(std::regex_match(result.out, summary)) << result.out;
    const PngFile sheet = ReadPngFile(batch.Path("Out.png"));
    EXPECT_EQ(sheet.width, 200);
    EXPECT_EQ(sheet.height, 100);
    EXPECT_EQ(sheet.colorType, 6);
    // 6 x 3 whole cells, each with a galaxy; the strips to the right and below stay opaque, unkeyed.
    for (int cell = 0; cell < 18; ++cell) {
        int painted = 0;
        for (uint32_t p : Crop(sheet, cell % 6 * 32, cell / 6 * 32, 32, 32)) painted += p != 0;
        EXPECT_GT(painted, 20) << "cell " << cell;
    }
    EXPECT_EQ(sheet.At(199, 10) >> 24, 0xFFu);
    EXPECT_EQ(sheet.At(10, 99) >> 24, 0xFFu);
}

TEST(GalaxySheetBatch, TheSameSeedGivesTheSameBytesAnotherSeedAnotherSheet) {
    const std::string settings = "Window = off\nSheet Width = 128\nSheet Height = 128\nSprite Size = 32\n"
                                 "Rescale = grow\nAtlas = json\n";
    const std::vector<std::string> files = {"Out.png", "Out-hd.png", "Out-hd2.png",
                                            "Out.json", "Out-hd.json", "Out-hd2.json"};
    Batch first(settings + "Seed = 7\n"), second(settings + "Random Seed = 7\n"), other(settings + "Seed = 8\n");
    for (const Batch* b : {&first, &second, &other}) ASSERT_EQ(b->Run().exitCode, 0);
    for (const auto& f : files) {
        const std::string bytes = ReadBytes(first.Path(f));
        EXPECT_FALSE(bytes.empty()) << f;
        EXPECT_EQ(bytes, ReadBytes(second.Path(f))) << f;
    }
    EXPECT_NE(ReadPngFile(first.Path("Out.png")).pixels, ReadPngFile(other.Path("Out.png")).pixels);
}

TEST(GalaxySheetBatch, AtlasFramesCutThePaintedCellsOfEveryFile) {
    struct Case {
        const char* rescale;
        std::vector<std::string> files;   // sheet first
        std::vector<int> numerator, denominator;
        std::vector<std::string> scale;
    };
    const Case cases[] = {
        {"grow", {"Out", "Out-hd", "Out-hd2"}, {1, 2, 4}, {1, 1, 1}, {"1", "2", "4"}},
        {"shrink", {"Out-hd2", "Out-hd", "Out"}, {1, 1, 1}, {1, 2, 4}, {"1", "0.5", "0.25"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rescale);
        Batch batch(std::string("Seed = 3\nSheet Width = 200\nSheet Height = 100\nSprite Size = 32\nAtlas = json\n") +
                    "Rescale = " + c.rescale + "\n");
        const ProcessResult result = batch.Run();
        ASSERT_EQ(result.exitCode, 0) << result.err;
        std::vector<std::string> jsons;
        for (const auto& f : c.files) jsons.push_back(f + ".json");
        const std::vector<Atlas> atlases = batch.ReadAtlases(jsons);
        ASSERT_EQ(atlases.size(), 3u);
        const PngFile sheet = ReadPngFile(batch.Path(c.files[0] + ".png"));
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(c.files[i]);
            const Atlas& a = atlases[i];
            const PngFile png = ReadPngFile(batch.Path(c.files[i] + ".png"));
            EXPECT_EQ(a.image, c.files[i] + ".png");
            EXPECT_EQ(a.width, png.width);
            EXPECT_EQ(a.height, png.height);
            EXPECT_EQ(a.scale, c.scale[i]);
            ASSERT_EQ(a.frames.size(), 18u);
            const auto scaled = [&](int v) { return v * c.numerator[i] / c.denominator[i]; };
            for (int cell = 0; cell < 18; ++cell) {
                const Frame& f = a.frames[static_cast<size_t>(cell)];
                SCOPED_TRACE(f.name);
                const int left = cell % 6 * 32, top = cell / 6 * 32;
                EXPECT_EQ(f.name, "Out/galaxy-" + std::to_string(cell));
                EXPECT_EQ(f.cell, cell);
                EXPECT_EQ(f.x, scaled(left));
                EXPECT_EQ(f.y, scaled(top));
                EXPECT_EQ(f.w, scaled(left + 32) - scaled(left));
                EXPECT_EQ(f.h, scaled(top + 32) - scaled(top));
                EXPECT_EQ(f.rotated + f.trimmed, 0);
                EXPECT_GE(f.style, 1);
                EXPECT_LE(f.style, 4);
                EXPECT_EQ(f.cellSeed, std::to_string(cell) + ":" + std::to_string(f.state));
                EXPECT_EQ(f.state, atlases[0].frames[static_cast<size_t>(cell)].state);
                if (c.numerator[i] > 1) {
                    // A grown copy's frame is the sheet's cell, every pixel replicated.
                    const int k = c.numerator[i];
                    int differing = 0;
                    for (int y = 0; y < f.h; ++y)
                        for (int x = 0; x < f.w; ++x)
                            differing += png.At(f.x + x, f.y + y) != sheet.At(left + x / k, top + y / k);
                    EXPECT_EQ(differing, 0);
                }
            }
        }
    }
}

TEST(GalaxySheetBatch, ACellPaintedAgainFromItsRecordedStateIsTheSheetsCell) {
    const std::string settings = "Seed = 11\nSheet Width = 160\nSheet Height = 96\nSprite Size = 32\nAtlas = json\n";
    Batch batch(settings);
    ASSERT_EQ(batch.Run().exitCode, 0);
    const std::vector<Atlas> atlases = batch.ReadAtlases({"Out.json"});
    ASSERT_EQ(atlases.size(), 1u);
    ASSERT_EQ(atlases[0].frames.size(), 15u);
    const PngFile sheet = ReadPngFile(batch.Path("Out.png"));
    for (int cell : {0, 7, 14}) {
        SCOPED_TRACE(cell);
        const Frame& f = atlases[0].frames[static_cast<size_t>(cell)];
        // Another seed for the run: the cell's own state alone decides its galaxy.
        batch.Settings("Seed = 99\nSheet Width = 160\nSheet Height = 96\nSprite Size = 32\nAtlas = json\nCell Seed = " +
                       f.cellSeed + "\n");
        const ProcessResult result = batch.Run();
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const std::string name = "Out-cell-" + std::to_string(cell);
        EXPECT_NE(result.out.find(name + ".png, " + name + ".json: "), std::string::npos) << result.out;
        EXPECT_NE(result.out.find("cell seed " + f.cellSeed), std::string::npos) << result.out;
        const PngFile again = ReadPngFile(batch.Path(name + ".png"));
        ASSERT_EQ(again.width, 32);
        ASSERT_EQ(again.height, 32);
        EXPECT_EQ(again.pixels, Crop(sheet, f.x, f.y, f.w, f.h));
        const std::vector<Atlas> one = batch.ReadAtlases({name + ".json"});
        ASSERT_EQ(one.size(), 1u);
        ASSERT_EQ(one[0].frames.size(), 1u);
        EXPECT_EQ(one[0].frames[0].cellSeed, f.cellSeed);
        EXPECT_EQ(one[0].frames[0].style, f.style);
        EXPECT_EQ(one[0].frames[0].x, 0);
    }
    batch.Settings(settings + "Cell Seed = 15:1234\n");
    const ProcessResult outside = batch.Run();
    EXPECT_EQ(outside.exitCode, 1);
    EXPECT_NE(outside.err.find("no cell 15"), std::string::npos) << outside.err;
}

TEST(GalaxySheetBatch, SeveralSheetsAreNumberedAndDiffer) {
    Batch batch("Window = off\nSeed = 5\nSheets = 2\nSheet Width = 64\nSheet Height = 64\nSprite Size = 32\n");
    const ProcessResult result = batch.Run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_FALSE(fs::exists(batch.Path("Out.png")));
    EXPECT_NE(ReadPngFile(batch.Path("Out-1.png")).pixels, ReadPngFile(batch.Path("Out-2.png")).pixels);
    const std::regex summary(R"(Out-1\.png: sheet 64 x 64, cells 32 x 32, sheet 1 of 2, seed 5, \d+\.\d\d s\n)"
                             R"(Out-2\.png: sheet 64 x 64, cells 32 x 32, sheet 2 of 2, seed 5, \d+\.\d\d s\n)");
    EXPECT_TRUE(std::regex_match(result.out, summary)) << result.out;
}

// Engines keep the frames of every loaded file in one table: the sheets of a
// run must not share a frame name, the scaled copies of one sheet name theirs alike.
TEST(GalaxySheetBatch, TwoSheetsShareNoFrameNameTheirScaledCopiesShareAll) {
    Batch batch("Seed = 5\nSheets = 2\nSheet Width = 64\nSheet Height = 64\nSprite Size = 32\nAtlas = json\n"
                "Rescale = grow\n");
    ASSERT_EQ(batch.Run().exitCode, 0);
    std::map<std::string, std::vector<std::string>> names;   // file -> frame names
    for (const std::string sheet : {"Out-1", "Out-2"}) {
        for (const std::string suffix : {"", "-hd", "-hd2"}) {
            const std::vector<Atlas> atlases = batch.ReadAtlases({sheet + suffix + ".json"});
            ASSERT_EQ(atlases.size(), 1u);
            for (const Frame& f : atlases[0].frames) names[sheet + suffix].push_back(f.name);
        }
    }
    EXPECT_EQ(names["Out-1"], (std::vector<std::string>{"Out-1/galaxy-0", "Out-1/galaxy-1", "Out-1/galaxy-2",
                                                         "Out-1/galaxy-3"}));
    for (const std::string sheet : {"Out-1", "Out-2"}) {
        EXPECT_EQ(names[sheet + "-hd"], names[sheet]);
        EXPECT_EQ(names[sheet + "-hd2"], names[sheet]);
    }
    for (const std::string& first : names["Out-1"]) {
        for (const std::string& second : names["Out-2"]) EXPECT_NE(first, second);
    }
    EXPECT_EQ(names["Out-2"].size(), 4u);
}

}  // namespace
