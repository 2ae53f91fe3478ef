// The OpenGL graphics driver: the manager's graphics (graphics/graphics.h) as
// windows of the window layer (graphics/window/window.h) with an OpenGL
// context, drawn into through the context's framebuffer. The OpenGL 2D
// driver (graphics/opengl/gl_vela2d.h) draws into these. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/graphics.h"
#include "graphics/window/window.h"

namespace kestrel {

class TGLGraphics : public TGraphics {
public:
    explicit TGLGraphics(WindowRecord* context) : _context(context) {}
    // Closes the context if nobody did, so a dropped graphics leaves no window behind.
    ~TGLGraphics() override;

    Ref<TGraphicsDriver> Driver() override;
    void GetSettings(int32_t& width, int32_t& height, int32_t& depth, int32_t& hertz, int32_t& flags) override;
    void Close() override;

    WindowRecord* _context;   // null once closed
};

class TGLGraphicsDriver : public TGraphicsDriver {
public:
    std::vector<TGraphicsMode> GraphicsModes() override;
    Ref<TGraphics> AttachGraphics(NativeWindowHandle widget, int32_t flags) override;
    Ref<TGraphics> CreateGraphics(int32_t width, int32_t height, int32_t depth, int32_t hertz,
                                  int32_t flags) override;
    void SetGraphics(const Ref<TGraphics>& graphics) override;
    void Flip(int32_t sync) override;
};

// The one instance, made on first use and kept for the life of the process.
Ref<TGLGraphicsDriver> GLGraphicsDriverInstance();

// Starts the graphics manager and selects this driver with default flags 2.
void StartGLGraphicsModule();

}  // namespace kestrel
