// Polled input through the real pump: events are pushed into SDL's queue (its
// event subsystem needs no display) and reach the tables through the window
// procedure, the translation and the event chain.
#include "system/polled_input.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "system/sdl_system_driver.h"
#include "tests/system/event_recorder.h"

namespace kestrel {
namespace {

using testing::ButtonEvent;
using testing::KeyEvent;
using testing::MotionEvent;
using testing::TextEvent;
using testing::WheelEvent;
using testing::WindowEvent;

// The fixture registers Procedure under this id, and the synthetic events carry it so that the
// pump can route them there.
constexpr Uint32 kWindow = 950;

void Procedure(const SDL_Event& event, void*) { TranslateWindowMessage(event, nullptr); }

// SDL_PushEvent returns 1 when the event was queued, 0 when it was filtered out and a negative
// number on failure. A failed ASSERT leaves this function, not the test that called it.
void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

SDL_Event Down(SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = 0) {
    return KeyEvent(SDL_KEYDOWN, scancode, sym, mod, kWindow);
}
// SDL reports a key that is held down as further SDL_KEYDOWN events with the repeat flag set.
SDL_Event Repeat(SDL_Scancode scancode, SDL_Keycode sym) {
    return KeyEvent(SDL_KEYDOWN, scancode, sym, 0, kWindow, true);
}
SDL_Event Up(SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = 0) {
    return KeyEvent(SDL_KEYUP, scancode, sym, mod, kWindow);
}

// Runs steps on another thread after the main thread has had time to block.
class LaterThread {
public:
    // The 50 ms give the main thread time to enter its wait. Input that arrives too early would be
    // forgotten by the waits that start with a reset, and the test would then block.
    template <class F>
    explicit LaterThread(F steps)
        : thread_([steps] {
              std::this_thread::sleep_for(std::chrono::milliseconds(50));
              steps();
          }) {}
    // Joining is required, since destroying a joinable std::thread ends the program. It also makes
    // sure the steps are done before the fixture is torn down.
    ~LaterThread() { thread_.join(); }

private:
    std::thread thread_;
};

class PolledInputTest : public ::testing::Test {
protected:
    // Leftover events are dropped before the window and the polling start, so input from an
    // earlier test cannot be counted here.
    void SetUp() override {
        StartPolledInputModule();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        RegisterWindowProcedure(kWindow, Procedure, nullptr, 640, 480);
        StartInputPolling(nullptr);
    }
    // Undoes SetUp in reverse, then flushes the queue so that events the test did not read cannot
    // reach the next one.
    void TearDown() override {
        StopInputPolling();
        UnregisterWindowProcedure(kWindow);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
};

TEST_F(PolledInputTest, PressAndReleaseBetweenQueriesCountsOneHitButIsNotHeld) {
    EXPECT_EQ(KeyHits(65), 0);
    Push(Down(SDL_SCANCODE_A, SDLK_a));
    Push(Up(SDL_SCANCODE_A, SDLK_a));
    // The query pumps the queue, so press and release are both handled before it answers. The hit
    // remains counted although the key is up again, and reading the count sets it back to 0.
    EXPECT_EQ(KeyHits(65), 1);
    EXPECT_EQ(KeyHits(65), 0);
    EXPECT_EQ(IsKeyDown(65), 0);
}

TEST_F(PolledInputTest, AHeldKeyCountsOnceThroughItsRepeats) {
    Push(Down(SDL_SCANCODE_A, SDLK_a));
    for (int i = 0; i < 3; ++i) Push(Repeat(SDL_SCANCODE_A, SDLK_a));
    EXPECT_EQ(KeyHits(65), 1);
    EXPECT_EQ(IsKeyDown(65), 1);
    // The count has just been read. A further repeat must not raise it again, while the key still
    // shows as held.
    Push(Repeat(SDL_SCANCODE_A, SDLK_a));
    EXPECT_EQ(KeyHits(65), 0);
    EXPECT_EQ(IsKeyDown(65), 1);
    Push(Up(SDL_SCANCODE_A, SDLK_a));
    EXPECT_EQ(IsKeyDown(65), 0);
}

TEST_F(PolledInputTest, WaitForKeyPressIgnoresAKeyHeldBeforeItAndReturnsOnAFreshPress) {
    // This press is still in the queue when the wait begins, so the wait itself has to take it in
    // as an earlier one.
    Push(Down(SDL_SCANCODE_R, SDLK_r));
    {
        LaterThread later([] {
            Push(Repeat(SDL_SCANCODE_R, SDLK_r));
            // The pause lets the repeat of R wake the wait on its own. The wait has to ignore it
            // and block again until B arrives.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            Push(Down(SDL_SCANCODE_B, SDLK_b));
        });
        EXPECT_EQ(WaitForKeyPress(), 66);  // not 82: R was held before the wait
    }
    // R held through a wait, released and pressed again: that press ends the
    // wait, and R is still down when asked next.
    {
        LaterThread later([] {
            Push(Repeat(SDL_SCANCODE_R, SDLK_r));
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            Push(Up(SDL_SCANCODE_R, SDLK_r));
            Push(Down(SDL_SCANCODE_R, SDLK_r));
        });
        // B was not released but does not end this wait: its press was made before. R counts
        // because the release in between makes the next press a fresh one.
        EXPECT_EQ(WaitForKeyPress(), 82);
    }
    EXPECT_EQ(IsKeyDown(82), 1);
}

TEST_F(PolledInputTest, ShiftAndATogetherWakeTheWaitWithA) {
    LaterThread later([] {
        // Both queued at once, before the wait wakes.
        SDL_Event both[2] = {Down(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT),
                             Down(SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT)};
        // Adds both events in one call, so the wait cannot wake between them and see Shift alone.
        ASSERT_EQ(SDL_PeepEvents(both, 2, SDL_ADDEVENT, 0, 0), 2) << SDL_GetError();
    });
    // Shift was pressed first, yet the answer is A: its code 65 is lower than Shift's 160.
    EXPECT_EQ(WaitForKeyPress(), 65);
    // Only A's count was read: Shift's stays until the next reset.
    EXPECT_EQ(KeyHits(160), 1);
}

TEST_F(PolledInputTest, TheCharacterQueueKeepsTheFirst256) {
    std::string typed;
    // Runs through the codes 33 to 122, which are one-byte printable characters, so a position in
    // the string is also a position in the queue.
    for (int i = 0; i < 300; ++i) typed += static_cast<char>('!' + i % 90);
    // Pieces of 30 bytes fit into the text field of an SDL event, which takes 31. The 300
    // characters make ten events.
    for (size_t at = 0; at < typed.size(); at += 30) Push(TextEvent(typed.substr(at, 30).c_str(), kWindow));
    for (int i = 0; i < 256; ++i) ASSERT_EQ(NextChar(), typed[static_cast<size_t>(i)]) << "character " << i;
    // The last 44 characters were dropped because the queue was full. An empty queue answers 0.
    EXPECT_EQ(NextChar(), 0);
}

TEST_F(PolledInputTest, WaitForCharReturnsTheNextTypedCharacter) {
    Push(TextEvent("x", kWindow));  // typed before the wait: forgotten
    // One event carries two characters. The first ends the wait and the second must stay queued
    // for NextChar.
    LaterThread later([] { Push(TextEvent("yz", kWindow)); });
    EXPECT_EQ(WaitForChar(), 'y');
    EXPECT_EQ(NextChar(), 'z');
}

TEST_F(PolledInputTest, SuspensionForgetsHeldKeysAndButtons) {
    // Focus is gained first so that the loss further down is a real change and suspends the
    // application.
    Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED, kWindow));
    Push(Down(SDL_SCANCODE_A, SDLK_a));
    Push(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 1, kWindow));
    EXPECT_EQ(IsKeyDown(65), 1);
    EXPECT_EQ(IsButtonDown(1), 1);
    EXPECT_EQ(IsAppSuspended(), 0);

    Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST, kWindow));
    EXPECT_EQ(IsKeyDown(65), 0);
    // The press of A was never read with KeyHits, so 0 here shows that suspension clears the
    // pending counts along with the held state.
    EXPECT_EQ(KeyHits(65), 0);
    EXPECT_EQ(IsButtonDown(1), 0);
    EXPECT_EQ(IsAppSuspended(), 1);

    Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED, kWindow));
    EXPECT_EQ(IsAppSuspended(), 0);
}

TEST_F(PolledInputTest, ButtonsCountPressesAndWaitButtonReturnsTheNextOne) {
    Push(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 1, kWindow));
    // The second press comes without a release in between, so the button is already held and the
    // hit count stays at 1.
    Push(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 1, kWindow));
    EXPECT_EQ(IsButtonDown(2), 1);
    EXPECT_EQ(ButtonHits(2), 1);
    Push(ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 1, 1, kWindow));
    EXPECT_EQ(IsButtonDown(2), 0);

    // Buttons are numbered 1 left, 2 right and 3 middle here, whereas SDL numbers the middle
    // button 2 and the right one 3.
    LaterThread later([] { Push(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 1, 1, kWindow)); });
    EXPECT_EQ(WaitButton(), 3);
}

TEST_F(PolledInputTest, WaitForKeyOrButtonForgetsEarlierPressesOrAnswersThemInOrderWithTheirPlaces) {
    Push(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 6, kWindow));   // before the wait: forgotten
    Push(Down(SDL_SCANCODE_B, SDLK_b));
    LaterThread later([] {
        Push(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 130, 70, kWindow));
        Push(MotionEvent(300, 200, 2, kWindow));   // the pointer moved on before the pump
    });
    // With true, presses made before the call are forgotten. The position is that of the press,
    // 130 and 70, not the 300 and 200 the pointer had reached by the time of the pump.
    const InputPress press = WaitForKeyOrButton(true);
    EXPECT_EQ(press.key, 0);
    EXPECT_EQ(press.button, 2);
    EXPECT_EQ(press.x, 130);
    EXPECT_EQ(press.y, 70);

    // Two clicks while the caller was busy: both answered, in order, each where it was made.
    Push(ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 130, 70, kWindow));
    Push(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20, kWindow));
    Push(ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 10, 20, kWindow));
    Push(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 200, 90, kWindow));
    // With false, queued presses are answered instead of forgotten. The declarators are evaluated
    // from left to right, so first takes the earlier click.
    const InputPress first = WaitForKeyOrButton(false), second = WaitForKeyOrButton(false);
    EXPECT_EQ(std::vector<int32_t>({first.button, first.x, first.y, second.button, second.x, second.y}),
              std::vector<int32_t>({1, 10, 20, 1, 200, 90}));

    LaterThread key([] { Push(Down(SDL_SCANCODE_R, SDLK_r)); });
    const InputPress keyPress = WaitForKeyOrButton(true);
    EXPECT_EQ(keyPress.key, 82);
    EXPECT_EQ(keyPress.button, 0);
}

TEST_F(PolledInputTest, PointerPositionWheelAndSpeeds) {
    // Reading a speed makes the current position its new starting point, so these discarded calls
    // drop whatever movement came before.
    PointerXSpeed();
    PointerYSpeed();
    WheelSpeed();
    // The wheel position carries over from earlier tests, so the test compares against this value
    // instead of 0.
    const int32_t wheel = WheelPosition();
    Push(MotionEvent(100, 50, 0, kWindow));
    Push(WheelEvent(-1.0f, 100, 50, kWindow));
    Push(WheelEvent(-1.0f, 100, 50, kWindow));
    EXPECT_EQ(PointerX(), 100);
    EXPECT_EQ(PointerY(), 50);
    EXPECT_EQ(WheelPosition(), wheel - 2);
    EXPECT_EQ(WheelSpeed(), -2);
    EXPECT_EQ(WheelSpeed(), 0);

    const int32_t x = PointerX();
    const int32_t y = PointerY();
    PointerXSpeed();
    PointerYSpeed();
    Push(MotionEvent(x + 7, y - 3, 0, kWindow));
    // The pointer went from 100 to 107 and from 50 to 47. Reading the speed starts it over, so a
    // second read without movement gives 0.
    EXPECT_EQ(PointerXSpeed(), 7);
    EXPECT_EQ(PointerYSpeed(), -3);
    EXPECT_EQ(PointerXSpeed(), 0);
}

TEST_F(PolledInputTest, TerminateRequestIsReportedOnce) {
    // Shows that no request is pending beforehand. Reading a request clears it, so the second read
    // below gives 0 again.
    EXPECT_EQ(TerminateRequested(), 0);
    Push(WindowEvent(SDL_WINDOWEVENT_CLOSE, kWindow));
    EXPECT_EQ(TerminateRequested(), 1);
    EXPECT_EQ(TerminateRequested(), 0);
}

TEST_F(PolledInputTest, CodesOutOfRangeAnswerZeroAndChangeNothing) {
    // Raised directly on the chain, without SDL, since the translation would not produce such
    // codes. Valid keys are 0 to 255, so 256 is the first one past the end.
    for (int32_t code : {-1, 256, 100000, INT32_MIN}) {
        RaiseEvent(EventKeyDown, nullptr, code, 0, 0, 0, nullptr);
        EXPECT_EQ(IsKeyDown(code), 0) << code;
        EXPECT_EQ(KeyHits(code), 0) << code;
    }
    // Buttons 1 to 3 exist, so 4 is the first number past the end.
    for (int32_t button : {-1, 4, 7}) {
        RaiseEvent(EventMouseDown, nullptr, button, 0, 0, 0, nullptr);
        EXPECT_EQ(IsButtonDown(button), 0) << button;
        EXPECT_EQ(ButtonHits(button), 0) << button;
    }
    // Looks through the whole key table: a write made for a bad code could have landed on another
    // key's entry.
    for (int32_t key = 0; key < 256; ++key) ASSERT_EQ(IsKeyDown(key), 0) << key;
}

TEST_F(PolledInputTest, OnlyEventsOfTheTrackedSourceCount) {
    // SetUp began polling with a null source, so polling is stopped and started again with a
    // source to track.
    StopInputPolling();
    auto mine = MakeRef<TStringObject>("mine");
    StartInputPolling(mine);
    RaiseEvent(EventKeyDown, MakeRef<TStringObject>("other"), 70, 0, 0, 0, nullptr);
    // While a source is tracked, an event without one does not count either.
    RaiseEvent(EventKeyDown, nullptr, 71, 0, 0, 0, nullptr);
    RaiseEvent(EventKeyDown, mine, 72, 0, 0, 0, nullptr);
    EXPECT_EQ(IsKeyDown(70), 0);
    EXPECT_EQ(IsKeyDown(71), 0);
    EXPECT_EQ(IsKeyDown(72), 1);
}

TEST_F(PolledInputTest, StoppedPollingReportsTheClearedState) {
    Push(Down(SDL_SCANCODE_A, SDLK_a));
    EXPECT_EQ(IsKeyDown(65), 1);
    StopInputPolling();
    EXPECT_EQ(IsKeyDown(65), 0);
    Push(Down(SDL_SCANCODE_B, SDLK_b));
    // A press made while polling is stopped is not counted, and it does not turn up after the
    // restart below either.
    EXPECT_EQ(KeyHits(66), 0);
    StartInputPolling(nullptr);
    EXPECT_EQ(KeyHits(66), 0);
}

}  // namespace
}  // namespace kestrel
