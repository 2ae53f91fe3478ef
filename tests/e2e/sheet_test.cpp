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
#include <sstream>
#include <thread>

#include "tests/support/png_file.h"
#include "tests/support/process.h"
#include "tests/support/x_display.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string tool = std::string(KGS_BIN_DIR) + "/galaxy-sheet";
constexpr uint32_t kMagenta = 0xFF00FF;
constexpr const char* kMessage = "Finished : Press any key to Quit";

// Debug and sanitizer builds draw slowly: waits are generous, and end early.
constexpr auto kPaintTimeout = std::chrono::seconds(240);

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Where the finishing message is drawn: 8 x 16 glyphs from (4, height - 14).
struct Box {
    int x0, y0, x1, y1;  // x1, y1 exclusive
    bool Contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

Box MessageBox(int width, int height) {
    const int length = static_cast<int>(std::string(kMessage).size());
    return {4, height - 14, std::min(width, 4 + 8 * length), height};
}

// How the window differs from the saved sheet: the window shows the background
// colour where the file is transparent and the very pixel elsewhere.
struct WindowDifference {
    int outsideMessage = 0;      // pixels that differ outside the message box
    int insideMessage = 0;       // pixels that differ inside it
    int glyphColumns = 0;        // 8-pixel character cells with at least one differing pixel
    bool backgroundMismatch = false;
};

WindowDifference CompareWindow(const ScreenImage& screen, int left, int top, const PngFile& sheet) {
    WindowDifference d;
    const Box box = MessageBox(sheet.width, sheet.height);
    std::vector<bool> column(static_cast<size_t>(sheet.width / 8 + 1), false);
    for (int y = 0; y < sheet.height; ++y) {
        for (int x = 0; x < sheet.width; ++x) {
            const uint32_t shown = screen.At(left + x, top + y);
            const uint32_t saved = sheet.At(x, y);
            const uint32_t expected = saved == 0 ? kMagenta : (saved & 0xFFFFFF);
            if (shown == expected) continue;
            if (box.Contains(x, y)) {
                ++d.insideMessage;
                column[static_cast<size_t>((x - box.x0) / 8)] = true;
            } else {
                ++d.outsideMessage;
            }
        }
    }
    for (bool c : column) d.glyphColumns += c ? 1 : 0;
    return d;
}

class GalaxySheet : public ::testing::Test {
protected:
    void TearDown() override {
        if (program_.pid > 0) StopProcess(program_);
        display_.reset();
        if (temp_) {
            for (const auto& undo : cleanups_) undo();
            temp_.reset();
        }
    }

    // A directory of its own holding a copy of the tool (which works in its own
    // directory) and, when given, a settings file.
    void Prepare(const std::string& settings) {
        dir_ = temp_.emplace().Path();
        fs::copy_file(tool, Path("galaxy-sheet"));
        if (!settings.empty()) std::ofstream(Path("settings.ini"), std::ios::binary) << settings;
    }

    void Start(int width, int height) {
        display_ = std::make_unique<VirtualDisplay>(width, height);
        program_ = StartProcess(Path("galaxy-sheet"), {}, dir_, {display_->Environment(), "SDL_VIDEODRIVER=x11"},
                                Path("stdout.txt"), Path("stderr.txt"));
        FindWindow(width, height);
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    std::string Err() const { return ReadFile(Path("stderr.txt")); }

    // Destroys the window from outside: the run ends with its own code and one line.
    void KillWindowAndExpectItsExit() {
        ASSERT_EQ(display_->XdoTool({"windowkill", window_}).exitCode, 0);
        int code = 0;
        ASSERT_TRUE(WaitProcess(program_, 60000, code)) << "still running after its window was destroyed";
        EXPECT_EQ(code, 3);
        EXPECT_EQ(Err(), "Lost the window: the connection to display " + display_->Name() +
                             " was closed (the window destroyed from outside, or the X server gone)\n");
    }

    // The window of the tool: found by its title, exactly the sheet's size.
    void FindWindow(int width, int height) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            int code = 0;
            ASSERT_FALSE(WaitProcess(program_, 0, code)) << "ended early with " << code << ": " << Err();
            const auto found = display_->XdoTool({"search", "--name", "^Kestrel Application$"});
            if (found.exitCode == 0 && !found.out.empty()) {
                window_ = found.out.substr(0, found.out.find('\n'));
                const auto geometry = display_->XdoTool({"getwindowgeometry", "--shell", window_});
                std::istringstream lines(geometry.out);
                std::string line;
                int w = 0, h = 0;
                while (std::getline(lines, line)) {
                    if (line.rfind("X=", 0) == 0) left_ = std::stoi(line.substr(2));
                    if (line.rfind("Y=", 0) == 0) top_ = std::stoi(line.substr(2));
                    if (line.rfind("WIDTH=", 0) == 0) w = std::stoi(line.substr(6));
                    if (line.rfind("HEIGHT=", 0) == 0) h = std::stoi(line.substr(7));
                }
                ASSERT_EQ(w, width);
                ASSERT_EQ(h, height);
                return;
            }
            Sleep(100);
        }
        FAIL() << "no window appeared";
    }

    // Waits until the window shows the saved sheet with the finishing message
    // over it, and returns that sheet as read from sheetFile.
    PngFile WaitForFinishingMessage(const std::string& sheetFile, const PngFile* previous = nullptr) {
        const auto deadline = std::chrono::steady_clock::now() + kPaintTimeout;
        std::string lastProblem = "the sheet file was never written";
        while (std::chrono::steady_clock::now() < deadline) {
            int code = 0;
            if (WaitProcess(program_, 0, code)) {
                ADD_FAILURE() << "ended early with " << code << ": " << Err();
                return {};
            }
            if (fs::exists(Path(sheetFile))) {
                PngFile sheet;
                try {
                    sheet = ReadPngFile(Path(sheetFile));
                } catch (const std::exception& e) {
                    lastProblem = e.what();
                    Sleep(100);
                    continue;
                }
                if (previous && sheet.pixels == previous->pixels) {
                    lastProblem = "the sheet file was not rewritten";
                } else {
                    const WindowDifference d = CompareWindow(display_->Capture(), left_, top_, sheet);
                    // Each of the message's characters but the spaces sets pixels of its own.
                    const int visibleColumns = (MessageBox(sheet.width, sheet.height).x1 - 4) / 8;
                    if (d.outsideMessage == 0 && d.insideMessage >= 100 && d.glyphColumns >= visibleColumns * 2 / 3)
                        return sheet;
                    lastProblem = "window and sheet differ by " + std::to_string(d.outsideMessage) +
                                  " pixels outside the message and " + std::to_string(d.insideMessage) +
                                  " inside, in " + std::to_string(d.glyphColumns) + " character cells";
                }
            }
            Sleep(200);
        }
        ADD_FAILURE() << "no finishing message: " << lastProblem << "; stderr: " << Err();
        return {};
    }

    // A key press while the tool waits; a press that came before the wait began
    // is ignored by the tool, so it is repeated until the tool reacts.
    void Press(const std::string& key) { display_->XdoTool({"windowfocus", "--sync", window_, "key", key}); }

    int QuitWith(const std::string& key) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            Press(key);
            int code = 0;
            if (WaitProcess(program_, 2000, code)) return code;
        }
        ADD_FAILURE() << "the tool did not end on " << key;
        return -1;
    }

    // Holds R down across a key press: the tool paints a new sheet when the wait ends with R down.
    void HoldRAndPress() {
        const ScreenImage before = display_->Capture();
        for (int attempt = 0; attempt < 10; ++attempt) {
            display_->XdoTool({"windowfocus", "--sync", window_, "keydown", "r", "sleep", "0.3", "keyup", "r"});
            for (int i = 0; i < 20; ++i) {
                if (display_->Capture().pixels != before.pixels) return;
                Sleep(100);
            }
        }
        ADD_FAILURE() << "R did not start a new sheet";
    }

    // Whether every pixel of the file is either transparent black or opaque,
    // and no pixel keeps the background colour.
    static void ExpectKeyed(const PngFile& png, const std::string& what) {
        int bad = 0;
        for (uint32_t p : png.pixels) {
            const bool transparent = p == 0;
            const bool opaque = (p >> 24) == 0xFF && (p & 0xFFFFFF) != kMagenta;
            if (!transparent && !opaque) ++bad;
        }
        EXPECT_EQ(bad, 0) << what << ": pixels neither transparent black nor opaque non-background";
    }

    static void ExpectRgbaNotInterlaced(const PngFile& png, int width, int height, const std::string& what) {
        EXPECT_EQ(png.width, width) << what;
        EXPECT_EQ(png.height, height) << what;
        EXPECT_EQ(png.bitDepth, 8) << what;
        EXPECT_EQ(png.colorType, 6) << what;
        EXPECT_EQ(png.interlace, 0) << what;
    }

    // Every whole cell of the grid holds galaxy (opaque) pixels.
    static void ExpectEveryCellPainted(const PngFile& sheet, int cell) {
        for (int row = 0; row < sheet.height / cell; ++row) {
            for (int column = 0; column < sheet.width / cell; ++column) {
                int painted = 0;
                for (int y = row * cell; y < (row + 1) * cell; ++y)
                    for (int x = column * cell; x < (column + 1) * cell; ++x) painted += sheet.At(x, y) != 0;
                EXPECT_GT(painted, 50) << "cell " << column << ", " << row;
            }
        }
    }

    std::optional<kestrel::testing_support::TempDir> temp_;
    std::string dir_;
    std::unique_ptr<VirtualDisplay> display_;
    StartedProcess program_;
    std::string window_;
    int left_ = 0, top_ = 0;
    std::vector<std::function<void()>> cleanups_;
};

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
    ASSERT_TRUE(WaitProcess(program_, 60000, code)) << "still running";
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
