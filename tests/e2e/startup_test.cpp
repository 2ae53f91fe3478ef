/*
 * Runs startup_probe as a child process in each of its three modes and holds its output, exit code
 * and ending signal against exact values.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "tests/support/process.h"

namespace {

const std::string probe = std::string(KGS_BIN_DIR) + "/startup_probe";

TEST(Startup, WorksInItsOwnDirectoryAndRemembersTheLaunchDirectory) {
    const auto result = RunProcess(probe, {"where"}, "/tmp");
    // Resolves symbolic links, so the comparison uses the folder's real path.
    const std::string binDir = std::filesystem::canonical(KGS_BIN_DIR).string();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "launch=/tmp\ncwd=" + binDir + "\nexit handler ran\n");
}

TEST(Startup, UnhandledErrorPrintsItsTextAndExits255AfterExitHandlers) {
    const auto result = RunProcess(probe, {"raise", "x"});
    EXPECT_EQ(result.err, "x");
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.out, "exit handler ran\n");
}

TEST(Startup, ProcessorFaultIsNamedAndNeverReportedAsSuccess) {
    const auto result = RunProcess(probe, {"fault"});
    EXPECT_EQ(result.err, "EXCEPTION_ACCESS_VIOLATION\n");
    EXPECT_EQ(result.signal, 0) << "ended by the signal, not by the handler";
    // SIGSEGV is 11 on Linux, which makes this 139, the code a shell gives for such a death.
    EXPECT_EQ(result.exitCode, 128 + SIGSEGV);
}

}  // namespace
