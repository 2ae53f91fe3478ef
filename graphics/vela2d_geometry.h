// The 2D drivers' arithmetic on the CPU: the float vertices, texture
// coordinates and texture pictures that both the OpenGL and the software
// driver hand to their rasteriser. Sharing it is what lets the two give the
// same pixels: a vertex one float step apart can light another pixel.
//
// Every sum is worked out in double precision and rounded to float once, where
// OpenGL would receive it. No SDL, no OpenGL, no state.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "graphics/software/soft_raster.h"
#include "images/pixmap.h"

namespace kestrel {

// SetAlpha's value as the colour's alpha byte: clamped to 0 .. 1 (not a
// number counts as 0), times 255, truncated.
inline uint8_t AlphaByte(float alpha) {
    double a = alpha;
    if (a > 1) a = 1;
    if (!(a >= 0)) a = 0;
    return static_cast<uint8_t>(a * 255);
}

// The matrix of TVela2DDriver::SetTransform.
struct Vela2DMatrix {
    float ix = 1, iy = 0, jx = 0, jy = 1;
};

// The local point (px, py) under the matrix, placed at (tx, ty), plus offset
// (0.5 for points and lines: pixel centres).
inline raster::Vertex TransformedVertex(const Vela2DMatrix& m, double px, double py, double tx, double ty,
                                        double offset = 0) {
    return {static_cast<float>(((px * m.ix + py * m.iy) + tx) + offset),
            static_cast<float>(((px * m.jx + py * m.jy) + ty) + offset)};
}

// Plot's vertex: the centre of the pixel whose corner (x, y) names.
inline raster::Vertex PlotVertex(float x, float y) {
    return {static_cast<float>(static_cast<double>(x) + 0.5), static_cast<float>(static_cast<double>(y) + 0.5)};
}

// DrawRect's quad, corners in drawing order.
void RectVertices(const Vela2DMatrix& m, float x0, float y0, float x1, float y1, float tx, float ty,
                  raster::Vertex (&out)[4]);

// Vertices of the polygon DrawOval draws for that local rectangle: the radii
// summed, at least 12, rounded down to a multiple of 4.
int32_t OvalVertexCount(float x0, float y0, float x1, float y1);
// That polygon's vertices under the matrix, replacing out's contents.
void OvalVertices(const Vela2DMatrix& m, float x0, float y0, float x1, float y1, float tx, float ty,
                  std::vector<raster::Vertex>& out);
// DrawPoly's vertices (points[2i] + hx, points[2i+1] + hy) under the matrix,
// replacing out's contents.
void PolyVertices(const Vela2DMatrix& m, std::span<const float> points, float hx, float hy, float tx, float ty,
                  std::vector<raster::Vertex>& out);

// An image frame's quad: the source rectangle (sx, sy, sw, sh) in texels of a
// texture of 1 / uscale x 1 / vscale texels onto the local rectangle
// (x0, y0)-(x1, y1) placed at (tx, ty), corners in drawing order.
void FrameQuad(const Vela2DMatrix& m, float uscale, float vscale, float x0, float y0, float x1, float y1, float tx,
               float ty, float sx, float sy, float sw, float sh, raster::TexturedVertex (&out)[4]);

// The smallest power of two >= n (1 for n <= 1).
int32_t NextPowerOfTwo(int32_t n);

// The picture of a texture of tw x th texels (RGBA) holding the pixmap at its
// top-left corner, shrunk to fit if larger; a smaller picture repeats its last
// column and row once, so that filtering at its edge samples the picture's own
// edge. usedWidth and usedHeight receive the size it takes up.
Ref<TPixmap> TexturePicture(const Ref<TPixmap>& source, int32_t tw, int32_t th, int32_t& usedWidth,
                            int32_t& usedHeight);
// The next mipmap level's picture: half the size (at least 1), bilinear.
Ref<TPixmap> HalvedPicture(const Ref<TPixmap>& picture);

}  // namespace kestrel
