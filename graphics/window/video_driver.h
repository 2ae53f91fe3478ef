// The video driver that windows are made with: the desktop's (X11, Wayland),
// or SDL's offscreen driver, which gives the same OpenGL contexts through EGL
// with no display and shows nothing. Both render with the same OpenGL driver,
// so what is drawn and read back is the same pixel for pixel.
//
// Chosen before the first window opens; switching closes no window for you.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace kestrel {

// Starts the desktop's video driver if nothing has started one. True when it
// can show windows (false with no display, or when the environment already
// asked SDL for the offscreen or dummy driver).
bool StartDesktopVideo();

// When the last StartDesktopVideo failed although a display is named (DISPLAY,
// WAYLAND_DISPLAY): that display and SDL's reason, as "DISPLAY=:1: <reason>".
// Empty otherwise.
const std::string& DesktopVideoFailure();

// Switches to the offscreen driver, whatever the environment asks for; the
// video subsystem is restarted when another driver runs, so no window may be
// open. False when the offscreen driver cannot start (no EGL).
bool StartOffscreenVideo();

// Whether windows made now are offscreen (never shown).
bool VideoIsOffscreen();

// Whether the desktop can show a window of that size as it is painted: a
// page's canvas only up to what a browser redraws at a galaxy's pace. A
// desktop's own windows are checked when they open.
bool DesktopShowsWindowOf(int32_t width, int32_t height);

// How the process ends when the connection to the desktop's X display is lost
// (the window destroyed from outside, the X server gone), which Xlib cannot
// survive: one line on standard error naming the display, then this exit
// code. Set before StartDesktopVideo; 0 leaves it to Xlib, which exits with 1.
void SetDisplayLossExitCode(int exitCode);

// A line about the run in progress ("cell 5 of 64") where the desktop keeps
// one beside the window: a web page's status line. A desktop window shows the
// painting itself, so there the line goes nowhere.
void ShowRunStatus(const std::string& line);

// Between two galaxies of a run: where a page runs it, the browser gets
// control if it has not had it for a while (a run without a window or a pause
// would otherwise keep it from the page to the end). True once the page's Stop
// has been pressed, and the run then ends before the next galaxy. Elsewhere
// nothing, and false.
bool BetweenGalaxies();

}  // namespace kestrel
