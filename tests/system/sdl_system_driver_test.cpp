// The translation of SDL events into events, driven with synthetic events:
// no display, no window.
#include <gtest/gtest.h>

#include "system/sdl_system_driver.h"
#include "tests/system/event_recorder.h"

namespace kestrel {
namespace {

using testing::ButtonEvent;
using testing::EventRecorder;
using testing::KeyEvent;
using testing::MotionEvent;
using testing::Seen;
using testing::TextEvent;
using testing::WheelEvent;
using testing::WindowEvent;

// Two windows known to the dispatcher, so that tests can move the pointer and the focus from one
// to the other.
constexpr Uint32 kWindow = 901;
constexpr Uint32 kOtherWindow = 902;

void Procedure(const SDL_Event& event, void*) { TranslateWindowMessage(event, nullptr); }

class TranslateTest : public ::testing::Test {
protected:
    // The sizes given here bound the client area for entering and leaving: in kWindow the last
    // point inside is 319, 199.
    void SetUp() override {
        StartSystemModule();
        RegisterWindowProcedure(kWindow, Procedure, nullptr, 320, 200);
        RegisterWindowProcedure(kOtherWindow, Procedure, nullptr, 100, 100);
    }
    void TearDown() override {
        // Leave no modifier held and no window tracked for the next test.
        DispatchSystemEvent(KeyEvent(SDL_KEYUP, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_NONE, kWindow));
        UnregisterWindowProcedure(kWindow);
        UnregisterWindowProcedure(kOtherWindow);
        // Lifts a hide request that a test left in force.
        ShowPointer();
    }

    // Bypasses SDL's queue: the event is handled before the call returns, so the recorder can be
    // read right after it.
    static void Send(const SDL_Event& event) { DispatchSystemEvent(event); }

    // Built before SetUp runs and destroyed after TearDown. It starts the event module itself and
    // also sees the events that TearDown causes.
    EventRecorder recorder;
};

TEST(VirtualKeys, MapSdlKeysOntoWindowsCodes) {
    struct Case {
        SDL_Scancode scancode;
        SDL_Keycode sym;
        Uint16 mod;
        int32_t code;
    };
    // Keypad keys depend on Num Lock: keypad 5 gives 101 with KMOD_NUM and 12 without. Return and
    // keypad Enter share 13, left and right modifiers have separate codes, and a key without a
    // match gives 0.
    const Case cases[] = {
        {SDL_SCANCODE_RCTRL, SDLK_RCTRL, 0, 163},    {SDL_SCANCODE_LCTRL, SDLK_LCTRL, 0, 162},
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 0, 160},  {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 0, 161},
        {SDL_SCANCODE_LALT, SDLK_LALT, 0, 164},      {SDL_SCANCODE_RALT, SDLK_RALT, 0, 165},
        {SDL_SCANCODE_LGUI, SDLK_LGUI, 0, 91},       {SDL_SCANCODE_RGUI, SDLK_RGUI, 0, 92},
        {SDL_SCANCODE_A, SDLK_a, 0, 65},             {SDL_SCANCODE_R, SDLK_r, 0, 82},
        {SDL_SCANCODE_Z, SDLK_z, 0, 90},             {SDL_SCANCODE_0, SDLK_0, 0, 48},
        {SDL_SCANCODE_1, SDLK_1, 0, 49},             {SDL_SCANCODE_9, SDLK_9, 0, 57},
        {SDL_SCANCODE_F1, SDLK_F1, 0, 112},          {SDL_SCANCODE_F12, SDLK_F12, 0, 123},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, 0, 13},   {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, 13},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, 27},   {SDL_SCANCODE_SPACE, SDLK_SPACE, 0, 32},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, 0, 37},       {SDL_SCANCODE_DELETE, SDLK_DELETE, 0, 46},
        {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, 0, 186}, {SDL_SCANCODE_SLASH, SDLK_SLASH, 0, 191},
        {SDL_SCANCODE_KP_5, SDLK_KP_5, KMOD_NUM, 101}, {SDL_SCANCODE_KP_5, SDLK_KP_5, 0, 12},
        {SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_NUM, 96}, {SDL_SCANCODE_KP_7, SDLK_KP_7, 0, 36},
        // The letter follows the layout: the key at Q's place typing "a" is A.
        {SDL_SCANCODE_Q, SDLK_a, 0, 65},
        {SDL_SCANCODE_INTERNATIONAL1, SDLK_UNKNOWN, 0, 0},
    };
    // The scancode's name in the message tells which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(VirtualKeyCode(c.scancode, c.sym, c.mod), c.code) << SDL_GetScancodeName(c.scancode);
}

TEST_F(TranslateTest, ModifierKeysAreReportedWithTheirLeftOrRightCode) {
    // The press already carries its own bit, 2 for Ctrl, and the release no longer does.
    Send(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_RCTRL, kWindow));
    Send(KeyEvent(SDL_KEYUP, SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_NONE, kWindow));
    Send(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, kWindow));
    EXPECT_EQ(recorder.Take(), (std::vector<Seen>{{EventKeyDown, 163, 2, 0, 0},
                                                   {EventKeyUp, 163, 0, 0, 0},
                                                   {EventKeyDown, 160, 1, 0, 0}}));
}

TEST_F(TranslateTest, ShiftThenACarriesTheShiftBit) {
    Send(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, kWindow));
    Send(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, kWindow));
    // An SDL text event has no modifiers of its own, so the Shift bit of the character comes from
    // the state remembered since Shift went down. The character A and the key A both have the
    // number 65.
    Send(TextEvent("A", kWindow));
    Send(KeyEvent(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, kWindow));
    Send(KeyEvent(SDL_KEYUP, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_NONE, kWindow));
    // Mouse events carry the same remembered bits. Shift has been released by now, so they are 0.
    Send(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 3, 4, kWindow));
    EXPECT_EQ(recorder.Take(), (std::vector<Seen>{{EventKeyDown, 160, 1, 0, 0},
                                                   {EventKeyDown, 65, 1, 0, 0},
                                                   {EventKeyChar, 65, 1, 0, 0},
                                                   {EventKeyUp, 65, 1, 0, 0},
                                                   {EventKeyUp, 160, 0, 0, 0},
                                                   {EventMouseDown, 1, 0, 3, 4}}));
}

TEST_F(TranslateTest, AllModifierBits) {
    // Shift, Ctrl, Alt and the GUI key each give one bit, left or right alike: 1 + 2 + 4 + 8 = 15.
    // Num Lock adds nothing.
    Send(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_RGUI, SDLK_RGUI, KMOD_RGUI | KMOD_RALT | KMOD_LCTRL | KMOD_RSHIFT | KMOD_NUM,
                  kWindow));
    EXPECT_EQ(recorder.Take(), (std::vector<Seen>{{EventKeyDown, 92, 15, 0, 0}}));
    // Only a modifier key's own event changes the bits.
    Send(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_B, SDLK_b, KMOD_NONE, kWindow));
    EXPECT_EQ(recorder.Take(), (std::vector<Seen>{{EventKeyDown, 66, 15, 0, 0}}));
    // A single release clears the four bits at once, because its event reports no modifiers held.
    Send(KeyEvent(SDL_KEYUP, SDL_SCANCODE_RGUI, SDLK_RGUI, KMOD_NONE, kWindow));
    EXPECT_EQ(recorder.Take(), (std::vector<Seen>{{EventKeyUp, 92, 0, 0, 0}}));
}

TEST_F(TranslateTest, HeldKeyGivesOneKeyDownThenRepeatsEachFollowedByItsCharacter) {
    Send(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, 0, kWindow));
    Send(TextEvent("a", kWindow));
    for (int i = 0; i < 2; ++i) {
        // The repeat flag turns the same SDL event type into EventKeyRepeat. The key keeps its
        // code 65, while the typed character is the lower-case 97.
        Send(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, 0, kWindow, true));
        Send(TextEvent("a", kWindow));
    }
    Send(KeyEvent(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a, 0, kWindow));
    EXPECT_EQ(recorder.Take(),
              (std::vector<Seen>{{EventKeyDown, 65, 0, 0, 0}, {EventKeyChar, 97, 0, 0, 0},
                                 {EventKeyRepeat, 65, 0, 0, 0}, {EventKeyChar, 97, 0, 0, 0},
                                 {EventKeyRepeat, 65, 0, 0, 0}, {EventKeyChar, 97, 0, 0, 0},
                                 {EventKeyUp, 65, 0, 0, 0}}));
}

TEST_F(TranslateTest, KeysThatTypeControlCharactersGiveThem) {
    // No text event is sent here, so the character 13 has to come from the key press itself. The
    // same goes for Backspace below, which shows that a repeat gives its character too.
    Send(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, 0, kWindow));
    Send(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, kWindow, true));
    Send(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL, kWindow));
    // Ctrl with a letter gives the letter's place in the alphabet: C is the third, so the
    // character is 3.
    Send(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, kWindow));
    Send(KeyEvent(SDL_KEYUP, SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_NONE, kWindow));
    // Delete has a key code, 46, but gives no character.
    Send(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_DELETE, SDLK_DELETE, 0, kWindow));
    EXPECT_EQ(recorder.Take(),
              (std::vector<Seen>{{EventKeyDown, 13, 0, 0, 0}, {EventKeyChar, 13, 0, 0, 0},
                                 {EventKeyRepeat, 8, 0, 0, 0}, {EventKeyChar, 8, 0, 0, 0},
                                 {EventKeyDown, 162, 2, 0, 0}, {EventKeyDown, 67, 2, 0, 0},
                                 {EventKeyChar, 3, 2, 0, 0}, {EventKeyUp, 162, 0, 0, 0},
                                 {EventKeyDown, 46, 0, 0, 0}}));
}

TEST_F(TranslateTest, KeysWithoutACodeGiveNothing) {
    // The key maps to code 0, which drops both the press and the release.
    Send(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_INTERNATIONAL1, SDLK_UNKNOWN, 0, kWindow));
    Send(KeyEvent(SDL_KEYUP, SDL_SCANCODE_INTERNATIONAL1, SDLK_UNKNOWN, 0, kWindow));
    EXPECT_TRUE(recorder.Take().empty());
}

TEST_F(TranslateTest, TextGivesOneCharacterPerUtf16Unit) {
    // The characters take one to four bytes in UTF-8. The last one is U+1F600, above the 16-bit
    // range: less 0x10000 it is 0xF600, whose upper ten bits 0x3D give 0xD83D and whose lower ten
    // 0x200 give 0xDE00.
    Send(TextEvent("x\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", kWindow));  // x é € 😀
    EXPECT_EQ(recorder.Take(),
              (std::vector<Seen>{{EventKeyChar, 'x', 0, 0, 0}, {EventKeyChar, 0xE9, 0, 0, 0},
                                 {EventKeyChar, 0x20AC, 0, 0, 0}, {EventKeyChar, 0xD83D, 0, 0, 0},
                                 {EventKeyChar, 0xDE00, 0, 0, 0}}));
    // The literal is split because the hex escape would otherwise take the a as a further digit.
    // 0xFF cannot start a character and 0xC3 lacks its second byte; both are skipped and the
    // letter between them survives.
    Send(TextEvent("\xFF" "a\xC3", kWindow));  // broken UTF-8 around a valid letter
    EXPECT_EQ(recorder.Take(), (std::vector<Seen>{{EventKeyChar, 'a', 0, 0, 0}}));
}

TEST_F(TranslateTest, WheelGivesWholeNotchesTowardZero) {
    struct Case {
        float notches;
        bool flipped;
        int32_t data;
    };
    // Fractions are cut, not rounded: 1.99 gives 1 and -0.5 gives 0. A wheel event is sent even
    // when the result is 0. The flipped direction reverses the sign, so 3 becomes -3.
    for (const Case& c : {Case{-2.0f, false, -2}, Case{0.5f, false, 0}, Case{-0.5f, false, 0},
                          Case{1.0f, false, 1}, Case{1.99f, false, 1}, Case{3.0f, true, -3}}) {
        Send(WheelEvent(c.notches, 17, 29, kWindow, c.flipped));
        EXPECT_EQ(recorder.Take(), (std::vector<Seen>{{EventMouseWheel, c.data, 0, 17, 29}}))
            << c.notches << (c.flipped ? " flipped" : "");
    }
}

TEST_F(TranslateTest, PointerEntersMovesAndLeaves) {
    // A negative position lies outside the client area, so the move is reported without an enter
    // before it. The enter comes with the next motion, ahead of its move.
    Send(MotionEvent(-4, 50, 0, kWindow));  // outside: no tracking
    Send(MotionEvent(10, 20, 0, kWindow));
    Send(MotionEvent(319, 199, 0, kWindow));
    // SDL's leave event has no position, so the last one known, 319 and 199, is reported.
    Send(WindowEvent(SDL_WINDOWEVENT_LEAVE, kWindow));
    Send(WindowEvent(SDL_WINDOWEVENT_LEAVE, kWindow));  // not tracked any more: nothing
    EXPECT_EQ(recorder.Take(),
              (std::vector<Seen>{{EventMouseMove, 0, 0, -4, 50}, {EventMouseEnter, 0, 0, 10, 20},
                                 {EventMouseMove, 0, 0, 10, 20}, {EventMouseMove, 0, 0, 319, 199},
                                 {EventMouseLeave, 0, 0, 319, 199}}));
}

TEST_F(TranslateTest, DraggingOutOfTheWindowLeavesAtThePointersPosition) {
    Send(MotionEvent(10, 20, 0, kWindow));
    // Throws away the enter and move of the first motion, so that the comparison below starts at
    // the drag.
    recorder.Take();
    Send(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, kWindow));
    // x = 320 is the first column outside a window 320 wide. The leave comes before the move and
    // carries no modifiers, while the move has the left button as data 1 and the Shift bit.
    Send(MotionEvent(320, 30, SDL_BUTTON_LMASK, kWindow));
    EXPECT_EQ(recorder.Take(), (std::vector<Seen>{{EventKeyDown, 160, 1, 0, 0},
                                                   {EventMouseLeave, 0, 0, 320, 30},
                                                   {EventMouseMove, 1, 1, 320, 30}}));
}

TEST_F(TranslateTest, MovingBetweenTwoWindowsLeavesOneAndEntersTheOther) {
    Send(MotionEvent(5, 6, 0, kWindow));
    // The first window's leave comes before the second one's enter and gives the old position 5,
    // 6, as 7, 8 belongs to the other window.
    Send(MotionEvent(7, 8, 0, kOtherWindow));
    EXPECT_EQ(recorder.Take(),
              (std::vector<Seen>{{EventMouseEnter, 0, 0, 5, 6}, {EventMouseMove, 0, 0, 5, 6},
                                 {EventMouseLeave, 0, 0, 5, 6}, {EventMouseEnter, 0, 0, 7, 8},
                                 {EventMouseMove, 0, 0, 7, 8}}));
}

TEST_F(TranslateTest, ASizeChangeMovesTheEdgeOfTheClientArea) {
    // The point 350, 250 lies outside the registered 320 by 200 and inside the new 400 by 300, so
    // the enter proves that the new size is in use.
    Send(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, kWindow, 400, 300));
    Send(MotionEvent(350, 250, 0, kWindow));
    EXPECT_EQ(recorder.Take(),
              (std::vector<Seen>{{EventMouseEnter, 0, 0, 350, 250}, {EventMouseMove, 0, 0, 350, 250}}));
}

TEST_F(TranslateTest, HeldButtonsAndButtonNumbers) {
    // A move reports one button even if several are held: right first, then middle, then left. The
    // values are 2, 4 and 1, so the middle button is 4 here but 3 in the button events below.
    Send(MotionEvent(1, 1, SDL_BUTTON_LMASK | SDL_BUTTON_RMASK | SDL_BUTTON_MMASK, kWindow));
    Send(MotionEvent(1, 1, SDL_BUTTON_LMASK | SDL_BUTTON_MMASK, kWindow));
    Send(MotionEvent(1, 1, SDL_BUTTON_LMASK, kWindow));
    Send(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 2, 3, kWindow));
    Send(ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 2, 3, kWindow));
    // The extra button has no number here and gives no event.
    Send(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 2, 3, kWindow));
    EXPECT_EQ(recorder.Take(),
              (std::vector<Seen>{{EventMouseEnter, 0, 0, 1, 1}, {EventMouseMove, 2, 0, 1, 1},
                                 {EventMouseMove, 4, 0, 1, 1}, {EventMouseMove, 1, 0, 1, 1},
                                 {EventMouseDown, 2, 0, 2, 3}, {EventMouseUp, 3, 0, 2, 3}}));
}

TEST_F(TranslateTest, CloseRequestGivesAppTerminate) {
    // The close request gives an event and does nothing more to the window; whoever handles the
    // event decides.
    Send(WindowEvent(SDL_WINDOWEVENT_CLOSE, kWindow));
    EXPECT_EQ(recorder.Take(), (std::vector<Seen>{{EventAppTerminate, 0, 0, 0, 0}}));
}

TEST_F(TranslateTest, EventsOfWindowsNotOursReachNobody) {
    // Neither 777 nor 0 has a registered procedure, so these events are dropped before they are
    // translated.
    Send(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, 0, 777));
    Send(WindowEvent(SDL_WINDOWEVENT_CLOSE, 0));
    Send(MotionEvent(5, 5, 0, 777));
    EXPECT_TRUE(recorder.Take().empty());
}

TEST_F(TranslateTest, FocusChangesToOtherApplicationsSuspendAndResume) {
    // A loss gives a suspend only if the application had the focus. Sending one and discarding the
    // result brings every run to the same start.
    Send(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST, kWindow));  // whatever earlier tests left: not focused
    recorder.Take();
    Send(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED, kWindow));
    Send(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST, kWindow));
    // A second loss in a row changes nothing, so the expected list holds a single suspend.
    Send(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST, kWindow));
    Send(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED, kWindow));
    EXPECT_EQ(recorder.Take(), (std::vector<Seen>{{EventAppResume, 0, 0, 0, 0},
                                                   {EventAppSuspend, 0, 0, 0, 0},
                                                   {EventAppResume, 0, 0, 0, 0}}));

    // Focus moving from one of our windows to the other: the gain is already
    // queued when the loss is handled.
    SDL_Event gained = WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED, kOtherWindow);
    // The gain must go through SDL's queue, because the handling of the loss looks there to see
    // whether the focus stays within the application.
    ASSERT_EQ(SDL_PushEvent(&gained), 1) << SDL_GetError();
    Send(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST, kWindow));
    // Delivers the queued gain. It gives no resume, since the application was not suspended in
    // between.
    PumpSystem();
    EXPECT_TRUE(recorder.Take().empty());

    // The focus is now on the other window and no gain is waiting, so this loss does suspend.
    Send(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST, kOtherWindow));
    EXPECT_EQ(recorder.Take(), (std::vector<Seen>{{EventAppSuspend, 0, 0, 0, 0}}));
}

TEST_F(TranslateTest, PointerHidesOnlyInsideOurWindows) {
    HidePointer();
    // Hiding is a switch and not a count: after two calls, the single ShowPointer below is enough
    // to show the pointer again.
    HidePointer();
    EXPECT_TRUE(PointerShown());  // outside every window
    // The request made outside takes effect as soon as the pointer enters one of the windows.
    Send(MotionEvent(5, 5, 0, kWindow));
    EXPECT_FALSE(PointerShown());
    ShowPointer();
    EXPECT_TRUE(PointerShown());
    HidePointer();
    EXPECT_FALSE(PointerShown());
    // The hide request is still in force, but outside the window the pointer has to be visible
    // again.
    Send(WindowEvent(SDL_WINDOWEVENT_LEAVE, kWindow));
    EXPECT_TRUE(PointerShown());
}

}  // namespace
}  // namespace kestrel
