// galaxy-sheet without a window: runs with no display at all, fixed seeds,
// several sheets, atlas JSON read back by Python's json module, and a cell
// painted again from its recorded state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <regex>
#include <sstream>

#include "tests/support/png_file.h"
#include "tests/support/process.h"
#include "tests/support/x_display.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string tool = std::string(KGS_BIN_DIR) + "/galaxy-sheet";
const std::string atlasReader = std::string(KGS_SOURCE_DIR) + "/tests/e2e/atlas_frames.py";

struct Frame {
    std::string name;
    int x = 0, y = 0, w = 0, h = 0, rotated = 0, trimmed = 0, cell = 0, style = 0, hue = 0;
    long state = 0;
    std::string cellSeed;
};

struct Atlas {
    std::string image;
    int width = 0, height = 0;
    std::string scale;
    std::vector<Frame> frames;
    std::vector<std::pair<std::string, std::vector<std::string>>> animations;   // in file order
};

// A directory of its own with a copy of the tool (which works in its own
// directory) and a settings file; runs it with no display in the environment.
class Batch {
public:
    explicit Batch(const std::string& settings) {
        fs::copy_file(tool, Path("galaxy-sheet"));
        Settings(settings);
    }
    void Settings(const std::string& settings) const {
        std::ofstream(Path("settings.ini"), std::ios::binary) << settings;
    }
    std::string Path(const std::string& name) const { return dir_ / name; }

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
                lines >> f.name >> f.x >> f.y >> f.w >> f.h >> f.rotated >> f.trimmed >> f.cell >> f.style >> f.hue >> f.state >>
                    f.cellSeed;
                atlases.back().frames.push_back(f);
            } else if (kind == "animation" && !atlases.empty()) {
                std::pair<std::string, std::vector<std::string>> animation;
                size_t count = 0;
                lines >> animation.first >> count;
                animation.second.resize(count);
                for (std::string& name : animation.second) lines >> name;
                atlases.back().animations.push_back(animation);
            } else {
                ADD_FAILURE() << "unexpected output: " << kind;
                break;
            }
        }
        return atlases;
    }

private:
    kestrel::testing_support::TempDir dir_;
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
        const std::string bytes = ReadFile(first.Path(f));
        EXPECT_FALSE(bytes.empty()) << f;
        EXPECT_EQ(bytes, ReadFile(second.Path(f))) << f;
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
    // Without art direction, and with styles, hues and a palette, which the cell keeps.
    for (const std::string direction : {"", "Styles = spiral, double\nHues = green\nPalette = sweetie-16\n"}) {
        SCOPED_TRACE(direction);
        const std::string sizes = "Sheet Width = 160\nSheet Height = 96\nSprite Size = 32\nAtlas = json\n" + direction;
        Batch batch("Seed = 11\n" + sizes);
        ASSERT_EQ(batch.Run().exitCode, 0);
        const std::vector<Atlas> atlases = batch.ReadAtlases({"Out.json"});
        ASSERT_EQ(atlases.size(), 1u);
        ASSERT_EQ(atlases[0].frames.size(), 15u);
        const PngFile sheet = ReadPngFile(batch.Path("Out.png"));
        for (int cell : {0, 7, 14}) {
            SCOPED_TRACE(cell);
            const Frame& f = atlases[0].frames[static_cast<size_t>(cell)];
            // Another seed for the run: the cell's own state alone decides its galaxy.
            batch.Settings("Seed = 99\n" + sizes + "Cell Seed = " + f.cellSeed + "\n");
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
            EXPECT_EQ(one[0].frames[0].hue, f.hue);
            EXPECT_EQ(one[0].frames[0].x, 0);
        }
        batch.Settings("Seed = 11\n" + sizes + "Cell Seed = 15:1234\n");
        const ProcessResult outside = batch.Run();
        EXPECT_EQ(outside.exitCode, 1);
        EXPECT_NE(outside.err.find("no cell 15"), std::string::npos) << outside.err;
    }
}

TEST(GalaxySheetBatch, TheDefaultLooksPaintTheGalaxiesTheToolHasAlwaysPainted) {
    // FNV-1a over the RGBA bytes of the sheet as the tool painted it before
    // galaxies could be directed: every later version must paint it alike.
    constexpr uint64_t kSeed7 = 0x3dc09e3987d27aedu;
    const std::string sheet = "Seed = 7\nSheet Width = 256\nSheet Height = 128\nAtlas = json\n";
    Batch plain(sheet), spelledOut(sheet + "Styles = spiral, 3, grey, pale\nHues = 0-360\n"),
        classic(sheet + "Styles = classic\nTilt = 90\n");
    ASSERT_EQ(plain.Run().exitCode, 0);
    ASSERT_EQ(spelledOut.Run().exitCode, 0);
    ASSERT_EQ(classic.Run().exitCode, 0);
    for (const char* file : {"Out.png", "Out.json"}) {
        EXPECT_EQ(ReadFile(plain.Path(file)), ReadFile(spelledOut.Path(file))) << file;
        EXPECT_EQ(ReadFile(plain.Path(file)), ReadFile(classic.Path(file))) << file;
    }
    uint64_t hash = 0xcbf29ce484222325u;
    for (uint32_t p : ReadPngFile(plain.Path("Out.png")).pixels) {
        for (int shift : {16, 8, 0, 24}) hash = (hash ^ (p >> shift & 0xFF)) * 0x100000001b3u;
    }
    EXPECT_EQ(hash, kSeed7);
}

// The hue (0 to 359 degrees) that most of a cell's coloured pixels away from
// its centre show, where the arms are and the core is not: -1 when there are none.
int ArmHue(const PngFile& png, int left, int top, int size) {
    std::vector<int> bins(36, 0);
    const double core = 0.4 * (size / 2 - 6) + 1;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const uint32_t p = png.At(left + x, top + y);
            const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
            const int high = std::max({r, g, b}), low = std::min({r, g, b});
            if (p >> 24 != 0xFF || high - low < 40 || std::hypot(x - size / 2, y - size / 2) < core) continue;
            double hue = high == r ? 60.0 * (g - b) / (high - low) : high == g ? 120 + 60.0 * (b - r) / (high - low)
                                                                                : 240 + 60.0 * (r - g) / (high - low);
            ++bins[static_cast<size_t>(std::fmod(hue + 360, 360) / 10)];
        }
    }
    const auto peak = std::max_element(bins.begin(), bins.end());
    return *peak == 0 ? -1 : static_cast<int>(peak - bins.begin()) * 10 + 5;
}

TEST(GalaxySheetBatch, StylesAndHuesDecideEveryGalaxyAsTheAtlasRecordsIt) {
    const struct {
        const char* settings;
        std::set<int> styles;
        int low, high;   // high past 360 wraps
    } cases[] = {
        {"Styles = pale, double\nHues = blue\n", {1, 3}, 210, 270},
        {"Styles = spiral\nHues = 330-30\n", {4}, 330, 390},
        {"Styles = 2,4\nHues = 60-180\nSeed = 8\n", {2, 4}, 60, 180},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        Batch batch(std::string("Seed = 5\nSheet Width = 512\nSheet Height = 256\nAtlas = json\n") + c.settings);
        const ProcessResult result = batch.Run();
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const std::vector<Atlas> atlases = batch.ReadAtlases({"Out.json"});
        ASSERT_EQ(atlases.size(), 1u);
        ASSERT_EQ(atlases[0].frames.size(), 32u);
        const PngFile sheet = ReadPngFile(batch.Path("Out.png"));
        std::set<int> seen;
        for (const Frame& f : atlases[0].frames) {
            SCOPED_TRACE(f.name);
            seen.insert(f.style);
            EXPECT_LE((f.hue - c.low + 360) % 360, c.high - c.low) << "hue " << f.hue;
            // What the eye sees: the arms' hue, within the ramp's bend of the recorded one.
            const int shown = ArmHue(sheet, f.x, f.y, f.w);
            const int apart = std::abs((shown - f.hue + 540) % 360 - 180);
            EXPECT_LE(apart, 20) << "recorded hue " << f.hue << ", arms show " << shown << ", style " << f.style;
        }
        EXPECT_EQ(seen, c.styles);
    }
}

// The names of the PNG files in a folder.
std::vector<std::string> PngFiles(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() == ".png") names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(GalaxySheetBatch, WithAPaletteEveryFileHoldsOnlyItsColoursAsAnIndexedPng) {
    const std::set<uint32_t> sweetie = {0x1A1C2C, 0x5D275D, 0xB13E53, 0xEF7D57, 0xFFCD75, 0xA7F070, 0x38B764, 0x257179,
                                        0x29366F, 0x3B5DC9, 0x41A6F6, 0x73EFF7, 0xF4F4F4, 0x94B0C2, 0x566C86, 0x333C57};
    const std::set<uint32_t> five = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    const struct {
        const char* settings;
        std::set<uint32_t> palette;   // empty: auto, at most maxColours of the run's own
        size_t maxColours, files;
        const char* sheet;            // the file that holds the sheet at its own size
    } cases[] = {
        {"Palette = sweetie-16\nRescale = shrink\nSpin Frames = 4\n", sweetie, 16, 6, "Out-hd2.png"},
        {"Palette = five.hex\nDither = ordered\nRescale = grow\n", five, 5, 3, "Out.png"},
        {"Palette = #000000, #ff0000 #00ff00,#0000ff, #FFFFFF\nDither = ordered\n", five, 5, 1, "Out.png"},
        {"Palette = auto:8\nSpin Frames = 2\n", {}, 8, 2, "Out.png"},
    };
    const std::string sheet = "Seed = 4\nSheet Width = 192\nSheet Height = 128\n";
    Batch plain(sheet);
    ASSERT_EQ(plain.Run().exitCode, 0);
    const PngFile unmapped = ReadPngFile(plain.Path("Out.png"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        Batch batch(sheet + c.settings);
        std::ofstream(batch.Path("five.hex")) << "000000\nff0000\n00ff00\n0000ff\nffffff\n";
        const ProcessResult result = batch.Run();
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const std::vector<std::string> files = PngFiles(batch.Path(""));
        EXPECT_EQ(files.size(), c.files);
        std::set<uint32_t> used;
        for (const std::string& file : files) {
            SCOPED_TRACE(file);
            const PngFile png = ReadPngFile(batch.Path(file));
            EXPECT_EQ(png.colorType, 3) << "indexed";
            int strays = 0;
            for (uint32_t p : png.pixels) {
                if (p == 0) continue;
                used.insert(p & 0xFFFFFF);
                strays += p >> 24 != 0xFF || (!c.palette.empty() && !c.palette.count(p & 0xFFFFFF));
            }
            EXPECT_EQ(strays, 0) << "pixels neither transparent nor a palette colour";
        }
        EXPECT_LE(used.size(), c.maxColours);
        EXPECT_GE(used.size(), std::min<size_t>(c.maxColours, 4)) << "the galaxies take several of the colours";
        // The galaxies keep their shapes: transparent exactly where the sheet without a palette is.
        const PngFile mapped = ReadPngFile(batch.Path(c.sheet));
        ASSERT_EQ(mapped.pixels.size(), unmapped.pixels.size());
        int moved = 0;
        for (size_t i = 0; i < mapped.pixels.size(); ++i) moved += (mapped.pixels[i] == 0) != (unmapped.pixels[i] == 0);
        EXPECT_EQ(moved, 0);
    }
}

TEST(GalaxySheetBatch, ADirectionThatCannotBeFollowedPaintsAndWritesNothing) {
    std::string many;
    for (int i = 0; i < 257; ++i) many += "102030\n";
    const struct {
        const char* settings;
        const char* err;
    } cases[] = {
        {"Styles = spiral, nebula\n", "Styles = spiral, nebula cannot be used; nebula is not a style"},
        {"Styles = SBe\n", "Styles = SBe cannot be used; SBe is not a style"},
        {"Styles = hubble\nTilt = 30-95\n", "Tilt = 30-95 cannot be used; write low-high in degrees from 0"},
        {"Hues = 120-120\n", "Hues = 120-120 cannot be used; the range is empty"},
        {"Hues = teal\n", "Hues = teal cannot be used; write low-high"},
        {"Palette = missing.hex\n", "missing.hex: No such file or directory; nothing was painted"},
        {"Palette = empty.hex\n", "empty.hex: it holds no colour; nothing was painted"},
        {"Palette = many.hex\n", "many.hex: it holds more than 256 colours; nothing was painted"},
        {"Palette = bad.gpl\n", "bad.gpl: line 3 is not a colour (red green blue, 0 to 255): \"12 34\"; nothing"},
        {"Palette = rainbow\n", "Palette = rainbow cannot be used; use a built-in palette"},
        {"Palette = pico-8\nDither = diffusion\n", "Dither = diffusion cannot be used; it is none or ordered"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        Batch batch(std::string("Seed = 1\nSheet Width = 128\nSheet Height = 64\n") + c.settings);
        std::ofstream(batch.Path("empty.hex")) << "";
        std::ofstream(batch.Path("many.hex")) << many;
        std::ofstream(batch.Path("bad.gpl")) << "GIMP Palette\n12 34 56\n12 34\n";
        const ProcessResult result = batch.Run();
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(PngFiles(batch.Path("")).empty());
    }
}

TEST(GalaxySheetBatch, CellsRepaintTheListedCellsOnlyAndTheAtlasGivesTheCuratedSheetBack) {
    const std::string sizes = "Sheet Width = 256\nSheet Height = 128\nSprite Size = 32\nAtlas = json\n";
    Batch plain("Seed = 21\n" + sizes), other("Seed = 22\n" + sizes);
    ASSERT_EQ(plain.Run().exitCode, 0);
    ASSERT_EQ(other.Run().exitCode, 0);
    const std::vector<Atlas> plainAtlas = plain.ReadAtlases({"Out.json"}), otherAtlas = other.ReadAtlases({"Out.json"});
    ASSERT_EQ(plainAtlas.size(), 1u);
    ASSERT_EQ(otherAtlas.size(), 1u);
    ASSERT_EQ(plainAtlas[0].frames.size(), 32u);
    // Three cells take the other sheet's galaxies at the same places.
    const std::set<int> listed = {3, 17, 31};
    std::string cells;
    for (int cell : listed) cells += (cells.empty() ? "" : ", ") + otherAtlas[0].frames[static_cast<size_t>(cell)].cellSeed;
    Batch curated("Seed = 21\n" + sizes + "Cells = " + cells + "\n");
    const ProcessResult result = curated.Run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The summary names what paints the sheet again: its seed and the cells listed.
    EXPECT_TRUE(std::regex_search(result.out, std::regex(", seed 21, \\d+\\.\\d\\d s; Cells = " + cells + "\n$")))
        << result.out;
    const PngFile mine = ReadPngFile(curated.Path("Out.png")), before = ReadPngFile(plain.Path("Out.png")),
                  theirs = ReadPngFile(other.Path("Out.png"));
    const std::vector<Atlas> atlas = curated.ReadAtlases({"Out.json"});
    ASSERT_EQ(atlas.size(), 1u);
    for (int cell = 0; cell < 32; ++cell) {
        SCOPED_TRACE(cell);
        const Frame& f = atlas[0].frames[static_cast<size_t>(cell)];
        const bool in = listed.count(cell) > 0;
        EXPECT_EQ(Crop(mine, f.x, f.y, f.w, f.h), Crop(in ? theirs : before, f.x, f.y, f.w, f.h));
        EXPECT_EQ(f.state, (in ? otherAtlas : plainAtlas)[0].frames[static_cast<size_t>(cell)].state);
    }
    // Every cell from the curated atlas, under another seed: the same files, byte for byte.
    std::string all;
    for (const Frame& f : atlas[0].frames) all += (all.empty() ? "" : ",") + f.cellSeed;
    Batch again("Seed = 99\n" + sizes + "Cells = " + all + "\n");
    ASSERT_EQ(again.Run().exitCode, 0);
    for (const char* file : {"Out.png", "Out.json"}) EXPECT_EQ(ReadFile(again.Path(file)), ReadFile(curated.Path(file))) << file;
}

// A pair named for one of the seed's sheets changes that sheet alone; one
// named for every sheet changes each, but where a sheet has its own.
TEST(GalaxySheetBatch, CellsNamedForOneSheetChangeThatSheetAlone) {
    const std::string settings = "Seed = 7\nSheets = 3\nSheet Width = 128\nSheet Height = 64\nSprite Size = 32\n";
    Batch plain(settings), one(settings + "Cells = 2/5:99\n"), each(settings + "Cells = 5:99, 3/5:1234\n");
    for (const Batch* batch : {&plain, &one, &each}) {
        const ProcessResult result = batch->Run();
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    const auto sheet = [](const Batch& batch, int number) {
        return ReadPngFile(batch.Path("Out-" + std::to_string(number) + ".png"));
    };
    const auto cell = [](const PngFile& png, int index) { return Crop(png, index % 4 * 32, index / 4 * 32, 32, 32); };
    const auto changed = [&](const PngFile& a, const PngFile& b) {
        std::set<int> cells;
        for (int index = 0; index < 8; ++index) {
            if (cell(a, index) != cell(b, index)) cells.insert(index);
        }
        return cells;
    };
    for (int number = 1; number <= 3; ++number) {
        SCOPED_TRACE(number);
        EXPECT_EQ(changed(sheet(plain, number), sheet(one, number)), number == 2 ? std::set<int>{5} : std::set<int>{});
        EXPECT_EQ(changed(sheet(plain, number), sheet(each, number)), std::set<int>{5});
    }
    EXPECT_EQ(cell(sheet(one, 2), 5), cell(sheet(each, 1), 5)) << "state 99 on sheet 2 and on sheet 1";
    EXPECT_EQ(cell(sheet(each, 1), 5), cell(sheet(each, 2), 5));
    EXPECT_NE(cell(sheet(each, 3), 5), cell(sheet(each, 1), 5)) << "sheet 3's own pair does not win";
}

TEST(GalaxySheetBatch, CellsThatCannotBeFollowedPaintNothing) {
    const struct {
        const char* cells;
        const char* err;
    } cases[] = {
        {"3-5", "Cells = 3-5 cannot be used; \"3-5\" is not index:state or sheet/index:state (a state from 1 to 2147483646); nothing was painted\n"},
        {"3:0", "Cells = 3:0 cannot be used; \"3:0\" is not index:state or sheet/index:state (a state from 1 to 2147483646); nothing was painted\n"},
        {"3:5, 3:6", "Cells = 3:5, 3:6 cannot be used; cell 3 is listed twice; nothing was painted\n"},
        {"8:5", "Cells: the sheet has no cell 8 (its cells are 0 to 7); nothing was painted\n"},
        {"2/8:5", "Cells: the sheet has no cell 8 (its cells are 0 to 7); nothing was painted\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cells);
        Batch batch(std::string("Seed = 1\nSheet Width = 128\nSheet Height = 64\nSprite Size = 32\nCells = ") + c.cells + "\n");
        const ProcessResult result = batch.Run();
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
        EXPECT_TRUE(PngFiles(batch.Path("")).empty());
    }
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

TEST(GalaxySheetBatch, SpinStripsReplayEveryCellTurnedWithTurnZeroTheSheetsCell) {
    constexpr int kCell = 32, kColumns = 3, kRows = 2, kTurns = 4;
    const std::string settings = "Seed = 31\nSheet Width = 96\nSheet Height = 64\nSprite Size = 32\nSheets = 2\n";
    Batch batch(settings + "Atlas = json\nSpin Frames = 4\n");
    const ProcessResult result = batch.Run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("Out-1.png, Out-1.json, Out-1-spin.png, Out-1-spin.json: sheet 96 x 64"),
              std::string::npos)
        << result.out;

    const PngFile sheet = ReadPngFile(batch.Path("Out-1.png"));
    const PngFile strip = ReadPngFile(batch.Path("Out-1-spin.png"));
    ASSERT_EQ(strip.width, kTurns * kCell);
    ASSERT_EQ(strip.height, kColumns * kRows * kCell);
    int turnedCellsThatDiffer = 0;
    for (int cell = 0; cell < kColumns * kRows; ++cell) {
        SCOPED_TRACE("cell " + std::to_string(cell));
        const auto painted = Crop(sheet, cell % kColumns * kCell, cell / kColumns * kCell, kCell, kCell);
        EXPECT_EQ(Crop(strip, 0, cell * kCell, kCell, kCell), painted);
        for (int turn = 1; turn < kTurns; ++turn)
            turnedCellsThatDiffer += Crop(strip, turn * kCell, cell * kCell, kCell, kCell) != painted;
    }
    EXPECT_GT(turnedCellsThatDiffer, kColumns * kRows * (kTurns - 1) / 2);

    // The frames tile the strip row by row, and every galaxy is an animation of its turns in order.
    const std::vector<Atlas> atlases = batch.ReadAtlases({"Out-1-spin.json"});
    ASSERT_EQ(atlases.size(), 1u);
    const Atlas& atlas = atlases[0];
    EXPECT_EQ(atlas.image, "Out-1-spin.png");
    ASSERT_EQ(atlas.frames.size(), size_t{kColumns * kRows * kTurns});
    ASSERT_EQ(atlas.animations.size(), size_t{kColumns * kRows});
    for (int cell = 0; cell < kColumns * kRows; ++cell) {
        const std::string galaxy = "Out-1-spin/galaxy-" + std::to_string(cell);
        EXPECT_EQ(atlas.animations[cell].first, galaxy);
        ASSERT_EQ(atlas.animations[cell].second.size(), size_t{kTurns});
        for (int turn = 0; turn < kTurns; ++turn) {
            const Frame& f = atlas.frames[cell * kTurns + turn];
            EXPECT_EQ(f.name, galaxy + "-" + std::to_string(turn));
            EXPECT_EQ(atlas.animations[cell].second[turn], f.name);
            EXPECT_EQ(std::vector<int>({f.x, f.y, f.w, f.h, f.cell}),
                      std::vector<int>({turn * kCell, cell * kCell, kCell, kCell, cell}));
        }
    }

    // Painting the strips neither changes the next sheet nor varies from run to run.
    const std::string firstStrip = ReadFile(batch.Path("Out-1-spin.png"));
    const std::string secondSheet = ReadFile(batch.Path("Out-2.png"));
    ASSERT_EQ(batch.Run().exitCode, 0);
    EXPECT_EQ(ReadFile(batch.Path("Out-1-spin.png")), firstStrip);
    EXPECT_EQ(ReadFile(batch.Path("Out-2-spin.json")).empty(), false);
    batch.Settings(settings);
    ASSERT_EQ(batch.Run().exitCode, 0);
    EXPECT_EQ(ReadFile(batch.Path("Out-2.png")), secondSheet);
}

// The Hubble kinds turn too: each strip's first turn is the sheet's cell, and
// both atlases give every frame its Hubble type beside the style.
TEST(GalaxySheetBatch, HubbleKindsSpinFromTheirSheetsCellsAndTheAtlasNamesTheirType) {
    constexpr int kCell = 32, kCells = 6, kTurns = 3;
    Batch batch("Seed = 32\nSheet Width = 96\nSheet Height = 64\nSprite Size = 32\nStyles = hubble\n"
                "Atlas = json\nSpin Frames = 3\n");
    const ProcessResult result = batch.Run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const PngFile sheet = ReadPngFile(batch.Path("Out.png"));
    const PngFile strip = ReadPngFile(batch.Path("Out-spin.png"));
    for (int cell = 0; cell < kCells; ++cell) {
        EXPECT_EQ(Crop(strip, 0, cell * kCell, kCell, kCell), Crop(sheet, cell % 3 * kCell, cell / 3 * kCell, kCell, kCell))
            << "cell " << cell;
        EXPECT_NE(Crop(strip, kCell, cell * kCell, kCell, kCell), Crop(strip, 0, cell * kCell, kCell, kCell))
            << "cell " << cell << " does not turn";
    }
    const std::regex kind(R"re("style": (\d+),\s*"kind": "(E[0-7]|S0|S[a-d]|SB[a-d]|Irr)")re");
    for (const auto& [file, frames] : {std::pair{"Out.json", kCells}, std::pair{"Out-spin.json", kCells * kTurns}}) {
        const std::string text = ReadFile(batch.Path(file));
        int named = 0;
        for (auto m = std::sregex_iterator(text.begin(), text.end(), kind); m != std::sregex_iterator(); ++m) {
            const int style = std::stoi((*m)[1]);
            EXPECT_TRUE(style >= 5 && style <= 15) << (*m)[0];
            ++named;
        }
        EXPECT_EQ(named, frames) << file;
    }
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

// Settings the run cannot carry out whole: it stops with one line and its exit
// code before anything is painted, and leaves the folder as it was.
TEST(GalaxySheetBatch, RunsThatCannotBeCarriedOutStopBeforeWritingAnything) {
    struct Case {
        const char* settings;
        int exitCode;
        const char* message;   // a pattern
    };
    const Case cases[] = {
        // The sheet fits, its quadruple copy does not.
        {"Sheet Width = 8192\nSheet Height = 4096\nSprite Width = 8192\nSprite Height = 4096\nRescale = grow\n", 2,
         "Cannot save the sheet: Out-hd2\\.png would be 32768 x 16384 pixels, more than an image can hold here "
         "\\(2 GiB\\); nothing was painted\n"},
        // The sheet and its copies fit; the quadruple copy of its spin strip, 64 turns of 256 cells, does not.
        {"Sheet Width = 16384\nSheet Height = 64\nSprite Size = 64\nSpin Frames = 64\nRescale = grow\n", 2,
         "Cannot save the sheet: Out-spin-hd2\\.png would be 16384 x 65536 pixels, more than an image can hold "
         "here \\(2 GiB\\); nothing was painted\n"},
        // A mistyped cell seed would otherwise paint a whole new sheet over the old one.
        {"Cell Seed = 13;1283746152\n", 1,
         "settings.ini: Cell Seed = 13;1283746152 cannot be used; nothing was painted \\(write it as index:state\\)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        const Batch batch(std::string("Window = off\n") + c.settings);
        std::ofstream(batch.Path("Out.png")) << "an earlier sheet";
        const ProcessResult result = batch.Run();
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_TRUE(std::regex_match(result.err, std::regex(c.message))) << result.err;
        EXPECT_TRUE(ReadFile(batch.Path("Out.png")) == "an earlier sheet") << "the earlier sheet was replaced";
        int files = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(batch.Path(""))) ++files;
        EXPECT_EQ(files, 3) << "the tool, its settings and the earlier sheet";
    }
}

TEST(GalaxySheetBatch, WorksInItsOwnFolderWhoseNameIsNotUtf8) {
    const kestrel::testing_support::TempDir temp;
    const std::string parent = temp.Path(), folder = parent + "/sheets-\xff\xfe";
    fs::create_directory(folder);
    fs::copy_file(tool, folder + "/galaxy-sheet");
    std::ofstream(folder + "/settings.ini") << "Window = off\nSheet Width = 64\nSheet Height = 64\nOutput = Named\n";
    // Started from the folder above: the settings and the file are the folder's all the same.
    const ProcessResult result = RunProcess(FindProgram("env"),
                                            {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", folder + "/galaxy-sheet"}, parent);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadPngFile(folder + "/Named.png").width, 64);
    EXPECT_FALSE(fs::exists(parent + "/Out.png"));
}

}  // namespace
