// The settings reader where only permission bits keep a file from being read.
#include "generator/settings.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/generator/in_directory.h"

namespace kestrel {
namespace {

using testing_support::InDirectory;

TEST(Settings, AFileThatCannotBeOpenedIsReportedAndIgnored) {
    InDirectory here("Sheet Width = 100\n");
    ASSERT_EQ(chmod(here.Dir().Path().c_str(), 0755), 0);
    ASSERT_EQ(chmod("settings.ini", 0), 0);
    // Root opens any file, so the reader runs in a child process without privileges.
    testing::internal::CaptureStderr();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && setuid(65534) != 0) _exit(3);
        ReadSettings();
        _exit(SettingCount() == 0 && GetRunSettings().sheetWidth == 512 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const std::string error = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(error, "settings.ini could not be opened; using the built-in settings\n");
}

}  // namespace
}  // namespace kestrel
