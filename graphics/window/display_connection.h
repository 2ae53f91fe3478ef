// The window layer's view of the desktop's displays: which displays the
// system offers and which of SDL's video drivers serve them, and a watch over
// the connection to one, for systems that leave a lost connection to a
// library of their own instead of reporting it as an event. Each platform
// provides both (X11 and Wayland: graphics/window/x11_display.cpp; Windows:
// graphics/window/win32_display.cpp); one whose windows need no watch does
// nothing. Main thread only.
#pragma once

#include <string>

namespace kestrel {

// The desktop's displays as the user would name them ("DISPLAY=:1,
// WAYLAND_DISPLAY=wayland-0"), and the video drivers that serve them in SDL's
// own order ("x11,wayland"). Both empty when there is no desktop to show a
// window on.
struct DesktopDisplays {
    std::string names, drivers;
};
DesktopDisplays FindDesktopDisplays();

// Called once SDL's video driver named videoDriver has opened the display:
// from then on a lost connection (the window destroyed from outside, the
// display server gone) ends the process at once with one line on standard
// error naming the display, and exitCode.
void WatchDisplayConnection(const char* videoDriver, int exitCode);

// Called before SDL's video starts: from then on an event sent to a window
// that is gone by the time the server reads it is no error. SDL hands the
// errors it does not handle itself to what was set before it started, and
// sets that again when its video stops, before it closes its connections.
void ExcuseEventsToGoneWindows();

}  // namespace kestrel
