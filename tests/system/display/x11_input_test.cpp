// Key and pointer input through a real X server: an SDL window on a private
// Xvfb, keys and pointer driven with xdotool (XTEST, so the events take the
// same road as a keyboard's), read back through the pump, the translation, the
// event chain and polled input. Skipped where Xvfb or xdotool is missing.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "system/polled_input.h"
#include "system/sdl_system_driver.h"
#include "tests/e2e/process.h"
#include "tests/system/event_recorder.h"

extern char** environ;

namespace kestrel {
namespace {

using testing::EventRecorder;
using testing::Seen;

// A private X server for the whole binary.
class Xvfb {
public:
    Xvfb() {
        if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                              "-noreset", nullptr};   // no reset, which drops clients, when xdotool leaves
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned =
            posix_spawn(&pid_, "/usr/bin/Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            pid_ = 0;
            close(fds[0]);
            return;
        }
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~Xvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = 0;
    std::string display_;
};

void Procedure(const SDL_Event& event, void*) { TranslateWindowMessage(event, nullptr); }

class X11InputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static Xvfb server;
        if (server.Display().empty()) return;
        setenv("DISPLAY", server.Display().c_str(), 1);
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

TEST_F(X11InputTest, ShiftAndATypeAnUpperCaseA) {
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

TEST_F(X11InputTest, WaitForKeyPressReturnsTheKeyPressedDuringTheWait) {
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

TEST_F(X11InputTest, PointerEntersClicksAndLeaves) {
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

TEST_F(X11InputTest, MoveMouseTakesClientCoordinatesOfTheActiveWindow) {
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
