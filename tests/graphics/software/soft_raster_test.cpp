// The CPU rasteriser against the oracle: the same primitives, from the same
// floats, drawn by OpenGL (Mesa's llvmpipe, into the OpenGL driver's
// framebuffer object) and by graphics/software/soft_raster, then compared pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "graphics/graphics.h"
#include "graphics/opengl/gl_api.h"
#include "graphics/opengl/gl_vela2d.h"
#include "graphics/software/soft_raster.h"
#include "graphics/vela2d.h"
#include "graphics/window/window.h"
#include "images/pixmap.h"
#include "tests/graphics/opengl/gl_test_fixture.h"

namespace kestrel {
namespace {

using raster::Canvas;
using raster::Rect;
using raster::TexturedVertex;
using raster::Texture;
using raster::Vertex;

// Draws the same primitives through OpenGL and on the CPU canvas and compares the two images,
// mostly with random shapes and state from a fixed seed. The fixture's setters keep the state of
// both sides equal, and its draw methods issue the GL call and then the matching raster call.
// Differences usually build up over many draws and are read back once, by Differing where the
// match must be exact or by DifferingShare where it is bounded. Open must run before anything is
// drawn, since it makes the context, the canvas and the starting state. Two tests use the canvas
// alone, for non-finite vertices and for the blend arithmetic.
constexpr int kModes[] = {BlendMode::Mask, BlendMode::Solid, BlendMode::Alpha, BlendMode::Additive,
                          BlendMode::Multiply};

// Draws every primitive twice, through OpenGL and on a canvas, with the state
// both share: projection, scissor, blend and colour.
class GLSoftRaster : public testing::GLTest {
public:
    // Tests call this again for every sheet, so it starts both sides afresh: new graphics, new
    // canvas, full clip, solid blend and a black background. The random generator is left running,
    // so the next sheet gets other shapes.
    void Open(int width, int height, float logicalWidth, float logicalHeight, int32_t flags = 0) {
        StartGLVela2DModule();
        SelectGraphicsDriver(GLVela2DDriverInstance(), GRAPHICS_BACKBUFFER | flags);
        ASSERT_NE(OpenGraphics(width, height, 0, 0, 0), nullptr);
        driver = GLVela2DDriverInstance();
        // The draw methods mix raw GL calls with driver calls, and both must take effect in the
        // order they are made.
        driver->SetBatching(false);
        driver->SetResolution(logicalWidth, logicalHeight);
        canvas = Canvas(width, height, (flags & GRAPHICS_ALPHABUFFER) != 0);
        projection = {logicalWidth, logicalHeight};
        // The clip must be reset before ClearTo, which clears only inside it; a small clip left by
        // RandomState on the sheet before would otherwise leave part of the surface uncleared.
        SetClip({0, 0, width, height});
        SetBlend(BlendMode::Solid);
        ClearTo(0, 0, 0);
    }
    void TearDown() override {
        // The driver is still null if the first Open failed at its assertion. Batching and line
        // width are put back because the driver instance outlives this fixture, and the next
        // fixture assumes a width of 1.
        if (driver) {
            driver->SetBatching(true);
            driver->SetLineWidth(1);
        }
        testing::GLTest::TearDown();
    }

    // The rectangle holds corners with x1 and y1 exclusive, while the driver wants a size: {5, 5,
    // 35, 25} becomes a viewport at 5, 5 of 30 x 20.
    void SetClip(const Rect& clip) {
        paint.clip = clip;
        driver->SetViewport(clip.x0, clip.y0, clip.x1 - clip.x0, clip.y1 - clip.y0);
    }
    void SetBlend(int32_t mode) {
        paint.blend = mode;
        driver->SetBlend(mode);
    }
    // Only the paint changes here; the GL side picks the colour up from the same four bytes when a
    // primitive is drawn.
    void SetColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        paint.rgba[0] = r;
        paint.rgba[1] = g;
        paint.rgba[2] = b;
        paint.rgba[3] = a;
    }
    // Both clears stop at the current clip, so a clear in the middle of a random run may touch
    // only part of the image.
    void ClearTo(uint8_t r, uint8_t g, uint8_t b) {
        driver->SetClsColor(r, g, b);
        driver->Cls();
        raster::Clear(canvas, paint.clip, r, g, b);
    }
    void DrawPoint(Vertex v) {
        glColor4ubv(paint.rgba);
        glBegin(GL_POINTS);
        glVertex2f(v.x, v.y);
        glEnd();
        raster::Point(canvas, projection, paint, v);
    }
    void DrawLine(Vertex a, Vertex b, float width = 1) {
        // lineWidth remembers what the driver was last told, so a run of equal widths sets it
        // once. The canvas keeps no width and is given it with each line.
        if (width != lineWidth) {
            driver->SetLineWidth(width);
            lineWidth = width;
        }
        glColor4ubv(paint.rgba);
        glBegin(GL_LINES);
        glVertex2f(a.x, a.y);
        glVertex2f(b.x, b.y);
        glEnd();
        raster::Line(canvas, projection, paint, a, b, width);
    }
    void DrawPolygon(const std::vector<Vertex>& vertices) {
        glColor4ubv(paint.rgba);
        glBegin(GL_POLYGON);
        for (const Vertex& v : vertices) glVertex2f(v.x, v.y);
        glEnd();
        raster::Polygon(canvas, projection, paint, vertices);
    }
    void DrawTexturedQuad(const Texture& texture, const TexturedVertex (&quad)[4]) {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // A GL texture with one level must not use a mipmap filter: unless it is 1 x 1 it would
        // count as incomplete and not be sampled. GL's default minifying filter is a mipmap one,
        // so it has to be set in either case.
        const bool mip = texture.levels.size() > 1;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, texture.linear ? GL_LINEAR : GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        texture.linear ? (mip ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR)
                                       : (mip ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST));
        // With a mipmap filter GL needs the whole chain down to 1 x 1, which is what Mipmapped
        // builds.
        for (size_t i = 0; i < texture.levels.size(); ++i) {
            const Texture::Level& l = texture.levels[i];
            glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), GL_RGBA8, l.width, l.height, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, l.texels.data());
        }
        glEnable(GL_TEXTURE_2D);
        glColor4ubv(paint.rgba);
        glBegin(GL_QUADS);
        for (const TexturedVertex& v : quad) {
            glTexCoord2f(v.s, v.t);
            glVertex2f(v.x, v.y);
        }
        glEnd();
        // Texturing goes off again so that the points, lines and polygons that follow are drawn in
        // plain colour.
        glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDeleteTextures(1, &name);
        raster::TexturedQuad(canvas, projection, paint, texture, quad);
    }
    void DrawPixels(const std::vector<uint8_t>& rgba, int width, int height, int x, int y) {
        // The copy goes row by row because the pixmap's pitch may be larger than width * 4, while
        // the source rows are packed tightly.
        Ref<TPixmap> pixmap = CreatePixmap(width, height, PIXEL_RGBA8888, 4);
        for (int row = 0; row < height; ++row)
            std::memcpy(pixmap->pixels + row * pixmap->pitch, rgba.data() + row * width * 4, width * 4);
        driver->DrawPixmap(pixmap, x, y);
        // The canvas copy takes the clip but not the paint, so the current colour and blend mode
        // have no part in it.
        raster::Pixels(canvas, paint.clip, rgba.data(), width * 4, width, height, x, y);
    }

    // Pixels where OpenGL and the canvas differ in any channel (alpha only
    // when the canvas has it); the first few are printed.
    size_t Differing(int report = 5) {
        const std::vector<uint32_t> gl = testing::ReadSurfacePixels(0, 0, canvas.width, canvas.height);
        size_t count = 0;
        for (int y = 0; y < canvas.height; ++y) {
            for (int x = 0; x < canvas.width; ++x) {
                // The GL rows run from the bottom up and the canvas rows from the top down: on a
                // canvas 200 high, canvas row 0 is compared with GL row 199.
                const uint32_t g = gl[static_cast<size_t>(canvas.height - 1 - y) * canvas.width + x];
                const uint8_t* c = canvas.Pixel(x, y);
                // The canvas stores red, green, blue, alpha as bytes; they are packed with alpha
                // on top and blue at the bottom to line up with the words read back from GL.
                const uint32_t s = (uint32_t{c[3]} << 24) | (uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | c[2];
                const uint32_t mask = canvas.hasAlpha ? 0xFFFFFFFFu : 0x00FFFFFFu;
                if ((g & mask) == (s & mask)) continue;
                // The count goes up for every mismatch, but only the first few add a failure, so a
                // completely wrong image doesn't flood the log.
                if (count++ < static_cast<size_t>(report)) {
                    ADD_FAILURE() << "pixel " << x << "," << y << ": OpenGL " << std::hex << g << ", canvas " << s;
                }
            }
        }
        return count;
    }
    // Differing pixels as a share of those OpenGL drew on (not the background).
    double DifferingShare(uint32_t background) {
        const std::vector<uint32_t> gl = testing::ReadSurfacePixels(0, 0, canvas.width, canvas.height);
        size_t drawn = 0;
        for (uint32_t g : gl) drawn += (g & 0x00FFFFFFu) != background;
        // A report of 0 is needed here: each printed pixel also fails the test, and this measure
        // is for shapes that are allowed a few differences.
        const size_t differing = Differing(0);
        return drawn ? static_cast<double>(differing) / static_cast<double>(drawn) : 0.0;
    }
    // Counts canvas pixels that are not black. Two blank images would match perfectly, so a test
    // can use this to show that something was drawn.
    size_t Lit() const {
        size_t n = 0;
        for (int y = 0; y < canvas.height; ++y) {
            for (int x = 0; x < canvas.width; ++x) {
                const uint8_t* p = canvas.Pixel(x, y);
                n += (p[0] | p[1] | p[2]) != 0;
            }
        }
        return n;
    }

    // A logical coordinate whose window position is, by turns, anywhere, on a
    // pixel centre or border, or within a few 1/512 px of a snapping tie.
    float Coordinate(float logical, int pixels, float margin = 2) {
        // The choice is made in window pixels and scaled at the end. With 640 logical units on 600
        // pixels a unit is about 1.0667, so the pixel centre 100.5 becomes 107.2.
        const float unit = logical / static_cast<float>(pixels);   // logical units per pixel
        std::uniform_real_distribution<float> any(-margin, static_cast<float>(pixels) + margin);
        const float cell = std::floor(any(rng));
        float window = 0;
        switch (rng() % 5) {
        case 0: window = any(rng); break;
        case 1: window = cell + 0.5f; break;
        case 2: window = cell; break;
        case 3: window = cell + static_cast<float>(rng() % 512) / 512.0f; break;
        default:
            // Starts from a pixel border or centre and moves by -4 to 4 steps of 1/1024 px, so at
            // most 1/256 px either way.
            window = cell + (rng() % 2 ? 0.5f : 0.0f) + static_cast<float>(static_cast<int>(rng() % 9) - 4) / 1024.0f;
            break;
        }
        float v = window * unit;
        // Moves the value by up to two neighbouring floats up or down, so that positions meant to
        // be exact also fall just to either side of a rounding decision. The counter runs towards
        // zero from both signs.
        for (int ulps = static_cast<int>(rng() % 5) - 2; ulps != 0; ulps += ulps > 0 ? -1 : 1)
            v = std::nextafter(v, ulps > 0 ? 1e9f : -1e9f);
        return v;
    }
    Vertex RandomVertex(float margin = 2) {
        // The members of a braced list are evaluated from left to right, so x always takes its
        // random numbers before y and the sequence stays repeatable.
        return {Coordinate(projection.width, canvas.width, margin),
                Coordinate(projection.height, canvas.height, margin)};
    }
    void RandomState(bool blends = true) {
        std::uniform_int_distribution<int> byte(0, 255);
        // Alpha is forced to 255 in about one case of three, so fully opaque drawing is common and
        // not a 1 in 256 chance.
        SetColour(static_cast<uint8_t>(byte(rng)), static_cast<uint8_t>(byte(rng)), static_cast<uint8_t>(byte(rng)),
                  static_cast<uint8_t>(rng() % 3 ? byte(rng) : 255));
        // A mode stays for about eight primitives on average before another is picked. Tests that
        // need a fixed mode pass false.
        if (blends && rng() % 8 == 0) SetBlend(kModes[rng() % 5]);
        if (rng() % 200 == 0) {
            // The rectangle is never empty and never leaves the canvas: on a width of 300, x0 is
            // at most 149, and x1 then lies between 150 and 300.
            const int x0 = static_cast<int>(rng() % (canvas.width / 2));
            const int y0 = static_cast<int>(rng() % (canvas.height / 2));
            SetClip({x0, y0, x0 + 1 + static_cast<int>(rng() % (canvas.width - x0)),
                     y0 + 1 + static_cast<int>(rng() % (canvas.height - y0))});
        } else if (rng() % 200 == 0) {
            SetClip({0, 0, canvas.width, canvas.height});
        }
    }

    // Lines of every kind: long ones, the painter's 1 to 30 px spokes,
    // axis-aligned and diagonal ones, and short ones between near-tie positions.
    std::pair<Vertex, Vertex> RandomLine() {
        const float unit = projection.width / static_cast<float>(canvas.width);
        const Vertex a = RandomVertex();
        Vertex b;
        switch (rng() % 4) {
        case 0: b = RandomVertex(); break;   // long, anywhere
        case 1: {                    // the painter's: 1 to 30 px from a centre
            // The angle covers the full circle, so lines of both directions and of every slope
            // come up.
            const double angle = std::uniform_real_distribution<double>(0, 6.283185307179586)(rng);
            const double length = (1 + rng() % 30) * unit;
            b = {static_cast<float>(a.x + std::cos(angle) * length),
                 static_cast<float>(a.y + std::sin(angle) * length)};
            break;
        }
        case 2: {   // axis-aligned and diagonal, both ways
            // The length runs from -30 to 30 pixels and includes 0, so lines whose two ends
            // coincide are drawn too.
            const float d = static_cast<float>(static_cast<int>(rng() % 61) - 30) * unit;
            const int kind = static_cast<int>(rng() % 4);
            // Kind 0 is horizontal, 1 vertical, 2 the diagonal where x and y grow together, and 3
            // the other diagonal.
            b = {a.x + (kind != 1 ? d : 0), a.y + (kind == 1 ? d : kind == 2 ? d : kind == 3 ? -d : 0)};
            break;
        }
        // Coordinate is asked for a place on a strip of 4 pixels, and half the strip is taken off,
        // so the second end lies within about 2 pixels of the first and the offset still has the
        // near-tie values.
        default: b = {a.x + Coordinate(4 * unit, 4, 0) - 2 * unit, a.y + Coordinate(4 * unit, 4, 0) - 2 * unit}; break;
        }
        return {a, b};
    }

    Ref<TGLVela2DDriver> driver;
    Canvas canvas;
    raster::Projection projection;
    raster::Paint paint;
    float lineWidth = 1;
    // A fixed seed makes a failure repeatable. The fixture is built anew for each test, so adding
    // draws to one test doesn't change the shapes of another.
    std::mt19937 rng{20261215};
};

// The surface size in pixels and the logical size that is stretched over it; where they differ,
// positions are scaled separately in x and y.
struct Sheet {
    int width, height;
    float logicalWidth, logicalHeight;
};
// Power-of-two and other sizes, the logical resolution equal to the canvas or not.
constexpr Sheet kSheets[] = {{512, 512, 512, 512}, {500, 300, 500, 300}, {600, 480, 640, 400}, {384, 200, 300.5f, 250}};

// Every destination byte under each mode, for colours and alphas across the range.
TEST_F(GLSoftRaster, BlendModesMatchByteForByte) {
    Open(256, 256, 256, 256);
    std::vector<uint8_t> destination(256 * 256 * 4);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            uint8_t* d = &destination[(y * 256 + x) * 4];
            // Red takes all 256 values along a row and green all 256 down a column, so one
            // full-canvas draw tests a source colour against every destination byte.
            d[0] = static_cast<uint8_t>(x);
            d[1] = static_cast<uint8_t>(y);
            d[2] = static_cast<uint8_t>(x * 7 + y * 3);
            d[3] = 255;
        }
    }
    // The logical size equals the canvas here, so these corners cover all pixels exactly and no
    // edge rule plays a part.
    const std::vector<Vertex> all = {{0, 0}, {256, 0}, {256, 256}, {0, 256}};
    for (int mode : kModes) {
        for (int i = 0; i < 24; ++i) {
            // The destination is laid down again before every draw, because blending has just
            // changed it.
            DrawPixels(destination, 256, 256, 0, 0);
            SetBlend(mode);
            // The first eight alphas are spread evenly and include both ends: 0, 36, 72, 109, 145,
            // 182, 218, 255. The other sixteen are random.
            const uint8_t alpha = i < 8 ? static_cast<uint8_t>(i * 255 / 7) : static_cast<uint8_t>(rng());
            SetColour(static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(i * 11), alpha);
            DrawPolygon(all);
            // Stops at the first bad combination, whose mode and colour are then the ones printed.
            ASSERT_EQ(Differing(), 0u) << "mode " << mode << " colour " << int(paint.rgba[0]) << ","
                                       << int(paint.rgba[1]) << "," << int(paint.rgba[2]) << "," << int(alpha);
        }
    }
}

TEST_F(GLSoftRaster, PointsMatchPixelForPixel) {
    size_t drawn = 0;
    for (const Sheet& sheet : kSheets) {
        Open(sheet.width, sheet.height, sheet.logicalWidth, sheet.logicalHeight);
        for (int i = 0; i < 40000; ++i) {
            RandomState();
            DrawPoint(RandomVertex());
        }
        drawn += 40000;
        EXPECT_EQ(Differing(), 0u) << sheet.width << " x " << sheet.height;
        // Guards against a match between two nearly empty images.
        EXPECT_GT(Lit(), 10000u);
    }
    std::printf("points compared: %zu\n", drawn);
}

TEST_F(GLSoftRaster, ThinLinesMatchPixelForPixel) {
    size_t drawn = 0;
    for (const Sheet& sheet : kSheets) {
        Open(sheet.width, sheet.height, sheet.logicalWidth, sheet.logicalHeight);
        for (int i = 0; i < 30000; ++i) {
            RandomState();
            const auto [a, b] = RandomLine();
            DrawLine(a, b);
        }
        drawn += 30000;
        EXPECT_EQ(Differing(), 0u) << sheet.width << " x " << sheet.height;
    }
    std::printf("lines compared: %zu\n", drawn);
}

// Vertices that are not numbers, infinite or far beyond the canvas (a
// degenerate transform can make them) draw nothing outside the clip
// rectangle and nothing at all where OpenGL drops them.
TEST(SoftRaster, NonFiniteAndFarVerticesStayHarmless) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    Canvas canvas(40, 30);
    const raster::Projection projection{40, 30};
    raster::Paint paint;
    paint.blend = BlendMode::Solid;
    // The clip leaves a border of 5 pixels on every side of the canvas, where a stray write can be
    // seen.
    paint.clip = {5, 5, 35, 25};
    for (float bad : {nan, inf, -inf}) {
        raster::Point(canvas, projection, paint, {bad, 10});
        raster::Line(canvas, projection, paint, {10, 10}, {bad, 12}, 1);
        raster::Line(canvas, projection, paint, {bad, bad}, {20, 12}, 3);
    }
    EXPECT_TRUE(std::all_of(canvas.pixels.begin(), canvas.pixels.end(), [](uint8_t b) { return b == 0 || b == 255; }));
    // Together with the check above this leaves exactly one byte of 255 per pixel, 1200 in all, so
    // no point or line with a bad vertex has lit a colour byte.
    EXPECT_EQ(std::count(canvas.pixels.begin(), canvas.pixels.end(), 255), 40 * 30);   // alpha bytes only

    Texture texture;
    // Two by two texels of four bytes, all 200, so a texel that lands outside the clip would show
    // against the black canvas.
    texture.levels.push_back({2, 2, std::vector<uint8_t>(16, 200)});
    for (float bad : {nan, inf, 1e30f}) {
        raster::Polygon(canvas, projection, paint, std::vector<Vertex>{{0, 0}, {bad, 0}, {bad, bad}, {0, 30}});
        const TexturedVertex quad[4] = {{0, 0, 0, 0}, {bad, 0, 1, 0}, {bad, bad, 1, 1}, {0, 30, 0, bad}};
        raster::TexturedQuad(canvas, projection, paint, texture, quad);
        // The filter changes from one bad value to the next, so both nearest and linear sampling
        // meet such coordinates.
        texture.linear = !texture.linear;
    }
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            // Only the border is checked. Inside the clip a polygon or quad with a bad corner may
            // draw or not.
            if (x < 5 || x >= 35 || y < 5 || y >= 25) {
                EXPECT_EQ(canvas.Pixel(x, y)[0], 0) << x << "," << y;
            }
        }
    }
}

// The blend arithmetic of points and lines for every source byte, alpha and
// canvas byte, against the rule written at the rasteriser (each channel with
// its own values, the alpha byte blended as the canvas has alpha).
TEST(SoftRaster, AlphaAndAdditiveBlendEveryByteByTheRule) {
    // A rounded product of two bytes scaled back to a byte without a division. For 255 and 255 it
    // is (65025 + 254 + 128) >> 8 = 255, so full alpha keeps the source as it is; for 255 and 128
    // it gives 128.
    const auto mul = [](int p, int q) { return (p * q + ((p * q) >> 8) + 128) >> 8; };
    const auto bytes = [](int v, int last) {
        // The three colour channels follow different formulas so that a mixed-up channel shows: 10
        // gives 10, 245 and 80. The last byte is passed separately, since for a source it is the
        // alpha.
        return std::array<uint8_t, 4>{static_cast<uint8_t>(v), static_cast<uint8_t>(255 - v),
                                      static_cast<uint8_t>(v ^ 0x5A), static_cast<uint8_t>(last)};
    };
    // Pixel d + 1 of the row starts as bytes(d, d); a line through the
    // centres of pixels 1 and 257 draws pixels 1 to 256.
    Canvas fresh(258, 1, true);
    for (int d = 0; d < 256; ++d) std::memcpy(fresh.Pixel(d + 1, 0), bytes(d, d).data(), 4);
    const raster::Projection projection{258, 1};
    size_t wrong = 0, checked = 0;
    for (int mode : {BlendMode::Alpha, BlendMode::Additive}) {
        raster::Paint paint;
        paint.blend = mode;
        paint.clip = {0, 0, 258, 1};
        for (int a = 0; a < 256; ++a) {
            for (int src = 0; src < 256; ++src) {
                std::memcpy(paint.rgba, bytes(src, a).data(), 4);
                // Each source starts from an untouched row, and the line and the points get a copy
                // each, so neither blends over the other's result.
                Canvas byLine = fresh, byPoints = fresh;
                raster::Line(byLine, projection, paint, {1.5f, 0.5f}, {257.5f, 0.5f}, 1);
                for (int d = 0; d < 256; ++d) raster::Point(byPoints, projection, paint, {d + 1.5f, 0.5f});
                for (int d = 0; d < 256; ++d) {
                    const auto s = bytes(src, a), t = bytes(d, d);
                    for (int i = 0; i < 4; ++i) {
                        const int rest = mode == BlendMode::Alpha ? mul(t[i], 255 - a) : t[i];
                        // With source 200, alpha 128 and canvas byte 50, the alpha blend wants 100
                        // + 25 = 125 and the additive one 100 + 50 = 150. The limit of 255 matters
                        // for the additive sum, which can go past a byte.
                        const int want = std::min(255, mul(s[i], a) + rest);
                        wrong += byLine.Pixel(d + 1, 0)[i] != want;
                        wrong += byPoints.Pixel(d + 1, 0)[i] != want;
                        checked += 2;
                    }
                }
                // The pixels at both ends of the row start black and must stay so, which shows
                // that the line covers neither the pixel before its start nor the one at its end.
                wrong += byLine.Pixel(0, 0)[0] != 0 || byLine.Pixel(257, 0)[0] != 0;
            }
        }
    }
    EXPECT_EQ(wrong, 0u) << "of " << checked;
}

// Declared here because the image test uses it before its definition.
Texture Mipmapped(Texture texture);

// A texture as the OpenGL driver makes one from an image: power-of-two sides,
// the image in the top-left corner, its last column and row repeated once.
Texture ImageTexture(std::mt19937& rng, int width, int height, bool linear = false) {
    // The sides grow to the next power of two: 9 x 5 becomes 16 x 8. A side that already is one,
    // such as 8, stays and has no spare column or row.
    int tw = 1, th = 1;
    while (tw < width) tw *= 2;
    while (th < height) th *= 2;
    Texture texture;
    texture.linear = linear;
    Texture::Level level{tw, th, std::vector<uint8_t>(static_cast<size_t>(tw) * th * 4, 0)};
    for (int y = 0; y < th; ++y) {
        for (int x = 0; x < tw; ++x) {
            uint8_t* t = &level.texels[(static_cast<size_t>(y) * tw + x) * 4];
            // Fills the image and, where the texture has room, one more column and row, but not
            // the corner where those two meet. The extra texels get random bytes of their own, so
            // sampling one texel too far can change the result; everything beyond stays zero.
            if (x <= width && y <= height && (x < width || y < height)) {
                for (int i = 0; i < 4; ++i) t[i] = static_cast<uint8_t>(rng());
                if (rng() % 4 == 0) t[3] = rng() % 2 ? 255 : 0;   // font-like coverage
            }
        }
    }
    texture.levels.push_back(std::move(level));
    return texture;
}

// An image of width x height drawn with its top-left corner at (x, y), under
// the driver's scale: 1 unit per image pixel.
void ImageQuad(const Texture& texture, int width, int height, float x, float y, TexturedVertex (&quad)[4]) {
    const Texture::Level& l = texture.levels[0];
    // The texture coordinate of the image's edge is its share of the padded side: 9 of 16 texels
    // gives 0.5625. The reciprocal of a power of two is exact, so nothing is lost there.
    const float s1 = static_cast<float>(static_cast<double>(width) * (1.0f / static_cast<float>(l.width)));
    const float t1 = static_cast<float>(static_cast<double>(height) * (1.0f / static_cast<float>(l.height)));
    const float x1 = static_cast<float>(static_cast<double>(x) + width);
    const float y1 = static_cast<float>(static_cast<double>(y) + height);
    // The corners go round the image from the top left by way of the top right, the order GL_QUADS
    // needs for an outline that doesn't cross itself.
    quad[0] = {x, y, 0, 0};
    quad[1] = {x1, y, s1, 0};
    quad[2] = {x1, y1, s1, t1};
    quad[3] = {x, y1, 0, t1};
}

// Rectangles, clearing, pixel copies and unscaled images, nearest or
// filtered and mipmapped (text is drawn as such): the shapes whose pixels are
// exact.
TEST_F(GLSoftRaster, RectsClearsPixelsAndImagesMatchPixelForPixel) {
    size_t rects = 0, clears = 0, copies = 0, images = 0;
    for (const Sheet& sheet : kSheets) {
        Open(sheet.width, sheet.height, sheet.logicalWidth, sheet.logicalHeight);
        // Images are drawn only where a logical unit is one pixel, which holds for the first two
        // sheets; the exact match is asked of unscaled images only.
        const bool unscaled = sheet.logicalWidth == static_cast<float>(sheet.width) &&
                              sheet.logicalHeight == static_cast<float>(sheet.height);
        for (int i = 0; i < 3000; ++i) {
            RandomState();
            switch (rng() % 8) {
            case 0:
                // One in four of these clears and the rest go on to the pixel copy. Clears are
                // thus 1 in 32 of the steps, which leaves enough drawing between them to compare.
                if (rng() % 4 == 0) {
                    ClearTo(static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()));
                    ++clears;
                    break;
                }
                [[fallthrough]];
            case 1: {
                const int w = 1 + static_cast<int>(rng() % 40), h = 1 + static_cast<int>(rng() % 40);
                std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
                for (uint8_t& b : rgba) b = static_cast<uint8_t>(rng());
                // Positions run from 20 before the canvas to 19 past it, so copies of up to 40
                // pixels hang over all four edges or miss the canvas.
                DrawPixels(rgba, w, h, static_cast<int>(rng() % (canvas.width + 40)) - 20,
                           static_cast<int>(rng() % (canvas.height + 40)) - 20);
                ++copies;
                break;
            }
            case 2:
            case 3: {
                if (!unscaled) break;
                const int w = 1 + static_cast<int>(rng() % 24), h = 1 + static_cast<int>(rng() % 24);
                // Fonts of the filtered style are linear and mipmapped.
                const bool filtered = rng() % 2 == 0;
                Texture texture = ImageTexture(rng, w, h, filtered);
                if (filtered) texture = Mipmapped(std::move(texture));
                // Half of the positions are whole units, as for text on the pixel grid, and half
                // fall anywhere. The margin of 30 is larger than the largest image, so some lie
                // wholly outside.
                const float x = rng() % 2 ? std::floor(Coordinate(projection.width, canvas.width, 30))
                                          : Coordinate(projection.width, canvas.width, 30);
                const float y = rng() % 2 ? std::floor(Coordinate(projection.height, canvas.height, 30))
                                          : Coordinate(projection.height, canvas.height, 30);
                TexturedVertex quad[4];
                ImageQuad(texture, w, h, x, y, quad);
                DrawTexturedQuad(texture, quad);
                ++images;
                break;
            }
            default: {
                // The two corners come in no order, so the rectangle may be mirrored in x or y and
                // its outline may turn either way; both sides must fill it alike.
                const Vertex a = RandomVertex(10), b = RandomVertex(10);
                DrawPolygon({{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}});
                ++rects;
                break;
            }
            }
        }
        EXPECT_EQ(Differing(), 0u) << sheet.width << " x " << sheet.height;
    }
    std::printf("rects %zu, clears %zu, pixel copies %zu, images %zu compared\n", rects, clears, copies, images);
}

// With an alpha channel the canvas keeps what OpenGL's RGBA framebuffer
// keeps: the alpha byte blended like the colour bytes.
TEST_F(GLSoftRaster, AlphaChannelMatchesAnRGBAFramebuffer) {
    Open(300, 200, 300, 200, GRAPHICS_ALPHABUFFER);
    GLint alphaBits = 0;
    glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
    // Without alpha bits in the framebuffer the comparison of the alpha byte would mean nothing.
    ASSERT_GT(alphaBits, 0);
    for (int i = 0; i < 20000; ++i) {
        RandomState();
        switch (rng() % 6) {
        case 0: {
            const Vertex a = RandomVertex(10), b = RandomVertex(10);
            DrawPolygon({{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}});
            break;
        }
        case 1: {
            const Texture texture = ImageTexture(rng, 9, 5);
            TexturedVertex quad[4];
            // The position is rounded down to whole units, and this canvas has one unit per pixel.
            ImageQuad(texture, 9, 5, std::floor(Coordinate(projection.width, canvas.width, 10)),
                      std::floor(Coordinate(projection.height, canvas.height, 10)), quad);
            DrawTexturedQuad(texture, quad);
            break;
        }
        case 2: {
            const auto [a, b] = RandomLine();
            DrawLine(a, b);
            break;
        }
        default: DrawPoint(RandomVertex()); break;
        }
    }
    // The canvas has alpha here, so Differing compares all four channels.
    EXPECT_EQ(Differing(), 0u);
}

// A mipmapped texture: each level the one before halved by averaging 2 x 2
// texels (how the driver's levels are made does not matter here: the levels
// are handed over as they are).
Texture Mipmapped(Texture texture) {
    // Stops once both sides are 1, so 16 x 8 gives 8 x 4, 4 x 2, 2 x 1 and 1 x 1, five levels with
    // the first.
    while (texture.levels.back().width > 1 || texture.levels.back().height > 1) {
        // This refers into the vector, so it must not be used after the push_back below, which may
        // move the levels. It is taken afresh in each round.
        const Texture::Level& from = texture.levels.back();
        Texture::Level to{std::max(1, from.width / 2), std::max(1, from.height / 2), {}};
        to.texels.resize(static_cast<size_t>(to.width) * to.height * 4);
        for (int y = 0; y < to.height; ++y)
            for (int x = 0; x < to.width; ++x)
                for (int i = 0; i < 4; ++i) {
                    int sum = 0;
                    for (int k = 0; k < 4; ++k) {
                        // The low bit of k picks the column and the high bit the row. The limit
                        // matters once a side is down to 1: from 2 x 1 to 1 x 1 the only row is
                        // read twice, and the average still divides by 4.
                        const int fx = std::min(from.width - 1, 2 * x + (k & 1));
                        const int fy = std::min(from.height - 1, 2 * y + (k >> 1));
                        sum += from.texels[(static_cast<size_t>(fy) * from.width + fx) * 4 + i];
                    }
                    // Adding 2 rounds to nearest with halves up: a sum of 42 gives 11, not 10.
                    to.texels[(static_cast<size_t>(y) * to.width + x) * 4 + i] = static_cast<uint8_t>((sum + 2) / 4);
                }
        texture.levels.push_back(std::move(to));
    }
    return texture;
}

// Ovals, polygons, wide lines and rotated, scaled, filtered or mipmapped
// images, where the rasteriser comes close to Mesa: the share of differing
// pixels (of those OpenGL drew) is measured per kind and bounded. Measured
// with this seed (2 000 of each kind on two sheets): ovals 0, polygons
// 0.0029 %, wide lines 0, rotated and scaled images 0.0056 %, filtered images
// 0.095 %, mipmapped images 0.0026 %, mipmapped filtered images 4.6 % (llvmpipe
// blends mipmap levels in its own way, not reproduced).
TEST_F(GLSoftRaster, OtherShapesStayCloseToOpenGL) {
    struct Kind {
        const char* name;
        // A fraction and not a percentage: 1e-4 allows one differing pixel in 10 000 drawn ones.
        double bound;
        std::function<void(GLSoftRaster&)> draw;
    };
    // Draws an image turned by any angle and scaled by 0.2 to 3 about its own top-left corner,
    // then moved to a random place. Scales well below 1 bring the smaller mipmap levels into use.
    const auto quad = [](GLSoftRaster& t, bool linear, bool mip) {
        const int w = 2 + static_cast<int>(t.rng() % 40), h = 2 + static_cast<int>(t.rng() % 40);
        Texture texture = ImageTexture(t.rng, w, h, linear);
        if (mip) texture = Mipmapped(std::move(texture));
        TexturedVertex q[4];
        const Vertex at = t.RandomVertex(20);
        ImageQuad(texture, w, h, 0, 0, q);
        const double angle = std::uniform_real_distribution<double>(0, 6.283185307179586)(t.rng);
        const double scale = std::uniform_real_distribution<double>(0.2, 3)(t.rng);
        for (TexturedVertex& v : q) {
            // Both old coordinates are taken out first, because the new y needs the old x, which
            // the next line overwrites.
            const double x = v.x * scale, y = v.y * scale;
            v.x = static_cast<float>(at.x + x * std::cos(angle) - y * std::sin(angle));
            v.y = static_cast<float>(at.y + x * std::sin(angle) + y * std::cos(angle));
        }
        t.DrawTexturedQuad(texture, q);
    };
    const Kind kinds[] = {
        {"ovals", 1e-5, [](GLSoftRaster& t) {
             const Vertex c = t.RandomVertex(10);
             const float rx = 1 + static_cast<float>(t.rng() % 60), ry = 1 + static_cast<float>(t.rng() % 60);
             // The number of corners grows with the size, is at least 12 and is cut to a multiple
             // of 4, so the outline touches its furthest points on both axes: radii 10 and 13 give
             // 23, cut to 20.
             const int n = std::max(12, static_cast<int>(rx + ry)) & ~3;
             std::vector<Vertex> v;
             for (int i = 0; i < n; ++i) {
                 const double a = i * 6.283185307179586 / n;
                 v.push_back({static_cast<float>(c.x + std::cos(a) * rx), static_cast<float>(c.y - std::sin(a) * ry)});
             }
             t.DrawPolygon(v);
         }},
        {"polygons", 1e-4, [](GLSoftRaster& t) {
             const Vertex c = t.RandomVertex(10);
             // Three to eight corners within about 40 units of a centre, in random order, so the
             // outline may be concave or cross itself.
             std::vector<Vertex> v(3 + t.rng() % 6);
             for (Vertex& p : v) {
                 p = {c.x + static_cast<float>(t.rng() % 81) - 40.5f, c.y + static_cast<float>(t.rng() % 81) - 40.25f};
             }
             t.DrawPolygon(v);
         }},
        {"wide lines", 1e-5, [](GLSoftRaster& t) {
             const auto [a, b] = t.RandomLine();
             // Widths are whole numbers from 2 to 8; the thin-line test covers width 1.
             t.DrawLine(a, b, static_cast<float>(2 + t.rng() % 7));
         }},
        {"rotated and scaled images", 2e-4, [&](GLSoftRaster& t) { quad(t, false, false); }},
        {"filtered images", 2e-3, [&](GLSoftRaster& t) { quad(t, true, false); }},
        {"mipmapped images", 1e-4, [&](GLSoftRaster& t) { quad(t, false, true); }},
        {"mipmapped filtered images", 6e-2, [&](GLSoftRaster& t) { quad(t, true, true); }},
    };
    for (const Kind& kind : kinds) {
        double worst = 0;
        for (const Sheet& sheet : {kSheets[1], kSheets[2]}) {
            Open(sheet.width, sheet.height, sheet.logicalWidth, sheet.logicalHeight);
            // A background that is not black lets black drawn pixels count as drawn. It is cleared
            // before RandomState can narrow the clip, so it covers the whole canvas.
            ClearTo(1, 2, 3);
            for (int i = 0; i < 1000; ++i) {
                RandomState();
                kind.draw(*this);
            }
            // The bound applies to the worse of the two sheets, one unscaled and one scaled, so a
            // good result on one can't hide a bad one on the other.
            worst = std::max(worst, DifferingShare(0x010203));
        }
        std::printf("%s: %.4f %% of the drawn pixels differ\n", kind.name, 100 * worst);
        EXPECT_LE(worst, kind.bound) << kind.name;
    }
}

}  // namespace
}  // namespace kestrel
