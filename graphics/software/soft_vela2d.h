// The software 2D driver: the renderer's drawing calls rasterised on the CPU
// into a canvas in memory (graphics/software/soft_raster.h), with the OpenGL driver's
// float vertices (graphics/vela2d_geometry.h), so that a scene gives the
// pixels the OpenGL driver gives on Mesa's software renderer, on any machine.
//
// Rules where OpenGL leaves a choice are the rasteriser's (see its header):
// lines follow the diamond-exit rule with Mesa's tie breaking and its
// framebuffer-object exception for downward y-major lines; points go through
// clip space in single precision and are snapped to 1/256 pixel. The canvas
// is what the renderer draws into and what GrabPixmap reads; the viewport is
// its clip rectangle, and Cls fills only that.
//
// Overlap: the calls are recorded into a preallocated ring of commands that a
// second thread rasterises while the caller goes on (painting the next
// primitives, or pausing). Whatever reads or presents pixels (Flip with a
// window, GrabPixmap, a graphics change, Flush, closing a graphics) waits for
// the ring to drain first, so the caller never sees a half-drawn state. The
// pixels are those of rasterising each call at once: SetThreaded(false), or
// KGS_RASTER_THREAD=0 in the environment, does exactly that; so does a build
// with the CMake option KGS_RASTER_THREAD off, whatever the environment says.
//
// Presentation: with windows on, every graphics has a window of the
// window layer (graphics/window/window.h), which hooks it into the event pump;
// Flip copies the rows changed since the last Flip into the window's surface
// and presents it. The canvas survives any number of flips. With windows off
// a graphics is the canvas alone: no video driver, no OpenGL, no EGL.
//
// Main thread only (the rasterising thread is the driver's own).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/software/soft_raster.h"
#include "graphics/vela2d.h"

namespace kestrel {

struct WindowRecord;

// A frame whose pixels live in a texture in memory, laid out like the OpenGL
// driver's: power-of-two sizes with a repeated border, mipmap levels when asked.
class TSoftImageFrame : public TImageFrame {
public:
    std::shared_ptr<const raster::Texture> texture;   // shared with drawing still queued
    float uscale = 0, vscale = 0;                     // 1 / texture width, 1 / texture height

    void Draw(float x0, float y0, float x1, float y1, float tx, float ty, float sx, float sy, float sw,
              float sh) override;

    // Null for an empty pixmap.
    static Ref<TSoftImageFrame> CreateFromPixmap(const Ref<TPixmap>& source, int32_t flags);
};

// A canvas of the graphics' size, shown in a window when it has one.
class TSoftGraphics : public TGraphics {
public:
    TSoftGraphics(int32_t width, int32_t height, int32_t depth, int32_t hertz, int32_t flags,
                  WindowRecord* window);
    ~TSoftGraphics() override;

    Ref<TGraphicsDriver> Driver() override;
    void GetSettings(int32_t& width, int32_t& height, int32_t& depth, int32_t& hertz, int32_t& flags) override;
    void Close() override;

    raster::Canvas canvas;
    int32_t depth = 0, hertz = 0, flags = 0;
    WindowRecord* window = nullptr;   // null without a window
    bool closed = false;
};

class TSoftVela2DDriver : public TVela2DDriver {
public:
    TSoftVela2DDriver();
    ~TSoftVela2DDriver() override;

    String ToString() const override { return "Software"; }

    // The window layer's display modes with windows on; none without.
    std::vector<TGraphicsMode> GraphicsModes() override;
    Ref<TGraphics> AttachGraphics(NativeWindowHandle widget, int32_t flags) override;
    Ref<TGraphics> CreateGraphics(int32_t width, int32_t height, int32_t depth, int32_t hertz,
                                  int32_t flags) override;
    void SetGraphics(const Ref<TGraphics>& graphics) override;
    // With a window: waits for the rasteriser, copies the changed rows into the
    // window and presents. Without one there is nothing to present.
    void Flip(int32_t sync) override;

    Ref<TImageFrame> CreateFrameFromPixmap(const Ref<TPixmap>& pixmap, int32_t flags) override;
    void SetBlend(int32_t mode) override;
    void SetAlpha(float alpha) override;
    void SetColor(int32_t red, int32_t green, int32_t blue) override;
    void SetClsColor(int32_t red, int32_t green, int32_t blue) override;
    void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void SetTransform(float ix, float iy, float jx, float jy) override;
    void SetLineWidth(float width) override;
    void Cls() override;
    void Plot(float x, float y) override;
    void DrawLine(float x0, float y0, float x1, float y1, float tx, float ty) override;
    void DrawRect(float x0, float y0, float x1, float y1, float tx, float ty) override;
    void DrawOval(float x0, float y0, float x1, float y1, float tx, float ty) override;
    void DrawPoly(std::span<const float> points, float hx, float hy, float tx, float ty) override;
    void DrawPixmap(const Ref<TPixmap>& pixmap, int32_t x, int32_t y) override;
    Ref<TPixmap> GrabPixmap(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void SetResolution(float width, float height) override;
    // Waits until everything recorded is on the canvas.
    void Flush() override;

    // A textured quad in the current colour (an image frame's Draw).
    void DrawTexturedQuad(const std::shared_ptr<const raster::Texture>& texture,
                          const raster::TexturedVertex (&quad)[4]);

    // Whether CreateGraphics shows the canvas in a window (the default) or
    // makes the canvas alone.
    void UseWindows(bool on);
    bool UsesWindows() const;
    // Rasterising on the second thread (the default unless KGS_RASTER_THREAD=0)
    // or at once on the caller's.
    void SetThreaded(bool on);
    bool Threaded() const;
    // For tests: the rasteriser takes nothing from the ring until the caller
    // next waits for it, for room or to drain, so that the ring fills up.
    void HoldRasteriserUntilWaited();

    // Stops drawing into the graphics' canvas, waiting for the rasteriser first.
    void Release(TSoftGraphics* graphics);
};

// The one instance, made on first use.
Ref<TSoftVela2DDriver> SoftVela2DDriverInstance();

// Starts the renderer, then selects this driver as the default with flags 2. Once.
void StartSoftVela2DModule();

}  // namespace kestrel
