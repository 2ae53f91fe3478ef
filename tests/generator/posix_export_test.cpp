// Export on POSIX systems: FIFOs, devices, file size limits, signals and
// permission bits that only root ignores.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <future>

#include "generator/settings.h"
#include "tests/generator/export_fixture.h"
#include "tests/support/read_file.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

TEST_F(Export, AWriteThatFallsShortLeavesTheEarlierFileAndNoTemporary) {
    std::ofstream(dir / "Out.png") << "an earlier sheet";
    // A file size limit makes the write fail part-way, as a full disk would.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    limited.rlim_cur = 2000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const String reason = WritePngFileSafely(NoisySheet(64, 64), base + ".png");
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(reason.IsEmpty());
    EXPECT_EQ(ReadFile(dir / "Out.png"), "an earlier sheet");
    EXPECT_EQ(Files(), std::vector<std::string>{"Out.png"});
}

TEST_F(Export, ATargetThatIsNoRegularFileIsReportedNeverOpenedAndLeftAsItWas) {
    // A FIFO would block an open for writing until someone reads; here a reader
    // waits, so a run that opens or replaces it anyway is seen, not hung.
    ASSERT_EQ(mkfifo((dir / "Out.png").c_str(), 0644), 0);
    const int reader = open((dir / "Out.png").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    fs::create_symlink(dir / "Out.png", dir / "Out-hd.png");   // a link to it
    fs::create_symlink("/dev/null", dir / "Out-hd2.png");       // a device
    ::testing::internal::CaptureStderr();
    const int32_t failures = ExportSheet(NoisySheet(4, 4), RescaleGrow, base);
    const std::string err = ::testing::internal::GetCapturedStderr();
    char byte = 0;
    const ssize_t read = ::read(reader, &byte, 1);
    close(reader);

    EXPECT_EQ(failures, 3);
    EXPECT_EQ(read, 0) << "nothing was written into the FIFO";
    for (const char* name : {"Out.png", "Out-hd.png", "Out-hd2.png"}) {
        EXPECT_NE(err.find(std::string(name) + ": it is not a regular file"), std::string::npos) << err;
    }
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / "Out.png")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "Out-hd.png")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "Out-hd2.png")));
    EXPECT_EQ(Files().size(), 3u) << "no temporary left";
}

TEST_F(Export, AFifoNobodyReadsIsNeitherOpenedNorWaitedFor) {
    // Opening it for writing would block, or fail as "No such device or
    // address" when opened without blocking; the check before opening says
    // what it is instead.
    ASSERT_EQ(mkfifo((dir / "Out.png").c_str(), 0644), 0);
    ::testing::internal::CaptureStderr();
    auto exported = std::async(std::launch::async, [&] { return ExportSheet(NoisySheet(4, 4), RescaleNone, base); });
    if (exported.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Let the blocked writer go (it would hang the test otherwise), then fail.
        const int reader = open((dir / "Out.png").c_str(), O_RDONLY | O_NONBLOCK);
        exported.wait();
        close(reader);
        ::testing::internal::GetCapturedStderr();
        FAIL() << "the export waited for a reader of the FIFO";
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(exported.get(), 1);
    EXPECT_NE(err.find("Out.png: it is not a regular file"), std::string::npos) << err;
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / "Out.png")));
    EXPECT_EQ(Files(), std::vector<std::string>{"Out.png"});
}

TEST_F(Export, ASignalThatEndsTheRunWhileAFileIsWrittenLeavesNoTemporary) {
    std::ofstream(dir / "Out.png") << "an earlier sheet";
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        EXPECT_EXIT(WriteFileSafely(base + ".png",
                                    [&](const Ref<TStream>& file) -> String {
                                        file->Write("half", 4);
                                        raise(signal);
                                        return String();
                                    }),
                    ::testing::KilledBySignal(signal), "");
        EXPECT_EQ(ReadFile(dir / "Out.png"), "an earlier sheet");
        EXPECT_EQ(Files(), std::vector<std::string>{"Out.png"});
    }
}

}  // namespace
}  // namespace kestrel
