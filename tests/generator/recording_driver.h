// A 2D driver that draws nothing and records what it is asked to do, over a
// fake window graphics: enough to run the painter and the run without a
// display. Made for the millions of calls of a sheet: it
// keeps a hash of the whole call sequence and counts per operation, and a log
// only of the operations asked for (the renderer's own recording driver keeps
// every call with its arguments, which a whole galaxy makes too heavy).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/graphics.h"
#include "graphics/image_font.h"
#include "graphics/vela2d.h"
#include "images/pixmap.h"
#include "tests/support/fake_window_graphics.h"

namespace kestrel::testing {

enum class Op : int32_t { SetBlend, SetAlpha, SetColor, SetClsColor, SetViewport, SetTransform, SetLineWidth,
                          Cls, Plot, DrawLine, DrawRect, DrawOval, DrawPoly, DrawPixmap, GrabPixmap, SetResolution,
                          Flip };

struct Call {
    Op op;
    float v[6];  // the arguments in order; integers are stored as floats (all small here)
    bool operator==(const Call& other) const { return op == other.op && std::memcmp(v, other.v, sizeof v) == 0; }
};

class RecordingDriver : public TVela2DDriver {
public:
    // A full log is kept only when asked: a galaxy is millions of calls.
    bool keepLog = false;
    // With keepLog off, the operations logged all the same (bit 1 << Op).
    uint32_t logMask = 0;
    std::vector<Call> log;
    uint64_t hash = 1469598103934665603ull;   // FNV-1a over every call, in order
    int64_t counts[17] = {};
    float color[3] = {255, 255, 255};           // the colour last set
    std::vector<std::vector<float>> rectColors;  // the colour of each rectangle drawn

    void Reset() {
        log.clear();
        rectColors.clear();
        hash = 1469598103934665603ull;
        std::memset(counts, 0, sizeof counts);
    }
    int64_t Count(Op op) const { return counts[static_cast<int>(op)]; }

    Ref<TImageFrame> CreateFrameFromPixmap(const Ref<TPixmap>&, int32_t) override { return nullptr; }
    void SetBlend(int32_t mode) override { Record(Op::SetBlend, {float(mode)}); }
    void SetAlpha(float alpha) override { Record(Op::SetAlpha, {alpha}); }
    void SetColor(int32_t r, int32_t g, int32_t b) override {
        color[0] = float(r), color[1] = float(g), color[2] = float(b);
        Record(Op::SetColor, {float(r), float(g), float(b)});
    }
    void SetClsColor(int32_t r, int32_t g, int32_t b) override {
        Record(Op::SetClsColor, {float(r), float(g), float(b)});
    }
    void SetViewport(int32_t x, int32_t y, int32_t w, int32_t h) override {
        Record(Op::SetViewport, {float(x), float(y), float(w), float(h)});
    }
    void SetTransform(float ix, float iy, float jx, float jy) override { Record(Op::SetTransform, {ix, iy, jx, jy}); }
    void SetLineWidth(float width) override { Record(Op::SetLineWidth, {width}); }
    void Cls() override { Record(Op::Cls, {}); }
    void Plot(float x, float y) override { Record(Op::Plot, {x, y}); }
    void DrawLine(float x0, float y0, float x1, float y1, float tx, float ty) override {
        Record(Op::DrawLine, {x0, y0, x1, y1, tx, ty});
    }
    void DrawRect(float x0, float y0, float x1, float y1, float tx, float ty) override {
        rectColors.push_back({color[0], color[1], color[2]});
        Record(Op::DrawRect, {x0, y0, x1, y1, tx, ty});
    }
    void DrawOval(float x0, float y0, float x1, float y1, float tx, float ty) override {
        Record(Op::DrawOval, {x0, y0, x1, y1, tx, ty});
    }
    void DrawPoly(std::span<const float>, float hx, float hy, float tx, float ty) override {
        Record(Op::DrawPoly, {hx, hy, tx, ty});
    }
    void DrawPixmap(const Ref<TPixmap>&, int32_t x, int32_t y) override { Record(Op::DrawPixmap, {float(x), float(y)}); }
    // The window reads back as an opaque grey, so keying leaves it alone.
    Ref<TPixmap> GrabPixmap(int32_t x, int32_t y, int32_t w, int32_t h) override {
        Record(Op::GrabPixmap, {float(x), float(y), float(w), float(h)});
        auto pixmap = CreatePixmap(w, h, PIXEL_RGBA8888, 4);
        ClearPixels(pixmap, grabColor);
        return pixmap;
    }
    void SetResolution(float w, float h) override { Record(Op::SetResolution, {w, h}); }
    // As the window graphics driver: making a graphics current makes its 2D state
    // current; a flip presents nothing.
    void SetGraphics(const Ref<TGraphics>& graphics) override {
        if (auto g = std::dynamic_pointer_cast<TVela2DGraphics>(graphics)) {
            g->MakeCurrent();
        } else {
            TVela2DGraphics::ClearCurrent();
        }
    }
    void Flip(int32_t sync) override { Record(Op::Flip, {float(sync)}); }

    PackedColor grabColor = 0xFF808080;

private:
    void Record(Op op, std::initializer_list<float> args) {
        Call call{op, {}};
        int i = 0;
        for (float a : args) call.v[i++] = a;
        ++counts[static_cast<int>(op)];
        const auto* bytes = reinterpret_cast<const unsigned char*>(&call);
        for (size_t k = 0; k < sizeof call; ++k) hash = (hash ^ bytes[k]) * 1099511628211ull;
        if (keepLog || (logMask & (1u << static_cast<int>(op)))) log.push_back(call);
    }
};

// Makes a 2D graphics of that size over a recording driver current, as the
// graphics manager's current graphics too, without the first-use clear and
// flip; returns the driver with an empty record. It sees the flips as well.
inline Ref<RecordingDriver> MakeRecordingGraphicsCurrent(int32_t width, int32_t height) {
    StartImageFontModule();  // the renderer, and the built-in font every 2D graphics gets
    auto driver = MakeRef<RecordingDriver>();
    auto graphics = TVela2DGraphics::Create(MakeRef<FakeWindowGraphics>(width, height), driver);
    graphics->_setup = 1;
    SetGraphics(graphics);
    driver->Reset();
    return driver;
}

}  // namespace kestrel::testing
