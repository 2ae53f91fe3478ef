// The window layer: the windows on SDL2 that both renderers present into,
// made current, presented and closed; display modes and full screen. It keeps
// a list of window records and is the only code that talks to SDL's windows.
//
// A window for the software renderer has no OpenGL context: the rows of its
// picture in memory are copied into SDL's window surface and presented from
// there, and no OpenGL library is ever loaded for it.
//
// A window for the OpenGL renderer (graphics/opengl/) also carries that
// driver's part: an OpenGL context made with SDL, whose drawing surface keeps
// its contents across a flip: every context draws
// into a framebuffer object of the graphics' size, which Flip copies into the
// window and presents. Contexts without framebuffer objects draw into the
// window's back buffer and present by copying it to the front buffer. Either
// way what was drawn is still there after any number of flips, and reading
// pixels (after SelectGLBackBufferForReading) reads it. The contexts are
// compatibility contexts: OpenGL 1.1 immediate mode works.
// Nothing here pumps events; the event pump hands events of our windows to
// WindowProc. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/graphics.h"
#include "graphics/opengl/gl_api.h"

struct SDL_Window;
union SDL_Event;

namespace kestrel {

enum : int32_t {
    WINDOW_ATTACHED = 1,     // on a window the caller owns
    WINDOW_MADE = 2,       // a window made here
    WINDOW_FULLSCREEN = 3,   // a full-screen window made here
};

// One window with its context, owned by the context list. SDL has no separate
// device context: the window is the drawing surface.
struct WindowRecord {
    WindowRecord* next = nullptr;
    int32_t kind = 0;
    int32_t width = 0;    // size of the drawing surface in pixels
    int32_t height = 0;
    int32_t depth = 0;    // asked for; 0 for a window
    int32_t hertz = 0;    // asked for
    int32_t flags = 0;
    SDL_Window* window = nullptr;
    void* context = nullptr;   // the SDL_GLContext; null for a window without one

    // Without a context: SDL's window surface last copied into (a new one
    // starts undefined), and the rows copied since the last presentation.
    void* windowSurface = nullptr;
    int32_t changedFrom = 0, changedTo = 0;

    // The surface that survives a flip; framebuffer 0 when the context has none.
    GLFramebufferApi framebufferApi;
    GLuint framebuffer = 0;
    GLuint colorBuffer = 0;
    GLuint depthStencilBuffer = 0;
};

// The window layer. Every "record" argument may be null.

// A centred, non-resizable window titled ApplicationTitle whose drawing
// surface is width x height (depth 0), or a full-screen window at that mode
// (depth in bits per pixel); with openGL false, without a context. Null when
// no window or context could be made.
// Raises "GLGraphicsDriver failed to set display mode" when a full-screen
// mode cannot be set; the window is closed first.
WindowRecord* OpenWindow(int32_t width, int32_t height, int32_t depth, int32_t hertz, int32_t flags,
                                bool openGL = true);
// A context (or, with openGL false, none) on a native window SDL can wrap;
// the window is neither shown nor changed.
WindowRecord* AttachWindow(NativeWindowHandle window, int32_t flags, bool openGL = true);
// For an attached window the size is read from the window again first.
void GetWindowSettings(WindowRecord* record, int32_t& width, int32_t& height, int32_t& depth,
                          int32_t& hertz, int32_t& flags);
// Makes the record's context current, drawing into its surface; null: none.
void MakeWindowCurrent(WindowRecord* record);
WindowRecord* CurrentWindow();
// Presents the current record's surface with vertical sync when sync is
// nonzero (without a context: the rows written since, without sync); nothing
// when no record is current. The surface keeps its contents.
void PresentWindow(int32_t sync);
// Writes rows y0 .. y1 - 1 (counted from the top) of a picture of RGBA bytes,
// width pixels a row with no padding, rows top to bottom, into the current
// record's surface at the same place; the surface's size bounds the copy.
// A window without a context whose surface is new takes every row of the
// picture. Nothing when no record is current. Presents nothing by itself.
void DrawWindowRows(const uint8_t* rgba, int32_t width, int32_t y0, int32_t y1);
// Swap interval of the current context where the platform offers one.
void SetSwapInterval(int32_t interval);
// Closes the context and the window made for it (an attached window stays);
// nothing for a record not in the list.
void CloseWindow(WindowRecord* record);
// Stores width, height, bits per pixel and refresh rate of each display mode
// of more than 15 bits, at most max modes; returns how many it stored.
int32_t ListDisplayModes(int32_t* buffer, int32_t max);

// Binds the current record's surface for glReadPixels (the renderer's read-back).
void SelectGLBackBufferForReading();

// The window procedure: the event pump calls it with every event of one of
// our windows. Events of other windows are left alone (result -1). Handles
// focus changes of full-screen windows; a close request leaves the window open.
int32_t WindowProc(const SDL_Event& event);

// Whether contexts made from now on draw into a framebuffer object when they
// can (the default). Off only to exercise the copying presentation.
void UseGLFramebuffers(bool use);

// The modes of ListDisplayModes, as graphics modes.
std::vector<TGraphicsMode> DisplayModes();

// Closes every window left open at exit, while SDL still stands. Once.
void StartWindowModule();

}  // namespace kestrel
