#include "graphics/opengl/gl_vela2d.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "graphics/image_font.h"
#include "graphics/opengl/gl_api.h"
#include "graphics/opengl/gl_graphics.h"
#include "graphics/vela2d_geometry.h"
#include "graphics/window/window.h"
#include "images/pixmap.h"
#include "runtime/errors.h"
#include "runtime/maths.h"

namespace kestrel {

namespace {

// One batched vertex: position and colour, interleaved for glDrawArrays.
struct BatchVertex {
    float x, y;
    uint8_t rgba[4];
};

// Enough for a long run of points or lines per draw call, small enough to stay in cache.
constexpr int kBatchCapacity = 1 << 15;

struct GLVela2DState {
    Vela2DMatrix matrix;
    // Colour and alpha bytes last handed over; colourApplied says whether they
    // are OpenGL's current colour (a batch draw leaves that colour undefined).
    uint8_t colour[4] = {0, 0, 0, 0};
    bool colourApplied = false;

    // What was last applied to the context; ResetGLContext zeroes these.
    int32_t blendCache = 0;
    GLuint boundTexture = 0;
    bool texturing = false;

    // Textures of destroyed frames, deleted at the next texture creation in
    // the same GraphicsSequence (their context is gone after a change).
    std::vector<GLuint> deletionQueue;
    int32_t deletionSequence = 0;

    // Pending points or lines.
    bool batching = true;
    GLenum batchMode = 0;   // GL_POINTS or GL_LINES while vertices are pending
    int batchCount = 0;
    std::unique_ptr<BatchVertex[]> batch;

    // Window pixels per logical unit is exactly 1 and lines are 1 wide: then a
    // point well inside its pixel may join a line batch as a one-pixel line.
    float lineWidth = 1;
    int32_t pixelExactWidth = 0;   // window size when the resolution equals it, else 0
    int32_t pixelExactHeight = 0;

    // Vertices of the last oval or polygon, kept to spare an allocation per shape.
    std::vector<raster::Vertex> shape;

    Ref<TGLVela2DDriver> instance;
    bool started = false;
};

GLVela2DState glState;

inline float Round(double v) { return static_cast<float>(v); }


inline int32_t ClampByte(int32_t v) { return std::min(std::max(v, 0), 255); }

void ApplyColour() {
    if (glState.colourApplied) return;
    glColor4ubv(glState.colour);
    glState.colourApplied = true;
}

void FlushBatch() {
    if (glState.batchCount == 0) return;
    const BatchVertex* v = glState.batch.get();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(2, GL_FLOAT, sizeof(BatchVertex), &v->x);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(BatchVertex), v->rgba);
    glDrawArrays(glState.batchMode, 0, glState.batchCount);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glState.batchCount = 0;
    glState.batchMode = 0;
    // The current colour is undefined after drawing with a colour array.
    glState.colourApplied = false;
}

// Room for n more vertices of the mode, drawing what is pending first when the
// mode changes or the array is full.
inline BatchVertex* Reserve(GLenum mode, int n) {
    if (glState.batchMode != mode || glState.batchCount + n > kBatchCapacity) {
        FlushBatch();
        glState.batchMode = mode;
    }
    BatchVertex* v = glState.batch.get() + glState.batchCount;
    glState.batchCount += n;
    return v;
}

inline void PutVertex(BatchVertex* v, float x, float y) {
    v->x = x;
    v->y = y;
    std::memcpy(v->rgba, glState.colour, 4);
}

void BindTexture(GLuint name) {
    if (glState.boundTexture == name) return;
    glBindTexture(GL_TEXTURE_2D, name);
    glState.boundTexture = name;
}

void EnableTexturing(GLuint name) {
    BindTexture(name);
    if (!glState.texturing) {
        glEnable(GL_TEXTURE_2D);
        glState.texturing = true;
    }
}

void DisableTexturing() {
    if (!glState.texturing) return;
    glDisable(GL_TEXTURE_2D);
    glState.texturing = false;
}

// Every non-batched drawing call starts here: pending points and lines first,
// texturing off, the current colour applied.
void BeginUntexturedShape() {
    FlushBatch();
    DisableTexturing();
    ApplyColour();
}

inline void Vertex(raster::Vertex v) { glVertex2f(v.x, v.y); }

// A filled polygon through the vertices, untextured.
void DrawPolygon(std::span<const raster::Vertex> vertices) {
    BeginUntexturedShape();
    glBegin(GL_POLYGON);
    for (const raster::Vertex& v : vertices) Vertex(v);
    glEnd();
}

void QueueTextureDeletion(GLuint name, int32_t sequence) {
    if (sequence != glState.deletionSequence) return;
    glState.deletionQueue.push_back(name);
}

GLuint CreateTexture(int32_t width, int32_t height, int32_t flags) {
    GLuint name = 0;
    glGenTextures(1, &name);
    if (glState.deletionSequence == GraphicsSequence()) {
        for (GLuint queued : glState.deletionQueue) {
            if (glState.boundTexture == queued) glState.boundTexture = 0;
            glDeleteTextures(1, &queued);
        }
    }
    glState.deletionQueue.clear();
    glState.deletionSequence = GraphicsSequence();

    BindTexture(name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const bool mipmapped = (flags & IMAGE_MIPMAPPED) != 0;
    if (flags & IMAGE_FILTERED) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmapped ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
    }
    for (int level = 0;; ++level) {
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        if (!mipmapped || (width == 1 && height == 1)) break;
        if (width > 1) width /= 2;
        if (height > 1) height /= 2;
    }
    return name;
}

// Uploads an RGBA pixmap into the bound texture, and its halvings into the
// further levels when mipmapped.
void UploadTexture(Ref<TPixmap> pixmap, int32_t flags) {
    for (int level = 0;; ++level) {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, pixmap->pitch / PixelBytes(pixmap->format));
        glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, pixmap->width, pixmap->height, GL_RGBA, GL_UNSIGNED_BYTE,
                        pixmap->pixels);
        if (!(flags & IMAGE_MIPMAPPED) || (pixmap->width == 1 && pixmap->height == 1)) break;
        pixmap = HalvedPicture(pixmap);
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// The pixel a point at vertex (vx, vy) lights, when that is beyond doubt: the
// projection is one unit per pixel and the vertex lies well inside the pixel,
// so rounding in the vertex pipeline cannot move it to a neighbour.
bool UnambiguousPixel(float vx, float vy, int32_t& column, int32_t& row) {
    if (glState.pixelExactWidth < 2 || glState.lineWidth != 1.0f) return false;
    const float cx = std::floor(vx), cy = std::floor(vy);
    const float fx = vx - cx, fy = vy - cy;
    if (!(fx >= 0.25f && fx <= 0.75f && fy >= 0.25f && fy <= 0.75f)) return false;
    if (cx < 0 || cy < 0 || cx >= glState.pixelExactWidth || cy >= glState.pixelExactHeight) return false;
    column = static_cast<int32_t>(cx);
    row = static_cast<int32_t>(cy);
    return true;
}

}  // namespace

// ---- textures ---------------------------------------------------------------------

void FitTextureSize(int32_t& width, int32_t& height) {
    width = NextPowerOfTwo(width);
    height = NextPowerOfTwo(height);
    for (;;) {
        glTexImage2D(GL_PROXY_TEXTURE_2D, 0, 4, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        GLint accepted = 0;
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &accepted);
        if (accepted != 0) return;
        if (width == 1 && height == 1) RaiseRuntimeError(ErrorText::NoTextureSize);
        if (width > 1) width /= 2;
        if (height > 1) height /= 2;
    }
}

TGLImageFrame::TGLImageFrame() : seq(GraphicsSequence()) {}

TGLImageFrame::~TGLImageFrame() {
    if (seq != 0) {
        QueueTextureDeletion(static_cast<GLuint>(name), seq);
        seq = 0;
    }
}

Ref<TGLImageFrame> TGLImageFrame::CreateFromPixmap(const Ref<TPixmap>& source, int32_t flags) {
    if (!source || source->width <= 0 || source->height <= 0) return nullptr;
    FlushBatch();
    int32_t tw = source->width, th = source->height;
    FitTextureSize(tw, th);
    int32_t w = 0, h = 0;
    const Ref<TPixmap> pixels = TexturePicture(source, tw, th, w, h);

    auto frame = MakeRef<TGLImageFrame>();
    frame->name = static_cast<int32_t>(CreateTexture(tw, th, flags));
    UploadTexture(pixels, flags);
    frame->uscale = 1.0f / static_cast<float>(tw);
    frame->vscale = 1.0f / static_cast<float>(th);
    frame->u1 = Round(static_cast<double>(w) * frame->uscale);
    frame->v1 = Round(static_cast<double>(h) * frame->vscale);
    return frame;
}

void TGLImageFrame::Draw(float x0, float y0, float x1, float y1, float tx, float ty, float sx, float sy, float sw,
                         float sh) {
    raster::TexturedVertex quad[4];
    FrameQuad(glState.matrix, uscale, vscale, x0, y0, x1, y1, tx, ty, sx, sy, sw, sh, quad);
    FlushBatch();
    EnableTexturing(static_cast<GLuint>(name));
    ApplyColour();
    glBegin(GL_QUADS);
    for (const raster::TexturedVertex& v : quad) {
        glTexCoord2f(v.s, v.t);
        glVertex2f(v.x, v.y);
    }
    glEnd();
}

// ---- graphics management ------------------------------------------------------------

TGLVela2DDriver::TGLVela2DDriver() {
    if (!glState.batch) glState.batch = std::make_unique<BatchVertex[]>(kBatchCapacity);
}

Ref<TGLVela2DDriver> GLVela2DDriverInstance() {
    if (!glState.instance) glState.instance = MakeRef<TGLVela2DDriver>();
    return glState.instance;
}

Ref<TGLVela2DDriver> TGLVela2DDriver::Create() { return GLGraphicsDriverInstance() ? GLVela2DDriverInstance() : nullptr; }

std::vector<TGraphicsMode> TGLVela2DDriver::GraphicsModes() { return GLGraphicsDriverInstance()->GraphicsModes(); }

Ref<TGraphics> TGLVela2DDriver::AttachGraphics(NativeWindowHandle widget, int32_t flags) {
    Ref<TGraphics> window = GLGraphicsDriverInstance()->AttachGraphics(widget, flags);
    return window ? TVela2DGraphics::Create(window, GLVela2DDriverInstance()) : nullptr;
}

Ref<TGraphics> TGLVela2DDriver::CreateGraphics(int32_t width, int32_t height, int32_t depth, int32_t hertz,
                                               int32_t flags) {
    Ref<TGraphics> window = GLGraphicsDriverInstance()->CreateGraphics(width, height, depth, hertz, flags);
    return window ? TVela2DGraphics::Create(window, GLVela2DDriverInstance()) : nullptr;
}

void TGLVela2DDriver::SetGraphics(const Ref<TGraphics>& graphics) {
    // Pending drawing belongs to the context that is current now.
    FlushBatch();
    auto g = std::dynamic_pointer_cast<TVela2DGraphics>(graphics);
    if (!g) {
        TVela2DGraphics::ClearCurrent();
        GLGraphicsDriverInstance()->SetGraphics(nullptr);
        return;
    }
    GLGraphicsDriverInstance()->SetGraphics(g->_graphics);
    ResetGLContext(g);
    g->MakeCurrent();
}

void TGLVela2DDriver::Flip(int32_t sync) {
    FlushBatch();
    GLGraphicsDriverInstance()->Flip(sync);
}

void TGLVela2DDriver::Flush() { FlushBatch(); }

void TGLVela2DDriver::ResetGLContext(const Ref<TGraphics>& graphics) {
    int32_t w = 0, h = 0, depth = 0, hertz = 0, flags = 0;
    graphics->GetSettings(w, h, depth, hertz, flags);
    FlushBatch();
    glState.blendCache = 0;
    glState.boundTexture = 0;
    glState.texturing = false;
    glState.colourApplied = false;
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, h, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glViewport(0, 0, w, h);
    glState.pixelExactWidth = w;
    glState.pixelExactHeight = h;
}

void TGLVela2DDriver::SetBatching(bool on) {
    FlushBatch();
    glState.batching = on;
}

bool TGLVela2DDriver::Batching() const { return glState.batching; }

// ---- state -------------------------------------------------------------------

void TGLVela2DDriver::SetBlend(int32_t mode) {
    if (mode == glState.blendCache) return;
    FlushBatch();
    glState.blendCache = mode;
    switch (mode) {
    case BlendMode::Mask:
        glDisable(GL_BLEND);
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GEQUAL, 0.5f);
        break;
    case BlendMode::Alpha:
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_ALPHA_TEST);
        break;
    case BlendMode::Additive:
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glDisable(GL_ALPHA_TEST);
        break;
    case BlendMode::Multiply:
        glEnable(GL_BLEND);
        glBlendFunc(GL_DST_COLOR, GL_ZERO);
        glDisable(GL_ALPHA_TEST);
        break;
    default:   // Solid and anything unknown
        glDisable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
        break;
    }
}

void TGLVela2DDriver::SetColor(int32_t red, int32_t green, int32_t blue) {
    glState.colour[0] = static_cast<uint8_t>(ClampByte(red));
    glState.colour[1] = static_cast<uint8_t>(ClampByte(green));
    glState.colour[2] = static_cast<uint8_t>(ClampByte(blue));
    // Batched vertices carry their colour; OpenGL's is set when a shape needs it.
    glState.colourApplied = false;
    if (!glState.batching) ApplyColour();
}

void TGLVela2DDriver::SetAlpha(float alpha) {
    glState.colour[3] = AlphaByte(alpha);
    glState.colourApplied = false;
    if (!glState.batching) ApplyColour();
}

void TGLVela2DDriver::SetClsColor(int32_t red, int32_t green, int32_t blue) {
    glClearColor(static_cast<float>(ClampByte(red)) / 255.0f, static_cast<float>(ClampByte(green)) / 255.0f,
                 static_cast<float>(ClampByte(blue)) / 255.0f, 1.0f);
}

void TGLVela2DDriver::SetLineWidth(float width) {
    FlushBatch();
    glLineWidth(width);
    glState.lineWidth = width;
}

void TGLVela2DDriver::SetTransform(float ix, float iy, float jx, float jy) {
    glState.matrix = {ix, iy, jx, jy};
}

void TGLVela2DDriver::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    FlushBatch();
    const int32_t windowHeight = CurrentGraphicsHeight();
    if (x == 0 && y == 0 && width == CurrentGraphicsWidth() && height == windowHeight) {
        glDisable(GL_SCISSOR_TEST);
    } else {
        glEnable(GL_SCISSOR_TEST);
        glScissor(x, windowHeight - y - height, width, height);
    }
}

void TGLVela2DDriver::SetResolution(float width, float height) {
    FlushBatch();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    const bool exact = width == static_cast<float>(CurrentGraphicsWidth()) &&
                       height == static_cast<float>(CurrentGraphicsHeight());
    glState.pixelExactWidth = exact ? CurrentGraphicsWidth() : 0;
    glState.pixelExactHeight = exact ? CurrentGraphicsHeight() : 0;
}

// ---- drawing ---------------------------------------------------------------------

void TGLVela2DDriver::Cls() {
    FlushBatch();
    glClear(GL_COLOR_BUFFER_BIT);
}

void TGLVela2DDriver::Plot(float x, float y) {
    DisableTexturing();
    const raster::Vertex plotted = PlotVertex(x, y);
    const float vx = plotted.x, vy = plotted.y;
    if (!glState.batching) {
        ApplyColour();
        glBegin(GL_POINTS);
        glVertex2f(vx, vy);
        glEnd();
        return;
    }
    // A point after lines would end their batch (the painter plots the far-end
    // pixel of every line). A line from the point's pixel centre to the next
    // centre lights exactly that pixel, as a line leaves out its end pixel; it
    // runs away from the right edge so that nothing of it is clipped.
    int32_t column, row;
    if (glState.batchMode == GL_LINES && UnambiguousPixel(vx, vy, column, row)) {
        const float cx = static_cast<float>(column) + 0.5f, cy = static_cast<float>(row) + 0.5f;
        const float towards = column + 1 < glState.pixelExactWidth ? 1.0f : -1.0f;
        BatchVertex* v = Reserve(GL_LINES, 2);
        PutVertex(v, cx, cy);
        PutVertex(v + 1, cx + towards, cy);
        return;
    }
    PutVertex(Reserve(GL_POINTS, 1), vx, vy);
}

void TGLVela2DDriver::DrawLine(float x0, float y0, float x1, float y1, float tx, float ty) {
    DisableTexturing();
    const raster::Vertex a = TransformedVertex(glState.matrix, x0, y0, tx, ty, 0.5);
    const raster::Vertex b = TransformedVertex(glState.matrix, x1, y1, tx, ty, 0.5);
    const float ax = a.x, ay = a.y, bx = b.x, by = b.y;
    if (!glState.batching) {
        ApplyColour();
        glBegin(GL_LINES);
        glVertex2f(ax, ay);
        glVertex2f(bx, by);
        glEnd();
        return;
    }
    BatchVertex* v = Reserve(GL_LINES, 2);
    PutVertex(v, ax, ay);
    PutVertex(v + 1, bx, by);
}

void TGLVela2DDriver::DrawRect(float x0, float y0, float x1, float y1, float tx, float ty) {
    raster::Vertex quad[4];
    RectVertices(glState.matrix, x0, y0, x1, y1, tx, ty, quad);
    BeginUntexturedShape();
    glBegin(GL_QUADS);
    for (const raster::Vertex& v : quad) Vertex(v);
    glEnd();
}

void TGLVela2DDriver::DrawOval(float x0, float y0, float x1, float y1, float tx, float ty) {
    OvalVertices(glState.matrix, x0, y0, x1, y1, tx, ty, glState.shape);
    DrawPolygon(glState.shape);
}

void TGLVela2DDriver::DrawPoly(std::span<const float> points, float hx, float hy, float tx, float ty) {
    if (points.size() < 6 || points.size() % 2 != 0) return;
    PolyVertices(glState.matrix, points, hx, hy, tx, ty, glState.shape);
    DrawPolygon(glState.shape);
}

void TGLVela2DDriver::DrawPixmap(const Ref<TPixmap>& pixmap, int32_t x, int32_t y) {
    if (!pixmap) return;
    const int32_t noted = glState.blendCache;
    FlushBatch();
    DisableTexturing();
    SetBlend(BlendMode::Solid);
    Ref<TPixmap> rgba = pixmap->format == PIXEL_RGBA8888 ? pixmap : pixmap->Convert(PIXEL_RGBA8888);
    glPixelZoom(1, -1);
    glRasterPos2i(0, 0);
    // Moves the raster position in window pixels without drawing anything.
    glBitmap(0, 0, 0, 0, static_cast<float>(x), static_cast<float>(-y), nullptr);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rgba->pitch / 4);
    glDrawPixels(rgba->width, rgba->height, GL_RGBA, GL_UNSIGNED_BYTE, rgba->pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelZoom(1, 1);
    SetBlend(noted);
}

Ref<TPixmap> TGLVela2DDriver::GrabPixmap(int32_t x, int32_t y, int32_t width, int32_t height) {
    const int32_t noted = glState.blendCache;
    FlushBatch();
    SetBlend(BlendMode::Solid);
    Ref<TPixmap> pixmap = CreatePixmap(width, height, PIXEL_RGBA8888, 4);
    SelectGLBackBufferForReading();
    glReadPixels(x, CurrentGraphicsHeight() - height - y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixmap->pixels);
    Ref<TPixmap> topDown = MirrorPixmapY(pixmap);
    SetBlend(noted);
    return topDown;
}

Ref<TImageFrame> TGLVela2DDriver::CreateFrameFromPixmap(const Ref<TPixmap>& pixmap, int32_t flags) {
    return TGLImageFrame::CreateFromPixmap(pixmap, flags);
}

void StartGLVela2DModule() {
    if (glState.started) return;
    glState.started = true;
    StartGLGraphicsModule();
    StartVela2DModule();
    StartImageFontModule();
    SelectGraphicsDriver(GLVela2DDriverInstance(), GRAPHICS_BACKBUFFER);
}

}  // namespace kestrel
