// A window graphics that is only a size, for 2D graphics over a test driver
// without a window. It reports itself double-buffered, as a real window does.
#pragma once

#include "graphics/graphics.h"

namespace kestrel::testing {

class FakeWindowGraphics : public TGraphics {
public:
    FakeWindowGraphics(int32_t w, int32_t h) : width(w), height(h) {}
    int32_t width, height;
    bool closed = false;
    void GetSettings(int32_t& w, int32_t& h, int32_t& depth, int32_t& hertz, int32_t& flags) override {
        w = width;
        h = height;
        depth = 0;
        hertz = 60;
        flags = GRAPHICS_BACKBUFFER;
    }
    void Close() override { closed = true; }
};

}  // namespace kestrel::testing
