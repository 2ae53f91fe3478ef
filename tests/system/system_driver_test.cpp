/*
 * Checks the system layer through its free functions, mostly without a real window system behind
 * them. The pump tests install a small driver that calls back into the pump, then count how often
 * its hooks were reached. The current driver is shared state, so those tests use a fixture that
 * puts the earlier one back. The remaining tests cover URL resolution against a temporary working
 * directory, the shape of the date and time texts, and calls posted from another thread that wait
 * for the main thread to pump.
 */
#include "system/system_driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include "runtime/errors.h"
#include "system/sdl_system_driver.h"
#include "tests/support/temp_dir.h"

namespace kestrel {
namespace {

TEST(AbstractSystemDriver, EveryOperationRaises) {
    TSystemDriver driver;
    // Each call is wrapped so that one loop can check them all; slot counts from 0, so a failure
    // at slot 5 means Confirm.
    const std::function<void()> operations[] = {
        [&] { driver.Poll(); },
        [&] { driver.Wait(); },
        [&] { driver.MoveMouse(1, 2); },
        [&] { driver.SetMouseVisible(true); },
        [&] { driver.Notify("a", false); },
        [&] { driver.Confirm("a", false); },
        [&] { driver.Proceed("a", true); },
        [&] { driver.RequestFile("t", "png", false, ""); },
        [&] { driver.RequestDir("t", ""); },
        [&] { driver.OpenURL("http:x"); },
    };
    int slot = 0;
    for (const auto& operation : operations) {
        try {
            operation();
            // Non-fatal, so the remaining operations are still tried.
            ADD_FAILURE() << "operation " << slot << " raised nothing";
        } catch (const TCoreException& error) {
            EXPECT_EQ(error.ToString(), "Attempt to call abstract method") << "operation " << slot;
        }
        ++slot;
    }
}

// Counts how often it is asked to pump, and pumps again from inside.
class NestingDriver : public TSystemDriver {
public:
    void Poll() override {
        ++polls;
        // Both calls re-enter the pump while it is already running. They must return without
        // reaching Poll or Wait again, or the counts would climb and the recursion would not end.
        PumpSystem();
        WaitAndPump();
        // Raised only after the nested calls, so the error unwinds from the outermost pump.
        if (raise) RaiseRuntimeError("hook failed");
    }
    void Wait() override {
        ++waits;
        PumpSystem();
    }
    int polls = 0;
    int waits = 0;
    bool raise = false;
};

class SwappedDriver : public ::testing::Test {
protected:
    void SetUp() override {
        // The module is started before the driver is read, so saved_ holds the driver in place
        // once start-up is done.
        StartSystemModule();
        saved_ = CurrentSystemDriver();
    }
    void TearDown() override { SetCurrentSystemDriver(saved_); }

private:
    Ref<TSystemDriver> saved_;
};

TEST_F(SwappedDriver, NestedPumpsReturnAtOnce) {
    auto driver = MakeRef<NestingDriver>();
    SetCurrentSystemDriver(driver);
    PumpSystem();
    WaitAndPump();
    EXPECT_EQ(driver->polls, 1);
    // WaitAndPump reaches Wait once and does not go through Poll, which is why polls stays at 1 as
    // well.
    EXPECT_EQ(driver->waits, 1);
}

TEST_F(SwappedDriver, AnErrorRaisedInsideThePumpLeavesItAndEndsThePumping) {
    auto driver = MakeRef<NestingDriver>();
    driver->raise = true;
    SetCurrentSystemDriver(driver);
    EXPECT_THROW(PumpSystem(), TRuntimeException);
    driver->raise = false;
    PumpSystem();
    // The second count proves that the throw cleared the pump's busy state; had it stayed set, the
    // second PumpSystem would return early and polls would remain 1.
    EXPECT_EQ(driver->polls, 2);
}

TEST_F(SwappedDriver, WithoutADriverNothingHappens) {
    SetCurrentSystemDriver(nullptr);
    EXPECT_EQ(PumpSystem(), 0);
    EXPECT_EQ(WaitAndPump(), 0);
    // With no driver, Proceed answers -1 rather than 0.
    EXPECT_EQ(Proceed("?", false), -1);
    EXPECT_EQ(RequestFile("t", "", false, ""), "");
    EXPECT_EQ(OpenURL("http:x"), 0);
}

TEST(ResolveURL, UrlsPassAndPathsBecomeFileOrWebAddresses) {
    namespace fs = std::filesystem;
    const testing_support::TempDir temp;
    const fs::path dir = temp.Path();
    std::ofstream(dir / "page.html") << "x";
    const fs::path saved = fs::current_path();
    // Relative names resolve against the working directory, which belongs to the whole process, so
    // it is restored after the loop.
    fs::current_path(dir);
    const std::string here = dir.lexically_normal().generic_string();

    struct Case {
        const char* in;
        std::string out;
    };
    // An existing file becomes a file: address with its #fragment kept and its dots folded, even
    // though sub does not exist. A name that matches no file gets http: in front, and schemes are
    // recognised in either case.
    const Case cases[] = {
        {"http://example.com/a#b", "http://example.com/a#b"},
        {"HTTPS://example.com", "HTTPS://example.com"},
        {"File:/tmp", "File:/tmp"},
        {"page.html", "file:" + here + "/page.html"},
        {"page.html#top", "file:" + here + "/page.html#top"},
        {"./sub/../page.html", "file:" + here + "/page.html"},
        {"www.example.com#x", "http:www.example.com#x"},
        {"missing.html", "http:missing.html"},
    };
    for (const Case& c : cases) EXPECT_EQ(ResolveURL(c.in), String(c.out.c_str())) << c.in;
    fs::current_path(saved);
}

TEST(DateAndTime, TextsHaveTheirForms) {
    const std::string date = DateText().ToCharBuffer();
    const std::string time = TimeText().ToCharBuffer();
    // The whole text must match, so a one-digit day needs a leading zero, as in 05 Mar 2024.
    EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d\d [A-Z][a-z][a-z] \d{4})"))) << date;
    EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d\d:\d\d:\d\d)"))) << time;
}

struct CallRecord : Object {
    std::thread::id ranOn;
    int calls = 0;
};

void RecordCall(const Ref<Object>& argument, void* context) {
    // The cast is unchecked, so the posted argument must be a CallRecord.
    auto record = std::static_pointer_cast<CallRecord>(argument);
    record->ranOn = std::this_thread::get_id();
    record->calls += *static_cast<int*>(context);
}

TEST(MainThreadCalls, RunInsideThePumpOnTheMainThreadAndReleaseTheArgument) {
    StartSystemModule();
    auto record = MakeRef<CallRecord>();
    int step = 5;
    // The lambda captures record by reference and adds no count of its own; step must outlive the
    // pump, since only its address is posted.
    std::thread poster([&record, &step] { EXPECT_TRUE(PostMainThreadCall(RecordCall, record, &step)); });
    poster.join();
    EXPECT_EQ(record->calls, 0);  // nothing runs until the main thread pumps
    EXPECT_EQ(record.use_count(), 2);  // the request holds the argument
    PumpSystem();
    EXPECT_EQ(record->calls, 5);
    EXPECT_EQ(record->ranOn, std::this_thread::get_id());
    EXPECT_EQ(record.use_count(), 1);
}

}  // namespace
}  // namespace kestrel
