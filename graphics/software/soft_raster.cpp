#include "graphics/software/soft_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/software/blend_lanes.h"

namespace kestrel::raster {

namespace {

constexpr int kFixedOrder = 8;   // Mesa's sub-pixel grid: 1/256 px
constexpr int32_t kFixedOne = 1 << kFixedOrder;

// BlendMode values (graphics/vela2d.h), kept here so that this file needs no
// renderer header.
enum : int32_t { kMask = 1, kSolid = 2, kAlpha = 3, kAdditive = 4, kMultiply = 5 };

// Window coordinates as the vertex pipeline computes them: to clip space and
// back, each step rounded to single precision, the way back fused.
struct Viewport {
    float scaleX, scaleY;   // 2 / logical width, -2 / logical height
    float halfW, halfH;     // canvas size / 2
    Viewport(const Canvas& canvas, const Projection& p)
        : scaleX(2.0f / p.width), scaleY(-(2.0f / p.height)), halfW(static_cast<float>(canvas.width) * 0.5f),
          halfH(static_cast<float>(canvas.height) * 0.5f) {}
    float ClipX(float v) const { return v * scaleX - 1.0f; }
    float ClipY(float v) const { return v * scaleY + 1.0f; }
    float X(float v) const { return Fused(ClipX(v), halfW); }
    // Counted from the bottom row up, as OpenGL's window coordinates are.
    float Y(float v) const { return Fused(ClipY(v), halfH); }

    // fma(c, h, h) without a library call: c is a multiple of 2^-24 (a float
    // near 1 minus 1, or a float of magnitude 1/2 or more) and h one of 1/2,
    // so for |c| < 2^14 the product and the sum are exact in double and the
    // one rounding is the cast.
    static float Fused(float c, float h) {
        return static_cast<float>(static_cast<double>(c) * static_cast<double>(h) + static_cast<double>(h));
    }
};

// Mesa's util_iround: halves away from zero.
inline int32_t RoundAway(float f) {
    return f >= 0.0f ? static_cast<int32_t>(f + 0.5f) : static_cast<int32_t>(f - 0.5f);
}
inline int32_t Snap(float f) { return RoundAway(static_cast<float>(kFixedOne) * f); }
// Triangle vertices are snapped with SSE's conversion: halves to even.
// Far-off (or not finite) corners are held to +-2^22 px so that the fixed-point
// arithmetic cannot overflow.
inline int32_t SnapEven(float f) {
    constexpr float kFar = 4194304.0f;
    f = f > -kFar ? (f < kFar ? f : kFar) : -kFar;
    return static_cast<int32_t>(std::nearbyint(f * static_cast<float>(kFixedOne)));
}

// The mode a blend value and colour alpha draw with: unknown values as
// Solid, and opaque Alpha as Solid too (mul(s, 255) = s and mul(d, 0) = 0,
// the alpha byte included).
inline int32_t EffectiveMode(int32_t blend, uint32_t alpha) {
    if (blend < kMask || blend > kMultiply) return kSolid;
    return blend == kAlpha && alpha == 255 ? kSolid : blend;
}

// a * b / 255 rounded, as llvmpipe multiplies normalised bytes.
inline int32_t MulNorm(int32_t a, int32_t b) {
    const int32_t ab = a * b;
    return (ab + (ab >> 8) + 128) >> 8;
}

// How a source colour combines with a canvas pixel: a mode and the colour,
// with the per-mode products that do not depend on the destination done once.
// The lanes blend all four bytes of a pixel at once.
struct Blender : BlendLanes {
    int32_t mode;
    bool alphaChannel;
    uint8_t rgba[4];
    uint32_t keep;   // Alpha: 255 - source alpha
    Lanes pre;       // source times its alpha, spread
    uint32_t solid;  // the colour as a pixel word

    Blender(int32_t blend, const uint8_t colour[4], bool hasAlpha)
        : mode(EffectiveMode(blend, colour[3])), alphaChannel(hasAlpha) {
        std::memcpy(rgba, colour, 4);
        keep = 255u - rgba[3];
        // Only what the mode uses: this runs once a primitive.
        std::memcpy(&solid, rgba, 4);
        pre = mode == kAlpha || mode == kAdditive ? MulNorm4(Spread(solid), rgba[3]) : Zero();
        if (!hasAlpha) solid |= 0xFF000000u;
    }
    // False when the mode drops the fragment whatever the destination.
    bool Visible() const { return mode != kMask || rgba[3] >= 128; }


    // N = 3: the canvas has no alpha channel and its alpha byte stays 255.
    template <int32_t Mode, int N>
    void Put(uint8_t* d) const {
        uint32_t px;
        std::memcpy(&px, d, 4);
        if constexpr (Mode == kAlpha || Mode == kAdditive) {
            if constexpr (Mode == kAlpha) {
                // mul(s, a) + mul(d, 255 - a) <= mul(255, a) + mul(255, 255 - a) = 255
                px = Pack(Add(MulNorm4(Spread(px), keep), pre));
            } else {
                px = Pack(Add(Spread(px), pre));
            }
            if constexpr (N == 3) px |= 0xFF000000u;
        } else if constexpr (Mode == kMultiply) {
            for (int i = 0; i < N; ++i) d[i] = static_cast<uint8_t>(MulNorm(rgba[i], d[i]));
            return;
        } else {   // Solid, and Mask once the alpha test passed
            px = solid;
        }
        std::memcpy(d, &px, 4);
    }
    void Put(uint8_t* d) const {
        Dispatch([&](auto put) { put(d); });
    }
    // Calls f with a callable put(uint8_t*) specialised for the mode and the
    // canvas's channels, so that loops over pixels branch once.
    template <class F>
    void Dispatch(F&& f) const {
        const auto with = [&](auto mode) {
            if (alphaChannel) {
                f([b = *this](uint8_t* d) { b.Put<decltype(mode)::value, 4>(d); });
            } else {
                f([b = *this](uint8_t* d) { b.Put<decltype(mode)::value, 3>(d); });
            }
        };
        switch (mode) {
        case kAlpha: with(std::integral_constant<int32_t, kAlpha>{}); break;
        case kAdditive: with(std::integral_constant<int32_t, kAdditive>{}); break;
        case kMultiply: with(std::integral_constant<int32_t, kMultiply>{}); break;
        default: with(std::integral_constant<int32_t, kSolid>{}); break;
        }
    }
};

// The scissor box within the canvas, in OpenGL's bottom-up rows.
struct Bounds {
    int32_t x0, x1, y0, y1;   // half-open
    Bounds(const Canvas& canvas, const Rect& clip) {
        x0 = std::max(clip.x0, 0);
        x1 = std::min(clip.x1, canvas.width);
        y0 = std::max(canvas.height - clip.y1, 0);
        y1 = std::min(canvas.height - clip.y0, canvas.height);
    }
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
    bool Contains(int32_t x, int32_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

inline uint8_t* At(Canvas& canvas, int32_t x, int32_t yUp) { return canvas.Pixel(x, canvas.height - 1 - yUp); }

// floor(a / b) for b > 0, through a double quotient (much cheaper than an
// integer division here), put right by the remainder.
inline int64_t FloorDiv(int64_t a, int64_t b) {
    if (b == int64_t{1} << 16) return a >> 16;   // a width-1 line's ends
    int64_t q = static_cast<int64_t>(static_cast<double>(a) / static_cast<double>(b));
    int64_t r = a - q * b;
    while (r < 0) {
        --q;
        r += b;
    }
    while (r >= b) {
        ++q;
        r -= b;
    }
    return q;
}

// FloorDiv(a, b) found without dividing when it is within one of guess.
inline int64_t FloorDivNear(int64_t a, int64_t b, int64_t guess) {
    int64_t r = a - guess * b;
    if (r < 0) {
        --guess;
        r += b;
    } else if (r >= b) {
        ++guess;
        r -= b;
    }
    return r >= 0 && r < b ? guess : FloorDiv(a, b);
}

// floor for the window's range of values, without a library call.
inline float Floor(float f) {
    const float t = static_cast<float>(static_cast<int32_t>(f));
    return t > f ? t - 1.0f : t;
}

// An edge of Mesa's rasteriser: a pixel (x, y) (bottom-up, centres at the
// integers once the half-pixel offset is taken off) is inside when
// c + dcdy * 256 * y - dcdx * 256 * x > 0.
struct Plane {
    int64_t c, dcdx, dcdy;
};

// The plane from fixed-point vertex i to vertex j, with the tie adjustment of
// Mesa's top-left convention as it stands for a framebuffer object.
inline Plane Edge(int32_t xi, int32_t yi, int32_t xj, int32_t yj) {
    Plane p;
    p.dcdx = static_cast<int64_t>(yi) - yj;
    p.dcdy = static_cast<int64_t>(xi) - xj;
    p.c = p.dcdx * xi - p.dcdy * yi;
    // Branch-free: the signs are as good as random.
    p.c += (p.dcdx < 0) | ((p.dcdx == 0) & (p.dcdy > 0));
    return p;
}

// Narrows [lo, hi] to the part of row y inside the plane (empty: hi < lo).
inline void RowSpan(const Plane& p, int32_t y, int32_t& lo, int32_t& hi) {
    // inside: c + 256 * (dcdy * y - dcdx * x) > 0
    const int64_t b = p.c + p.dcdy * kFixedOne * y;
    const int64_t a = -p.dcdx * kFixedOne;
    if (a == 0) {
        if (b <= 0) hi = lo - 1;
        return;
    }
    if (a > 0) {   // x > -b / a
        lo = static_cast<int32_t>(std::max<int64_t>(lo, FloorDiv(-b, a) + 1));
    } else {       // x < b / -a
        hi = static_cast<int32_t>(std::min<int64_t>(hi, FloorDiv(b - 1, -a)));
    }
}

// Fills the pixels inside every plane, row by row, calling shade(x, yUp) for each.
template <class Shade>
void FillPlanes(const Plane* planes, int n, const Bounds& bounds, int32_t yMin, int32_t yMax, Shade&& shade) {
    yMin = std::max(yMin, bounds.y0);
    yMax = std::min(yMax, bounds.y1 - 1);
    for (int32_t y = yMin; y <= yMax; ++y) {
        int32_t lo = bounds.x0, hi = bounds.x1 - 1;
        for (int i = 0; i < n && lo <= hi; ++i) RowSpan(planes[i], y, lo, hi);
        for (int32_t x = lo; x <= hi; ++x) shade(x, y);
    }
}

// A triangle through window coordinates, Mesa's way: snapped, wound so that
// the inside is positive, degenerate ones dropped.
template <class Shade>
void FillTriangle(const float (&wx)[3], const float (&wy)[3], const Bounds& bounds, Shade&& shade) {
    int32_t x[3], y[3];
    for (int i = 0; i < 3; ++i) {
        x[i] = SnapEven(wx[i] - 0.5f);
        y[i] = SnapEven(wy[i] - 0.5f);
    }
    const int64_t area =
        static_cast<int64_t>(x[0] - x[1]) * (y[2] - y[0]) - static_cast<int64_t>(x[2] - x[0]) * (y[0] - y[1]);
    if (area == 0) return;
    if (area < 0) {
        std::swap(x[0], x[1]);
        std::swap(y[0], y[1]);
    }
    const Plane planes[3] = {Edge(x[0], y[0], x[1], y[1]), Edge(x[1], y[1], x[2], y[2]), Edge(x[2], y[2], x[0], y[0])};
    const int32_t lo = std::min({y[0], y[1], y[2]}), hi = std::max({y[0], y[1], y[2]});
    FillPlanes(planes, 3, bounds, (lo >> kFixedOrder) - 1, (hi >> kFixedOrder) + 1, shade);
}

}  // namespace

void Clear(Canvas& canvas, const Rect& clip, uint8_t red, uint8_t green, uint8_t blue) {
    const int32_t x0 = std::max(clip.x0, 0), x1 = std::min(clip.x1, canvas.width);
    const int32_t y0 = std::max(clip.y0, 0), y1 = std::min(clip.y1, canvas.height);
    const uint8_t rgba[4] = {red, green, blue, 255};
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) std::memcpy(canvas.Pixel(x, y), rgba, 4);
}

void Point(Canvas& canvas, const Projection& projection, const Paint& paint, Vertex v) {
    const Viewport vp(canvas, projection);
    // Points outside the view volume are clipped away before rasterisation.
    const float cx = vp.ClipX(v.x), cy = vp.ClipY(v.y);
    if (!(cx >= -1.0f && cx <= 1.0f && cy >= -1.0f && cy <= 1.0f)) return;
    const int32_t x = Snap(Viewport::Fused(cx, vp.halfW)) >> kFixedOrder;
    const int32_t y = Snap(Viewport::Fused(cy, vp.halfH)) >> kFixedOrder;
    if (!Bounds(canvas, paint.clip).Contains(x, y)) return;
    // One pixel: all four channels at once, without preparing a blender.
    uint8_t* d = At(canvas, x, y);
    uint32_t px, src;
    std::memcpy(&px, d, 4);
    std::memcpy(&src, paint.rgba, 4);
    const uint32_t a = paint.rgba[3];
    switch (EffectiveMode(paint.blend, a)) {
    case kMask:
        if (a < 128) return;
        px = src;
        break;
    case kAlpha:
        px = Blender::Pack(
            Blender::Add(Blender::MulNorm4(Blender::Spread(src), a), Blender::MulNorm4(Blender::Spread(px), 255 - a)));
        break;
    case kAdditive:
        px = Blender::Pack(Blender::Add(Blender::MulNorm4(Blender::Spread(src), a), Blender::Spread(px)));
        break;
    case kMultiply:
        for (int i = 0; i < 4; ++i) d[i] = static_cast<uint8_t>(MulNorm(paint.rgba[i], d[i]));
        std::memcpy(&px, d, 4);
        break;
    default:
        px = src;
        break;
    }
    if (!canvas.hasAlpha) px |= 0xFF000000u;
    std::memcpy(d, &px, 4);
}

namespace {

inline float Frac(float f) { return f - Floor(f); }

// Mesa's line setup (lp_setup_line.c): the diamond-exit decisions for both
// ends, the ends moved half a pixel where the parallelogram would otherwise
// disagree with them, then the four corners snapped to 1/256 px.
// Fills x, y (fixed point, half-pixel offset taken off) and returns whether
// the line is x-major; false from the function when nothing is drawn.
bool SetupLine(float ax, float ay, float bx, float by, float width, int32_t (&x)[4], int32_t (&y)[4], bool& xMajor) {
    const float* v1x = &ax;
    const float* v1y = &ay;
    const float* v2x = &bx;
    const float* v2y = &by;
    const float dx = ax - bx, dy = ay - by;
    if (dx * dx + dy * dy == 0) return false;

    float xOffset = 0, yOffset = 0, xOffsetEnd = 0, yOffsetEnd = 0;
    const float x1diff = ax - Floor(ax) - 0.5f;
    const float y1diff = ay - Floor(ay) - 0.5f;
    const float x2diff = bx - Floor(bx) - 0.5f;
    float y2diff = by - Floor(by) - 0.5f;
    float x2diffMinor = x2diff;
    const int32_t fixedWidth = RoundAway(std::max(1.0f, width)) * kFixedOne;
    const auto sign = [](float f) { return f >= 0; };
    bool drawStart, drawEnd;

    xMajor = std::fabs(dx) >= std::fabs(dy);
    if (xMajor) {
        const float dydx = dy / dx;
        if (y2diff == -0.5f && dy < 0.0f) y2diff = 0.5f;
        if (std::fabs(x1diff) + std::fabs(y1diff) < 0.5f) {
            drawStart = true;
        } else if (sign(x1diff) == sign(-dx)) {
            drawStart = false;
        } else if (sign(-y1diff) != sign(dy)) {
            drawStart = true;
        } else {
            const float yintersect = Frac(ay) + x1diff * dydx;
            drawStart = yintersect < 1.0f && yintersect > 0.0f;
        }
        if (std::fabs(x2diff) + std::fabs(y2diff) < 0.5f) {
            drawEnd = false;
        } else if (sign(x2diff) != sign(-dx)) {
            drawEnd = false;
        } else if (sign(-y2diff) == sign(dy)) {
            drawEnd = true;
        } else {
            const float yintersect = Frac(by) + x2diff * dydx;
            drawEnd = yintersect < 1.0f && yintersect > 0.0f;
        }
        if (dx < 0.0f) {
            std::swap(v1x, v2x);
            std::swap(v1y, v2y);
            if ((x1diff <= 0.f) != drawStart) {
                xOffsetEnd = -x1diff - 0.5f;
                yOffsetEnd = xOffsetEnd * dydx;
            }
            if ((x2diff >= 0.f) != drawEnd) {
                xOffset = -x2diff - 0.5f;
                yOffset = xOffset * dydx;
            }
        } else {
            if ((x1diff > 0.f) != drawStart) {
                xOffset = -x1diff + 0.5f;
                yOffset = xOffset * dydx;
            }
            if ((x2diff <= 0.f) != drawEnd) {
                xOffsetEnd = -x2diff + 0.5f;
                yOffsetEnd = xOffsetEnd * dydx;
            }
        }
        x[0] = Snap(*v1x + xOffset - 0.5f);
        x[1] = Snap(*v2x + xOffsetEnd - 0.5f);
        x[2] = x[1];
        x[3] = x[0];
        y[0] = Snap(*v1y + yOffset - 0.5f) - fixedWidth / 2;
        y[1] = Snap(*v2y + yOffsetEnd - 0.5f) - fixedWidth / 2;
        y[2] = y[1] + fixedWidth;
        y[3] = y[0] + fixedWidth;
    } else {
        const float dxdy = dx / dy;
        if (x2diffMinor == -0.5f && dx < 0.0f) x2diffMinor = 0.5f;
        if (std::fabs(x1diff) + std::fabs(y1diff) < 0.5f) {
            drawStart = true;
        } else if (sign(-y1diff) == sign(dy)) {
            drawStart = false;
        } else if (sign(x1diff) != sign(-dx)) {
            drawStart = true;
        } else {
            const float xintersect = Frac(ax) + y1diff * dxdy;
            drawStart = xintersect < 1.0f && xintersect > 0.0f;
        }
        if (std::fabs(x2diffMinor) + std::fabs(y2diff) < 0.5f) {
            drawEnd = false;
        } else if (sign(-y2diff) != sign(dy)) {
            drawEnd = false;
        } else if (sign(x2diffMinor) == sign(-dx)) {
            drawEnd = true;
        } else {
            const float xintersect = Frac(bx) + y2diff * dxdy;
            drawEnd = xintersect < 1.0f && xintersect >= 0.0f;
        }
        if (dy > 0.0f) {
            std::swap(v1x, v2x);
            std::swap(v1y, v2y);
            if ((y1diff >= 0.f) != drawStart) {
                yOffsetEnd = -y1diff + 0.5f;
                xOffsetEnd = yOffsetEnd * dxdy;
            }
            if ((y2diff <= 0.f) != drawEnd) {
                yOffset = -y2diff + 0.5f;
                xOffset = yOffset * dxdy;
            }
        } else {
            if ((y1diff < 0.f) != drawStart) {
                yOffset = -y1diff - 0.5f;
                xOffset = yOffset * dxdy;
            }
            if ((y2diff >= 0.f) != drawEnd) {
                yOffsetEnd = -y2diff - 0.5f;
                xOffsetEnd = yOffsetEnd * dxdy;
            }
        }
        x[0] = Snap(*v1x + xOffset - 0.5f) - fixedWidth / 2;
        x[1] = Snap(*v2x + xOffsetEnd - 0.5f) - fixedWidth / 2;
        x[2] = x[1] + fixedWidth;
        x[3] = x[0] + fixedWidth;
        y[0] = Snap(*v1y + yOffset - 0.5f);
        y[1] = Snap(*v2y + yOffsetEnd - 0.5f);
        y[2] = y[1];
        y[3] = y[0];
    }
    return true;
}

// The vertex pipeline's clipping of a line to the view volume (Mesa's
// draw_pipe_clip.c): each end outside a clip plane moves to where the line
// crosses it, interpolated in clip space, then mapped to the window unfused.
// False when the line lies outside. Out of line: it is rarely needed and
// would crowd the common path.
[[gnu::noinline, gnu::cold]] bool ClipLine(const Viewport& vp, const float (&c0)[2], const float (&c1)[2], float& ax,
                                           float& ay, float& bx, float& by) {
    // Distances to the planes x <= 1, x >= -1, y <= 1, y >= -1.
    const auto distance = [](const float (&c)[2], int plane) {
        const float v = c[plane >> 1];
        return (plane & 1) ? v + 1.0f : -v + 1.0f;
    };
    // Mesa drops what is not a number; infinities go the same way here.
    for (float c : {c0[0], c0[1], c1[0], c1[1]})
        if (!std::isfinite(c)) return false;
    bool out0 = false, out1 = false;
    float t0 = 0, t1 = 0;
    for (int plane = 0; plane < 4; ++plane) {
        const float d0 = distance(c0, plane), d1 = distance(c1, plane);
        if (d0 < 0 && d1 < 0) return false;   // both beyond the same plane
        if (!(d0 < 0 || d1 < 0)) continue;
        if (d1 < 0.0f) {
            t1 = std::max(t1, d1 / (d1 - d0));
            out1 = true;
        }
        if (d0 < 0.0f) {
            t0 = std::max(t0, d0 / (d0 - d1));
            out0 = true;
        }
        if (t0 + t1 >= 1.0f) return false;
    }
    const auto window = [&](const float (&from)[2], const float (&to)[2], float t, float& wx, float& wy) {
        const float x = from[0] + t * (to[0] - from[0]), y = from[1] + t * (to[1] - from[1]);
        wx = x * vp.halfW + vp.halfW;
        wy = y * vp.halfH + vp.halfH;
    };
    if (out0) window(c0, c1, t0, ax, ay);
    if (out1) window(c1, c0, t1, bx, by);
    return true;
}

// The pixels of a line, one major step at a time: `count` pixels from minor
// coordinate q + 1 on, q the floored bound of the lower side, stepped exactly
// through its remainder r (0 <= r < d).
struct LineWalk {
    uint8_t* origin;   // the pixel at major 0, minor 0
    ptrdiff_t majorStep, minorStep;
    int32_t major, steps;
    int64_t q, r, d, stepQ, stepR;
    int32_t count, minorLo, minorHi;
};

// By value throughout: stores through the canvas's bytes may alias anything
// the compiler cannot prove local.
template <bool Contained, bool Thin, class Put>
void Walk(LineWalk w, Put put) {
    if constexpr (Thin) w.count = 1;
    if constexpr (Contained) {
        uint8_t* at = w.origin + w.major * w.majorStep + (w.q + 1) * w.minorStep;
        const ptrdiff_t step = w.majorStep + w.stepQ * w.minorStep;
        for (int32_t i = 0; i < w.steps; ++i) {
            for (int32_t k = 0; k < w.count; ++k) put(at + k * w.minorStep);
            // Branch-free: the carry is as good as random.
            w.r += w.stepR;
            const int64_t carry = w.r >= w.d;
            w.r -= w.d & -carry;
            at += step + (w.minorStep & -carry);
        }
    } else {
        uint8_t* at = w.origin + w.major * w.majorStep;
        for (int32_t i = 0; i < w.steps; ++i, at += w.majorStep) {
            for (int64_t n = w.q + 1; n <= w.q + w.count; ++n) {
                if (n >= w.minorLo && n < w.minorHi) put(at + n * w.minorStep);
            }
            w.r += w.stepR;
            const int64_t carry = w.r >= w.d;
            w.q += w.stepQ + carry;
            w.r -= w.d & -carry;
        }
    }
}

}  // namespace

bool Overwrites(int32_t blend, uint8_t alpha) {
    const int32_t mode = EffectiveMode(blend, alpha);
    return mode == kSolid || (mode == kMask && alpha >= 128);
}

void Line(Canvas& canvas, const Projection& projection, const Paint& paint, Vertex a, Vertex b, float width) {
    const Blender blender(paint.blend, paint.rgba, canvas.hasAlpha);
    if (!blender.Visible()) return;
    const Viewport vp(canvas, projection);
    const float c0[2] = {vp.ClipX(a.x), vp.ClipY(a.y)}, c1[2] = {vp.ClipX(b.x), vp.ClipY(b.y)};
    float ax = Viewport::Fused(c0[0], vp.halfW), ay = Viewport::Fused(c0[1], vp.halfH);
    float bx = Viewport::Fused(c1[0], vp.halfW), by = Viewport::Fused(c1[1], vp.halfH);
    const auto inside = [](float c) { return c >= -1.0f && c <= 1.0f; };
    if (!(inside(c0[0]) && inside(c0[1]) && inside(c1[0]) && inside(c1[1])) && !ClipLine(vp, c0, c1, ax, ay, bx, by))
        return;
    int32_t x[4], y[4];
    bool xMajor;
    if (!SetupLine(ax, ay, bx, by, width, x, y, xMajor)) return;
    const Bounds bounds(canvas, paint.clip);
    if (bounds.Empty()) return;
    // The corners run 0 -> 1 along one side, 1 -> 2 across the far end, 2 -> 3
    // back along the other side and 3 -> 0 across the near end. The ends,
    // x = const (x-major) or y = const, admit the major coordinates
    //   x-major: 256 m >= x1 and 256 m < x0;  y-major: 256 m >= y0 and 256 m < y1
    // (their planes' tie adjustments worked out), and where that range is not
    // empty side 0 -> 1 bounds the minor coordinate from below, with a positive
    // coefficient d: c + along * major + d * minor > 0, so minor > q + r / d
    // for -(c + along * major) = q d + r. The other side has the opposite
    // coefficients, and the two constants add up to width * d + 1 (one of them
    // gets the tie adjustment): exactly `width` pixels a step, q + 1 onwards.
    const auto ceil = [](int32_t v) { return (v + kFixedOne - 1) >> kFixedOrder; };
    int32_t majorLo = xMajor ? ceil(x[1]) : ceil(y[0]), majorHi = (xMajor ? ceil(x[0]) : ceil(y[1])) - 1;
    majorLo = std::max(majorLo, xMajor ? bounds.x0 : bounds.y0);
    majorHi = std::min(majorHi, (xMajor ? bounds.x1 : bounds.y1) - 1);
    if (majorLo > majorHi) return;
    const Plane side = Edge(x[0], y[0], x[1], y[1]);
    const int64_t along = xMajor ? -side.dcdx * kFixedOne : side.dcdy * kFixedOne;
    const int64_t d = xMajor ? side.dcdy * kFixedOne : -side.dcdx * kFixedOne;
    const int64_t num = -(side.c + along * majorLo);
    // The first pixel lies next to the start corner when the start is not
    // clipped, and a step moves the minor coordinate by one at most: checked
    // guesses that spare most lines their divisions.
    const int32_t startMinor = (xMajor ? y[1] : x[0]) >> kFixedOrder;
    const int64_t q = FloorDivNear(num, d, majorLo == (xMajor ? ceil(x[1]) : ceil(y[0])) ? startMinor : 0);
    const int64_t stepNum = -along;
    const int64_t stepQ = FloorDivNear(stepNum, d, stepNum < 0 ? -1 : 0);
    const int32_t count = RoundAway(std::max(1.0f, width));
    const int32_t minorLo = xMajor ? bounds.y0 : bounds.x0, minorHi = xMajor ? bounds.y1 : bounds.x1;
    // The pixels' minor coordinates lie within a pixel of the corners'.
    const int32_t* minors = xMajor ? y : x;
    const int32_t cornerLo = std::min({minors[0], minors[1], minors[2], minors[3]}) >> kFixedOrder;
    const int32_t cornerHi = std::max({minors[0], minors[1], minors[2], minors[3]}) >> kFixedOrder;
    const bool contained = cornerLo - 1 >= minorLo && cornerHi + 1 < minorHi;

    const ptrdiff_t row = static_cast<ptrdiff_t>(canvas.width) * 4;
    const LineWalk walk{canvas.pixels.data() + static_cast<ptrdiff_t>(canvas.height - 1) * row,
                        xMajor ? 4 : -row,
                        xMajor ? -row : 4,
                        majorLo,
                        majorHi - majorLo + 1,
                        q,
                        num - q * d,
                        d,
                        stepQ,
                        stepNum - stepQ * d,
                        count,
                        minorLo,
                        minorHi};
    blender.Dispatch([&](auto put) {
        if (contained && count == 1) {
            Walk<true, true>(walk, put);
        } else if (contained) {
            Walk<true, false>(walk, put);
        } else {
            Walk<false, false>(walk, put);
        }
    });
}

void Polygon(Canvas& canvas, const Projection& projection, const Paint& paint, std::span<const Vertex> vertices) {
    if (vertices.size() < 3) return;
    const Blender blender(paint.blend, paint.rgba, canvas.hasAlpha);
    if (!blender.Visible()) return;
    const Bounds bounds(canvas, paint.clip);
    if (bounds.Empty()) return;
    const Viewport vp(canvas, projection);
    const auto shade = [&](int32_t x, int32_t y) { blender.Put(At(canvas, x, y)); };
    // A fan from the first vertex, each triangle on its own: where a concave
    // outline makes them overlap, a pixel is blended twice, as in OpenGL.
    const float x0 = vp.X(vertices[0].x), y0 = vp.Y(vertices[0].y);
    float px = vp.X(vertices[1].x), py = vp.Y(vertices[1].y);
    for (size_t i = 2; i < vertices.size(); ++i) {
        const float nx = vp.X(vertices[i].x), ny = vp.Y(vertices[i].y);
        FillTriangle({x0, px, nx}, {y0, py, ny}, bounds, shade);
        px = nx;
        py = ny;
    }
}

namespace {

// A texel of a level, the coordinates clamped to its edge.
inline const uint8_t* Fetch(const Texture::Level& l, int32_t x, int32_t y) {
    x = std::clamp(x, 0, l.width - 1);
    y = std::clamp(y, 0, l.height - 1);
    return l.texels.data() + (static_cast<size_t>(y) * l.width + x) * 4;
}

// Texel coordinates as integers, far-off values held to a range that cannot overflow.
inline int32_t ToInt(double v) { return static_cast<int32_t>(v > -1e8 ? (v < 1e8 ? v : 1e8) : -1e8); }

void SampleNearest(const Texture::Level& l, double s, double t, uint8_t (&out)[4]) {
    std::memcpy(out, Fetch(l, ToInt(std::floor(s * l.width)), ToInt(std::floor(t * l.height))), 4);
}

// llvmpipe's 8-bit bilinear filter: the position rounded to 1/256 texel,
// half a texel back, then two lerps with 8-bit weights, each rounded.
inline int32_t Lerp8(int32_t a, int32_t b, int32_t w) { return a + ((w * (b - a) + 128) >> 8); }

void SampleLinear(const Texture::Level& l, double s, double t, uint8_t (&out)[4]) {
    const int32_t u = ToInt(std::nearbyint(static_cast<float>(s) * static_cast<float>(l.width) * 256.0f)) - 128;
    const int32_t v = ToInt(std::nearbyint(static_cast<float>(t) * static_cast<float>(l.height) * 256.0f)) - 128;
    const int32_t x = u >> 8, y = v >> 8, fx = u & 255, fy = v & 255;
    const uint8_t *a = Fetch(l, x, y), *b = Fetch(l, x + 1, y), *c = Fetch(l, x, y + 1), *d = Fetch(l, x + 1, y + 1);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(Lerp8(Lerp8(a[i], b[i], fx), Lerp8(c[i], d[i], fx), fy));
}

// The texture's colour at (s, t) for a triangle whose texture coordinates
// change by rho texels per pixel at most: the level of detail log2(rho)
// picks the level (nearest: rounded; linear: the two around it, blended
// with an 8-bit weight), magnification below zero.
void Sample(const Texture& texture, double lod, double s, double t, uint8_t (&out)[4]) {
    const int last = static_cast<int>(texture.levels.size()) - 1;
    const auto sample = [&](int level, uint8_t (&to)[4]) {
        if (texture.linear) {
            SampleLinear(texture.levels[level], s, t, to);
        } else {
            SampleNearest(texture.levels[level], s, t, to);
        }
    };
    if (last == 0 || !(lod > 0)) return sample(0, out);
    if (!texture.linear) return sample(static_cast<int>(std::min<double>(last, std::floor(lod + 0.5))), out);
    const int level = static_cast<int>(std::min<double>(last, std::floor(lod)));
    if (level >= last) return sample(last, out);
    uint8_t other[4];
    sample(level, out);
    sample(level + 1, other);
    const int32_t w = static_cast<int32_t>((lod - level) * 256);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(Lerp8(out[i], other[i], w));
}

}  // namespace

void TexturedQuad(Canvas& canvas, const Projection& projection, const Paint& paint, const Texture& texture,
                  const TexturedVertex (&quad)[4]) {
    if (texture.levels.empty()) return;
    const Bounds bounds(canvas, paint.clip);
    if (bounds.Empty()) return;
    const Viewport vp(canvas, projection);
    float wx[4], wy[4];
    for (int i = 0; i < 4; ++i) {
        wx[i] = vp.X(quad[i].x);
        wy[i] = vp.Y(quad[i].y);
    }
    const Texture::Level& level = texture.levels[0];
    const double largest = std::max(level.width, level.height);
    const float colour[4] = {paint.rgba[0] / 255.0f, paint.rgba[1] / 255.0f, paint.rgba[2] / 255.0f,
                             paint.rgba[3] / 255.0f};
    int32_t mode = paint.blend;
    if (mode < kMask || mode > kMultiply) mode = kSolid;

    const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto& t : tris) {
        const float tx[3] = {wx[t[0]], wx[t[1]], wx[t[2]]}, ty[3] = {wy[t[0]], wy[t[1]], wy[t[2]]};
        // Texture coordinates as planes over the window: s = s0 + dsdx (x - x0) + dsdy (y - y0).
        const double ex1 = tx[1] - tx[0], ey1 = ty[1] - ty[0], ex2 = tx[2] - tx[0], ey2 = ty[2] - ty[0];
        const double det = ex1 * ey2 - ex2 * ey1;
        if (det == 0) continue;
        const TexturedVertex &q0 = quad[t[0]], &q1 = quad[t[1]], &q2 = quad[t[2]];
        const double ds1 = q1.s - q0.s, ds2 = q2.s - q0.s, dt1 = q1.t - q0.t, dt2 = q2.t - q0.t;
        const double dsdx = (ds1 * ey2 - ds2 * ey1) / det, dsdy = (ds2 * ex1 - ds1 * ex2) / det;
        const double dtdx = (dt1 * ey2 - dt2 * ey1) / det, dtdy = (dt2 * ex1 - dt1 * ex2) / det;
        // Texels per pixel along x and along y.
        const double sx = dsdx * level.width, tx_ = dtdx * level.height;
        const double sy = dsdy * level.width, ty_ = dtdy * level.height;
        const double rho = std::sqrt(std::max(sx * sx + tx_ * tx_, sy * sy + ty_ * ty_));
        const double lod = rho > 0 ? std::log2(rho) : -largest;
        const auto shade = [&](int32_t x, int32_t y) {
            const double cx = x + 0.5 - tx[0], cy = y + 0.5 - ty[0];
            uint8_t texel[4];
            Sample(texture, lod, q0.s + dsdx * cx + dsdy * cy, q0.t + dtdx * cx + dtdy * cy, texel);
            uint8_t rgba[4];
            for (int i = 0; i < 4; ++i) {
                const float m = (texel[i] / 255.0f) * colour[i];
                const float scaled = m * (255.0f / 256.0f) + 32768.0f;
                rgba[i] = static_cast<uint8_t>(static_cast<int32_t>((scaled - 32768.0f) * 256.0f));
            }
            if (mode == kMask && !(texel[3] / 255.0f * colour[3] >= 0.5f)) return;
            Blender(mode, rgba, canvas.hasAlpha).Put(At(canvas, x, y));
        };
        FillTriangle(tx, ty, bounds, shade);
    }
}

void Pixels(Canvas& canvas, const Rect& clip, const uint8_t* rgba, int32_t pitch, int32_t width, int32_t height,
            int32_t x, int32_t y) {
    const int32_t x0 = std::max({clip.x0, 0, x}), x1 = std::min({clip.x1, canvas.width, x + width});
    const int32_t y0 = std::max({clip.y0, 0, y}), y1 = std::min({clip.y1, canvas.height, y + height});
    if (x0 >= x1) return;
    for (int32_t row = y0; row < y1; ++row) {
        const uint8_t* source = rgba + static_cast<size_t>(row - y) * pitch + static_cast<size_t>(x0 - x) * 4;
        uint8_t* target = canvas.Pixel(x0, row);
        if (canvas.hasAlpha) {
            std::memcpy(target, source, static_cast<size_t>(x1 - x0) * 4);
        } else {
            for (int32_t i = 0; i < x1 - x0; ++i) std::memcpy(target + 4 * i, source + 4 * i, 3);
        }
    }
}

}  // namespace kestrel::raster
