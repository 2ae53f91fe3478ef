/*
 * Runs the sheet generator into a temporary directory and checks its exit code, its error text and
 * which files exist afterwards. The fixture redirects the generator's output directory and galaxy
 * pause, and sets both again when a test ends. Each case empties the directory, may block one
 * output name, then installs the recording graphics and the run values, which must be in place
 * before the run starts.
 */
#include "generator/sheet_generator.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "generator/painter.h"
#include "generator/run.h"
#include "recording_driver.h"
#include "tests/support/temp_dir.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

class RunPreparedSheets : public ::testing::Test {
protected:
    void SetUp() override {
        UseOutputDirectory(String::FromUtf8Buffer(temp.Path().c_str()));
        SetGalaxyPause(0);
    }
    void TearDown() override {
        UseOutputDirectory("");
        SetGalaxyPause(50);
    }
    testing_support::TempDir temp;
    // Must stay below temp: members are initialised in order of declaration, and this one reads
    // temp.
    const fs::path dir = temp.Path();
};

TEST_F(RunPreparedSheets, OneFileThatCannotBeWrittenEndsTheRunWithExitCodeOne) {
    struct Case {
        int32_t mode;
        const char* blocked;  // a directory of that name is in the way; empty: none
        int expected;
    };
    const Case cases[] = {
        {RescaleNone, "", 0},
        {RescaleNone, "Out.png", ExitExportFailed},
        {RescaleGrow, "Out-hd.png", ExitExportFailed},   // the other two are written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocked);
        fs::remove_all(dir);
        fs::create_directories(dir);
        // A directory under the output's own name makes opening that file for writing fail,
        // whatever the user's permissions.
        if (*c.blocked) fs::create_directory(dir / c.blocked);
        testing::MakeRecordingGraphicsCurrent(64, 64);
        RunValues values;
        values.sheetWidth = values.sheetHeight = values.spriteWidth = values.spriteHeight = 64;
        values.rescaleMode = c.mode;
        values.windowless = true;   // no key to wait for
        UseRunValues(values);

        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // Qualified because the bare name would mean the fixture class here.
        EXPECT_EQ(kestrel::RunPreparedSheets(), c.expected);
        const std::string err = ::testing::internal::GetCapturedStderr();
        ::testing::internal::GetCapturedStdout();
        if (*c.blocked) {
            EXPECT_NE(err.find(std::string(c.blocked) + ": it is a directory"), std::string::npos) << err;
        }
        EXPECT_EQ(fs::is_regular_file(dir / "Out.png"), c.blocked != std::string("Out.png"));
        // Expected even when Out-hd.png is blocked: one failed export must not stop the later
        // ones.
        EXPECT_EQ(fs::is_regular_file(dir / "Out-hd2.png"), c.mode == RescaleGrow);
    }
}

}  // namespace
}  // namespace kestrel
