// Key and pointer input through a real X server: an SDL window on a private
// Xvfb, keys and pointer driven with xdotool (XTEST, so the events take the
// same road as a keyboard's), read back through the pump, the translation, the
// event chain and polled input. Skipped where Xvfb or xdotool is missing.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "system/polled_input.h"
#include "system/sdl_system_driver.h"
#include "tests/support/process.h"
#include "tests/support/x_display.h"
#include "tests/system/event_recorder.h"

namespace kestrel {
namespace {

using testing::EventRecorder;
using testing::Seen;

// A private X server for the whole binary; null where Xvfb or xdotool is missing.
std::unique_ptr<VirtualDisplay> StartServer() {
    if (FindProgram("xdotool").empty()) return nullptr;
    try {
        return std::make_unique<VirtualDisplay>(800, 600);
    } catch (const std::runtime_error&) {
        return nullptr;
    }
}

void Procedure(const SDL_Event& event, void*) { TranslateWindowMessage(event, nullptr); }

class X11InputDisplay : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static const std::unique_ptr<VirtualDisplay> server = StartServer();
        if (!server) return;
        setenv("DISPLAY", server->Name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        StartPolledInputModule();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        window_ = SDL_CreateWindow("input", 100, 80, 200, 150, SDL_WINDOW_SHOWN);
        if (!window_) return;
        RegisterWindowProcedure(SDL_GetWindowID(window_), Procedure, nullptr, 200, 150);
        // Wait for the window to be mapped, then give it the keyboard.
        for (int i = 0; i < 100 && !(SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN); ++i) SDL_Delay(10);
        SDL_PumpEvents();
        SDL_SetWindowInputFocus(window_);
        for (int i = 0; i < 100 && SDL_GetKeyboardFocus() != window_; ++i) {
            SDL_Delay(10);
            SDL_PumpEvents();
        }
    }
    static void TearDownTestSuite() {
        if (!window_) return;
        UnregisterWindowProcedure(SDL_GetWindowID(window_));
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }

    void SetUp() override {
        if (!window_) GTEST_SKIP() << "no X server (Xvfb and xdotool are needed)";
        StartInputPolling(nullptr);
    }
    void TearDown() override { StopInputPolling(); }

    static void XDo(const std::vector<std::string>& args) {
        const ProcessResult result = RunProcess("/usr/bin/xdotool", args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }

    // Pumps until done() holds or two seconds have passed (the X server
    // delivers xdotool's input a little later than xdotool returns).
    template <class Done>
    static bool PumpUntil(Done done) {
        for (int i = 0; i < 200; ++i) {
            PumpSystem();
            if (done()) return true;
            SDL_Delay(10);
        }
        return false;
    }

    static inline SDL_Window* window_ = nullptr;
};

TEST_F(X11InputDisplay, ShiftAndATypeAnUpperCaseA) {
    EventRecorder recorder;
    XDo({"keydown", "shift", "key", "a", "keyup", "shift"});
    std::vector<Seen> seen;
    PumpUntil([&] {
        for (const Seen& e : recorder.Take()) seen.push_back(e);
        return seen.size() >= 5;
    });
    EXPECT_EQ(seen, (std::vector<Seen>{{EventKeyDown, 160, 1, 0, 0},
                                                   {EventKeyDown, 65, 1, 0, 0},
                                                   {EventKeyChar, 'A', 1, 0, 0},
                                                   {EventKeyUp, 65, 1, 0, 0},
                                                   {EventKeyUp, 160, 0, 0, 0}}));
}

TEST_F(X11InputDisplay, WaitForKeyPressReturnsTheKeyPressedDuringTheWait) {
    XDo({"keydown", "r"});  // held before the wait: forgotten
    ASSERT_TRUE(PumpUntil([] { return IsKeyDown(82) == 1; }));
    std::atomic<bool> pressedAgain = false;
    std::thread later([&pressedAgain] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pressedAgain = true;
        RunProcess("/usr/bin/xdotool", {"keyup", "r", "keydown", "r"});
    });
    EXPECT_EQ(WaitForKeyPress(), 82);
    EXPECT_TRUE(pressedAgain);
    later.join();
    EXPECT_EQ(IsKeyDown(82), 1);
    XDo({"keyup", "r"});
    EXPECT_TRUE(PumpUntil([] { return IsKeyDown(82) == 0; }));
}

TEST_F(X11InputDisplay, PointerEntersClicksAndLeaves) {
    int x = 0, y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    XDo({"mousemove", std::to_string(x + 500), std::to_string(y + 400)});
    for (int i = 0; i < 10; ++i) {  // let whatever that move caused pass
        SDL_Delay(10);
        PumpSystem();
    }
    EventRecorder recorder;
    XDo({"mousemove", std::to_string(x + 20), std::to_string(y + 30)});
    XDo({"click", "1"});
    XDo({"mousemove", std::to_string(x + 500), std::to_string(y + 400)});
    std::vector<Seen> seen;
    PumpUntil([&] {
        for (const Seen& e : recorder.Take()) seen.push_back(e);
        return !seen.empty() && seen.back().id == EventMouseLeave;
    });
    ASSERT_GE(seen.size(), 5u) << ::testing::PrintToString(seen);
    EXPECT_EQ(seen.front(), (Seen{EventMouseEnter, 0, 0, 20, 30}));
    EXPECT_EQ(seen[1], (Seen{EventMouseMove, 0, 0, 20, 30}));
    EXPECT_EQ(seen[2], (Seen{EventMouseDown, 1, 0, 20, 30}));
    EXPECT_EQ(seen[3], (Seen{EventMouseUp, 1, 0, 20, 30}));
    EXPECT_EQ(seen.back().id, EventMouseLeave);
    EXPECT_EQ(PointerX(), seen[seen.size() - 2].x);
}

TEST_F(X11InputDisplay, MoveMouseTakesClientCoordinatesOfTheActiveWindow) {
    ASSERT_EQ(SDL_GetKeyboardFocus(), window_);
    int x = 0, y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    MoveMouse(30, 40);
    int screenX = -1, screenY = -1;
    EXPECT_TRUE(PumpUntil([&] {
        SDL_GetGlobalMouseState(&screenX, &screenY);
        return screenX == x + 30 && screenY == y + 40;
    })) << screenX << "," << screenY << " for a window at " << x << "," << y;
}

}  // namespace
}  // namespace kestrel
