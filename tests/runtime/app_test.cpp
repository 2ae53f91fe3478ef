#include "runtime/app.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace kestrel {
namespace {

TEST(AppDirectory, KeepsTheSlashOfADriveRootOnly) {
    EXPECT_EQ(DirectoryOfExecutable("C:/galaxy.exe"), String("C:/"));
    EXPECT_EQ(DirectoryOfExecutable("C:/tools/galaxy.exe"), String("C:/tools"));
    EXPECT_EQ(DirectoryOfExecutable("C:\\tools\\galaxy.exe"), String("C:/tools"));
    EXPECT_EQ(DirectoryOfExecutable("/usr/bin/galaxy-sheet"), String("/usr/bin"));
    EXPECT_EQ(DirectoryOfExecutable("/galaxy-sheet"), String());
    EXPECT_EQ(DirectoryOfExecutable("galaxy-sheet"), String());
}

TEST(Delay, NegativeReturnsAtOnce) {
    const int32_t start = Milliseconds();
    Delay(-5);
    Delay(0);
    EXPECT_LT(Milliseconds() - start, 1000);
}

// The pause work runs inside the pause: the pause lasts as long as asked
// unless the work takes longer, and then it ends with the work.
TEST(Delay, DoesThePauseWorkFirstAndSleepsOnlyWhatIsLeft) {
    using Clock = std::chrono::steady_clock;
    static int calls;
    static int workMilliseconds;
    calls = 0;
    SetPauseWork([] {
        ++calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(workMilliseconds));
    });
    const auto measure = [](int32_t pause) {
        const Clock::time_point start = Clock::now();
        Delay(pause);
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    workMilliseconds = 10;
    Delay(-1);
    Delay(0);
    EXPECT_EQ(calls, 0) << "a yield has no time to work in";
    EXPECT_GE(measure(50), 49) << "the pause is kept, to the millisecond clock's grain";
    workMilliseconds = 80;
    EXPECT_LT(measure(50), 80 + 40) << "the work was added to the pause";
    EXPECT_EQ(calls, 2);
    SetPauseWork(nullptr);
}

TEST(LogDebugMessage, DefaultHookWritesNothing) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(LogDebugMessage("Found ini file"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Exceptions, CarryTheirTexts) {
    EXPECT_EQ(TNullObjectException().ToString(), String("Attempt to access field or method of Null object"));
    EXPECT_EQ(TNullMethodException().ToString(), String("Attempt to call abstract method"));
    EXPECT_EQ(TNullFunctionException().ToString(), String("Attempt to call uninitialized function pointer"));
    EXPECT_EQ(TArrayBoundsException().ToString(), String("Attempt to index array element beyond array length"));
    EXPECT_EQ(TOutOfDataException().ToString(), String("Attempt to read beyond end of data"));
    try {
        RaiseRuntimeError("x");
        FAIL() << "RaiseRuntimeError returned";
    } catch (const TRuntimeException& error) {
        EXPECT_EQ(error.ToString(), String("x"));
        EXPECT_STREQ(error.what(), "x");
    }
}

}  // namespace
}  // namespace kestrel
