// The man page against the tool's help, and the installation into a prefix.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/png_file.h"
#include "tests/support/process.h"
#include "tests/support/x_display.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string tool = std::string(KGS_BIN_DIR) + "/galaxy-sheet";
const std::string manPage = std::string(KGS_SOURCE_DIR) + "/docs/galaxy-sheet.1";

// The page the generator makes of a tool's --help and --version.
std::string GeneratedManPage(const std::string& program) {
    const ProcessResult result =
        RunProcess(FindProgram("python3"), {std::string(KGS_SOURCE_DIR) + "/tools/man_page.py", program});
    // Not fatal, since ASSERT macros cannot be used in a function that returns a value; after a
    // failure the caller still gets whatever was printed.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

TEST(ManPage, SaysWhatTheHelpSays) {
    const std::string generated = GeneratedManPage(tool);
    // Stops a generator that yields an empty or cut page from passing against an equally broken
    // page in docs.
    ASSERT_NE(generated.find(".SH SETTINGS\n"), std::string::npos) << generated;
    EXPECT_EQ(ReadFile(manPage), generated)
        << "docs/galaxy-sheet.1 differs from --help; regenerate it from the repository root with\n"
           "    python3 tools/man_page.py build/bin/galaxy-sheet > docs/galaxy-sheet.1";
}

TEST(Install, IntoATemporaryPrefixGivesAToolThatWritesWhereItIsTold) {
    const kestrel::testing_support::TempDir temp;
    const fs::path prefix = temp.Path();
    const ProcessResult install =
        RunProcess(FindProgram("cmake"), {"--install", KGS_BUILD_DIR, "--prefix", prefix.string()});
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;

    const fs::path installed = prefix / "bin/galaxy-sheet";
    // Byte equality means that the install step may not alter the executable, for instance by
    // stripping it or rewriting its library search path.
    EXPECT_EQ(ReadFile(installed.string()), ReadFile(tool));
    // The comparison above covers contents only; a copy without the execute bit would pass it.
    EXPECT_NE(fs::status(installed).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(ReadFile((prefix / "share/man/man1/galaxy-sheet.1").string()), ReadFile(manPage));
    EXPECT_EQ(ReadFile((prefix / "share/doc/galaxy-sheet/README.md").string()),
              ReadFile(std::string(KGS_SOURCE_DIR) + "/README.md"));

    // Started from elsewhere, as an installed copy is, it writes into -o only.
    fs::create_directories(prefix / "work");
    // The folder sheets does not exist yet and is relative to work, so the tool has to create it
    // there.
    const ProcessResult run = RunProcess(
        FindProgram("env"), {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER", installed.string(),
                             "-o", "sheets", "Window=off", "Seed=1", "Sheet Width=32", "Sheet Height=32", "Size=32"},
        (prefix / "work").string());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadPngFile((prefix / "work/sheets/Out.png").string()).width, 32);
    // Without -o the sheet would go beside the executable, so this shows that the option replaces
    // that place rather than adding to it.
    EXPECT_FALSE(fs::exists(prefix / "bin/Out.png"));
}

}  // namespace
