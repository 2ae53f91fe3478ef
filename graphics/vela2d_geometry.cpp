/*
 * Turns the 2D shapes and image frames into the vertices a rasteriser takes. The shape functions
 * pass local points through TransformedVertex, which applies the matrix, adds the position and
 * narrows to float. For images, TexturePicture fits a pixmap to its texture, HalvedPicture derives
 * each smaller level from the one before, and FrameQuad pairs the transformed corners with texture
 * coordinates.
 */
#include "graphics/vela2d_geometry.h"

#include <algorithm>
#include <cmath>

#include "images/resize.h"
#include "runtime/maths.h"

namespace kestrel {

namespace {

// Rounds to the nearest float, not to a whole number.
inline float Round(double v) { return static_cast<float>(v); }

}  // namespace

void RectVertices(const Vela2DMatrix& m, float x0, float y0, float x1, float y1, float tx, float ty,
                  raster::Vertex (&out)[4]) {
    // The corners go round the perimeter, not row by row, so the quad does not cross itself.
    out[0] = TransformedVertex(m, x0, y0, tx, ty);
    out[1] = TransformedVertex(m, x1, y0, tx, ty);
    out[2] = TransformedVertex(m, x1, y1, tx, ty);
    out[3] = TransformedVertex(m, x0, y1, tx, ty);
}

int32_t OvalVertexCount(float x0, float y0, float x1, float y1) {
    const float rx = Round((static_cast<double>(x1) - x0) * 0.5);
    const float ry = Round((static_cast<double>(y1) - y0) * 0.5);
    // Absolute values give a flipped rectangle the same count. Radii 15 and 8 sum to 23, which the
    // mask lowers to 20; radii 5 and 5 are raised to 12.
    int32_t n = TruncateToInt(Round(std::fabs(static_cast<double>(rx)) + std::fabs(static_cast<double>(ry))));
    n = std::max(n, 12);
    return n & ~3;
}

void OvalVertices(const Vela2DMatrix& m, float x0, float y0, float x1, float y1, float tx, float ty,
                  std::vector<raster::Vertex>& out) {
    const float rx = Round((static_cast<double>(x1) - x0) * 0.5);
    const float ry = Round((static_cast<double>(y1) - y0) * 0.5);
    const int32_t n = OvalVertexCount(x0, y0, x1, y1);
    const float cx = Round(static_cast<double>(x0) + rx);
    const float cy = Round(static_cast<double>(y0) + ry);
    out.clear();
    for (int32_t i = 0; i < n; ++i) {
        // As n is a multiple of 4, i = n / 4 gives exactly 90 degrees, so the polygon touches all
        // four extremes of the oval.
        const float a = Round(static_cast<double>(i) * 360 / n);
        const float px = Round(cx + CosDeg(a) * rx);
        // Not rounded: the matrix takes it in double precision.
        const double py = cy - SinDeg(a) * ry;
        out.push_back(TransformedVertex(m, px, py, tx, ty));
    }
}

void PolyVertices(const Vela2DMatrix& m, std::span<const float> points, float hx, float hy, float tx, float ty,
                  std::vector<raster::Vertex>& out) {
    out.clear();
    // A trailing x without its y is ignored: five floats give two vertices.
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        out.push_back(
            TransformedVertex(m, static_cast<double>(points[i]) + hx, static_cast<double>(points[i + 1]) + hy, tx, ty));
    }
}

void FrameQuad(const Vela2DMatrix& m, float uscale, float vscale, float x0, float y0, float x1, float y1, float tx,
               float ty, float sx, float sy, float sw, float sh, raster::TexturedVertex (&out)[4]) {
    const float s0 = Round(static_cast<double>(sx) * uscale);
    const float t0 = Round(static_cast<double>(sy) * vscale);
    const float s1 = Round((static_cast<double>(sx) + sw) * uscale);
    const float t1 = Round((static_cast<double>(sy) + sh) * vscale);
    const raster::Vertex a = TransformedVertex(m, x0, y0, tx, ty), b = TransformedVertex(m, x1, y0, tx, ty),
                         c = TransformedVertex(m, x1, y1, tx, ty), d = TransformedVertex(m, x0, y1, tx, ty);
    out[0] = {a.x, a.y, s0, t0};
    out[1] = {b.x, b.y, s1, t0};
    out[2] = {c.x, c.y, s1, t1};
    out[3] = {d.x, d.y, s0, t1};
}

int32_t NextPowerOfTwo(int32_t n) {
    // The cap keeps the shift from overflowing int32_t, so any n above 2^30 gives 2^30.
    int32_t p = 1;
    while (p < n && p < (1 << 30)) p <<= 1;
    return p;
}

Ref<TPixmap> TexturePicture(const Ref<TPixmap>& source, int32_t tw, int32_t th, int32_t& usedWidth,
                            int32_t& usedHeight) {
    // Each axis is limited on its own, so proportions can change: 300 x 50 in a 256 x 64 texture
    // becomes 256 x 50.
    const int32_t w = std::min(source->width, tw), h = std::min(source->height, th);
    usedWidth = w;
    usedHeight = h;
    Ref<TPixmap> pixels = source;
    if (w < source->width || h < source->height) pixels = ResizePixmap(source, w, h);
    if (w < tw || h < th) {
        Ref<TPixmap> padded = CreatePixmap(tw, th, PIXEL_RGBA8888, 4);
        padded->Paste(*pixels, 0, 0);
        // A 5 x 3 picture in 8 x 4 repeats column 4 at x = 5, row 2 at y = 3 and the corner at (5,
        // 3).
        if (w < tw) padded->Paste(*pixels->Window(w - 1, 0, 1, h), w, 0);
        if (h < th) padded->Paste(*pixels->Window(0, h - 1, w, 1), 0, h);
        if (w < tw && h < th) padded->Paste(*pixels->Window(w - 1, h - 1, 1, 1), w, h);
        return padded;
    }
    // An RGBA source of exactly the texture's size is returned itself, not a copy.
    return pixels->format == PIXEL_RGBA8888 ? pixels : pixels->Convert(PIXEL_RGBA8888);
}

Ref<TPixmap> HalvedPicture(const Ref<TPixmap>& picture) {
    // Odd sizes round down, 5 x 1 to 2 x 1; 1 x 1 stays 1 x 1, so a caller's loop must stop there
    // itself.
    return ResizePixmap(picture, picture->width > 1 ? picture->width / 2 : 1,
                        picture->height > 1 ? picture->height / 2 : 1);
}

}  // namespace kestrel
