// The Windows build under Wine, started from here and held against the Linux
// tool beside it: files and settings in UTF-8 names, the messages and exit
// codes for files that cannot be written, start-up's error and fault
// handling, and runs in a window of a private X server, with clicks.
//
// KGS_WINDOWS_BIN names the folder of the Windows programs (the windows-e2e
// test preset sets it; scripts/windows.sh runs that preset with a Wine prefix
// whose services were started on an X display). Without it every test here is
// skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/sheet_fixture.h"

namespace fs = std::filesystem;

using kestrel::testing_support::GalaxySheet;
using kestrel::testing_support::TempDir;
using kestrel::testing_support::Utf8;
using kestrel::testing_support::Utf8Path;

namespace {

const std::string linuxBin = KGS_BIN_DIR;

// Wine reads file names on its command line in the locale's character set.
const std::vector<std::string> wineEnvironment = {"LC_ALL=C.UTF-8"};

std::string WindowsBin() {
    const char* bin = std::getenv("KGS_WINDOWS_BIN");
    return bin ? bin : "";
}

// A program run with no display, as on a build server.
ProcessResult RunHeadless(std::vector<std::string> command, const std::string& cwd) {
    command.insert(command.begin(), {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"});
    command.insert(command.begin() + 4, wineEnvironment.begin(), wineEnvironment.end());
    return RunProcess(FindProgram("env"), command, cwd);
}

std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(Utf8(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

// The two tools, or two builds of another program, run the same way.
class WineTool : public ::testing::Test {
protected:
    void SetUp() override {
        if (WindowsBin().empty()) GTEST_SKIP() << "KGS_WINDOWS_BIN names no folder of Windows programs";
        ASSERT_TRUE(fs::exists(WindowsBin() + "/galaxy-sheet.exe")) << WindowsBin();
        ASSERT_FALSE(FindProgram("wine").empty()) << "no wine on PATH";
    }

    struct Side {
        std::string program;                  // the Linux program or the Windows one
        std::vector<std::string> launcher;    // what starts it
    };
    Side Linux(const std::string& name) const { return {linuxBin + "/" + name, {}}; }
    Side Windows(const std::string& name) const { return {WindowsBin() + "/" + name + ".exe", {FindProgram("wine")}}; }

    static ProcessResult Run(const Side& side, const std::string& program, const std::vector<std::string>& args,
                             const fs::path& cwd) {
        std::vector<std::string> command = side.launcher;
        command.push_back(program);
        command.insert(command.end(), args.begin(), args.end());
        return RunHeadless(command, Utf8(cwd));
    }

    TempDir temp_;
    fs::path root_ = Utf8Path(temp_.Path());
};

TEST_F(WineTool, FilesAndASettingsFileInUtf8NamesAreTheLinuxToolsBytes) {
    const std::string name = "galaxies-\u00df-\u661f";   // galaxies-ß-星
    fs::create_directory(root_ / Utf8Path(name));
    std::ofstream(root_ / Utf8Path(name) / "settings.ini", std::ios::binary)
        << "Seed = 9\nSheet Width = 128\nSheet Height = 128\nAtlas = json\nOutput = " << name << "\n";

    const auto runInto = [&](const Side& side, const std::string& folder) {
        return Run(side, side.program, {"-c", name + "/settings.ini", "Window=off", "-o", folder}, root_);
    };
    const ProcessResult linuxRun = runInto(Linux("galaxy-sheet"), "linux");
    const ProcessResult windowsRun = runInto(Windows("galaxy-sheet"), "windows");

    ASSERT_EQ(linuxRun.exitCode, 0) << linuxRun.err;
    ASSERT_EQ(windowsRun.exitCode, 0) << windowsRun.err;
    const std::vector<std::string> files = {name + ".json", name + ".png"};
    EXPECT_EQ(FilesIn(root_ / "linux"), files);
    ASSERT_EQ(FilesIn(root_ / "windows"), files);
    for (const std::string& file : files) {
        EXPECT_TRUE(ReadFile(root_ / "windows" / Utf8Path(file)) == ReadFile(root_ / "linux" / Utf8Path(file))) << file;
    }
    EXPECT_NE(windowsRun.out.find("/windows/" + name + ".png, "), std::string::npos) << windowsRun.out;
}

TEST_F(WineTool, TargetsThatCannotBeWrittenGetTheLinuxToolsMessagesAndExitCode) {
    // Each tool in a folder of its own, writing beside itself so that both
    // name the files alike: a folder where a file goes, and a read-only file
    // (which root writes all the same, on either system).
    ProcessResult results[2];
    const Side sides[] = {Linux("galaxy-sheet"), Windows("galaxy-sheet")};
    for (int i = 0; i < 2; ++i) {
        const fs::path dir = root_ / std::to_string(i);
        fs::create_directory(dir);
        const fs::path copy = dir / fs::path(sides[i].program).filename();
        fs::copy_file(sides[i].program, copy);
        std::ofstream(dir / "settings.ini") << "Seed = 4\nSheet Width = 64\nSheet Height = 64\nRescale = grow\n";
        fs::create_directory(dir / "Out-hd.png");
        std::ofstream(dir / "Out-hd2.png") << "an earlier sheet";
        fs::permissions(dir / "Out-hd2.png", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        results[i] = Run(sides[i], Utf8(copy), {"Window=off"}, dir);
    }
    const ProcessResult& linux = results[0];
    const ProcessResult& windows = results[1];
    EXPECT_NE(linux.err.find("Could not write Out-hd.png: it is a directory\n"), std::string::npos) << linux.err;
    EXPECT_EQ(windows.err, linux.err);
    EXPECT_EQ(linux.exitCode, 1);
    EXPECT_EQ(windows.exitCode, linux.exitCode);
    for (const char* file : {"Out.png", "Out-hd2.png"}) {
        EXPECT_TRUE(ReadFile(root_ / "1" / file) == ReadFile(root_ / "0" / file)) << file;
    }
}

// A double-click opens no console beside the window: the program is a GUI one.
// Started from cmd, its messages still reach a redirection or cmd's own
// output, and cmd gets the Linux tool's exit codes.
TEST_F(WineTool, AGuiProgramWhoseMessagesAndExitCodesReachTheConsoleItWasStartedFrom) {
    const ProcessResult headers =
        RunProcess(FindProgram("x86_64-w64-mingw32-objdump"), {"-p", Windows("galaxy-sheet").program});
    ASSERT_EQ(headers.exitCode, 0) << headers.err;
    EXPECT_NE(headers.out.find("(Windows GUI)"), std::string::npos) << "not a GUI program";

    fs::copy_file(Windows("galaxy-sheet").program, root_ / "galaxy-sheet.exe");
    // The same text but for the times taken, the folder's name and Wine's drive letter for /.
    const auto alike = [](std::string text) {
        for (const auto& [from, to] : {std::pair{R"(\d+\.\d\d s)", "T s"}, {"linux", "windows"}, {"Z:/", "/"}}) {
            text = std::regex_replace(text, std::regex(from), to);
        }
        return text;
    };
    const struct {
        const char* settings;   // keys without spaces: cmd's quotes do not survive Wine's command line
        const char* redirect;   // of standard output (>) or error (2>) into out.txt
    } cases[] = {
        {"Seed=7 SheetWidth=128 SheetHeight=64", " > out.txt"},
        {"Seed=7 SheetWidth=128 SheetHeight=64 Cells=9:1", " 2> out.txt"},
        {"Seed=7 SheetWidth=128 SheetHeight=64 Cells=1:5", ""},
        {"Seed=7 SheetWidth=128 SheetHeight=64 Cells=1:5 Styles=none-such", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        fs::remove(root_ / "out.txt");
        std::istringstream words(c.settings);
        std::vector<std::string> args = {"Window=off", "-o", "linux"};
        for (std::string word; words >> word;) args.push_back(word);
        const ProcessResult linuxRun = Run(Linux("galaxy-sheet"), Linux("galaxy-sheet").program, args, root_);
        const std::string line = std::string("galaxy-sheet.exe Window=off -o windows ") + c.settings + c.redirect +
                                 " & echo exit code %errorlevel%";
        const ProcessResult cmd = Run({"", {FindProgram("wine")}}, "cmd", {"/c", line}, root_);
        const std::string code = "exit code " + std::to_string(linuxRun.exitCode) + "\r\n";
        ASSERT_TRUE(cmd.out.ends_with(code)) << "cmd said: " << cmd.out << cmd.err;
        const std::string out = cmd.out.substr(0, cmd.out.size() - code.size());
        const std::string redirected = fs::exists(root_ / "out.txt") ? ReadFile(root_ / "out.txt") : "";
        const bool errRedirected = std::string(c.redirect) == " 2> out.txt";
        const bool outRedirected = std::string(c.redirect) == " > out.txt";
        EXPECT_EQ(alike(outRedirected ? redirected : out), alike(linuxRun.out));
        EXPECT_EQ(alike(errRedirected ? redirected : cmd.err), alike(linuxRun.err));
    }
}

TEST_F(WineTool, StartUpErrorsAndFaultsEndAsOnLinux) {
    const Side linux = Linux("startup_probe"), windows = Windows("startup_probe");
    const std::vector<std::vector<std::string>> cases = {{"raise", "no settings"}, {"fault"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args.front());
        const ProcessResult linuxRun = Run(linux, linux.program, args, root_);
        const ProcessResult windowsRun = Run(windows, windows.program, args, root_);
        EXPECT_EQ(windowsRun.exitCode, linuxRun.exitCode);
        EXPECT_EQ(windowsRun.err, linuxRun.err);
        EXPECT_EQ(windowsRun.out, linuxRun.out);
    }
}

// The Windows tool in a window of its own X server, through Wine's X11 driver.
// Wine centres a window on the screen of its desktop, the X server its
// services were started on (DISPLAY here), whichever server shows the window:
// the test's server gets a screen of that size.
class WineGalaxySheet : public GalaxySheet {
protected:
    void SetUp() override {
        if (WindowsBin().empty()) GTEST_SKIP() << "KGS_WINDOWS_BIN names no folder of Windows programs";
        tool_ = {WindowsBin() + "/galaxy-sheet.exe", "galaxy-sheet.exe", {FindProgram("wine")}, wineEnvironment};
        const ProcessResult desktop = RunProcess(FindProgram("xdotool"), {"getdisplaygeometry"});
        ASSERT_EQ(desktop.exitCode, 0) << "no X display for Wine's desktop (DISPLAY): " << desktop.err;
        std::istringstream(desktop.out) >> screen_.first >> screen_.second;
    }
};

TEST_F(WineGalaxySheet, PaintsShowsTheMessageRepaintsOnRAndEndsOnAnotherKey) {
    Prepare("Sheet Width = 256\nSheet Height = 128\n");
    ASSERT_NO_FATAL_FAILURE(Start(256, 128));
    // Windows draws its arrow over a window until the pointer moves in (SDL
    // then hides it), and the pointer starts at the screen's centre, on the window.
    display_->XdoTool({"mousemove", "0", "0"});
    const PngFile first = WaitForFinishingMessage("Out.png");
    ASSERT_FALSE(HasFailure());
    ExpectKeyed(first, "Out.png");
    ExpectEveryCellPainted(first, 64);

    HoldRAndPress();
    const PngFile second = WaitForFinishingMessage("Out.png", &first);
    ASSERT_FALSE(HasFailure());
    ExpectKeyed(second, "second Out.png");

    EXPECT_EQ(QuitWith("q"), 0);
    EXPECT_EQ(Err(), "");
}

// Clicks on the Windows program's window as on the Linux one's: a click
// paints a galaxy anew, the line printed paints it again with the Linux tool,
// and a right click gives the cell back.
TEST_F(WineGalaxySheet, AClickPaintsAGalaxyAnewWhichTheLinuxToolPaintsFromItsLineAndARightClickGivesItBack) {
    Prepare("Seed = 7\nSheet Width = 256\nSheet Height = 128\n");
    ASSERT_NO_FATAL_FAILURE(Start(256, 128));
    display_->XdoTool({"mousemove", "0", "0"});
    WaitForFinishingMessage("Out.png");
    ASSERT_FALSE(HasFailure());
    const std::string painted = ReadFile(Path("Out.png"));

    // Cell 5: column 1, row 1.
    const std::string anew = ClickAndWaitForItsLine(84, 84, 1);
    std::smatch cells;
    ASSERT_TRUE(std::regex_search(anew, cells, std::regex(R"(, cell 5 painted anew, [0-9.]+ s; Cells = (5:\d+)$)")))
        << anew;
    const std::string curated = ReadFile(Path("Out.png"));
    EXPECT_TRUE(curated != painted) << "the click changed nothing";
    const ProcessResult native = RunProcess(kestrel::testing_support::tool,
                                           {"-o", Path("linux"), "Window=off", "Seed=7", "Sheet Width=256",
                                            "Sheet Height=128", "Cells=" + cells[1].str()});
    ASSERT_EQ(native.exitCode, 0) << native.err;
    EXPECT_TRUE(ReadFile(Path("linux/Out.png")) == curated) << "the Linux tool paints another sheet from the line";

    const std::string back = ClickAndWaitForItsLine(84, 84, 3);
    EXPECT_TRUE(std::regex_search(back, std::regex(R"(, cell 5 given back, [0-9.]+ s$)"))) << back;
    EXPECT_TRUE(ReadFile(Path("Out.png")) == painted) << "Out.png not given back";
    EXPECT_EQ(QuitWith("q"), 0);
    EXPECT_EQ(Err(), "");
}

}  // namespace
