// galaxy-sheet's command line: help and version, the settings file and output
// directory named on it, settings that win over the file, relative paths from
// the start directory, and usage errors that end the run before anything is
// painted or written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "tests/support/png_file.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_display.h"

namespace fs = std::filesystem;

namespace {

const std::string tool = std::string(KGS_BIN_DIR) + "/galaxy-sheet";

// A copy of the tool in <root>/bin beside a settings file, started from
// <root>/start, which holds another settings file and a plain file "blocker".
class Place {
public:
    // The two settings files differ in seed, sheet size and output name, so a summary line shows
    // which one was read: seed 5 with 64 x 64 comes from the executable's folder, seed 6 with 96 x
    // 32 from my.ini.
    Place() {
        fs::create_directories(root_ / "bin");
        fs::create_directories(root_ / "start");
        // Copied because the tool writes beside its own executable when no -o is given; run from
        // the build folder, its sheets would land outside the root and Files() would miss them.
        fs::copy_file(tool, root_ / "bin/galaxy-sheet");
        Write("bin/settings.ini", "Seed = 5\nSheet Width = 64\nSheet Height = 64\nSprite Size = 32\n");
        Write("start/my.ini", "Seed = 6\nSheet Width = 96\nSheet Height = 32\nSprite Size = 32\nOutput = Mine\n");
        Write("start/blocker", "a file where a directory is asked for\n");
    }
    void Write(const std::string& name, const std::string& text) const {
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before a run starts. The folder in name must exist already.
        std::ofstream(root_ / name, std::ios::binary) << text;
    }
    std::string Path(const std::string& name) const { return (root_ / name).string(); }
    // The text with "{root}" replaced by the root directory.
    std::string Expand(const std::string& text) const {
        // The braces are escaped because a bare { starts a repeat count in a regular expression.
        return std::regex_replace(text, std::regex(R"(\{root\})"), root_.string());
    }

    // No display: painted without a window, as on a build server. Arguments are expanded.
    ProcessResult Run(const std::vector<std::string>& args) const {
        // env drops each variable named after -u and then becomes the tool, so the exit code and
        // output that come back are the tool's own.
        std::vector<std::string> all = {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER",
                                        Path("bin/galaxy-sheet")};
        for (const std::string& arg : args) all.push_back(Expand(arg));
        // Starting in start rather than bin makes the two bases for relative paths
        // distinguishable: -c my.ini can only be found from here.
        return RunProcess(FindProgram("env"), all, Path("start"));
    }

    // Every file under the root, relative to it.
    std::set<std::string> Files() const {
        std::set<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            // Folders are left out, so a new but empty folder goes unnoticed; a test that cares
            // about one has to look for it itself.
            if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root_).string());
        }
        return files;
    }

private:
    kestrel::testing_support::TempDir temp_;
    // Initialised from temp_, so it must stay declared after it: members are built in declaration
    // order.
    fs::path root_ = temp_.Path();
};

// Has to match what Place's constructor creates, since the tests compare whole sets and one stray
// or lost file fails them.
const std::set<std::string> initialFiles = {"bin/galaxy-sheet", "bin/settings.ini", "start/my.ini", "start/blocker"};

TEST(CommandLine, HelpAndVersionArePrintedAndNothingIsPainted) {
    Place place;
    const ProcessResult help = place.Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    for (const char* part : {"Usage: galaxy-sheet [OPTIONS] [SETTING=VALUE...]\n", "  -h,--help ", "  --version ",
                             "  -c,--settings FILE ", "  -o,--output-dir DIR ",
                             "  Sprite Width, Width, Sprite Size, Size (a whole number from 1; default: 64)\n",
                             "  Output, Filename, Save As (text; default: Out)\n", "  Cell Seed (text; default: none)\n",
                             "  Window (on or off; default: on)\n"}) {
        // Only a substring search, so help may say more than these parts; on failure the missing
        // part is printed with the full text.
        EXPECT_NE(help.out.find(part), std::string::npos) << part << "\n" << help.out;
    }
    const ProcessResult shortHelp = place.Run({"-h"});
    EXPECT_EQ(shortHelp.exitCode, 0);
    EXPECT_EQ(shortHelp.out, help.out);

    const ProcessResult version = place.Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string("galaxy-sheet ") + KGS_VERSION + "\n");
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(place.Files(), initialFiles);
}

TEST(CommandLine, UsageErrorsAreOneLineWithExitCode64AndNothingIsWritten) {
    struct Case {
        std::vector<std::string> args;
        std::string named;   // what the line must name
    };
    // A short option is expected under its long name, so a bare -c is reported as --settings. The
    // last case puts a valid -o before a bad setting, to show that all arguments are checked
    // before the folder is made.
    const Case cases[] = {
        {{"--frobnicate"}, "--frobnicate"},
        {{"-x", "Seed=1"}, "-x"},
        {{"-c"}, "--settings"},
        {{"Seed=1", "--output-dir"}, "--output-dir"},
        {{"-c", "my.ini", "-c", "my.ini"}, "--settings"},
        {{"-o", ""}, "--output-dir: the path is empty"},
        {{"--settings="}, "--settings"},
        {{"-c", ""}, "--settings: the path is empty"},
        {{"Seed"}, "Seed: not of the form SETTING=VALUE"},
        {{"Sede=4"}, "Sede=4: no setting has that name"},
        {{"=4"}, "=4: no setting has that name"},
        {{"Seed=1", "-1=100"}, "-1=100"},
        {{"-o", "new", "Seed=1", "Frame Rate=60"}, "Frame Rate=60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " ... " + c.args.back());
        Place place;
        const ProcessResult result = place.Run(c.args);
        EXPECT_EQ(result.exitCode, 64);
        EXPECT_EQ(result.out, "");
        // regex_match must cover the whole text and [^\n]+ cannot cross a line end, so a second
        // line or a missing newline fails.
        const std::regex oneLine("galaxy-sheet: [^\n]+; see galaxy-sheet --help\n");
        EXPECT_TRUE(std::regex_match(result.err, oneLine)) << result.err;
        EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
        EXPECT_EQ(place.Files(), initialFiles);
        // Checked separately because Files() lists no folders, and an empty start/new would pass
        // the comparison above.
        EXPECT_FALSE(fs::exists(place.Path("start/new")));
    }
}

TEST(CommandLine, OptionsAndSettingsChooseWhatIsReadAndWhereFilesGo) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string summary;                  // the line on standard output, up to the time taken
        std::vector<std::string> written;     // files added under the root
        // The defaults are the sheet size in bin/settings.ini, so only cases that change the size
        // give their own.
        int width = 64, height = 64;          // of the first PNG file written
    };
    // In the fourth case the file gives 64 x 64 with seed 5; the arguments replace the width with
    // 32, the cell size with 16 and the seed with 9, while the height stays, hence 32 x 64. In the
    // fifth, my.ini's seed 6 loses to both arguments and the later one leaves 2, although -c
    // stands between them. Summaries give bare names without -o and absolute paths with it.
    const Case cases[] = {
        {"no arguments: the settings beside the executable, files beside it", {},
         "Out.png: sheet 64 x 64, cells 32 x 32, seed 5", {"bin/Out.png"}},
        {"-c relative to the start directory replaces the file beside the executable", {"-c", "my.ini"},
         "Mine.png: sheet 96 x 32, cells 32 x 32, seed 6", {"bin/Mine.png"}, 96, 32},
        {"--settings=FILE, absolute", {"--settings={root}/start/my.ini"},
         "Mine.png: sheet 96 x 32, cells 32 x 32, seed 6", {"bin/Mine.png"}, 96, 32},
        {"settings on the command line win over the file, keys as in the file",
         {"seed=9", "sheet width = 32", "Save As=Cli", "Size=16", "Atlas=json"},
         "Cli.png, Cli.json: sheet 32 x 64, cells 16 x 16, seed 9", {"bin/Cli.png", "bin/Cli.json"}, 32, 64},
        {"the later of two settings wins, and one given to -c's file", {"Seed=1", "-c", "my.ini", "Seed=2"},
         "Mine.png: sheet 96 x 32, cells 32 x 32, seed 2", {"bin/Mine.png"}, 96, 32},
        {"-o into a new folder, relative to the start directory", {"-o", "out/new", "Atlas=json"},
         "{root}/start/out/new/Out.png, {root}/start/out/new/Out.json: sheet 64 x 64, cells 32 x 32, seed 5",
         {"start/out/new/Out.png", "start/out/new/Out.json"}},
        {"--output-dir into an existing folder, with several sheets", {"--output-dir", ".", "Sheets=2"},
         "{root}/start/Out-1.png: sheet 64 x 64, cells 32 x 32, sheet 1 of 2, seed 5",
         {"start/Out-1.png", "start/Out-2.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Place place;
        const ProcessResult result = place.Run(c.args);
        // Fatal, because a failed run may leave no PNG for the checks below to read; it also skips
        // the remaining cases.
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // rfind from position 0 can match only at the start, which makes this a prefix test: the
        // time taken varies and is not compared. With Sheets=2 only the first sheet's line is
        // checked.
        EXPECT_EQ(result.out.rfind(place.Expand(c.summary) + ", ", 0), 0u) << result.out;
        std::set<std::string> expected = initialFiles;
        expected.insert(c.written.begin(), c.written.end());
        // Equality catches a missing file as well as one written in the wrong place, such as a
        // sheet left in bin when -o was given.
        EXPECT_EQ(place.Files(), expected);
        // The PNG must come first in each written list, before any JSON file.
        const PngFile png = ReadPngFile(place.Path(c.written[0]));
        EXPECT_EQ(png.width, c.width);
        EXPECT_EQ(png.height, c.height);
    }
}

TEST(CommandLine, ASettingsFileOrOutputFolderThatCannotBeUsedEndsTheRunWithItsReason) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err;   // with {root} for the root directory
    };
    // A missing file and a folder given as the file both end with 66, an output folder that cannot
    // be made with 73. The last two texts stop after the colon, leaving the system's reason open.
    // In the third, "." is expected as the plain start folder, without a trailing dot.
    const Case cases[] = {
        {{"-c", "missing.ini"}, 66,
         "galaxy-sheet: cannot read the settings file {root}/start/missing.ini: No such file or directory\n"},
        {{"-c", "."}, 66, "galaxy-sheet: cannot read the settings file {root}/start: it is a directory\n"},
        {{"-o", "blocker/sub"}, 73, "galaxy-sheet: cannot make the output directory {root}/start/blocker/sub: "},
        {{"-o", "blocker"}, 73, "galaxy-sheet: cannot make the output directory {root}/start/blocker: "},
    };
    for (const Case& c : cases) {
        // The path tells the cases apart; args[0] is only -c or -o.
        SCOPED_TRACE(c.args[1]);
        Place place;
        const ProcessResult result = place.Run(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.err.rfind(place.Expand(c.err), 0), 0u) << result.err;
        // The prefix test above ignores what follows, so this count is what holds the message to a
        // single line.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(place.Files(), initialFiles);
    }
}

}  // namespace
