// A 2D driver that draws nothing and records every call with its arguments,
// for testing the renderer's arithmetic without OpenGL.
#pragma once

#include <string>
#include <vector>

#include "graphics/vela2d.h"
#include "images/pixmap.h"
#include "tests/support/fake_window_graphics.h"

namespace kestrel::testing {

// Stores driver calls as an operation name plus a list of numbers, so a test can run the renderer
// and then read what reached the driver. Calls land in one list in order of arrival, and the
// frames the driver hands out append their draws to that same list, so state changes and image
// draws keep their relative order. Nothing here clears the list or the request count. Frames write
// back through a plain pointer, so the driver must outlive any draw made on its frames.
struct DriverCall {
    std::string op;
    std::vector<double> args;   // floats widen exactly, so tests compare exact values
};

class RecordingVela2DDriver : public TVela2DDriver {
public:
    std::vector<DriverCall> calls;
    // Counts the requests that were answered with null as well.
    int frameRequests = 0;
    // When false, requests answer null without using up failFrames.
    bool makeFrames = true;
    int failFrames = 0;   // this many frame requests answer null first

    void Record(std::string op, std::vector<double> args = {}) { calls.push_back({std::move(op), std::move(args)}); }
    // The calls named op, in order.
    std::vector<DriverCall> Named(const std::string& op) const {
        std::vector<DriverCall> out;
        for (const auto& c : calls)
            if (c.op == op) out.push_back(c);
        return out;
    }

    void SetGraphics(const Ref<TGraphics>& graphics) override {
        Record("SetGraphics");
        // A null reference and a graphics object of another kind both give null here, and then no
        // graphics is left current.
        auto g = std::dynamic_pointer_cast<TVela2DGraphics>(graphics);
        if (g) g->MakeCurrent();
        else TVela2DGraphics::ClearCurrent();
    }
    void Flip(int32_t sync) override { Record("Flip", {double(sync)}); }

    Ref<TImageFrame> CreateFrameFromPixmap(const Ref<TPixmap>& pixmap, int32_t flags) override;
    void SetBlend(int32_t mode) override { Record("SetBlend", {double(mode)}); }
    void SetAlpha(float alpha) override { Record("SetAlpha", {alpha}); }
    void SetColor(int32_t r, int32_t g, int32_t b) override { Record("SetColor", {double(r), double(g), double(b)}); }
    void SetClsColor(int32_t r, int32_t g, int32_t b) override {
        Record("SetClsColor", {double(r), double(g), double(b)});
    }
    void SetViewport(int32_t x, int32_t y, int32_t w, int32_t h) override {
        Record("SetViewport", {double(x), double(y), double(w), double(h)});
    }
    void SetTransform(float ix, float iy, float jx, float jy) override { Record("SetTransform", {ix, iy, jx, jy}); }
    void SetLineWidth(float width) override { Record("SetLineWidth", {width}); }
    void Cls() override { Record("Cls"); }
    void Plot(float x, float y) override { Record("Plot", {x, y}); }
    void DrawLine(float x0, float y0, float x1, float y1, float tx, float ty) override {
        Record("DrawLine", {x0, y0, x1, y1, tx, ty});
    }
    void DrawRect(float x0, float y0, float x1, float y1, float tx, float ty) override {
        Record("DrawRect", {x0, y0, x1, y1, tx, ty});
    }
    void DrawOval(float x0, float y0, float x1, float y1, float tx, float ty) override {
        Record("DrawOval", {x0, y0, x1, y1, tx, ty});
    }
    void DrawPoly(std::span<const float> points, float hx, float hy, float tx, float ty) override {
        // The points come first and the handle and origin last, so a triangle records 6 + 4 = 10
        // numbers.
        std::vector<double> args(points.begin(), points.end());
        args.insert(args.end(), {hx, hy, tx, ty});
        Record("DrawPoly", args);
    }
    // Only the position is recorded, so a test can't tell from the call which pixmap was drawn.
    void DrawPixmap(const Ref<TPixmap>&, int32_t x, int32_t y) override { Record("DrawPixmap", {double(x), double(y)}); }
    Ref<TPixmap> GrabPixmap(int32_t x, int32_t y, int32_t w, int32_t h) override {
        Record("GrabPixmap", {double(x), double(y), double(w), double(h)});
        return CreatePixmap(w, h, PIXEL_RGBA8888, 4);
    }
    void SetResolution(float w, float h) override { Record("SetResolution", {w, h}); }
    void Flush() override { Record("Flush"); }
};

// A frame that records its draws into the driver that made it.
class RecordingFrame : public TImageFrame {
public:
    // The pointer is not owned and not checked.
    explicit RecordingFrame(RecordingVela2DDriver* driver) : driver_(driver) {}
    void Draw(float x0, float y0, float x1, float y1, float tx, float ty, float sx, float sy, float sw,
              float sh) override {
        driver_->Record("FrameDraw", {x0, y0, x1, y1, tx, ty, sx, sy, sw, sh});
    }

private:
    RecordingVela2DDriver* driver_;
};

inline Ref<TImageFrame> RecordingVela2DDriver::CreateFrameFromPixmap(const Ref<TPixmap>& pixmap, int32_t flags) {
    ++frameRequests;
    // The size is read before any null answer is decided, so the pixmap must exist even in a test
    // of failing frames.
    Record("CreateFrameFromPixmap", {double(pixmap->width), double(pixmap->height), double(flags)});
    if (!makeFrames) return nullptr;
    // With failFrames at 2, the first two requests answer null and the third gets a frame, which
    // lets a test watch a retry.
    if (failFrames > 0) {
        --failFrames;
        return nullptr;
    }
    return MakeRef<RecordingFrame>(this);
}

}  // namespace kestrel::testing
