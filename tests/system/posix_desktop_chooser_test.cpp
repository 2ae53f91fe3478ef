// The choosers run with stand-in zenity and kdialog scripts on PATH that record
// the arguments they were given.
#include "system/desktop_chooser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "system/system_driver.h"
#include "tests/support/temp_dir.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

// Writes its arguments to a file one per line, prints the chosen path and exits with the given
// code. PATH leads to nothing but the test's own directory, so the script gets by with what the
// shell has built in.
constexpr const char* kStandIn =
    "#!/bin/sh\n"
    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$KGS_ARGS_FILE\"\n"
    "printf '%s\\n' \"$KGS_CHOSEN\"\n"
    "exit \"$KGS_EXIT\"\n";

class DesktopChooserTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartSystemModule();
        fs::create_directories(dir_ / "bin");
        // getenv returns null for an unset variable, and a std::string must not be built from
        // null.
        savedPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        savedDir_ = fs::current_path();
        fs::current_path(dir_);
        // PATH is replaced, not extended, so a chooser really installed on the machine cannot be
        // found and opened.
        setenv("PATH", (dir_ / "bin").c_str(), 1);
        setenv("KGS_ARGS_FILE", (dir_ / "args").c_str(), 1);
        setenv("KGS_CHOSEN", "/home/u/chosen file.png", 1);
        setenv("KGS_EXIT", "0", 1);
    }
    // The old directory has to be restored here, before temp_ is destroyed, because the process is
    // still inside it.
    void TearDown() override {
        setenv("PATH", savedPath_.c_str(), 1);
        fs::current_path(savedDir_);
    }

    // The execute permission is needed for the script to be started at all. The temporary stream
    // is closed at the end of its statement, so the script is complete on disk by then.
    void Install(const char* name) {
        const fs::path script = dir_ / "bin" / name;
        std::ofstream(script) << kStandIn;
        fs::permissions(script, fs::perms::owner_all);
    }

    // Gives the arguments of the latest call, as the script overwrites the file. If no script has
    // run, the list is empty.
    std::vector<std::string> Arguments() const {
        std::ifstream in(dir_ / "args");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    testing_support::TempDir temp_;
    // Initialized from temp_, so it must stay declared after it.
    fs::path dir_ = temp_.Path();

private:
    std::string savedPath_;
    fs::path savedDir_;
};

TEST_F(DesktopChooserTest, ZenityGetsEveryPartAsItsOwnArgument) {
    Install("zenity");
    Install("kdialog");  // zenity comes first
    // Full of shell syntax on purpose: substitutions, a semicolon and quotes must arrive as plain
    // text inside one argument.
    const String title = "Save $(touch pwned) `touch pwned2`; echo \"x\"";
    // The filter mixes two forms. The bare png becomes *.png, *.bmp stays as it is, and both end
    // up in a single filter argument.
    EXPECT_EQ(RequestFile(title, "png, *.bmp", true, "/tmp/start here.png"), "/home/u/chosen file.png");
    EXPECT_EQ(Arguments(), (std::vector<std::string>{"--file-selection",
                                                     "--title=Save $(touch pwned) `touch pwned2`; echo \"x\"",
                                                     "--save", "--confirm-overwrite",
                                                     "--filename=/tmp/start here.png",
                                                     "--file-filter=*.png *.bmp"}));
    EXPECT_FALSE(fs::exists(dir_ / "pwned"));
    EXPECT_FALSE(fs::exists(dir_ / "pwned2"));

    // The start directory is passed on with a slash added, /srv/ for /srv.
    EXPECT_EQ(RequestDir("Folder", "/srv"), "/home/u/chosen file.png");
    EXPECT_EQ(Arguments(), (std::vector<std::string>{"--file-selection", "--directory", "--title=Folder",
                                                     "--filename=/srv/"}));
}

TEST_F(DesktopChooserTest, KdialogServesWhenZenityIsMissing) {
    Install("kdialog");
    EXPECT_EQ(ChooseFile("Open", "", false, "-rf"), "/home/u/chosen file.png");
    // A path that looks like an option is passed so that it cannot be read as one.
    EXPECT_EQ(Arguments(), (std::vector<std::string>{"--title", "Open", "--getopenfilename", "./-rf"}));
    // An empty start directory becomes the current one, since kdialog gets it as a positional
    // argument.
    EXPECT_EQ(ChooseDirectory("Where", ""), "/home/u/chosen file.png");
    EXPECT_EQ(Arguments(), (std::vector<std::string>{"--title", "Where", "--getexistingdirectory", "."}));
}

TEST_F(DesktopChooserTest, CancelledOrMissingChooserGivesTheEmptyString) {
    Install("zenity");
    // The script still prints a path when it exits with 1, so the empty result shows that the exit
    // code decides.
    setenv("KGS_EXIT", "1", 1);
    EXPECT_EQ(ChooseFile("Open", "png", false, ""), "");
    fs::remove(dir_ / "bin" / "zenity");
    // Back to success, so that the empty results below come from the missing programs and not from
    // a cancelled dialog.
    setenv("KGS_EXIT", "0", 1);
    EXPECT_EQ(ChooseFile("Open", "png", false, ""), "");
    EXPECT_EQ(ChooseDirectory("Open", ""), "");
}

}  // namespace
}  // namespace kestrel
