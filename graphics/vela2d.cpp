/*
 * Keeps one current 2D graphics with its driver, and offers the state and drawing calls as free
 * functions that work on that pair. A setter stores its value in the graphics and, for most
 * settings, passes it to the driver as well, so that the whole state can be replayed when a
 * graphics becomes current again. Drawing calls add the stored origin and handle to their
 * coordinates before the driver sees them. Images hold pixmaps and turn them into driver frames on
 * demand, caching each frame under the graphics sequence it was made in. MakeCurrent has to run
 * before state or drawing calls, which otherwise throw.
 */
#include "graphics/vela2d.h"

#include <cmath>

#include "graphics/image_font.h"
#include "graphics/vela2d_geometry.h"
#include "images/pixmap.h"
#include "runtime/errors.h"
#include "runtime/maths.h"

namespace kestrel {

namespace {

// The graphics and driver are set together by MakeCurrent and emptied together by ClearCurrent.
// The font and the started flag outlive both.
struct Vela2DState {
    Ref<TVela2DGraphics> graphics;   // the current 2D graphics
    Ref<TVela2DDriver> driver;       // its driver
    Ref<TImageFont> defaultFont;     // made with the first 2D graphics
    bool started = false;
};

Vela2DState vela2dState;

// The current 2D graphics; drawing without one is a null-object error.
TVela2DGraphics& Current2D() {
    TVela2DGraphics* g = vela2dState.graphics.get();
    if (!g) throw TNullObjectException();
    return *g;
}

// Has no null check of its own. Callers go through Current2D first, so that having no current
// graphics throws instead of dereferencing an empty driver.
TVela2DDriver& Driver2D() { return *vela2dState.driver; }

// Builds the matrix that scales first and then rotates: x' = x*ix + y*iy, y' = x*jx + y*jy. With
// rotation 90 and scale (2, 3) the sine is 1 and the cosine 0, giving ix 0, iy -3, jx 2, jy 0, so
// the point (1, 0) lands on (0, 2). The sine is rounded to float before the products while the
// cosine stays double; changing either can shift the last bits of the matrix.
void UpdateTransform(TVela2DGraphics& g) {
    const float s = static_cast<float>(SinDeg(g.tform_rot));
    const double c = CosDeg(g.tform_rot);
    g.tform_ix = static_cast<float>(c * g.tform_scale_x);
    g.tform_iy = static_cast<float>(-s * static_cast<double>(g.tform_scale_y));
    g.tform_jx = static_cast<float>(static_cast<double>(s) * g.tform_scale_x);
    g.tform_jy = static_cast<float>(c * g.tform_scale_y);
    Driver2D().SetTransform(g.tform_ix, g.tform_iy, g.tform_jx, g.tform_jy);
}

}  // namespace

// ---- TImage ----------------------------------------------------------------

Ref<TImage> TImage::Create(int32_t width, int32_t height, int32_t frameCount, int32_t flags, int32_t maskRed,
                           int32_t maskGreen, int32_t maskBlue) {
    auto image = MakeRef<TImage>();
    image->width = width;
    image->height = height;
    image->flags = flags;
    image->mask_r = maskRed;
    image->mask_g = maskGreen;
    image->mask_b = maskBlue;
    // A negative count gives an image without frames. The three vectors keep the same length, one
    // entry per frame, and the other methods rely on that.
    const size_t count = frameCount > 0 ? static_cast<size_t>(frameCount) : 0;
    image->pixmaps.resize(count);
    image->frames.resize(count);
    image->seqs.resize(count, 0);
    return image;
}

Ref<TImage> TImage::Load(const StreamUrl& url, int32_t flags, int32_t maskRed, int32_t maskGreen,
                         int32_t maskBlue) {
    // An object that already is a pixmap is used directly, without loading. Otherwise something is
    // loaded if there is an object or a non-empty text; when no pixmap results, the caller gets
    // null rather than an empty image.
    Ref<TPixmap> source = std::dynamic_pointer_cast<TPixmap>(url.object);
    if (!source && (url.object || !url.text.IsEmpty())) source = LoadPixmap(url);
    if (!source) return nullptr;
    auto image = Create(source->width, source->height, 1, flags, maskRed, maskGreen, maskBlue);
    image->SetPixmap(0, source);
    return image;
}

void TImage::SetPixmap(int32_t index, const Ref<TPixmap>& pixmap) {
    Ref<TPixmap> stored = pixmap;
    // The mask colour is applied just to formats without alpha bits; a pixmap that has its own
    // alpha is stored as given.
    if ((flags & IMAGE_MASKED) && pixmap && PixelAlphaBits(pixmap->format) == 0) {
        stored = MaskPixmap(pixmap, mask_r, mask_g, mask_b);
    }
    // The checked at() throws for a bad index, a negative one included since it becomes a huge
    // size_t, and so guards the unchecked accesses below it.
    pixmaps.at(static_cast<size_t>(index)) = stored;
    // Sequence 0 marks the cached frame as stale, so the next Frame call builds one from the new
    // pixmap.
    seqs[static_cast<size_t>(index)] = 0;
    frames[static_cast<size_t>(index)] = nullptr;
}

// Locking for writing drops the cached frame so that the next Frame call picks up the edits.
// Pixels changed after that Frame call need another write lock, or the older frame stays in use. A
// frame that has no pixmap yet gets one of the image's size.
Ref<TPixmap> TImage::Lock(int32_t index, int32_t /*read*/, int32_t write) {
    const size_t i = static_cast<size_t>(index);
    if (write) {
        seqs.at(i) = 0;
        frames.at(i) = nullptr;
    }
    Ref<TPixmap>& pixmap = pixmaps.at(i);
    if (!pixmap) pixmap = CreatePixmap(width, height, PIXEL_RGBA8888, 4);
    return pixmap;
}

// Returns the cached frame while the graphics sequence is the one it was made in. A frame recorded
// under 3 is returned while the sequence reads 3 and is rebuilt once it reads 4.
Ref<TImageFrame> TImage::Frame(int32_t index) {
    const size_t i = static_cast<size_t>(index);
    const int32_t sequence = GraphicsSequence();
    // A recorded 0 means "no frame", whatever the sequence reads.
    if (seqs.at(i) != 0 && seqs[i] == sequence) return frames[i];
    if (!vela2dState.driver) return nullptr;
    frames[i] = vela2dState.driver->CreateFrameFromPixmap(Lock(index, 1, 0), flags);
    // A failed creation records 0, so the next call tries again instead of returning a cached
    // null.
    seqs[i] = frames[i] ? sequence : 0;
    return frames[i];
}

// ---- TVela2DGraphics ---------------------------------------------------------

Ref<TGraphicsDriver> TVela2DGraphics::Driver() { return _driver; }

void TVela2DGraphics::GetSettings(int32_t& width, int32_t& height, int32_t& depth, int32_t& hertz,
                                  int32_t& flags) {
    if (!_graphics) throw TNullObjectException();
    _graphics->GetSettings(width, height, depth, hertz, flags);
}

// A second call does nothing, and GetSettings throws from here on. The shared state is left alone:
// it goes on referring to this graphics until ClearCurrent or another MakeCurrent.
void TVela2DGraphics::Close() {
    if (!_graphics) return;
    // Whatever the driver still holds for this window must land before the window goes.
    if (vela2dState.graphics.get() == this && _driver) _driver->Flush();
    _graphics->Close();
    _graphics = nullptr;
    _driver = nullptr;
}

// Sends the whole stored state to the driver by calling the setters with the graphics' own values.
// The setters act on the current graphics, not on this one, so it must already be current. If the
// size has changed, the virtual resolution returns to the new size.
void TVela2DGraphics::Validate() {
    int32_t w = 0, h = 0, depth = 0, hertz = 0, flags = 0;
    GetSettings(w, h, depth, hertz, flags);
    if (w != g_width || h != g_height) {
        g_width = w;
        g_height = h;
        vres_width = static_cast<float>(w);
        vres_height = static_cast<float>(h);
        vres_mousexscale = 1.0f;
        vres_mouseyscale = 1.0f;
    }
    // Comes before SetViewport, which divides by the scales computed here.
    SetResolution(vres_width, vres_height);
    SetBlend(blend_mode);
    SetColor(color_red, color_green, color_blue);
    SetAlpha(color_alpha);
    SetClsColor(clscolor_red, clscolor_green, clscolor_blue);
    SetLineWidth(line_width);
    SetRotation(tform_rot);
    SetScale(tform_scale_x, tform_scale_y);
    SetViewport(viewport_x, viewport_y, viewport_w, viewport_h);
    SetOrigin(origin_x, origin_y);
    // The handle is stored negated, so it is negated again to survive the round trip: a stored -8
    // goes in as 8 and is stored as -8.
    SetHandle(-handle_x, -handle_y);
    SetImageFont(image_font);
}

void TVela2DGraphics::MakeCurrent() {
    // Both must be assigned before Validate, whose setters reach the graphics and driver through
    // this state.
    vela2dState.graphics = shared_from_this();
    vela2dState.driver = _driver;
    Validate();
    if (_setup == 0) {
        // A new window starts with both buffers in the clear colour.
        kestrel::Cls();
        Flip(0);
        kestrel::Cls();
        Flip(0);
        _setup = 1;
    }
}

// Makes a graphics without making it current. The viewport covers the full size and the virtual
// resolution equals it; the size kept here is what Validate later compares with to notice a
// change.
Ref<TVela2DGraphics> TVela2DGraphics::Create(const Ref<TGraphics>& graphics, const Ref<TVela2DDriver>& driver) {
    int32_t w = 0, h = 0, depth = 0, hertz = 0, flags = 0;
    graphics->GetSettings(w, h, depth, hertz, flags);
    if (!vela2dState.defaultFont) vela2dState.defaultFont = TImageFont::CreateDefault();

    auto g = MakeRef<TVela2DGraphics>();
    g->g_width = w;
    g->g_height = h;
    g->viewport_w = w;
    g->viewport_h = h;
    g->image_font = vela2dState.defaultFont;
    g->vres_width = static_cast<float>(w);
    g->vres_height = static_cast<float>(h);
    g->_graphics = graphics;
    g->_driver = driver;
    return g;
}

Ref<TVela2DGraphics> TVela2DGraphics::Current() { return vela2dState.graphics; }

Ref<TVela2DDriver> TVela2DGraphics::CurrentDriver() { return vela2dState.driver; }

void TVela2DGraphics::ClearCurrent() {
    vela2dState.graphics = nullptr;
    vela2dState.driver = nullptr;
}

// ---- state -------------------------------------------------------------------

void SetColor(int32_t red, int32_t green, int32_t blue) {
    TVela2DGraphics& g = Current2D();
    g.color_red = red;
    g.color_green = green;
    g.color_blue = blue;
    Driver2D().SetColor(red, green, blue);
}

void GetColor(int32_t& red, int32_t& green, int32_t& blue) {
    const TVela2DGraphics& g = Current2D();
    red = g.color_red;
    green = g.color_green;
    blue = g.color_blue;
}

void SetAlpha(float alpha) {
    Current2D().color_alpha = alpha;
    Driver2D().SetAlpha(alpha);
}

float GetAlpha() { return Current2D().color_alpha; }

void SetBlend(int32_t mode) {
    Current2D().blend_mode = mode;
    Driver2D().SetBlend(mode);
}

int32_t GetBlend() { return Current2D().blend_mode; }

// Decided from the alpha as a byte rather than the stored float, together with the blend mode.
bool DrawingOverwrites() {
    const TVela2DGraphics& g = Current2D();
    return raster::Overwrites(g.blend_mode, AlphaByte(g.color_alpha));
}

void SetClsColor(int32_t red, int32_t green, int32_t blue) {
    TVela2DGraphics& g = Current2D();
    g.clscolor_red = red;
    g.clscolor_green = green;
    g.clscolor_blue = blue;
    Driver2D().SetClsColor(red, green, blue);
}

void GetClsColor(int32_t& red, int32_t& green, int32_t& blue) {
    const TVela2DGraphics& g = Current2D();
    red = g.clscolor_red;
    green = g.clscolor_green;
    blue = g.clscolor_blue;
}

void SetLineWidth(float width) {
    Current2D().line_width = width;
    Driver2D().SetLineWidth(width);
}

float GetLineWidth() { return Current2D().line_width; }

void SetRotation(float degrees) {
    TVela2DGraphics& g = Current2D();
    g.tform_rot = degrees;
    UpdateTransform(g);
}

float GetRotation() { return Current2D().tform_rot; }

void SetScale(float x, float y) {
    TVela2DGraphics& g = Current2D();
    g.tform_scale_x = x;
    g.tform_scale_y = y;
    UpdateTransform(g);
}

void GetScale(float& x, float& y) {
    const TVela2DGraphics& g = Current2D();
    x = g.tform_scale_x;
    y = g.tform_scale_y;
}

void SetRotationAndScale(float degrees, float x, float y) {
    TVela2DGraphics& g = Current2D();
    g.tform_rot = degrees;
    g.tform_scale_x = x;
    g.tform_scale_y = y;
    UpdateTransform(g);
}

// Keeps the viewport in virtual units, as GetViewport returns it, and gives the driver real
// pixels.
void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    TVela2DGraphics& g = Current2D();
    g.viewport_x = x;
    g.viewport_y = y;
    g.viewport_w = width;
    g.viewport_h = height;
    const double xs = g.vres_mousexscale;
    const double ys = g.vres_mouseyscale;
    // Both edges are floored and the size is their difference, so neighbouring viewports share an
    // edge without gap or overlap. At a scale of 1.5, x 10 with width 10 becomes 6 to 13, and x 20
    // with width 10 becomes 13 to 20. The sums are made in double so that x + width cannot
    // overflow an int32_t.
    const int32_t x0 = TruncateToInt(std::floor(x / xs));
    const int32_t y0 = TruncateToInt(std::floor(y / ys));
    const int32_t x1 = TruncateToInt(std::floor((static_cast<double>(x) + width) / xs));
    const int32_t y1 = TruncateToInt(std::floor((static_cast<double>(y) + height) / ys));
    Driver2D().SetViewport(x0, y0, x1 - x0, y1 - y0);
}

void GetViewport(int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
    const TVela2DGraphics& g = Current2D();
    x = g.viewport_x;
    y = g.viewport_y;
    width = g.viewport_w;
    height = g.viewport_h;
}

// The origin is not sent to the driver; the drawing calls add it to the position, after rotation
// and scale.
void SetOrigin(float x, float y) {
    TVela2DGraphics& g = Current2D();
    g.origin_x = x;
    g.origin_y = y;
}

void GetOrigin(float& x, float& y) {
    const TVela2DGraphics& g = Current2D();
    x = g.origin_x;
    y = g.origin_y;
}

// Stored negated, so that it serves directly as a shape's left and top edge relative to its
// position. GetHandle turns the sign back.
void SetHandle(float x, float y) {
    TVela2DGraphics& g = Current2D();
    g.handle_x = -x;
    g.handle_y = -y;
}

void GetHandle(float& x, float& y) {
    const TVela2DGraphics& g = Current2D();
    x = -g.handle_x;
    y = -g.handle_y;
}

void SetImageFont(const Ref<TImageFont>& font) {
    // Null selects the default font.
    Current2D().image_font = font ? font : vela2dState.defaultFont;
}

Ref<TImageFont> GetImageFont() { return Current2D().image_font; }

void SetResolution(float width, float height) {
    TVela2DGraphics& g = Current2D();
    g.vres_width = width;
    g.vres_height = height;
    // Virtual units per real pixel: a width of 320 on a graphics 640 wide gives 0.5. The viewport
    // is not sent again here, so a new scale reaches it with the next SetViewport.
    g.vres_mousexscale = static_cast<float>(static_cast<double>(width) / CurrentGraphicsWidth());
    g.vres_mouseyscale = static_cast<float>(static_cast<double>(height) / CurrentGraphicsHeight());
    Driver2D().SetResolution(width, height);
}

void GetResolution(float& width, float& height) {
    const TVela2DGraphics& g = Current2D();
    width = g.vres_width;
    height = g.vres_height;
}

// ---- drawing -----------------------------------------------------------------
// Every argument is worked out in double precision and rounded to float where
// it is handed to the driver.

void Cls() {
    // Called for its exception when there is no current graphics.
    Current2D();
    Driver2D().Cls();
}

// Adds the origin alone; the handle and the transform are not applied here.
void Plot(float x, float y) {
    const TVela2DGraphics& g = Current2D();
    Driver2D().Plot(static_cast<float>(static_cast<double>(x) + g.origin_x),
                    static_cast<float>(static_cast<double>(y) + g.origin_y));
}

// Passes the corners relative to the handle, and the position separately, so that rotation and
// scale turn about the handle. With handle 8, origin 10, x 100 and width 32, the corners run from
// -8 to 24 and the offset is 110; untransformed, that covers 102 to 134.
void DrawRect(float x, float y, float width, float height) {
    const TVela2DGraphics& g = Current2D();
    Driver2D().DrawRect(g.handle_x, g.handle_y, static_cast<float>(static_cast<double>(g.handle_x) + width),
                        static_cast<float>(static_cast<double>(g.handle_y) + height),
                        static_cast<float>(static_cast<double>(x) + g.origin_x),
                        static_cast<float>(static_cast<double>(y) + g.origin_y));
}

void DrawOval(float x, float y, float width, float height) {
    const TVela2DGraphics& g = Current2D();
    Driver2D().DrawOval(g.handle_x, g.handle_y, static_cast<float>(static_cast<double>(g.handle_x) + width),
                        static_cast<float>(static_cast<double>(g.handle_y) + height),
                        static_cast<float>(static_cast<double>(x) + g.origin_x),
                        static_cast<float>(static_cast<double>(y) + g.origin_y));
}

void DrawLine(float x, float y, float x2, float y2, int32_t drawLastPixel) {
    const TVela2DGraphics& g = Current2D();
    // The far end relative to the start point, shifted by the handle, so that the transform pivots
    // on (x, y) and not on the canvas corner.
    const double px = (static_cast<double>(g.handle_x) + x2) - x;
    const double py = (static_cast<double>(g.handle_y) + y2) - y;
    const double tx = static_cast<double>(x) + g.origin_x;
    const double ty = static_cast<double>(y) + g.origin_y;
    TVela2DDriver& driver = Driver2D();
    driver.DrawLine(g.handle_x, g.handle_y, static_cast<float>(px), static_cast<float>(py), static_cast<float>(tx),
                    static_cast<float>(ty));
    // The far end goes through the matrix here, in double. For a line from (10, 10) to (20, 10)
    // with no handle or origin, px is 10 and py 0; at rotation 90 the matrix has jx 1 and ix 0, so
    // the pixel is plotted at (10, 20).
    if (drawLastPixel) {
        // The line leaves its far end pixel out; plot it at the transformed far end.
        driver.Plot(static_cast<float>(((px * g.tform_ix + py * g.tform_iy) + x) + g.origin_x),
                    static_cast<float>(((px * g.tform_jx + py * g.tform_jy) + y) + g.origin_y));
    }
}

// There is no position argument, so the origin alone is the offset; the points are handed on
// untouched.
void DrawPoly(std::span<const float> points) {
    const TVela2DGraphics& g = Current2D();
    Driver2D().DrawPoly(points, g.handle_x, g.handle_y, g.origin_x, g.origin_y);
}

void DrawText(const String& text, float x, float y) {
    const TVela2DGraphics& g = Current2D();
    if (!g.image_font) return;
    const double ix = g.tform_ix, iy = g.tform_iy, jx = g.tform_jx, jy = g.tform_jy;
    const double hx = g.handle_x, hy = g.handle_y;
    // The font's Draw takes a position and a matrix but no handle, so the handle is transformed
    // here and added to the start. With handle 8 and scale 2, hx is -8 and ix is 2, and text at x
    // 100 starts at 84.
    g.image_font->Draw(text, static_cast<float>(((static_cast<double>(x) + g.origin_x) + hx * ix) + hy * iy),
                       static_cast<float>(((static_cast<double>(y) + g.origin_y) + hx * jx) + hy * jy), g.tform_ix,
                       g.tform_iy, g.tform_jx, g.tform_jy);
}

Ref<TPixmap> GrabPixmap(int32_t x, int32_t y, int32_t width, int32_t height) {
    Current2D();
    return Driver2D().GrabPixmap(x, y, width, height);
}

// The position goes to the driver as given, without origin, handle or transform, as in GrabPixmap.
void DrawPixmap(const Ref<TPixmap>& pixmap, int32_t x, int32_t y) {
    Current2D();
    Driver2D().DrawPixmap(pixmap, x, y);
}

void StartVela2DModule() {
    if (vela2dState.started) return;
    // Set before the other modules start, so that a call coming back here during their start
    // returns at once.
    vela2dState.started = true;
    StartGraphicsModule();
    StartPixmapModule();
}

}  // namespace kestrel
