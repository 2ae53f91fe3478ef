// The window layer on Linux desktops: the displays named in the environment,
// and Xlib's side, as SDL leaves a lost X display connection and most request
// errors to Xlib, whose handlers end the process (with 1) by default.
#include "graphics/window/display_connection.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace kestrel {
namespace {

int displayLossExitCode = 0;

int OnDisplayLost(Display* display) {
    std::fprintf(stderr,
                 "Lost the window: the connection to display %s was closed (the window destroyed from outside, or "
                 "the X server gone)\n",
                 DisplayString(display));
    // Exit handlers would talk to the lost display again and report that too.
    _exit(displayLossExitCode);
}

XErrorHandler previousErrorHandler = nullptr;

// SDL wakes its own event wait by sending an event to the window through a
// second connection. When the program ends right after such a wakeup, the
// window can be gone by the time the server reads it, and the server answers
// BadWindow: nobody waits for that event any more, so it is no error. Every
// other error goes where it went before.
int OnRequestError(Display* display, XErrorEvent* error) {
    if (error->request_code == X_SendEvent && error->error_code == BadWindow) return 0;
    return previousErrorHandler(display, error);
}

}  // namespace

DesktopDisplays FindDesktopDisplays() {
    DesktopDisplays named;
    for (const auto& [variable, driver] : {std::pair{"DISPLAY", "x11"}, std::pair{"WAYLAND_DISPLAY", "wayland"}}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        if (!named.names.empty()) {
            named.names += ", ";
            named.drivers += ",";
        }
        named.names.append(variable).append("=").append(value);
        named.drivers += driver;
    }
    return named;
}

void WatchDisplayConnection(const char* videoDriver, int exitCode) {
    if (!videoDriver || std::strcmp(videoDriver, "x11") != 0) return;
    displayLossExitCode = exitCode;
    XSetIOErrorHandler(OnDisplayLost);
}

void ExcuseEventsToGoneWindows() {
    if (!previousErrorHandler) previousErrorHandler = XSetErrorHandler(OnRequestError);
}

}  // namespace kestrel
