// Rasterisation on the CPU: the pixels OpenGL would give for the renderer's
// primitives, as small pure functions over a canvas in memory.
//
// Each function draws one primitive the way the OpenGL 2D driver's call draws
// it on Mesa's software renderer into a framebuffer object: the vertices are
// the very floats that driver hands to OpenGL (half-pixel offset, matrix and
// origin already applied), the projection maps the logical resolution onto the
// canvas, the clip rectangle is the scissor box, and the colour is combined
// with the canvas by the blend mode in 8-bit arithmetic. Where OpenGL leaves a
// choice (ties, sub-pixel snapping), the rule Mesa follows is written down at
// the function.
//
// What it does not do: keep drawing state, transform local coordinates, record
// or defer anything, or know about windows. No SDL, no OpenGL, no threads.
//
// The rules, as measured against Mesa 22.3's llvmpipe drawing into the OpenGL
// driver's framebuffer object (tests/graphics/software/soft_raster_test.cpp):
//
// Window coordinates. Each vertex coordinate v goes to clip space and back in
// single precision, the way back as one fused multiply-add, with W x H the
// canvas and w x h the projection:
//   x: c = v * (2/w) - 1,     X = fma(c, W/2, W/2)
//   y: c = v * (-(2/h)) + 1,  Y = fma(c, H/2, H/2)   (counted from the bottom)
// Pixel (i, j) counted from the bottom is canvas row H - 1 - j.
// Snapping to the 1/256 px grid: s = round(256 * value), halves away from
// zero for points and lines, halves to even for polygons.
//
// Edges. Mesa rasterises every line and polygon as edges between snapped
// corners (x_k, y_k), with the half-pixel offset taken off so that pixel
// centres lie on the integers. Edge k -> k+1, taken with the corners wound
// so that the inside is positive, gives dcdx = y_k - y_k+1, dcdy = x_k - x_k+1,
// c = dcdx * x_k - dcdy * y_k, plus one when dcdx < 0, or dcdx = 0 and
// dcdy > 0 (the fill convention: such edges keep the pixel centres on them).
// Pixel (i, j) is inside when c + 256 * (dcdy * j - dcdx * i) > 0 for every edge.
//
// Blending, per channel, with s the colour byte, a its alpha, d the canvas
// byte and mul(p, q) = (p*q + (p*q >> 8) + 128) >> 8 (p*q/255 rounded):
//   Solid    s
//   Mask     s where a >= 128 (the alpha test a/255 >= 0.5), else nothing
//   Alpha    min(255, mul(s, a) + mul(d, 255 - a))
//   Additive min(255, mul(s, a) + d)
//   Multiply mul(s, d)
// The alpha byte is blended alike when the canvas has alpha, else stays 255.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kestrel::raster {

// The drawing surface: 4 bytes per pixel in the order R, G, B, A (the layout
// of PIXEL_RGBA8888), rows top to bottom, no padding.
struct Canvas {
    int32_t width = 0;
    int32_t height = 0;
    // Without an alpha channel (the default, like an RGB framebuffer) every
    // pixel's alpha byte stays 255 whatever is drawn.
    bool hasAlpha = false;
    std::vector<uint8_t> pixels;

    Canvas() = default;
    Canvas(int32_t w, int32_t h, bool alpha = false)
        : width(w), height(h), hasAlpha(alpha), pixels(static_cast<size_t>(w) * h * 4, 0) {
        if (!alpha)
            for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    }
    uint8_t* Pixel(int32_t x, int32_t y) { return pixels.data() + (static_cast<size_t>(y) * width + x) * 4; }
    const uint8_t* Pixel(int32_t x, int32_t y) const {
        return pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
    }
};

// A rectangle of canvas pixels, top-down, half-open: x0 <= x < x1, y0 <= y < y1.
struct Rect {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The logical resolution that the projection spans over the whole canvas
// (glOrtho(0, width, height, 0) with the viewport covering the canvas).
struct Projection {
    float width = 0;
    float height = 0;
};

// What every primitive is drawn with.
struct Paint {
    uint8_t rgba[4] = {255, 255, 255, 255};   // the current colour as bytes
    int32_t blend = 1;                        // a BlendMode value; unknown values behave as Solid
    Rect clip;                                // the scissor box, already within the canvas
};

struct Vertex {
    float x = 0, y = 0;
};

struct TexturedVertex {
    float x = 0, y = 0;   // position, logical units
    float s = 0, t = 0;   // texture coordinates, 0..1 over the whole texture
};

// A texture as the OpenGL driver makes it: RGBA bytes, rows top to bottom,
// each level half the size of the one before (one level unless mipmapped),
// clamped to its edge. linear selects GL_LINEAR (with mipmaps,
// GL_LINEAR_MIPMAP_LINEAR), otherwise GL_NEAREST (GL_NEAREST_MIPMAP_NEAREST).
struct Texture {
    struct Level {
        int32_t width = 0, height = 0;
        std::vector<uint8_t> texels;
    };
    std::vector<Level> levels;
    bool linear = false;
};

// Whether drawing in this blend mode with a colour of this alpha replaces the
// pixels it covers whatever they held: Solid (and unknown modes), Mask at
// alpha 128 or more, Alpha at 255.
bool Overwrites(int32_t blend, uint8_t alpha);

// Fills the clip rectangle with the colour (alpha 255); no blending.
void Clear(Canvas& canvas, const Rect& clip, uint8_t red, uint8_t green, uint8_t blue);

// A size-1 GL_POINTS point at the vertex. Outside the view volume (a clip
// coordinate beyond -1..1) it is dropped; otherwise it lights pixel
// (s_x >> 8, s_y >> 8), s the snapped window coordinates.
void Point(Canvas& canvas, const Projection& projection, const Paint& paint, Vertex v);

// One GL_LINES segment from a to b of the given width (glLineWidth).
//
// Clipping: a line whose ends are both beyond one side of the view volume is
// dropped; an end beyond a side moves to t along the line, t the largest
// d_end / (d_end - d_other) over the sides it is beyond (d = 1 - c or c + 1),
// interpolated in clip space and mapped to the window unfused (c * W/2 + W/2).
//
// The end rule (Mesa's lp_setup_line.c, in window coordinates A = a, B = b,
// y up, dx = A.x - B.x, dy = A.y - B.y, the diffs being each end's offset from
// its pixel centre, v - floor(v) - 0.5): the line is x-major when
// |dx| >= |dy| (45 degrees included). For each end the diamond-exit test
// decides whether its pixel is drawn (the start's when it exits the diamond,
// the end's when it does not reach the centre); where the parallelogram
// would decide otherwise, that end is moved along the line to its pixel's
// edge across the major axis (by -diff +- 1/2, the minor coordinate by that
// times the slope) before snapping. "Would draw", tested against those
// decisions:
//   x-major, A left of B:  start  xdiff_A <= 0, end  xdiff_B >= 0
//   x-major, otherwise:    start  xdiff_A > 0,  end  xdiff_B <= 0
//   y-major, A above B:    start  ydiff_A >= 0, end  ydiff_B <= 0
//   y-major, otherwise:    start  ydiff_A < 0,  end  ydiff_B >= 0
// (the A-above-B row is why y-major lines drawn down the canvas leave out a
// start pixel centred on their start). The parallelogram spans
// round(width) px across the major axis (half each side of the snapped ends)
// and is filled by the edge rule above; its sides' constants add up to
// width * d + 1, so it has exactly round(width) pixels per major-axis step.
void Line(Canvas& canvas, const Projection& projection, const Paint& paint, Vertex a, Vertex b, float width);

// A filled GL_POLYGON (and so a GL_QUADS quad) through the vertices, with
// OpenGL's fill convention. Fewer than three vertices draw nothing.
// As Mesa does: a fan of triangles (0, i, i+1), each filled on its own by the
// edge rule (so where a concave outline makes them overlap, a pixel is
// blended twice), corners snapped halves to even, flat ones skipped.
void Polygon(Canvas& canvas, const Projection& projection, const Paint& paint, std::span<const Vertex> vertices);

// A GL_QUADS quad textured with GL_MODULATE (texel times the paint colour),
// then blended (Mask: the alpha test on the modulated alpha).
// The quad is filled as the triangles (0, 1, 2) and (0, 2, 3). A channel's
// product m = (texel / 255) * (colour / 255) is formed in single precision
// and made a byte the way llvmpipe converts: q = m * (255/256) + 32768 keeps
// the byte in its low mantissa bits, byte = (q - 32768) * 256. Mask keeps the
// pixels with m_alpha >= 0.5. Nearest sampling takes texel
// (floor(s * width), floor(t * height)), clamped, with s, t interpolated at
// the pixel centre. Both filters are exact for quads drawn unrotated at
// scale 1, at any position (level 0, as magnification). Linear
// sampling as llvmpipe's 8-bit filter: u = round(256 * s * width) - 128 (and v
// alike), texels (u >> 8, v >> 8) and their neighbours, weights u & 255 and
// v & 255, each lerp a + (w * (b - a) + 128) >> 8. Mipmaps: the level of
// detail is log2 of the larger length of the texture-coordinate derivatives
// (in texels per pixel); nearest takes the level round(lod), linear blends
// floor(lod) and the next with weight frac(lod) (llvmpipe blends its own way
// there: the test measures how far off that is).
void TexturedQuad(Canvas& canvas, const Projection& projection, const Paint& paint, const Texture& texture,
                  const TexturedVertex (&quad)[4]);

// glDrawPixels of RGBA rows (top to bottom, pitch bytes apart) with the top-left
// corner at canvas pixel (x, y): copied unblended, within the clip rectangle.
void Pixels(Canvas& canvas, const Rect& clip, const uint8_t* rgba, int32_t pitch, int32_t width, int32_t height,
            int32_t x, int32_t y);

}  // namespace kestrel::raster
