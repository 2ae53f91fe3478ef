// The graphics manager: the abstract drawing surface (TGraphics) and driver
// (TGraphicsDriver), the current driver and graphics of the process, display
// modes, opening one graphics for the program, and presenting frames with
// Flip paced to a refresh rate by the millisecond clock.
//
// It knows no platform: windows and contexts come from a driver (the OpenGL
// one lives in graphics/opengl/gl_graphics.h, the software one in
// graphics/software/soft_vela2d.h). Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/object.h"
#include "runtime/string.h"

namespace kestrel {

class TGraphicsDriver;

// Graphics flags, ORed together for create and attach requests.
enum : int32_t {
    GRAPHICS_BACKBUFFER = 2,    // double-buffered surface
    GRAPHICS_ALPHABUFFER = 4,   // at least one alpha bit
    GRAPHICS_DEPTHBUFFER = 8,   // at least one depth bit
    GRAPHICS_STENCILBUFFER = 16,
    GRAPHICS_ACCUMBUFFER = 32,
};

// A native window that a driver can wrap (an X11 Window id cast to a pointer,
// a Win32 HWND, ...): whatever SDL_CreateWindowFrom accepts on the platform.
using NativeWindowHandle = void*;

// One drawing surface: a window with its rendering context. A closed graphics
// stays a valid object but draws nowhere.
class TGraphics : public Object {
public:
    virtual int32_t _pad() { return 0; }
    virtual Ref<TGraphicsDriver> Driver();
    virtual void GetSettings(int32_t& width, int32_t& height, int32_t& depth, int32_t& hertz,
                             int32_t& flags);
    virtual void Close();
};

// One display mode. ToString reads "1024,768,32 60Hz".
struct TGraphicsMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;   // bits per pixel
    int32_t hertz = 0;
    String ToString() const;
};

// A maker of graphics. Every operation of this base raises TNullMethodException.
class TGraphicsDriver : public Object {
public:
    virtual std::vector<TGraphicsMode> GraphicsModes();
    // Null when the window cannot be wrapped.
    virtual Ref<TGraphics> AttachGraphics(NativeWindowHandle widget, int32_t flags);
    // Null when no window or context could be made; may also raise.
    virtual Ref<TGraphics> CreateGraphics(int32_t width, int32_t height, int32_t depth, int32_t hertz,
                                          int32_t flags);
    // Makes the graphics current for this driver; null: none is current.
    virtual void SetGraphics(const Ref<TGraphics>& graphics);
    // Presents the back buffer; a nonzero sync asks for vertical sync.
    virtual void Flip(int32_t sync);
};

// Driver selection. Selecting bumps GraphicsSequence and drops the current
// graphics; selecting another driver also empties the modes cache.
void SelectGraphicsDriver(const Ref<TGraphicsDriver>& driver, int32_t defaultFlags);
Ref<TGraphicsDriver> CurrentGraphicsDriver();
int32_t DriverDefaultFlags();

// Display modes of the current driver, cached until the driver changes.
std::vector<TGraphicsMode> ListGraphicsModes();
int32_t GraphicsModeCount();
// index must lie in 0 .. GraphicsModeCount() - 1; otherwise TArrayBoundsException.
void GraphicsModeAt(int32_t index, int32_t& width, int32_t& height, int32_t& depth, int32_t& hertz);
// 1 if some mode matches every nonzero argument, else 0.
int32_t HasGraphicsMode(int32_t width, int32_t height, int32_t depth, int32_t hertz);

// Graphics objects. Create and attach OR the default flags in and turn every
// error of the driver into a null result.
Ref<TGraphics> CreateGraphics(int32_t width, int32_t height, int32_t depth, int32_t hertz, int32_t flags);
Ref<TGraphics> AttachGraphics(NativeWindowHandle widget, int32_t flags);
// Makes the graphics current (switching driver if it belongs to another one)
// and copies its settings; null makes none current and zeroes the settings.
void SetGraphics(const Ref<TGraphics>& graphics);
void CloseGraphics(const Ref<TGraphics>& graphics);
Ref<TGraphics> CurrentGraphics();

// Settings of the current graphics, all 0 when none is current.
int32_t CurrentGraphicsWidth();
int32_t CurrentGraphicsHeight();
int32_t CurrentGraphicsDepth();
int32_t CurrentGraphicsHertz();
int32_t CurrentGraphicsFlags();

// The program's graphics: closes the previous one, creates and makes current a
// new one, sets up pacing (soft sync for a window, hard sync for full screen)
// and starts polled input. Null when creation fails; nothing is current then.
Ref<TGraphics> OpenGraphics(int32_t width, int32_t height, int32_t depth, int32_t hertz, int32_t flags);
// Closes the graphics made by OpenGraphics, if any; registered as an exit handler.
void CloseOpenedGraphics();
Ref<TGraphics> OpenedGraphics();

// Runs the flip hook chain, then presents. Flip(-1) paces the opened graphics
// to its refresh rate; any other sync presents at once, with vertical sync
// when nonzero. Does not pump system events and never busy-waits.
void Flip(int32_t sync);

// Changes whenever textures and frames made earlier must be remade; never 0
// after the first change, so a recorded 0 can mean "nothing made".
int32_t GraphicsSequence();
// The value that follows a sequence value: one more, wrapping past -1, skipping 0.
int32_t NextGraphicsSequence(int32_t sequence);
// Hook id of the flip chain (taken when the module starts).
int32_t FlipHookId();

void StartGraphicsModule();

}  // namespace kestrel
