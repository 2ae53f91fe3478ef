// Xlib's side of the window layer against a private X server: which request
// errors end the program.
#include <gtest/gtest.h>

#include <cstdlib>

#include "graphics/window/display_connection.h"
#include "tests/support/x_display.h"

// Last: its macros (None, Bool) clash with names in the headers above.
#include <X11/Xlib.h>

namespace kestrel {
namespace {

// In a child process, as Xlib's own handler ends the process: a window made
// and destroyed again, then one request to it.
void RequestToAGoneWindow(const std::string& displayName, bool excused, bool sendEvent) {
    if (excused) ExcuseEventsToGoneWindows();
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display) std::exit(2);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 8, 8, 0, 0, 0);
    XDestroyWindow(display, window);
    XSync(display, False);
    if (sendEvent) {
        // What SDL sends to wake its own event wait.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.format = 32;
        XSendEvent(display, window, False, NoEventMask, &event);
    } else {
        XMapWindow(display, window);
    }
    XSync(display, False);
    std::exit(0);
}

TEST(RequestErrorsOnAVirtualDisplay, AnEventSentToAWindowAlreadyGoneEndsNothingAndOtherErrorsStillDo) {
    const VirtualDisplay screen(64, 64);
    EXPECT_EXIT(RequestToAGoneWindow(screen.Name(), true, true), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(RequestToAGoneWindow(screen.Name(), true, false), ::testing::ExitedWithCode(1), "BadWindow");
    // Without it Xlib ends the program on the first one too.
    EXPECT_EXIT(RequestToAGoneWindow(screen.Name(), false, true), ::testing::ExitedWithCode(1), "BadWindow");
}

}  // namespace
}  // namespace kestrel
