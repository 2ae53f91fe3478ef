#include "runtime/app.h"

#include <vector>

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

// A clock that only the pauses move, besides the work the test says took
// time; it wraps as the millisecond clock does.
struct FakeTime {
    static inline int32_t now = 0;
    static inline std::vector<int32_t> sleeps;
    static int32_t Clock() { return now; }
    static void Advance(int32_t milliseconds) {
        now = static_cast<int32_t>(static_cast<uint32_t>(now) + static_cast<uint32_t>(milliseconds));
    }
    static void Sleep(int32_t milliseconds) {
        sleeps.push_back(milliseconds);
        if (milliseconds > 0) Advance(milliseconds);
    }
};

TEST(Cadence, EachPauseEndsAPeriodAfterThePreviousOneEndedAndALateOneStartsItAgain) {
    const struct {
        const char* what;
        int32_t start;
        std::vector<int32_t> work;     // before each pause
        std::vector<int32_t> sleeps;   // expected
    } cases[] = {
        {"work inside the period", 1000, {4, 10, 10, 49}, {50, 40, 40, 1}},
        // 70 ms of work: no pause and no catching up; the next period counts from there.
        {"work longer than the period", 1000, {4, 70, 10, 50, 20}, {50, 40, 30}},
        {"the clock wrapping", INT32_MAX - 60, {4, 10, 10}, {50, 40, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTime::now = c.start;
        FakeTime::sleeps.clear();
        Cadence cadence(FakeTime::Clock, FakeTime::Sleep);
        for (const int32_t work : c.work) {
            FakeTime::Advance(work);
            cadence.Pause(50);
        }
        EXPECT_EQ(FakeTime::sleeps, c.sleeps);
    }
}

TEST(Cadence, RestartAndAPauseOfZeroMakeTheNextPauseWhole) {
    FakeTime::now = 0;
    FakeTime::sleeps.clear();
    Cadence cadence(FakeTime::Clock, FakeTime::Sleep);
    cadence.Pause(50);
    FakeTime::Advance(10);
    cadence.Pause(0);        // as Delay(0): a yield
    FakeTime::Advance(10);
    cadence.Pause(50);       // whole again
    cadence.Restart();
    FakeTime::Advance(10);
    cadence.Pause(50);
    FakeTime::Advance(10);
    cadence.Pause(50);
    EXPECT_EQ(FakeTime::sleeps, (std::vector<int32_t>{50, 0, 50, 50, 40}));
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
    static int calls;
    static int32_t workMilliseconds;
    calls = 0;
    SetPauseWork([] {
        ++calls;
        FakeTime::Advance(workMilliseconds);
    });
    const struct {
        int32_t pause, work;
        std::vector<int32_t> sleeps;
        int calls;
    } cases[] = {
        {-1, 10, {}, 0},        // returns at once
        {0, 10, {0}, 0},        // a yield has no time to work in
        {50, 10, {40}, 1},
        {50, 49, {1}, 1},
        {50, 50, {}, 1},        // the work took the whole pause
        {50, 80, {}, 1},        // nothing added to work longer than the pause
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pause << " ms with " << c.work << " ms of work");
        FakeTime::now = INT32_MAX - 20;   // the clock wraps inside some pauses
        FakeTime::sleeps.clear();
        calls = 0;
        workMilliseconds = c.work;
        DelayOn(c.pause, FakeTime::Clock, FakeTime::Sleep);
        EXPECT_EQ(FakeTime::sleeps, c.sleeps);
        EXPECT_EQ(calls, c.calls);
    }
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
