// The window layer's watch over the connection to the desktop's display, for
// systems that leave a lost connection to a library of their own instead of
// reporting it as an event. Each platform provides it (X11:
// graphics/window/x11_display.cpp); one whose windows need no watch does
// nothing. Main thread only.
#pragma once

namespace kestrel {

// Called once SDL's video driver named videoDriver has opened the display:
// from then on a lost connection (the window destroyed from outside, the
// display server gone) ends the process at once with one line on standard
// error naming the display, and exitCode.
void WatchDisplayConnection(const char* videoDriver, int exitCode);

}  // namespace kestrel
