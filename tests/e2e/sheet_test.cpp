// The galaxy-sheet executable end to end: a private X server, key presses sent
// with xdotool, the PNG files read back with libpng and the window read back
// from the server's frame buffer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "tests/e2e/sheet_fixture.h"

namespace fs = std::filesystem;

using kestrel::testing_support::GalaxySheet;
using kestrel::testing_support::Sleep;
using kestrel::testing_support::tool;

namespace {

TEST_F(GalaxySheet, DefaultSheetIsSavedKeyedAndAKeyEndsTheRun) {
    Prepare("");
    Start(512, 512);
    const PngFile sheet = WaitForFinishingMessage("Out.png");
    ASSERT_FALSE(HasFailure());

    ExpectRgbaNotInterlaced(sheet, 512, 512, "Out.png");
    ExpectKeyed(sheet, "Out.png");
    ExpectEveryCellPainted(sheet, 64);
    int transparent = 0;
    for (uint32_t p : sheet.pixels) transparent += p == 0;
    EXPECT_GT(transparent, 512 * 512 / 4) << "the background should show around the galaxies";

    EXPECT_EQ(QuitWith("q"), 0);
    EXPECT_EQ(Err(), "");
    EXPECT_FALSE(fs::exists(Path("Out-hd.png")));
    EXPECT_FALSE(fs::exists(Path("Out-hd2.png")));
}

TEST_F(GalaxySheet, RHeldAtTheEndPaintsANewSheetIntoTheSameFiles) {
    Prepare("Sheet Width = 256\nSheet Height = 128\n");
    Start(256, 128);
    const PngFile first = WaitForFinishingMessage("Out.png");
    ASSERT_FALSE(HasFailure());

    HoldRAndPress();
    const PngFile second = WaitForFinishingMessage("Out.png", &first);
    ASSERT_FALSE(HasFailure());
    ExpectRgbaNotInterlaced(second, 256, 128, "second Out.png");
    ExpectKeyed(second, "second Out.png");
    ExpectEveryCellPainted(second, 64);

    EXPECT_EQ(QuitWith("Escape"), 0);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir_)) files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Out.png", "galaxy-sheet", "settings.ini", "stderr.txt", "stdout.txt"}));

    // The second summary line says how to get the second sheet back: the seed's sheet 2.
    std::smatch line;
    const std::string out = ReadFile(Path("stdout.txt"));
    ASSERT_TRUE(std::regex_search(out, line, std::regex(R"(\n.*, seed (-?\d+)'s sheet 2, )"))) << out;
    const ProcessResult again = RunProcess(Path("galaxy-sheet"), {"-o", Path("again"), "Window=off",
                                                                  "Seed=" + line[1].str(), "Sheets=2"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(ReadPngFile(Path("again/Out-2.png")).pixels, second.pixels);
}

// A 4 x 2 grid of 64-pixel cells, the second of two sheets on show; cell 5
// (column 1, row 1) lies under the finishing message.
class Curation : public GalaxySheet {
protected:
    static constexpr int kCell = 5, kX = 64 + 20, kY = 64 + 20;
    // The state a summary line's Cells gives the cell it names, "2/5:(state)".
    static std::string StateIn(const std::string& line, const std::string& cell) {
        std::smatch state;
        return std::regex_search(line, state, std::regex("[ ,]" + cell + ":(\\d+)(,|$)")) ? state[1].str() : "";
    }

    // The pixels that differ between two sheets, by cell.
    static std::set<int> ChangedCells(const PngFile& a, const PngFile& b) {
        std::set<int> cells;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                if (a.At(x, y) != b.At(x, y)) cells.insert(y / 64 * 4 + x / 64);
        return cells;
    }
};

TEST_F(Curation, AClickPaintsANewGalaxyInThatCellOnlyARightClickGivesTheOldOneBackAndCellsPaintsTheResult) {
    base_ = "Out-2";
    Prepare("Seed = 7\nSheets = 2\nSheet Width = 256\nSheet Height = 128\nSpin Frames = 4\nAtlas = json\n");
    Start(256, 128);
    const PngFile painted = WaitForFinishingMessage("Out-2.png");
    ASSERT_FALSE(HasFailure());
    const auto firstSheet = FilesOf(dir_, "Out-1"), asPainted = FilesOf(dir_, "Out-2");
    ASSERT_EQ(asPainted.size(), 4u);   // Out-2.png, Out-2.json and the spin strip's two

    const std::string anew = ClickAndWaitForItsLine(kX, kY, 1);
    ASSERT_FALSE(HasFailure() || anew.empty()) << "no line after the click";
    // Named for the sheet on show: the same pair for every sheet would change sheet 1 too.
    EXPECT_TRUE(std::regex_search(anew, std::regex(R"(^Out-2\.png, Out-2\.json, Out-2-spin\.png, Out-2-spin\.json: .*, seed 7, cell 5 painted anew, [0-9.]+ s; Cells = 2/5:\d+$)"))) << anew;
    // The window shows the file, with the finishing message readable over the new galaxy.
    const PngFile changed = WaitForFinishingMessage("Out-2.png", &painted);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(ChangedCells(painted, changed), std::set<int>{kCell});
    EXPECT_NE(FilesOf(dir_, "Out-2")["Out-2-spin.png"], asPainted.at("Out-2-spin.png"));
    EXPECT_EQ(FilesOf(dir_, "Out-1"), firstSheet) << "only the sheet on show is curated";

    const std::string back = ClickAndWaitForItsLine(kX, kY, 3);
    ASSERT_FALSE(back.empty()) << "no line after the right click";
    EXPECT_TRUE(back.ends_with(" s")) << "the seed's own sheet again needs no Cells: " << back;
    EXPECT_NE(back.find("cell 5 given back"), std::string::npos) << back;
    EXPECT_EQ(FilesOf(dir_, "Out-2"), asPainted) << "given back byte for byte";
    // Nothing earlier to give back: no change, no line.
    EXPECT_EQ(ClickAndWaitForItsLine(kX, kY, 3, std::chrono::seconds(2)), "");

    // Two new galaxies in cell 5, one in cell 0, the second of cell 5's taken
    // back: every click paints a galaxy of its own, none painted before.
    const std::string second = ClickAndWaitForItsLine(kX, kY, 1);
    const std::string secondPng = ReadFile(Path("Out-2.png"));
    const std::string third = ClickAndWaitForItsLine(kX, kY, 1);
    EXPECT_TRUE(ReadFile(Path("Out-2.png")) != secondPng) << "the second click on cell 5 changed nothing";
    const std::string other = ClickAndWaitForItsLine(10, 10, 1);
    const std::set<std::string> states{StateIn(anew, "2/5"), StateIn(second, "2/5"), StateIn(third, "2/5"),
                                       StateIn(other, "2/0")};
    EXPECT_EQ(states.size(), 4u) << anew << "\n" << second << "\n" << third << "\n" << other;
    EXPECT_FALSE(states.contains(""));
    const std::string last = ClickAndWaitForItsLine(kX, kY, 3);
    ASSERT_FALSE(HasFailure() || last.empty()) << "no line after the last click";
    std::smatch cells;
    ASSERT_TRUE(std::regex_search(last, cells, std::regex(R"(; Cells = (2/0:\d+, 2/5:\d+)$)"))) << last;
    EXPECT_EQ(StateIn(last, "2/5"), StateIn(second, "2/5"));
    const auto curated = FilesOf(dir_, "Out-2");
    EXPECT_EQ(ChangedCells(painted, ReadPngFile(Path("Out-2.png"))), (std::set<int>{0, kCell}));

    // R paints the seed's next sheet, as if no cell had been clicked.
    HoldRAndPress();
    const PngFile next = WaitForFinishingMessage("Out-2.png", &painted);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(QuitWith("Escape"), 0);

    const ProcessResult again = RunProcess(Path("galaxy-sheet"), {"-o", Path("again"), "Window=off", "Seed=7",
                                                                  "Sheets=2", "Cells=" + cells[1].str()});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(FilesOf(Path("again"), "Out-2"), curated) << "the Cells line paints the curated sheet byte for byte";
    EXPECT_EQ(FilesOf(Path("again"), "Out-1"), firstSheet) << "the Cells line changes the sheet not clicked";
    const ProcessResult fourth =
        RunProcess(Path("galaxy-sheet"), {"-o", Path("fourth"), "Window=off", "Seed=7", "Sheets=4"});
    ASSERT_EQ(fourth.exitCode, 0) << fourth.err;
    EXPECT_TRUE(ReadPngFile(Path("fourth/Out-4.png")).pixels == next.pixels) << "R after clicks: not the seed's sheet 4";
}

// A sheet of no whole number of cells, started from Cells: a click in the
// strip right of the last column changes nothing, and a listed cell clicked
// and given back keeps its pair in the line.
TEST_F(Curation, ClicksBesideTheCellsChangeNothingAndAListedCellGivenBackKeepsItsPair) {
    Prepare("Seed = 7\nSheet Width = 300\nSheet Height = 128\nCells = 5:99, 2:1234\n");
    Start(300, 128);
    WaitForFinishingMessage("Out.png");
    ASSERT_FALSE(HasFailure());
    const std::string asPainted = ReadFile(Path("Out.png"));

    // The strip beside the first row of cells and beside the last.
    for (const int y : {20, 100}) {
        EXPECT_EQ(ClickAndWaitForItsLine(280, y, 1, std::chrono::seconds(2)), "") << "a click at (280, " << y << ")";
        EXPECT_TRUE(ReadFile(Path("Out.png")) == asPainted) << "a click at (280, " << y << ") changed Out.png";
    }
    const std::string anew = ClickAndWaitForItsLine(kX, kY, 1);
    EXPECT_NE(anew.find("cell 5 painted anew"), std::string::npos) << anew;
    EXPECT_TRUE(std::regex_search(anew, std::regex(R"(; Cells = 2:1234, 5:\d+$)"))) << anew;
    EXPECT_NE(StateIn(anew, "5"), "99");
    const std::string back = ClickAndWaitForItsLine(kX, kY, 3);
    EXPECT_TRUE(std::regex_search(back, std::regex(R"(cell 5 given back, [0-9.]+ s; Cells = 2:1234, 5:99$)")))
        << "the line must paint the cell as Cells did: " << back;
    EXPECT_TRUE(ReadFile(Path("Out.png")) == asPainted) << "Out.png not given back";
    EXPECT_EQ(QuitWith("Escape"), 0);
}

TEST_F(GalaxySheet, WithAPaletteTheFinishedWindowShowsTheSheetInItsColours) {
    // The wait compares the window with the file pixel by pixel: the file holds palette colours only.
    Prepare("Sheet Width = 256\nSheet Height = 128\nPalette = pico-8\nDither = ordered\n");
    Start(256, 128);
    const PngFile sheet = WaitForFinishingMessage("Out.png");
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(sheet.colorType, 3);
    EXPECT_EQ(QuitWith("q"), 0);
}

// The Hubble sequence's galaxies are light: the window shows them over black,
// as their files drawn over black, with a palette too (transparent is black).
TEST_F(GalaxySheet, ASheetOfLightShowsOverBlackAsItsFilesDrawnOverBlack) {
    lightSheet_ = true;
    for (const char* palette : {"none", "pico-8"}) {
        SCOPED_TRACE(palette);
        Prepare(std::string("Sheet Width = 256\nSheet Height = 128\nStyles = hubble\nPalette = ") + palette + "\n");
        Start(256, 128);
        const PngFile sheet = WaitForFinishingMessage("Out.png");
        ASSERT_FALSE(HasFailure());
        EXPECT_EQ(QuitWith("q"), 0);
        int partial = 0;
        for (const uint32_t p : sheet.pixels) partial += (p >> 24) != 0 && (p >> 24) != 0xFF;
        if (std::string(palette) == "none") {
            EXPECT_GT(partial, 1000) << "no glow fading into the background";
        }
    }
}

TEST_F(GalaxySheet, GrowModeWritesDoubleAndQuadrupleByPixelReplication) {
    Prepare("Sheet Width = 256\nSheet Height = 192\nRescale = grow\n");
    Start(256, 192);
    const PngFile sheet = WaitForFinishingMessage("Out.png");
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(QuitWith("q"), 0);

    const PngFile twice = ReadPngFile(Path("Out-hd.png"));
    const PngFile four = ReadPngFile(Path("Out-hd2.png"));
    ExpectRgbaNotInterlaced(sheet, 256, 192, "Out.png");
    ExpectRgbaNotInterlaced(twice, 512, 384, "Out-hd.png");
    ExpectRgbaNotInterlaced(four, 1024, 768, "Out-hd2.png");
    int mismatches = 0;
    for (int y = 0; y < sheet.height; ++y) {
        for (int x = 0; x < sheet.width; ++x) {
            const uint32_t p = sheet.At(x, y);
            for (int b = 0; b < 2; ++b)
                for (int a = 0; a < 2; ++a) mismatches += twice.At(2 * x + a, 2 * y + b) != p;
            for (int b = 0; b < 4; ++b)
                for (int a = 0; a < 4; ++a) mismatches += four.At(4 * x + a, 4 * y + b) != p;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(GalaxySheet, ShrinkModeWritesTheSheetAsHd2AndMeanReducedCopies) {
    Prepare("Sheet Width = 256\nSheet Height = 192\nMake = Smaller\n");
    Start(256, 192);
    const PngFile sheet = WaitForFinishingMessage("Out-hd2.png");
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(QuitWith("q"), 0);

    const PngFile half = ReadPngFile(Path("Out-hd.png"));
    const PngFile quarter = ReadPngFile(Path("Out.png"));
    ExpectRgbaNotInterlaced(sheet, 256, 192, "Out-hd2.png");
    ExpectRgbaNotInterlaced(half, 128, 96, "Out-hd.png");
    ExpectRgbaNotInterlaced(quarter, 64, 48, "Out.png");
    // Each channel, alpha included, is the mean of a 2 x 2 block rounded down:
    // for the half the block at (2x, 2y), for the quarter the centre of each 4 x 4 block.
    auto mean = [&](int x, int y) {
        uint32_t result = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            uint32_t sum = 0;
            for (int b = 0; b < 2; ++b)
                for (int a = 0; a < 2; ++a) sum += (sheet.At(x + a, y + b) >> shift) & 0xFF;
            result |= (sum / 4) << shift;
        }
        return result;
    };
    int mismatches = 0;
    for (int y = 0; y < half.height; ++y)
        for (int x = 0; x < half.width; ++x) mismatches += half.At(x, y) != mean(2 * x, 2 * y);
    EXPECT_EQ(mismatches, 0) << "half size";
    mismatches = 0;
    for (int y = 0; y < quarter.height; ++y)
        for (int x = 0; x < quarter.width; ++x) mismatches += quarter.At(x, y) != mean(4 * x + 1, 4 * y + 1);
    EXPECT_EQ(mismatches, 0) << "quarter size";
}

TEST_F(GalaxySheet, PartialCellsStayUnpaintedAndOpaqueAndTheNameIsSanitised) {
    Prepare("Sheet Width = 500\nSheet Height = 300\nSprite Size = 64\nOutput = \"my:sheet?\"\n");
    Start(500, 300);
    const PngFile sheet = WaitForFinishingMessage("my_sheet_.png");
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(QuitWith("q"), 0);

    ExpectRgbaNotInterlaced(sheet, 500, 300, "my_sheet_.png");
    ExpectKeyed(sheet, "my_sheet_.png");
    ExpectEveryCellPainted(sheet, 64);
    // 7 x 4 whole cells cover 448 x 256; the strips beyond keep the clear colour, opaque.
    int strip = 0, notCleared = 0;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 500; ++x) {
            if (x < 448 && y < 256) continue;
            ++strip;
            notCleared += sheet.At(x, y) != 0xFF000000u;
        }
    }
    EXPECT_EQ(strip, 500 * 300 - 448 * 256);
    EXPECT_EQ(notCleared, 0);
}

// Makes a file that this process cannot write: read-only for an ordinary user,
// immutable for root (which ignores permission bits). False when neither works.
bool MakeUnwritable(const std::string& path, std::vector<std::function<void()>>& cleanups) {
    if (geteuid() != 0) return chmod(path.c_str(), 0444) == 0;
    const std::string chattr = FindProgram("chattr");
    if (chattr.empty() || RunProcess(chattr, {"+i", path}).exitCode != 0) return false;
    cleanups.push_back([chattr, path] { RunProcess(chattr, {"-i", path}); });
    return true;
}

TEST_F(GalaxySheet, AnUnwritableTargetIsLeftAloneReportedAndFailsTheExitCode) {
    Prepare("Sheet Width = 256\nSheet Height = 128\nRescale = larger\n");
    const std::string old = "an earlier sheet";
    std::ofstream(Path("Out-hd.png"), std::ios::binary) << old;
    if (!MakeUnwritable(Path("Out-hd.png"), cleanups_)) GTEST_SKIP() << "cannot make a file unwritable here";
    Start(256, 128);
    const PngFile sheet = WaitForFinishingMessage("Out.png");
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(QuitWith("q"), 1);

    EXPECT_EQ(ReadFile(Path("Out-hd.png")), old);
    EXPECT_EQ(ReadPngFile(Path("Out-hd2.png")).width, 1024);
    const std::string err = Err();
    EXPECT_NE(err.find("Out-hd.png"), std::string::npos) << err;
    EXPECT_EQ(err.find("Out-hd2.png"), std::string::npos) << err;
    // No temporary file is left behind.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_)) ++files;
    EXPECT_EQ(files, 7);  // the tool, settings, two outputs of the program, three PNG files
}

TEST_F(GalaxySheet, AWindowDestroyedWhilePaintingEndsTheRunWithItsOwnCodeAndOneLine) {
    Prepare("Sheet Width = 128\nSheet Height = 128\nPause = 3000\n");   // still painting long after the kill
    Start(128, 128);
    KillWindowAndExpectItsExit();
    EXPECT_FALSE(fs::exists(Path("Out.png")));
}

TEST_F(GalaxySheet, AWindowDestroyedAtTheKeyWaitEndsTheRunWithItsOwnCodeAndOneLine) {
    Prepare("Sheet Width = 128\nSheet Height = 128\n");
    Start(128, 128);
    WaitForFinishingMessage("Out.png");
    ASSERT_FALSE(HasFailure());
    KillWindowAndExpectItsExit();
    EXPECT_EQ(ReadPngFile(Path("Out.png")).width, 128) << "the files written stay";
    EXPECT_NE(ReadFile(Path("stdout.txt")).find("Out.png: sheet 128 x 128"), std::string::npos) << "and so does their line";
}

TEST_F(GalaxySheet, ASheetLargerThanOpenGLCanPaintStopsBeforePainting) {
    // Far beyond the 16384 pixels that Mesa's renderers reach.
    Prepare("Sheet Width = 40000\nSheet Height = 64\n");
    display_ = std::make_unique<VirtualDisplay>(512, 512);
    program_ = StartProcess(Path("galaxy-sheet"), {}, dir_, {display_->Environment(), "SDL_VIDEODRIVER=x11"},
                            Path("stdout.txt"), Path("stderr.txt"));
    int code = -1;
    ASSERT_TRUE(Ended(60000, code)) << "still running";
    EXPECT_EQ(code, 2);
    const std::string err = Err();
    EXPECT_NE(err.find("40000 x 64"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(Path("Out.png")));
}

TEST(GalaxySheetHeadless, PaintsWithoutAWindowAndEndsWithZero) {
    struct Case {
        const char* display;
        const char* message;   // a pattern: SDL words its own reason
    };
    // X11 asked for, but no display to open: the sheet is painted offscreen, no key is awaited.
    // A display that is named but cannot be opened is named, with SDL's reason.
    const Case cases[] = {
        {"DISPLAY=", "No display to open a window on; painting without one\n"},
        {"DISPLAY=:987", "Cannot open a window on DISPLAY=:987: .+; painting without one\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        const kestrel::testing_support::TempDir temp;
        const std::string& dir = temp.Path();
        fs::copy_file(tool, dir + "/galaxy-sheet");
        std::ofstream(dir + "/settings.ini") << "Sheet Width = 64\nSheet Height = 64\n";
        const auto result = RunProcess(dir + "/galaxy-sheet", {}, "", {c.display, "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=x11"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(std::regex_match(result.err, std::regex(c.message))) << result.err;
        EXPECT_EQ(ReadPngFile(dir + "/Out.png").width, 64);
    }
}

TEST_F(GalaxySheet, TheWindowAndTheRunWithoutOneGiveTheSamePixels) {
    const std::string settings = "Seed = 42\nPause = 0\nSheet Width = 192\nSheet Height = 128\nSprite Size = 32\n";
    Prepare(settings);
    Start(192, 128);
    const PngFile windowed = WaitForFinishingMessage("Out.png");
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(QuitWith("q"), 0);
    fs::remove(Path("Out.png"));
    std::ofstream(Path("settings.ini"), std::ios::binary) << settings << "Window = off\n";
    const auto result = RunProcess(Path("galaxy-sheet"), {}, "", {display_->Environment(), "SDL_VIDEODRIVER=x11"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "") << "Window = off is no fallback: nothing to report";
    const PngFile windowless = ReadPngFile(Path("Out.png"));
    EXPECT_EQ(windowless.width, 192);
    EXPECT_TRUE(windowless.pixels == windowed.pixels) << "the offscreen sheet differs from the window's";
}

TEST_F(GalaxySheet, BothRenderersWriteTheSameBytesWithAndWithoutAWindow) {
    const std::string settings = "Seed = 77\nPause = 0\nSheet Width = 192\nSheet Height = 128\nSprite Size = 64\n";
    std::map<std::string, std::string> files;
    Prepare("");
    display_ = std::make_unique<VirtualDisplay>(192, 128);
    for (const std::string renderer : {"software", "opengl"}) {
        for (const bool window : {true, false}) {
            const std::string run = renderer + (window ? " in a window" : " without one");
            SCOPED_TRACE(run);
            fs::remove(Path("Out.png"));
            std::ofstream(Path("settings.ini"), std::ios::binary)
                << settings << "Renderer = " << renderer << "\n" << (window ? "" : "Window = off\n");
            if (window) {
                program_ = StartProcess(Path("galaxy-sheet"), {}, dir_,
                                        {display_->Environment(), "SDL_VIDEODRIVER=x11"}, Path("stdout.txt"),
                                        Path("stderr.txt"));
                FindWindow(192, 128);
                WaitForFinishingMessage("Out.png");
                ASSERT_FALSE(HasFailure());
                if (renderer == "software") {
                    // The whole sheet has been shown, and no OpenGL driver was needed for it.
                    const std::string maps = ReadFile("/proc/" + std::to_string(program_.pid) + "/maps");
                    for (const char* library : {"_dri.so", "libGLX_mesa", "libEGL_mesa", "libLLVM"})
                        EXPECT_EQ(maps.find(library), std::string::npos) << library;
                }
                EXPECT_EQ(QuitWith("q"), 0);
            } else {
                const auto result =
                    RunProcess(Path("galaxy-sheet"), {}, "", {display_->Environment(), "SDL_VIDEODRIVER=x11"});
                ASSERT_EQ(result.exitCode, 0) << result.err;
            }
            files[run] = ReadFile(Path("Out.png"));
            ASSERT_FALSE(files[run].empty());
        }
    }
    for (const auto& [run, bytes] : files)
        EXPECT_TRUE(bytes == files.begin()->second) << run << " differs from " << files.begin()->first;
}

}  // namespace
