#include "graphics/software/soft_vela2d.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "graphics/image_font.h"
#include "graphics/vela2d_geometry.h"
#include "graphics/window/window.h"
#include "images/pixmap.h"
#include "runtime/app.h"
#include "runtime/maths.h"

namespace kestrel {

namespace {

enum class Op : uint32_t { Point, Line, Polygon, Quad, Pixels, Clear, Clip, Blend, Projection, LineWidth };

// One recorded call. Primitives carry their colour bytes, so that the painter's
// colour change per line costs no command of its own; what does not fit in a
// slot (polygons, textured quads, pixel copies) lives on the heap and is
// freed by whoever executes the slot.
struct Slot {
    Op op;
    uint8_t rgba[4];
    union {
        float f[4];     // vertices (x, y, x, y), projection, line width
        int32_t i[4];   // clip rectangle (x0, y0, x1, y1), blend mode
        void* heap;
    };

    raster::Vertex V(int k) const { return {f[2 * k], f[2 * k + 1]}; }
    void SetV(int k, raster::Vertex v) {
        f[2 * k] = v.x;
        f[2 * k + 1] = v.y;
    }
};

struct QuadCall {
    std::shared_ptr<const raster::Texture> texture;
    raster::TexturedVertex quad[4];
};

struct PixelsCall {
    std::vector<uint8_t> rgba;   // a copy: the caller may change its pixmap at once
    int32_t width = 0, height = 0, x = 0, y = 0;
};

// What the rasteriser draws with; changed only by executing slots, or while it is idle.
struct RasterState {
    raster::Canvas* canvas = nullptr;
    raster::Projection projection;
    raster::Paint paint;
    float lineWidth = 1;
};

void Execute(RasterState& r, Slot& s) {
    switch (s.op) {
    case Op::Point:
        std::memcpy(r.paint.rgba, s.rgba, 4);
        raster::Point(*r.canvas, r.projection, r.paint, s.V(0));
        break;
    case Op::Line:
        std::memcpy(r.paint.rgba, s.rgba, 4);
        raster::Line(*r.canvas, r.projection, r.paint, s.V(0), s.V(1), r.lineWidth);
        break;
    case Op::Polygon: {
        std::unique_ptr<std::vector<raster::Vertex>> vertices(static_cast<std::vector<raster::Vertex>*>(s.heap));
        std::memcpy(r.paint.rgba, s.rgba, 4);
        raster::Polygon(*r.canvas, r.projection, r.paint, *vertices);
        break;
    }
    case Op::Quad: {
        std::unique_ptr<QuadCall> call(static_cast<QuadCall*>(s.heap));
        std::memcpy(r.paint.rgba, s.rgba, 4);
        raster::TexturedQuad(*r.canvas, r.projection, r.paint, *call->texture, call->quad);
        break;
    }
    case Op::Pixels: {
        std::unique_ptr<PixelsCall> call(static_cast<PixelsCall*>(s.heap));
        raster::Pixels(*r.canvas, r.paint.clip, call->rgba.data(), call->width * 4, call->width, call->height,
                       call->x, call->y);
        break;
    }
    case Op::Clear: raster::Clear(*r.canvas, r.paint.clip, s.rgba[0], s.rgba[1], s.rgba[2]); break;
    case Op::Clip: r.paint.clip = {s.i[0], s.i[1], s.i[2], s.i[3]}; break;
    case Op::Blend: r.paint.blend = s.i[0]; break;
    case Op::Projection: r.projection = {s.f[0], s.f[1]}; break;
    case Op::LineWidth: r.lineWidth = s.f[0]; break;
    }
}

// A single-producer, single-consumer ring of slots. The main thread fills a
// run of slots in memory of its own and publishes the run into the ring; the
// rasteriser executes what is published and reports it done. Published and
// done are only touched under the mutex, which also orders the slots' contents
// between the threads.
class CommandRing {
public:
    // Room for most of a galaxy (6 MB; a core disc is up to about 380 000
    // points), so that painting one seldom waits for the rasteriser.
    static constexpr uint64_t kCapacity = 1 << 18;
    // Filling a run where only this thread writes keeps the other core's cache
    // out of the per-primitive cost (writing each slot straight into the ring
    // stalled on every cache line the rasteriser had read), and publishing in
    // runs keeps the mutex out of it too. Waking the other thread only for a
    // good amount of work (or when the caller waits) keeps a busy machine's
    // scheduling delays out of the hand-offs.
    static constexpr uint64_t kRun = 1024;
    static constexpr uint64_t kWakeRun = 16 * kRun;

    CommandRing()
        : slots_(std::make_unique<Slot[]>(kCapacity)), run_(std::make_unique<Slot[]>(kRun)), stage_(slots_.get()) {}
    ~CommandRing() { SetThreaded(false); }

    // The next slot to fill; the caller fills it completely before the next call.
    Slot& Next() {
        if (staged_ == kRun) Publish();
        return stage_[staged_++];
    }

    // Everything recorded is executed when this returns.
    void Drain() {
        Publish(true);
        WaitUntilDone(written_);
    }

    RasterState& State() { return state_; }

    void SetThreaded(bool on) {
        if (on == thread_.joinable()) return;
        Drain();
        stage_ = on ? run_.get() : slots_.get();
        if (on) {
            stop_ = false;
            thread_ = std::thread([this] { Run(); });
        } else {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                stop_ = true;
            }
            toRasteriser_.notify_one();
            thread_.join();
        }
    }
    bool Threaded() const { return thread_.joinable(); }

    // The rasteriser takes no work until the caller next waits for it (for
    // room in the ring, or to drain), so that a test can fill the ring.
    void HoldUntilWaited() {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = true;
    }

private:
    // force: wake the rasteriser for however little there is.
    void Publish(bool force = false) {
        const uint64_t count = staged_;
        staged_ = 0;
        if (!thread_.joinable()) {
            // Single-threaded: runs are filled in place, one after another
            // from the ring's start, and kept until the caller drains them
            // (in a pause, at a flip) or the ring is full; then the caller
            // rasterises them itself.
            filled_ += count;
            if (force || filled_ + kRun > kCapacity) ExecutePending();
            stage_ = &slots_[filled_];
            return;
        }
        if (written_ + count - doneSeen_ > kCapacity) WaitUntilDone(written_ + count - kCapacity / 2);
        for (uint64_t i = 0; i < count; ++i) slots_[(written_ + i) & (kCapacity - 1)] = stage_[i];
        written_ += count;
        bool wake;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            published_ = written_;
            wake = rasteriserWaiting_ && (force || published_ - done_ >= kWakeRun);
        }
        if (wake) toRasteriser_.notify_one();
    }

    void ExecutePending() {
        for (uint64_t i = 0; i < filled_; ++i) Execute(state_, slots_[i]);
        filled_ = 0;
    }

    void WaitUntilDone(uint64_t target) {
        if (doneSeen_ >= target) return;
        std::unique_lock<std::mutex> lock(mutex_);
        // However little is published, the rasteriser must be at it.
        if (rasteriserWaiting_) toRasteriser_.notify_one();
        callerWaiting_ = true;
        callerTarget_ = target;
        held_ = false;
        toCaller_.wait(lock, [&] { return done_ >= target; });
        callerWaiting_ = false;
        doneSeen_ = done_;
    }

    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            rasteriserWaiting_ = true;
            toRasteriser_.wait(lock, [&] { return stop_ || (published_ != done_ && !held_); });
            rasteriserWaiting_ = false;
            if (published_ == done_) return;   // stopping with nothing left
            // In runs, so that a caller waiting for room goes on soon.
            const uint64_t from = done_, to = std::min(published_, done_ + 4 * kRun);
            lock.unlock();
            for (uint64_t i = from; i < to; ++i) Execute(state_, slots_[i & (kCapacity - 1)]);
            lock.lock();
            done_ = to;
            if (callerWaiting_ && done_ >= callerTarget_) toCaller_.notify_one();
        }
    }

    // Each thread's hot fields on cache lines of their own: the rasteriser
    // writes its state for every primitive and the caller its counters, and
    // sharing a line would bounce it between the cores at that rate.
    std::unique_ptr<Slot[]> slots_;
    alignas(64) RasterState state_;
    // The caller's own: the run being filled (in run_ while the rasteriser
    // has its thread, in the ring otherwise) and the counters.
    alignas(64) std::unique_ptr<Slot[]> run_;
    Slot* stage_;
    uint64_t staged_ = 0;
    uint64_t filled_ = 0;   // single-threaded: slots of the ring filled and not executed
    uint64_t written_ = 0;
    uint64_t doneSeen_ = 0;
    // Shared, under mutex_.
    alignas(64) std::mutex mutex_;
    std::condition_variable toRasteriser_, toCaller_;
    uint64_t published_ = 0, done_ = 0, callerTarget_ = 0;
    bool rasteriserWaiting_ = false, callerWaiting_ = false, stop_ = false, held_ = false;
    std::thread thread_;
};

// Texture sizes beyond this are halved, as Mesa's software renderer refuses them.
constexpr int32_t kMaxTextureSize = 16384;

inline uint8_t ClampByte(int32_t v) { return static_cast<uint8_t>(std::min(std::max(v, 0), 255)); }

struct SoftVela2DState {
    // The recording side's view of the state.
    Vela2DMatrix matrix;
    uint8_t colour[4] = {255, 255, 255, 255};
    uint8_t clsColour[4] = {0, 0, 0, 255};
    raster::Rect clip;
    // Rows changed since the last presentation: the union of the clip
    // rectangles primitives were drawn in. clipCounted: the current one is in.
    raster::Rect dirty;
    bool clipCounted = false;
    std::vector<raster::Vertex> shape;

    Ref<TSoftGraphics> current;   // the graphics whose canvas is drawn into
    bool windows = true;
    bool started = false;
    Ref<TSoftVela2DDriver> instance;
    CommandRing ring;
};

// Never destroyed: graphics that outlive static destruction order still find
// it. The rasterising thread is stopped at exit instead. Made at load time,
// so that the per-primitive paths need no guard.
SoftVela2DState& softState = *new SoftVela2DState;

inline SoftVela2DState& State() { return softState; }

void StopRasteriser() { State().ring.SetThreaded(false); }

// Without its thread the recorded primitives would wait for the next flip;
// a pause rasterises them meanwhile, as the thread would.
void RasteriseInPause() { State().ring.Drain(); }

void ChooseThreading(bool on) {
    State().ring.SetThreaded(on);
    SetPauseWork(on ? nullptr : RasteriseInPause);
}

raster::Rect Union(const raster::Rect& a, const raster::Rect& b) {
    if (a.x1 <= a.x0 || a.y1 <= a.y0) return b;
    if (b.x1 <= b.x0 || b.y1 <= b.y0) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// A slot for a primitive in the current colour; the clip rectangle counts as changed.
Slot& Primitive(Op op) {
    SoftVela2DState& s = State();
    if (!s.clipCounted) {
        s.dirty = Union(s.dirty, s.clip);
        s.clipCounted = true;
    }
    Slot& slot = s.ring.Next();
    slot.op = op;
    std::memcpy(slot.rgba, s.colour, 4);
    return slot;
}

void RecordPolygon(std::vector<raster::Vertex> vertices) {
    Slot& slot = Primitive(Op::Polygon);
    slot.heap = new std::vector<raster::Vertex>(std::move(vertices));
}

raster::Canvas* CurrentCanvas() {
    SoftVela2DState& s = State();
    return s.current && !s.current->closed ? &s.current->canvas : nullptr;
}

// A build without the thread (the CMake option KGS_RASTER_THREAD off) is for
// targets that cannot start one, so the environment cannot ask for it there.
bool ThreadWanted() {
    if (!KGS_RASTER_THREAD) return false;
    const char* value = std::getenv("KGS_RASTER_THREAD");
    return !(value && std::strcmp(value, "0") == 0);
}

}  // namespace

// ---- frames ---------------------------------------------------------------------

Ref<TSoftImageFrame> TSoftImageFrame::CreateFromPixmap(const Ref<TPixmap>& source, int32_t flags) {
    if (!source || source->width <= 0 || source->height <= 0) return nullptr;
    int32_t tw = NextPowerOfTwo(source->width), th = NextPowerOfTwo(source->height);
    while (tw > kMaxTextureSize || th > kMaxTextureSize) {
        if (tw > 1) tw /= 2;
        if (th > 1) th /= 2;
    }
    int32_t w = 0, h = 0;
    Ref<TPixmap> picture = TexturePicture(source, tw, th, w, h);
    auto texture = std::make_shared<raster::Texture>();
    texture->linear = (flags & IMAGE_FILTERED) != 0;
    for (;;) {
        raster::Texture::Level& level = texture->levels.emplace_back();
        level.width = picture->width;
        level.height = picture->height;
        level.texels.resize(static_cast<size_t>(level.width) * level.height * 4);
        for (int32_t y = 0; y < level.height; ++y) {
            std::memcpy(&level.texels[static_cast<size_t>(y) * level.width * 4],
                        picture->pixels + static_cast<size_t>(y) * picture->pitch, static_cast<size_t>(level.width) * 4);
        }
        if (!(flags & IMAGE_MIPMAPPED) || (picture->width == 1 && picture->height == 1)) break;
        picture = HalvedPicture(picture);
    }
    auto frame = MakeRef<TSoftImageFrame>();
    frame->texture = std::move(texture);
    frame->uscale = 1.0f / static_cast<float>(tw);
    frame->vscale = 1.0f / static_cast<float>(th);
    return frame;
}

void TSoftImageFrame::Draw(float x0, float y0, float x1, float y1, float tx, float ty, float sx, float sy, float sw,
                           float sh) {
    raster::TexturedVertex quad[4];
    FrameQuad(State().matrix, uscale, vscale, x0, y0, x1, y1, tx, ty, sx, sy, sw, sh, quad);
    SoftVela2DDriverInstance()->DrawTexturedQuad(texture, quad);
}

// ---- graphics -------------------------------------------------------------------

TSoftGraphics::TSoftGraphics(int32_t width, int32_t height, int32_t depth_, int32_t hertz_, int32_t flags_,
                             WindowRecord* window_)
    : canvas(width, height, (flags_ & GRAPHICS_ALPHABUFFER) != 0),
      depth(depth_),
      hertz(hertz_),
      flags(flags_),
      window(window_) {}

TSoftGraphics::~TSoftGraphics() { Close(); }

Ref<TGraphicsDriver> TSoftGraphics::Driver() { return SoftVela2DDriverInstance(); }

void TSoftGraphics::GetSettings(int32_t& width, int32_t& height, int32_t& depth_, int32_t& hertz_, int32_t& flags_) {
    if (closed) {
        width = height = depth_ = hertz_ = flags_ = 0;
        return;
    }
    width = canvas.width;
    height = canvas.height;
    depth_ = depth;
    hertz_ = hertz;
    flags_ = flags;
}

void TSoftGraphics::Close() {
    if (closed) return;
    SoftVela2DDriverInstance()->Release(this);
    closed = true;
    canvas = raster::Canvas();
    if (window) CloseWindow(window);
    window = nullptr;
}

// ---- the driver -------------------------------------------------------------------

TSoftVela2DDriver::TSoftVela2DDriver() = default;
TSoftVela2DDriver::~TSoftVela2DDriver() = default;

Ref<TSoftVela2DDriver> SoftVela2DDriverInstance() {
    SoftVela2DState& s = State();
    if (!s.instance) {
        s.instance = MakeRef<TSoftVela2DDriver>();
        ChooseThreading(ThreadWanted());
        std::atexit(StopRasteriser);
    }
    return s.instance;
}

std::vector<TGraphicsMode> TSoftVela2DDriver::GraphicsModes() {
    if (!State().windows) return {};
    return DisplayModes();
}

namespace {

Ref<TGraphics> WrapCanvas(int32_t width, int32_t height, int32_t depth, int32_t hertz, int32_t flags,
                          WindowRecord* window) {
    if (window) GetWindowSettings(window, width, height, depth, hertz, flags);
    if (width <= 0 || height <= 0) {
        if (window) CloseWindow(window);
        return nullptr;
    }
    auto canvas = MakeRef<TSoftGraphics>(width, height, depth, hertz, flags, window);
    return TVela2DGraphics::Create(canvas, SoftVela2DDriverInstance());
}

}  // namespace

Ref<TGraphics> TSoftVela2DDriver::AttachGraphics(NativeWindowHandle widget, int32_t flags) {
    WindowRecord* window = AttachWindow(widget, flags, false);
    return window ? WrapCanvas(0, 0, 0, 0, flags, window) : nullptr;
}

Ref<TGraphics> TSoftVela2DDriver::CreateGraphics(int32_t width, int32_t height, int32_t depth, int32_t hertz,
                                                 int32_t flags) {
    if (!State().windows) return WrapCanvas(width, height, depth, hertz, flags, nullptr);
    WindowRecord* window = OpenWindow(width, height, depth, hertz, flags, false);
    return window ? WrapCanvas(width, height, depth, hertz, flags, window) : nullptr;
}

void TSoftVela2DDriver::SetGraphics(const Ref<TGraphics>& graphics) {
    SoftVela2DState& s = State();
    s.ring.Drain();
    auto g = std::dynamic_pointer_cast<TVela2DGraphics>(graphics);
    auto soft = g ? std::dynamic_pointer_cast<TSoftGraphics>(g->_graphics) : nullptr;
    s.current = soft;
    s.ring.State().canvas = CurrentCanvas();
    if (soft && soft->window) {
        MakeWindowCurrent(soft->window);
    } else if (CurrentWindow()) {
        MakeWindowCurrent(nullptr);
    }
    if (!soft) {
        TVela2DGraphics::ClearCurrent();
        return;
    }
    // The whole canvas goes to the window at the next Flip.
    s.dirty = {0, 0, soft->canvas.width, soft->canvas.height};
    s.clip = s.dirty;
    s.clipCounted = true;
    g->MakeCurrent();
}

void TSoftVela2DDriver::Release(TSoftGraphics* graphics) {
    SoftVela2DState& s = State();
    if (s.current.get() != graphics) return;
    s.ring.Drain();
    s.ring.State().canvas = nullptr;
    s.current = nullptr;
}

void TSoftVela2DDriver::Flip(int32_t sync) {
    SoftVela2DState& s = State();
    raster::Canvas* canvas = CurrentCanvas();
    if (!canvas || !s.current->window) return;
    s.ring.Drain();
    const raster::Rect d = s.dirty;
    if (d.y1 > d.y0 && d.x1 > d.x0) DrawWindowRows(canvas->pixels.data(), canvas->width, d.y0, d.y1);
    PresentWindow(sync);
    s.dirty = {};
    s.clipCounted = false;
}

void TSoftVela2DDriver::Flush() { State().ring.Drain(); }

void TSoftVela2DDriver::UseWindows(bool on) { State().windows = on; }
bool TSoftVela2DDriver::UsesWindows() const { return State().windows; }
void TSoftVela2DDriver::SetThreaded(bool on) { ChooseThreading(on); }
void TSoftVela2DDriver::HoldRasteriserUntilWaited() { State().ring.HoldUntilWaited(); }
bool TSoftVela2DDriver::Threaded() const { return State().ring.Threaded(); }

// ---- state ------------------------------------------------------------------------

void TSoftVela2DDriver::SetBlend(int32_t mode) {
    Slot& slot = State().ring.Next();
    slot.op = Op::Blend;
    slot.i[0] = mode;
}

void TSoftVela2DDriver::SetAlpha(float alpha) {
    State().colour[3] = AlphaByte(alpha);
}

void TSoftVela2DDriver::SetColor(int32_t red, int32_t green, int32_t blue) {
    uint8_t* c = State().colour;
    c[0] = ClampByte(red);
    c[1] = ClampByte(green);
    c[2] = ClampByte(blue);
}

void TSoftVela2DDriver::SetClsColor(int32_t red, int32_t green, int32_t blue) {
    uint8_t* c = State().clsColour;
    c[0] = ClampByte(red);
    c[1] = ClampByte(green);
    c[2] = ClampByte(blue);
}

void TSoftVela2DDriver::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    SoftVela2DState& s = State();
    const raster::Canvas* canvas = CurrentCanvas();
    const int32_t w = canvas ? canvas->width : 0, h = canvas ? canvas->height : 0;
    // In 64 bits: a rectangle far outside must not wrap around into the canvas.
    const auto clamp = [](int64_t v, int32_t hi) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, hi)); };
    raster::Rect r{clamp(x, w), clamp(y, h), clamp(int64_t{x} + width, w), clamp(int64_t{y} + height, h)};
    r.x1 = std::max(r.x1, r.x0);
    r.y1 = std::max(r.y1, r.y0);
    s.clip = r;
    s.clipCounted = false;
    Slot& slot = s.ring.Next();
    slot.op = Op::Clip;
    slot.i[0] = r.x0;
    slot.i[1] = r.y0;
    slot.i[2] = r.x1;
    slot.i[3] = r.y1;
}

void TSoftVela2DDriver::SetTransform(float ix, float iy, float jx, float jy) { State().matrix = {ix, iy, jx, jy}; }

void TSoftVela2DDriver::SetLineWidth(float width) {
    Slot& slot = State().ring.Next();
    slot.op = Op::LineWidth;
    slot.f[0] = width;
}

void TSoftVela2DDriver::SetResolution(float width, float height) {
    Slot& slot = State().ring.Next();
    slot.op = Op::Projection;
    slot.f[0] = width;
    slot.f[1] = height;
}

// ---- drawing ------------------------------------------------------------------------

void TSoftVela2DDriver::Cls() {
    if (!CurrentCanvas()) return;
    Slot& slot = Primitive(Op::Clear);
    std::memcpy(slot.rgba, State().clsColour, 4);
}

void TSoftVela2DDriver::Plot(float x, float y) {
    if (!CurrentCanvas()) return;
    Primitive(Op::Point).SetV(0, PlotVertex(x, y));
}

void TSoftVela2DDriver::DrawLine(float x0, float y0, float x1, float y1, float tx, float ty) {
    if (!CurrentCanvas()) return;
    SoftVela2DState& s = State();
    Slot& line = Primitive(Op::Line);
    line.SetV(0, TransformedVertex(s.matrix, x0, y0, tx, ty, 0.5));
    line.SetV(1, TransformedVertex(s.matrix, x1, y1, tx, ty, 0.5));
}

void TSoftVela2DDriver::DrawRect(float x0, float y0, float x1, float y1, float tx, float ty) {
    if (!CurrentCanvas()) return;
    raster::Vertex quad[4];
    RectVertices(State().matrix, x0, y0, x1, y1, tx, ty, quad);
    RecordPolygon(std::vector<raster::Vertex>(std::begin(quad), std::end(quad)));
}

void TSoftVela2DDriver::DrawOval(float x0, float y0, float x1, float y1, float tx, float ty) {
    if (!CurrentCanvas()) return;
    SoftVela2DState& s = State();
    OvalVertices(s.matrix, x0, y0, x1, y1, tx, ty, s.shape);
    RecordPolygon(s.shape);
}

void TSoftVela2DDriver::DrawPoly(std::span<const float> points, float hx, float hy, float tx, float ty) {
    if (!CurrentCanvas() || points.size() < 6 || points.size() % 2 != 0) return;
    SoftVela2DState& s = State();
    PolyVertices(s.matrix, points, hx, hy, tx, ty, s.shape);
    RecordPolygon(s.shape);
}

void TSoftVela2DDriver::DrawTexturedQuad(const std::shared_ptr<const raster::Texture>& texture,
                                         const raster::TexturedVertex (&quad)[4]) {
    if (!CurrentCanvas() || !texture) return;
    auto* call = new QuadCall{texture, {quad[0], quad[1], quad[2], quad[3]}};
    Primitive(Op::Quad).heap = call;
}

void TSoftVela2DDriver::DrawPixmap(const Ref<TPixmap>& pixmap, int32_t x, int32_t y) {
    if (!pixmap || !CurrentCanvas()) return;
    auto call = std::make_unique<PixelsCall>();
    call->width = pixmap->width;
    call->height = pixmap->height;
    call->x = x;
    call->y = y;
    call->rgba.resize(static_cast<size_t>(pixmap->width) * pixmap->height * 4);
    for (int32_t row = 0; row < pixmap->height; ++row) {
        ConvertPixelRow(pixmap->pixels + static_cast<size_t>(row) * pixmap->pitch, pixmap->format,
                        &call->rgba[static_cast<size_t>(row) * pixmap->width * 4], PIXEL_RGBA8888, pixmap->width);
    }
    Primitive(Op::Pixels).heap = call.release();
}

Ref<TPixmap> TSoftVela2DDriver::GrabPixmap(int32_t x, int32_t y, int32_t width, int32_t height) {
    Ref<TPixmap> pixmap = CreatePixmap(width, height, PIXEL_RGBA8888, 4);
    // Pixels beyond the canvas read as transparent black.
    std::memset(pixmap->pixels, 0, static_cast<size_t>(pixmap->pitch) * pixmap->height);
    const raster::Canvas* canvas = CurrentCanvas();
    if (!canvas) return pixmap;
    State().ring.Drain();
    const int32_t x0 = std::max(x, 0), x1 = std::min(x + width, canvas->width);
    for (int32_t row = std::max(y, 0); row < std::min(y + height, canvas->height) && x1 > x0; ++row) {
        std::memcpy(pixmap->pixels + static_cast<size_t>(row - y) * pixmap->pitch + static_cast<size_t>(x0 - x) * 4,
                    canvas->Pixel(x0, row), static_cast<size_t>(x1 - x0) * 4);
    }
    return pixmap;
}

Ref<TImageFrame> TSoftVela2DDriver::CreateFrameFromPixmap(const Ref<TPixmap>& pixmap, int32_t flags) {
    return TSoftImageFrame::CreateFromPixmap(pixmap, flags);
}

void StartSoftVela2DModule() {
    SoftVela2DState& s = State();
    if (s.started) return;
    s.started = true;
    StartVela2DModule();
    StartImageFontModule();
    SelectGraphicsDriver(SoftVela2DDriverInstance(), GRAPHICS_BACKBUFFER);
}

}  // namespace kestrel
