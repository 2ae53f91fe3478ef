// The window layer on Linux desktops: the displays named in the environment,
// and Xlib's side, as SDL leaves a lost X display connection to Xlib, whose
// handler must not return (Xlib would exit with 1).
#include "graphics/window/display_connection.h"

#include <X11/Xlib.h>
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

}  // namespace kestrel
