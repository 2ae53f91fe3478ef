// The galaxy-sheet executable in a window of a private X server: starting it,
// finding its window, waiting for the finishing message over the saved sheet,
// pressing keys with xdotool, and checks of the saved files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/png_file.h"
#include "tests/support/process.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_display.h"

namespace kestrel::testing_support {

namespace fs = std::filesystem;

inline const std::string tool = std::string(KGS_BIN_DIR) + "/galaxy-sheet";
inline constexpr uint32_t kMagenta = 0xFF00FF;
inline constexpr const char* kMessage = "Finished : Press any key to Quit";

// Debug and sanitizer builds draw slowly: waits are generous, and end early.
inline constexpr auto kPaintTimeout = std::chrono::seconds(240);

inline void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Where the finishing message is drawn: 8 x 16 glyphs from (4, height - 14).
struct Box {
    int x0, y0, x1, y1;  // x1, y1 exclusive
    bool Contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

inline Box MessageBox(int width, int height) {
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

// A sheet of light (the Hubble sequence's kinds alone) is shown over black:
// a pixel of the file drawn over black, within rounding, and black where the
// file is transparent. Any other sheet shows its pixels as they are and the
// key colour where the file is transparent.
inline bool ShownAsSaved(uint32_t shown, uint32_t saved, bool lightSheet) {
    if (!lightSheet) return shown == (saved == 0 ? kMagenta : (saved & 0xFFFFFF));
    const uint32_t alpha = saved >> 24;
    for (const int shift : {16, 8, 0}) {
        const int over = static_cast<int>(((saved >> shift & 0xFF) * alpha + 127) / 255);
        if (std::abs(over - static_cast<int>(shown >> shift & 0xFF)) > 1) return false;
    }
    return true;
}

inline WindowDifference CompareWindow(const ScreenImage& screen, int left, int top, const PngFile& sheet,
                                      bool lightSheet = false) {
    WindowDifference d;
    const Box box = MessageBox(sheet.width, sheet.height);
    std::vector<bool> column(static_cast<size_t>(sheet.width / 8 + 1), false);
    for (int y = 0; y < sheet.height; ++y) {
        for (int x = 0; x < sheet.width; ++x) {
            const uint32_t shown = screen.At(left + x, top + y);
            const uint32_t saved = sheet.At(x, y);
            if (ShownAsSaved(shown, saved, lightSheet)) continue;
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
        // What the tool said and how it ended, for whoever reads a failure.
        if (HasFailure() && !dir_.empty()) {
            std::cerr << "galaxy-sheet " << (program_.pid > 0 ? std::string("was still running")
                                             : ended_ ? "ended with " + *ended_ : std::string("did not start"))
                      << "; its standard output:\n" << ReadFile(Path("stdout.txt")) << "its standard error:\n" << Err();
        }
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
        fs::copy_file(tool_.file, Path(tool_.name));
        if (!settings.empty()) std::ofstream(Path("settings.ini"), std::ios::binary) << settings;
    }

    void Start(int width, int height) {
        display_ = std::make_unique<VirtualDisplay>(std::max(width, screen_.first), std::max(height, screen_.second));
        std::vector<std::string> command = tool_.launcher, environment = tool_.environment;
        command.push_back(Path(tool_.name));
        environment.push_back(display_->Environment());
        program_ = StartProcess(command.front(), {command.begin() + 1, command.end()}, dir_, environment,
                                Path("stdout.txt"), Path("stderr.txt"));
        FindWindow(width, height);
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // Whether the tool ended within timeoutMs, with its exit code; kept for TearDown.
    bool Ended(int timeoutMs, int& code) {
        if (!WaitProcess(program_, timeoutMs, code)) return false;
        ended_ = program_.signal ? "signal " + std::to_string(program_.signal) : "exit code " + std::to_string(code);
        return true;
    }
    std::string Err() const { return ReadFile(Path("stderr.txt")); }

    // Destroys the window from outside: the run ends with its own code and one line.
    void KillWindowAndExpectItsExit() {
        ASSERT_EQ(display_->XdoTool({"windowkill", window_}).exitCode, 0);
        int code = 0;
        ASSERT_TRUE(Ended(60000, code)) << "still running after its window was destroyed";
        EXPECT_EQ(code, 3);
        EXPECT_EQ(Err(), "Lost the window: the connection to display " + display_->Name() +
                             " was closed (the window destroyed from outside, or the X server gone)\n");
    }

    // The window of the tool: found by its title, exactly the sheet's size.
    void FindWindow(int width, int height) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            int code = 0;
            ASSERT_FALSE(Ended(0, code)) << "ended early with " << code << ": " << Err();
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
            if (Ended(0, code)) {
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
                    const WindowDifference d = CompareWindow(display_->Capture(), left_, top_, sheet, lightSheet_);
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
    // The files of one sheet, by name: its PNG files and atlas data.
    std::map<std::string, std::string> FilesOf(const std::string& folder, const std::string& base) {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(base + ".", 0) == 0 || name.rfind(base + "-spin.", 0) == 0) files[name] = ReadFile(entry.path());
        }
        return files;
    }

    // What the tool has printed on standard output, line by line.
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        std::istringstream out(ReadFile(Path("stdout.txt")));
        for (std::string line; std::getline(out, line);) lines.push_back(line);
        return lines;
    }

    // Clicks the button over the window at (x, y) and waits for the summary
    // line that the change prints, reading the files of the sheet on show
    // (base_) all the while: whatever is there under a final name is a whole file.
    std::string ClickAndWaitForItsLine(int x, int y, int button, std::chrono::milliseconds timeout = kPaintTimeout) {
        const size_t lines = Lines().size();
        display_->XdoTool({"mousemove", "--window", window_, std::to_string(x), std::to_string(y), "click",
                           std::to_string(button)});
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            for (const auto& [name, bytes] : FilesOf(dir_, base_)) {
                if (name.ends_with(".png")) {
                    EXPECT_NO_THROW(ReadPngFile(Path(name))) << name << " half-written";
                } else {
                    EXPECT_TRUE(bytes.ends_with("}\n")) << name << " half-written";
                }
            }
            if (HasFailure()) return "";
            if (const auto now = Lines(); now.size() > lines) return now.back();
            Sleep(20);
        }
        return "";
    }

    void Press(const std::string& key) { display_->XdoTool({"windowfocus", "--sync", window_, "key", key}); }

    int QuitWith(const std::string& key) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            Press(key);
            int code = 0;
            if (Ended(2000, code)) return code;
        }
        ADD_FAILURE() << "the tool did not end on " << key;
        return -1;
    }

    // Holds R down across a key press: the tool paints a new sheet when the wait ends with R down.
    // A loaded machine (Wine's above all) can hand the tool R's press and release together, which
    // ends the run: R is held long enough that the press is seen on its own.
    void HoldRAndPress() {
        const ScreenImage before = display_->Capture();
        for (int attempt = 0; attempt < 10; ++attempt) {
            display_->XdoTool({"windowfocus", "--sync", window_, "keydown", "r", "sleep", "1", "keyup", "r"});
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

    // The tool under test: the file copied into the test's folder, its name
    // there, what starts it (nothing: it starts itself) and its environment
    // besides the display.
    struct Tool {
        std::string file, name;
        std::vector<std::string> launcher, environment;
    };
    Tool tool_{tool, "galaxy-sheet", {}, {"SDL_VIDEODRIVER=x11"}};
    // The X server's screen: at least the sheet's size, so that a window centred on it is seen whole.
    std::pair<int, int> screen_{0, 0};
    std::string base_ = "Out";   // the base name of the files of the sheet on show
    std::optional<TempDir> temp_;
    std::string dir_;
    std::unique_ptr<VirtualDisplay> display_;
    StartedProcess program_;
    std::optional<std::string> ended_;   // how the tool ended, once it has
    std::string window_;
    int left_ = 0, top_ = 0;
    bool lightSheet_ = false;   // the sheet is of light styles alone: shown over black
    std::vector<std::function<void()>> cleanups_;
};

}  // namespace kestrel::testing_support
