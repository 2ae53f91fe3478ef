// The 2D renderer: the drawing interface of the system.
//
// Free functions (SetColor, SetBlend, SetViewport, SetOrigin, Plot, DrawLine,
// DrawRect, DrawText, GrabPixmap, ...) act on the one current 2D graphics. A
// TVela2DGraphics wraps a window graphics and holds the whole drawing state
// (colour, alpha, blend mode, line width, rotation and scale, viewport, origin,
// handle, font, logical resolution); the functions update that state and forward
// each call, positions already offset by origin and handle, to the current 2D
// driver (TVela2DDriver). Because the state lives in the graphics, it is pushed
// to the driver again whenever the graphics becomes current.
//
// What it does not do: talk to OpenGL (graphics/opengl/gl_vela2d.h does), load fonts
// (graphics/image_font.h), or check that a 2D graphics is current beyond raising
// TNullObjectException: open graphics first. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "graphics/graphics.h"
#include "runtime/object.h"
#include "runtime/stream.h"
#include "runtime/string.h"

namespace kestrel {

class TPixmap;
class TImageFont;

// Blend modes. Any other value behaves as Solid.
namespace BlendMode {
enum : int32_t {
    Mask = 1,       // no blending; pixels with alpha below 0.5 are not drawn (the default)
    Solid = 2,      // every pixel replaces the destination
    Alpha = 3,      // source * alpha + destination * (1 - alpha)
    Additive = 4,   // source * alpha + destination
    Multiply = 5,   // source * destination
};
}

// Image flags.
enum : int32_t {
    IMAGE_MASKED = 1,      // the mask colour is keyed out of pixmaps without alpha
    IMAGE_FILTERED = 2,    // linear texture filtering
    IMAGE_MIPMAPPED = 4,
    IMAGE_DYNAMIC = 8,     // no effect in the OpenGL driver
};

// A drawable frame of an image, made by a driver from a pixmap.
class TImageFrame : public Object {
public:
    // Draws the source rectangle (sx, sy, sw, sh) of the frame's pixels onto the
    // local rectangle (x0, y0)-(x1, y1) placed at (tx, ty) under the current matrix.
    virtual void Draw(float x0, float y0, float x1, float y1, float tx, float ty, float sx, float sy,
                      float sw, float sh) = 0;
};

// The driver a 2D graphics draws through. Screen coordinates have y pointing
// down, origin at the window's top-left, in logical units. A local point
// (px, py) of the shape operations lands at (px*ix + py*iy + tx, px*jx + py*jy + ty)
// with the matrix of SetTransform.
class TVela2DDriver : public TGraphicsDriver {
public:
    // A drawable copy of the pixmap, or null.
    virtual Ref<TImageFrame> CreateFrameFromPixmap(const Ref<TPixmap>& pixmap, int32_t flags) = 0;
    virtual void SetBlend(int32_t mode) = 0;
    virtual void SetAlpha(float alpha) = 0;
    virtual void SetColor(int32_t red, int32_t green, int32_t blue) = 0;
    virtual void SetClsColor(int32_t red, int32_t green, int32_t blue) = 0;
    // Clip rectangle in window pixels.
    virtual void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void SetTransform(float ix, float iy, float jx, float jy) = 0;
    virtual void SetLineWidth(float width) = 0;
    // Fills the viewport with the clear colour.
    virtual void Cls() = 0;
    // One point at screen position (x, y); no matrix.
    virtual void Plot(float x, float y) = 0;
    virtual void DrawLine(float x0, float y0, float x1, float y1, float tx, float ty) = 0;
    virtual void DrawRect(float x0, float y0, float x1, float y1, float tx, float ty) = 0;
    // The filled ellipse inscribed in the local rectangle.
    virtual void DrawOval(float x0, float y0, float x1, float y1, float tx, float ty) = 0;
    // Filled polygon through the local points (points[2i] + hx, points[2i+1] + hy).
    virtual void DrawPoly(std::span<const float> points, float hx, float hy, float tx, float ty) = 0;
    // The pixmap with its top-left corner at window pixel (x, y), not transformed.
    virtual void DrawPixmap(const Ref<TPixmap>& pixmap, int32_t x, int32_t y) = 0;
    // The back buffer's pixels of that window rectangle, rows top to bottom.
    virtual Ref<TPixmap> GrabPixmap(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    // Logical resolution of the window.
    virtual void SetResolution(float width, float height) = 0;

    // Drivers that defer drawing submit everything they hold here. The renderer
    // calls it before a graphics it draws to is closed; drivers call it themselves
    // before pixels are read or presented. The default holds nothing back.
    virtual void Flush() {}
};

// A picture with one or more frames, each kept as a pixmap and as a driver
// frame made on demand for the current GraphicsSequence.
class TImage : public Object {
public:
    int32_t width = 0;
    int32_t height = 0;
    int32_t flags = 0;
    int32_t mask_r = 0, mask_g = 0, mask_b = 0;
    float handle_x = 0, handle_y = 0;
    std::vector<Ref<TPixmap>> pixmaps;
    std::vector<Ref<TImageFrame>> frames;
    std::vector<int32_t> seqs;   // GraphicsSequence at which each frame was made; 0: none

    virtual int32_t _pad() { return 0; }
    // The frame made by the current driver for the current GraphicsSequence, made
    // now if needed; null when the driver cannot make one (tried again next time).
    virtual Ref<TImageFrame> Frame(int32_t index);
    // The frame's pixmap, made empty (RGBA) if it has none. With write nonzero
    // the driver frame is dropped, to be remade from the changed pixels.
    virtual Ref<TPixmap> Lock(int32_t index, int32_t read, int32_t write);
    // Stores the pixmap (keyed by the mask colour first when IMAGE_MASKED is set
    // and it has no alpha) and drops the frame made from the old one.
    virtual void SetPixmap(int32_t index, const Ref<TPixmap>& pixmap);

    static Ref<TImage> Create(int32_t width, int32_t height, int32_t frameCount, int32_t flags, int32_t maskRed,
                              int32_t maskGreen, int32_t maskBlue);
    // A one-frame image of the source: a pixmap as it is, anything else read
    // with LoadPixmap. Null when there is no pixmap.
    static Ref<TImage> Load(const StreamUrl& source, int32_t flags, int32_t maskRed, int32_t maskGreen,
                            int32_t maskBlue);
};

// The 2D graphics: a window graphics and the drawing state. The fields are the
// state itself; change them through the free functions while it is current.
class TVela2DGraphics : public TGraphics, public std::enable_shared_from_this<TVela2DGraphics> {
public:
    int32_t color_red = 255, color_green = 255, color_blue = 255;   // unclamped
    float color_alpha = 1.0f;                                        // unclamped
    int32_t clscolor_red = 0, clscolor_green = 0, clscolor_blue = 0;
    float line_width = 1.0f;
    float tform_rot = 0.0f;
    float tform_scale_x = 1.0f, tform_scale_y = 1.0f;
    float tform_ix = 1.0f, tform_iy = -0.0f, tform_jx = 0.0f, tform_jy = 1.0f;
    int32_t viewport_x = 0, viewport_y = 0, viewport_w = 0, viewport_h = 0;   // logical units
    float origin_x = 0, origin_y = 0;
    float handle_x = 0, handle_y = 0;   // stored negated: SetHandle (x, y) stores -x, -y
    Ref<TImageFont> image_font;
    int32_t blend_mode = BlendMode::Mask;
    float vres_width = 0, vres_height = 0;
    float vres_mousexscale = 1.0f, vres_mouseyscale = 1.0f;   // logical units per window pixel
    int32_t g_width = 0, g_height = 0;                        // window size last seen by Validate
    Ref<TGraphics> _graphics;
    Ref<TVela2DDriver> _driver;
    int32_t _setup = 0;   // 1 once the first MakeCurrent has cleared and flipped both buffers

    Ref<TGraphicsDriver> Driver() override;
    void GetSettings(int32_t& width, int32_t& height, int32_t& depth, int32_t& hertz, int32_t& flags) override;
    void Close() override;
    // Pushes the whole state to the driver again (after a context change).
    virtual void Validate();
    // Becomes the current 2D graphics with its driver, then Validate; the first
    // time also clears and flips both buffers.
    virtual void MakeCurrent();

    // A 2D graphics over the window graphics with the default state: white,
    // alpha 1, Mask blending, black clear colour, the whole window as viewport,
    // identity matrix and the built-in font.
    static Ref<TVela2DGraphics> Create(const Ref<TGraphics>& graphics, const Ref<TVela2DDriver>& driver);
    static Ref<TVela2DGraphics> Current();
    static Ref<TVela2DDriver> CurrentDriver();
    static void ClearCurrent();
};

// ---- state of the current 2D graphics ---------------------------------------
// Each setter stores its value(s) and, where the driver has the same operation,
// forwards them unchanged; each getter returns what was stored.

void SetColor(int32_t red, int32_t green, int32_t blue);
void GetColor(int32_t& red, int32_t& green, int32_t& blue);
void SetAlpha(float alpha);
float GetAlpha();
void SetBlend(int32_t mode);
int32_t GetBlend();
// Whether drawing in the current blend mode and alpha replaces every pixel it
// covers, whatever the pixel held (both drivers agree on it): a shape drawn
// again then leaves no trace of the earlier drawing.
bool DrawingOverwrites();
void SetClsColor(int32_t red, int32_t green, int32_t blue);
void GetClsColor(int32_t& red, int32_t& green, int32_t& blue);
void SetLineWidth(float width);
float GetLineWidth();
// Rotation (degrees) and scale recompute the matrix and hand it to the driver.
void SetRotation(float degrees);
float GetRotation();
void SetScale(float x, float y);
void GetScale(float& x, float& y);
void SetRotationAndScale(float degrees, float x, float y);
// In logical units; the driver receives the rectangle scaled to window pixels.
void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
void GetViewport(int32_t& x, int32_t& y, int32_t& width, int32_t& height);
// Added to every drawing position. Stored only.
void SetOrigin(float x, float y);
void GetOrigin(float& x, float& y);
// The point of a shape that lands on its drawing position. Stored only.
void SetHandle(float x, float y);
void GetHandle(float& x, float& y);
// Null selects the built-in font.
void SetImageFont(const Ref<TImageFont>& font);
Ref<TImageFont> GetImageFont();
// The coordinate range of the window; the default is the window size.
void SetResolution(float width, float height);
void GetResolution(float& width, float& height);

// ---- drawing on the current 2D graphics -------------------------------------

// Fills the viewport with the clear colour.
void Cls();
// One point at (x, y) + origin; neither handle nor matrix applies.
void Plot(float x, float y);
void DrawRect(float x, float y, float width, float height);
void DrawOval(float x, float y, float width, float height);
// A line from (x, y) to (x2, y2). The driver's line leaves out its far end
// pixel; a nonzero drawLastPixel plots it separately.
void DrawLine(float x, float y, float x2, float y2, int32_t drawLastPixel = 1);
// A filled polygon through the points (x0, y0, x1, y1, ...): at least three.
void DrawPoly(std::span<const float> points);
// Text in the current font with its pen starting at (x, y).
void DrawText(const String& text, float x, float y);
// The back buffer's pixels of that window rectangle; origin and viewport do not apply.
Ref<TPixmap> GrabPixmap(int32_t x, int32_t y, int32_t width, int32_t height);
// The pixmap at window pixel (x, y); no origin.
void DrawPixmap(const Ref<TPixmap>& pixmap, int32_t x, int32_t y);

// Starts the renderer (with the graphics manager and pixmaps it uses) once.
void StartVela2DModule();

}  // namespace kestrel
