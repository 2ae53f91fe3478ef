// The OpenGL 2D driver: the renderer's drawing calls as OpenGL 1.1 on the
// context of the current OpenGL window graphics, and texture-backed image frames.
//
// Coordinates: after ResetGLContext and SetResolution the projection maps the
// logical resolution onto the window, y downward; the centre of pixel (c, r) is
// at (c + 0.5, r + 0.5). Points and lines get that half-pixel offset, filled
// shapes and textured quads do not, so Plot (x, y) with whole numbers lights
// pixel (x, y) and DrawRect from (0, 0) to (w, h) covers exactly w x h pixels.
//
// Points and lines are batched: they are collected with their colours into a
// client-side array and drawn with one glDrawArrays when state changes, when
// pixels are read or presented (GrabPixmap, Flip, context switches), when the
// array is full, or on Flush. The pixels are those of one glBegin/glEnd per
// primitive in the order issued. Everything else is immediate mode.
//
// Main thread only, with the window's context current.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/vela2d.h"
#include "graphics/vela2d_geometry.h"

namespace kestrel {

// A frame whose pixels live in an OpenGL texture of the context that was
// current when it was made. Destroying it queues the texture for deletion.
class TGLImageFrame : public TImageFrame {
public:
    TGLImageFrame();
    ~TGLImageFrame() override;

    float u0 = 0, v0 = 0;   // always 0
    float u1 = 0, v1 = 0;   // the pixmap's far corner: used size / texture size
    float uscale = 0, vscale = 0;   // 1 / texture width, 1 / texture height
    int32_t name = 0;               // OpenGL texture name
    int32_t seq = 0;                // GraphicsSequence when made; 0 once the texture is given up

    void Draw(float x0, float y0, float x1, float y1, float tx, float ty, float sx, float sy, float sw,
              float sh) override;

    // A texture of the pixmap, grown to an accepted size with a one-pixel
    // repeated border (or shrunk to fit); null for an empty pixmap.
    static Ref<TGLImageFrame> CreateFromPixmap(const Ref<TPixmap>& source, int32_t flags);
};

class TGLVela2DDriver : public TVela2DDriver {
public:
    TGLVela2DDriver();

    String ToString() const override { return "OpenGL"; }

    std::vector<TGraphicsMode> GraphicsModes() override;
    Ref<TGraphics> AttachGraphics(NativeWindowHandle widget, int32_t flags) override;
    Ref<TGraphics> CreateGraphics(int32_t width, int32_t height, int32_t depth, int32_t hertz,
                                  int32_t flags) override;
    void SetGraphics(const Ref<TGraphics>& graphics) override;
    // Draws what is batched, then presents through the OpenGL graphics driver.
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
    void Flush() override;

    // This driver while the OpenGL graphics driver exists (always, here).
    Ref<TGLVela2DDriver> Create();
    // Zeroes the state caches and sets the projection, model-view matrix and
    // viewport for the graphics' window; its context must be current.
    void ResetGLContext(const Ref<TGraphics>& graphics);

    // Batching is on by default. Off, every point and line is its own
    // glBegin/glEnd pair: the reference the batched pixels are tested against.
    void SetBatching(bool on);
    bool Batching() const;
};

// The one instance, made on first use.
Ref<TGLVela2DDriver> GLVela2DDriverInstance();

// The texture size the context accepts for a width x height picture (each a
// power of two, halved until a proxy texture is accepted; raises "Unable to
// calculate tex size").
void FitTextureSize(int32_t& width, int32_t& height);

// Starts the renderer and the OpenGL graphics driver, then selects this
// driver as the default with flags 2. Once.
void StartGLVela2DModule();

}  // namespace kestrel
