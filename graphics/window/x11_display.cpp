// Xlib's side of the window layer: SDL leaves a lost X display connection to
// Xlib, whose handler must not return (Xlib would exit with 1).
#include "graphics/window/display_connection.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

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

void WatchDisplayConnection(const char* videoDriver, int exitCode) {
    if (!videoDriver || std::strcmp(videoDriver, "x11") != 0) return;
    displayLossExitCode = exitCode;
    XSetIOErrorHandler(OnDisplayLost);
}

}  // namespace kestrel
