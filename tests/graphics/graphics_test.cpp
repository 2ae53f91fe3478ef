// The graphics manager against a recording driver: no window, no OpenGL.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/graphics.h"
#include "runtime/app.h"
#include "runtime/errors.h"
#include "system/event.h"
#include "system/hook.h"
#include "system/polled_input.h"
#include "system/system_driver.h"

namespace kestrel {
namespace {

using Log = std::vector<std::string>;

// The two recorders refer to each other, so Driver and Close are defined only after both classes
// are complete.
class RecordingDriver;

// A graphics with no window behind it: it hands back the settings it was created with and writes
// its closing into its driver's log, so that calls on both objects appear in one sequence.
class RecordingGraphics : public TGraphics {
public:
    RecordingGraphics(Ref<RecordingDriver> driver, std::string name, int32_t w, int32_t h, int32_t d,
                      int32_t hz, int32_t f)
        : driver_(std::move(driver)), name(std::move(name)), w_(w), h_(h), d_(d), hz_(hz), f_(f) {}
    Ref<TGraphicsDriver> Driver() override;
    void GetSettings(int32_t& w, int32_t& h, int32_t& d, int32_t& hz, int32_t& f) override {
        w = w_, h = h_, d = d_, hz = hz_, f = f_;
    }
    void Close() override;

    // Keeps the driver alive as long as the graphics. The driver stores no reference back, so the
    // two form no cycle.
    Ref<RecordingDriver> driver_;
    std::string name;
    int32_t w_, h_, d_, hz_, f_;
};

// Logs the calls the manager makes, in order, as short strings the tests compare whole. It must be
// owned by a shared pointer, as MakeRef arranges, because CreateGraphics calls shared_from_this.
class RecordingDriver : public TGraphicsDriver, public std::enable_shared_from_this<RecordingDriver> {
public:
    explicit RecordingDriver(std::string name) : name(std::move(name)) {}

    std::vector<TGraphicsMode> GraphicsModes() override {
        log.push_back("modes");
        return modes;
    }
    Ref<TGraphics> CreateGraphics(int32_t w, int32_t h, int32_t d, int32_t hz, int32_t f) override {
        // Logged before either failure is acted out, so a refused attempt still shows in the log.
        log.push_back("create " + std::to_string(w) + "x" + std::to_string(h) + " flags " + std::to_string(f));
        if (failCreate) return nullptr;
        if (raiseCreate) RaiseRuntimeError(ErrorText::DisplayModeFailed);
        // The counter moves only on success: the first graphics is g1, and a failed attempt uses
        // up no number.
        return MakeRef<RecordingGraphics>(shared_from_this(), "g" + std::to_string(++made), w, h, d, hz, f);
    }
    void SetGraphics(const Ref<TGraphics>& g) override {
        // The cast is unchecked, so only a RecordingGraphics or null may be made current on this
        // driver.
        log.push_back("set " + (g ? static_cast<RecordingGraphics&>(*g).name : std::string("null")));
    }
    void Flip(int32_t sync) override { log.push_back("flip " + std::to_string(sync)); }

    std::string name;
    Log log;
    std::vector<TGraphicsMode> modes;
    // The two ways a driver can fail: failCreate returns null, raiseCreate throws a runtime error.
    bool failCreate = false;
    bool raiseCreate = false;
    int made = 0;
};

Ref<TGraphicsDriver> RecordingGraphics::Driver() { return driver_; }
void RecordingGraphics::Close() { driver_->log.push_back("close " + name); }

// The manager's state outlives a single test, so the fixture closes what is open both before and
// after each one and selects a fresh driver with default flags 2.
class GraphicsManager : public ::testing::Test {
protected:
    void SetUp() override {
        StartGraphicsModule();
        CloseOpenedGraphics();
        driver = MakeRef<RecordingDriver>("a");
        SelectGraphicsDriver(driver, 2);
        // Drops whatever the selection logged, so that tests can compare the log from its very
        // start.
        driver->log.clear();
    }
    void TearDown() override { CloseOpenedGraphics(); }

    Ref<RecordingDriver> driver;
};

TEST(GraphicsMode, ToStringForm) {
    EXPECT_EQ(String("1024,768,32 60Hz"), (TGraphicsMode{1024, 768, 32, 60}.ToString()));
    EXPECT_EQ(String("0,0,0 0Hz"), TGraphicsMode{}.ToString());
}

TEST(GraphicsBases, AbstractOperationsRaise) {
    TGraphicsDriver driver;
    TGraphics graphics;
    int32_t v = 0;
    EXPECT_EQ(0, graphics._pad());
    EXPECT_THROW(graphics.Driver(), TNullMethodException);
    EXPECT_THROW(graphics.GetSettings(v, v, v, v, v), TNullMethodException);
    EXPECT_THROW(graphics.Close(), TNullMethodException);
    EXPECT_THROW(driver.GraphicsModes(), TNullMethodException);
    EXPECT_THROW(driver.AttachGraphics(nullptr, 0), TNullMethodException);
    EXPECT_THROW(driver.CreateGraphics(1, 1, 0, 0, 0), TNullMethodException);
    EXPECT_THROW(driver.SetGraphics(nullptr), TNullMethodException);
    EXPECT_THROW(driver.Flip(0), TNullMethodException);
}

// The sequence uses the whole int32 range except zero: after INT32_MAX it goes on from INT32_MIN,
// climbs to -1 and then skips to 1. Code that stores a sequence number can therefore use 0 for
// "none yet".
TEST(GraphicsSequenceTest, WrapsPastMinusOneWithoutZero) {
    EXPECT_EQ(1, NextGraphicsSequence(0));
    EXPECT_EQ(8, NextGraphicsSequence(7));
    EXPECT_EQ(INT32_MIN, NextGraphicsSequence(INT32_MAX));
    EXPECT_EQ(1, NextGraphicsSequence(-1));
}

TEST_F(GraphicsManager, SelectingBumpsSequenceAndDropsCurrent) {
    Ref<TGraphics> g = OpenGraphics(64, 32, 0, 0, 0);
    ASSERT_TRUE(g);
    const int32_t before = GraphicsSequence();
    driver->log.clear();

    SelectGraphicsDriver(driver, 6);   // the same driver: not told anything
    EXPECT_EQ(NextGraphicsSequence(before), GraphicsSequence());
    EXPECT_TRUE(driver->log.empty());
    EXPECT_EQ(6, DriverDefaultFlags());
    EXPECT_FALSE(CurrentGraphics());
    // The copied settings are cleared along with the current graphics, so no stale size is
    // reported.
    EXPECT_EQ(0, CurrentGraphicsWidth());
    EXPECT_EQ(0, CurrentGraphicsFlags());
}

TEST_F(GraphicsManager, SelectingAnotherDriverReleasesTheOldOnesGraphics) {
    OpenGraphics(64, 32, 0, 0, 0);
    driver->log.clear();
    auto other = MakeRef<RecordingDriver>("b");
    SelectGraphicsDriver(other, 2);
    // The old driver is told to let go of its graphics, but nothing is closed: there is no "close
    // g1" here.
    EXPECT_EQ((Log{"set null"}), driver->log);
    EXPECT_EQ(other, CurrentGraphicsDriver());

    // No current graphics now: selecting back tells nobody.
    other->log.clear();
    SelectGraphicsDriver(driver, 2);
    EXPECT_TRUE(other->log.empty());
}

TEST_F(GraphicsManager, ModesAreCachedPerDriverAndAnEmptyAnswerIsAskedAgain) {
    EXPECT_EQ(0, GraphicsModeCount());
    EXPECT_EQ(0, GraphicsModeCount());
    // Two entries, because an empty list doesn't count as cached: the driver is asked on both
    // calls.
    EXPECT_EQ((Log{"modes", "modes"}), driver->log);

    driver->modes = {{640, 480, 16, 60}, {1024, 768, 32, 60}, {1024, 768, 32, 75}};
    driver->log.clear();
    EXPECT_EQ(3, GraphicsModeCount());
    EXPECT_EQ(3u, ListGraphicsModes().size());
    // One entry for two calls: the second was answered from the cache.
    EXPECT_EQ((Log{"modes"}), driver->log);

    driver->modes.clear();   // cached: the same driver selected again keeps its list
    SelectGraphicsDriver(driver, 2);
    EXPECT_EQ(3, GraphicsModeCount());

    auto other = MakeRef<RecordingDriver>("b");
    SelectGraphicsDriver(other, 2);   // another driver: the cache is emptied
    EXPECT_EQ(0, GraphicsModeCount());
}

TEST_F(GraphicsManager, ModeLookups) {
    driver->modes = {{640, 480, 16, 60}, {1024, 768, 32, 60}, {1024, 768, 32, 75}};
    int32_t w = 0, h = 0, d = 0, hz = 0;
    GraphicsModeAt(2, w, h, d, hz);
    EXPECT_EQ((std::vector<int32_t>{1024, 768, 32, 75}), (std::vector<int32_t>{w, h, d, hz}));
    EXPECT_THROW(GraphicsModeAt(3, w, h, d, hz), TArrayBoundsException);
    EXPECT_THROW(GraphicsModeAt(-1, w, h, d, hz), TArrayBoundsException);

    // Zero matches any value, and the nonzero fields must all match within one mode. So 0,0,16,75
    // fails: the list has a 16-bit mode and a 75 Hz mode, but no mode that is both.
    struct Case {
        int32_t w, h, d, hz, expected;
    };
    for (const Case& c : std::vector<Case>{{0, 0, 0, 0, 1},
                                           {1024, 0, 0, 0, 1},
                                           {1024, 768, 32, 75, 1},
                                           {640, 480, 32, 0, 0},
                                           {0, 0, 16, 75, 0},
                                           {800, 0, 0, 0, 0}}) {
        EXPECT_EQ(c.expected, HasGraphicsMode(c.w, c.h, c.d, c.hz)) << c.w << " " << c.h << " " << c.d << " " << c.hz;
    }
}

TEST_F(GraphicsManager, CreateOrsDefaultFlagsAndTurnsErrorsIntoNull) {
    EXPECT_TRUE(CreateGraphics(10, 20, 0, 0, 8));
    driver->raiseCreate = true;
    EXPECT_FALSE(CreateGraphics(10, 20, 32, 60, 0));
    // The requested flags are combined with the default 2: 8 | 2 is 10, and 0 | 2 is 2. The second
    // entry is the attempt that raised, which the caller sees as null.
    EXPECT_EQ((Log{"create 10x20 flags 10", "create 10x20 flags 2"}), driver->log);
}

TEST_F(GraphicsManager, OpenMakesCurrentAndCopiesSettings) {
    const int32_t before = GraphicsSequence();
    Ref<TGraphics> g = OpenGraphics(512, 256, 0, 60, 0);
    ASSERT_TRUE(g);
    EXPECT_EQ(g, CurrentGraphics());
    EXPECT_EQ(g, OpenedGraphics());
    // Opening advances the sequence by exactly one step when nothing was open before.
    EXPECT_EQ(NextGraphicsSequence(before), GraphicsSequence());
    EXPECT_EQ((std::vector<int32_t>{512, 256, 0, 60, 2}),
              (std::vector<int32_t>{CurrentGraphicsWidth(), CurrentGraphicsHeight(), CurrentGraphicsDepth(),
                                    CurrentGraphicsHertz(), CurrentGraphicsFlags()}));
    EXPECT_EQ((Log{"create 512x256 flags 2", "set g1"}), driver->log);
}

TEST_F(GraphicsManager, SecondOpenClosesTheFirstAndAFailureLeavesNothing) {
    ASSERT_TRUE(OpenGraphics(8, 8, 0, 60, 0));
    ASSERT_TRUE(OpenGraphics(16, 16, 0, 60, 0));
    // The first graphics is deselected and closed before the second is created, so the two never
    // exist at once. The price is that a failed creation can't fall back to the old one, as the
    // second half shows.
    EXPECT_EQ((Log{"create 8x8 flags 2", "set g1", "set null", "close g1", "create 16x16 flags 2", "set g2"}),
              driver->log);

    driver->log.clear();
    driver->failCreate = true;
    const int32_t before = GraphicsSequence();
    EXPECT_FALSE(OpenGraphics(32, 32, 0, 60, 0));
    EXPECT_EQ((Log{"set null", "close g2", "create 32x32 flags 2"}), driver->log);
    EXPECT_FALSE(CurrentGraphics());
    EXPECT_FALSE(OpenedGraphics());
    EXPECT_EQ(0, CurrentGraphicsWidth());
    EXPECT_EQ(NextGraphicsSequence(before), GraphicsSequence());   // only the close bumped it

    driver->log.clear();
    Flip(-1);   // nothing is current: presents without pacing, asking for vertical sync
    EXPECT_EQ((Log{"flip 1"}), driver->log);
}

TEST_F(GraphicsManager, SetGraphicsOfAnotherDriverSwitchesDriverKeepingFlags) {
    Ref<TGraphics> g = OpenGraphics(8, 8, 0, 0, 0);
    auto other = MakeRef<RecordingDriver>("b");
    Ref<TGraphics> foreign = MakeRef<RecordingGraphics>(other, "f", 3, 4, 0, 0, 0);
    driver->log.clear();
    SelectGraphicsDriver(driver, 6);
    // Selecting the driver again dropped the current graphics. Without this call the switch below
    // would find nothing to release, and "set null" would not be logged.
    SetGraphics(g);
    driver->log.clear();

    SetGraphics(foreign);
    EXPECT_EQ((Log{"set null"}), driver->log);
    EXPECT_EQ((Log{"set f"}), other->log);
    EXPECT_EQ(other, CurrentGraphicsDriver());
    // The flags belong to the manager's selection, not to the driver, so a switch made through
    // SetGraphics leaves them at 6.
    EXPECT_EQ(6, DriverDefaultFlags());
    EXPECT_EQ(3, CurrentGraphicsWidth());
}

TEST_F(GraphicsManager, CloseGraphicsOfTheCurrentOneClearsIt) {
    Ref<TGraphics> g = OpenGraphics(8, 8, 0, 0, 0);
    driver->log.clear();
    CloseGraphics(g);
    // Deselected first, so the driver never has a closed graphics as its current one.
    EXPECT_EQ((Log{"set null", "close g1"}), driver->log);
    EXPECT_FALSE(CurrentGraphics());
    EXPECT_FALSE(OpenedGraphics());
    driver->log.clear();
    CloseOpenedGraphics();   // nothing opened any more
    EXPECT_TRUE(driver->log.empty());
}

TEST_F(GraphicsManager, FlipRoutesSyncByPacingMode) {
    // A sync of -1 leaves the choice to the manager, which decides by depth and hertz; zero and
    // above reach the driver unchanged, even 5. The remaining pair, depth 0 with a nonzero hertz
    // and -1, is paced by sleeping and is covered by the timing tests below.
    struct Case {
        int32_t depth, hertz, sync;
        const char* expected;
    };
    for (const Case& c : std::vector<Case>{{0, 0, -1, "flip 0"},   // neither sync
                                           {32, 60, -1, "flip 1"},  // full screen: hard sync
                                           {32, 0, -1, "flip 0"},
                                           {0, 60, 0, "flip 0"},
                                           {0, 60, 1, "flip 1"},
                                           {0, 60, 5, "flip 5"}}) {
        // Each round closes the graphics of the round before, so the log is cleared only after
        // opening.
        ASSERT_TRUE(OpenGraphics(8, 8, c.depth, c.hertz, 0));
        driver->log.clear();
        Flip(c.sync);
        EXPECT_EQ((Log{c.expected}), driver->log) << c.depth << " " << c.hertz << " " << c.sync;
    }
}

// Pacing belongs to the opened graphics. One that was only created and made current has no
// schedule, so -1 falls back to vertical sync, although the opened one has depth 0 and 60 Hz.
TEST_F(GraphicsManager, FlipOfAGraphicsOtherThanTheOpenedOneAsksForVerticalSync) {
    ASSERT_TRUE(OpenGraphics(8, 8, 0, 60, 0));
    Ref<TGraphics> other = CreateGraphics(4, 4, 0, 0, 0);
    SetGraphics(other);
    driver->log.clear();
    Flip(-1);
    EXPECT_EQ((Log{"flip 1"}), driver->log);
}

// Writes into the same log as the driver, which arrives as the context given to AttachHook, so the
// order of hook and flip can be compared. It returns data unchanged to pass it on.
Ref<Object> RecordFlipHook(int32_t, const Ref<Object>& data, const Ref<Object>& context) {
    static_cast<RecordingDriver&>(*context).log.push_back("hook");
    return data;
}

TEST_F(GraphicsManager, FlipRunsTheFlipHookChainFirst) {
    ASSERT_TRUE(OpenGraphics(8, 8, 0, 0, 0));
    AttachHook(FlipHookId(), RecordFlipHook, driver, 0);
    driver->log.clear();
    Flip(0);
    Flip(-1);
    // Takes the same function and context as the attachment. Left attached, the hook would also
    // run in the flips of later tests.
    DetachHook(FlipHookId(), RecordFlipHook, driver);
    EXPECT_EQ((Log{"hook", "flip 0", "hook", "flip 0"}), driver->log);
}

// Stands in for the platform's event source: it delivers no events of its own and notes pointer
// moves instead of making them.
class RecordingSystemDriver : public TSystemDriver {
public:
    void Poll() override {}
    void Wait() override {}
    void MoveMouse(int32_t x, int32_t y) override { moves.push_back({x, y}); }
    std::vector<std::vector<int32_t>> moves;
};

TEST_F(GraphicsManager, FullScreenCentresThePointerAndAWindowDoesNot) {
    const Ref<TSystemDriver> previous = CurrentSystemDriver();
    auto system = MakeRef<RecordingSystemDriver>();
    SetCurrentSystemDriver(system);
    OpenGraphics(641, 479, 32, 60, 0);
    OpenGraphics(641, 479, 0, 60, 0);
    SetCurrentSystemDriver(previous);
    // Only the full-screen opening moves the pointer. Odd sizes show the rounding: 641 / 2 is 320
    // and 479 / 2 is 239.
    EXPECT_EQ((std::vector<std::vector<int32_t>>{{320, 239}}), system->moves);
}

TEST_F(GraphicsManager, InputIsPolledWhileTheOpenedGraphicsLives) {
    const Ref<TSystemDriver> previous = CurrentSystemDriver();
    SetCurrentSystemDriver(MakeRef<RecordingSystemDriver>());   // pumps nothing
    ASSERT_TRUE(OpenGraphics(8, 8, 0, 0, 0));
    RaiseEvent(EventKeyDown, nullptr, 65, 0, 0, 0, nullptr);
    EXPECT_EQ(1, IsKeyDown(65));
    CloseOpenedGraphics();
    // Closing also releases held keys: no key-up event was raised for 65.
    EXPECT_EQ(0, IsKeyDown(65));
    RaiseEvent(EventKeyDown, nullptr, 66, 0, 0, 0, nullptr);
    // With no opened graphics, key events no longer reach the polled state.
    EXPECT_EQ(0, IsKeyDown(66));
    SetCurrentSystemDriver(previous);
}

using Clock = std::chrono::steady_clock;
double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Loose timing: the bounds leave room for a loaded machine; exact spacing is
// shown by bench/flip_pacing_bench.
TEST_F(GraphicsManager, SoftSyncPacesTenFlipsToAbout166Milliseconds) {
    // Taken before opening, so the schedule can't begin earlier than the measurement. Ten frames
    // at 60 Hz last 10 * 16.67 = 166.7 ms, and the lower bound leaves a little for rounding.
    const Clock::time_point start = Clock::now();
    ASSERT_TRUE(OpenGraphics(8, 8, 0, 60, 0));
    for (int i = 0; i < 10; ++i) Flip(-1);
    const double elapsed = MillisecondsSince(start);
    EXPECT_GE(elapsed, 164.0);
    EXPECT_LT(elapsed, 400.0);
}

// Seven frames take about 117 ms, so a delay of 120 ms misses them all. If the manager tried to
// catch up, the two later flips would return at once; with a restarted schedule they take about 2
// * 16.67 = 33 ms.
TEST_F(GraphicsManager, ALateFrameIsNotMadeUp) {
    ASSERT_TRUE(OpenGraphics(8, 8, 0, 60, 0));
    Delay(120);   // seven frames late
    Clock::time_point start = Clock::now();
    Flip(-1);     // late: presents at once and restarts the schedule
    EXPECT_LT(MillisecondsSince(start), 10.0);
    start = Clock::now();
    Flip(-1);
    Flip(-1);
    EXPECT_GE(MillisecondsSince(start), 31.0);
}

TEST_F(GraphicsManager, FlipZeroAndOneNeverSleep) {
    ASSERT_TRUE(OpenGraphics(8, 8, 0, 60, 0));
    const Clock::time_point start = Clock::now();
    // Alternates 0 and 1 on a graphics that would be paced with -1, so an explicit sync is shown
    // to bypass the schedule.
    for (int i = 0; i < 200; ++i) Flip(i % 2);
    // One paced frame each would take over three seconds.
    EXPECT_LT(MillisecondsSince(start), 500.0);
}

}  // namespace
}  // namespace kestrel
