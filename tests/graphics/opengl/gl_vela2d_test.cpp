// The OpenGL 2D driver on a real context (SDL's offscreen driver on Mesa):
// pixels read back with GrabPixmap.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "graphics/image_font.h"
#include "graphics/opengl/gl_api.h"
#include "graphics/opengl/gl_vela2d.h"
#include "graphics/vela2d.h"
#include "graphics/window/window.h"
#include "images/pixmap.h"
#include "runtime/errors.h"
#include "runtime/maths.h"
#include "tests/graphics/opengl/gl_test_fixture.h"

namespace kestrel {
namespace {

// The surface is a square of this side; expected values such as kSize - 128 are worked out from
// it.
constexpr int kSize = 512;
// Masks the alpha byte off a 0xAARRGGBB pixel, so that comparisons look at colour alone.
constexpr uint32_t kRGB = 0x00FFFFFF;

// Lets GLTest bring up the video driver, then selects the 2D driver in place of the plain OpenGL
// one and opens a graphics of kSize x kSize on it. The order matters: OpenGraphics uses the driver
// that is selected when it is called.
class GLRenderer : public testing::GLTest {
protected:
    void SetUp() override {
        testing::GLTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the rest would run with no video driver.
        if (HasFatalFailure()) return;
        StartGLVela2DModule();
        SelectGraphicsDriver(GLVela2DDriverInstance(), GRAPHICS_BACKBUFFER);
        graphics = std::dynamic_pointer_cast<TVela2DGraphics>(OpenGraphics(kSize, kSize, 0, 0, 0));
        ASSERT_NE(graphics, nullptr);
        ASSERT_EQ(TVela2DGraphics::Current(), graphics);
        GLVela2DDriverInstance()->SetBatching(true);
    }
    // Batching is a setting of the driver instance, which outlives the test, so it is switched
    // back on here for a test that ended while it was off.
    void TearDown() override {
        GLVela2DDriverInstance()->SetBatching(true);
        testing::GLTest::TearDown();
    }

    static Ref<TPixmap> GrabAll() { return GrabPixmap(0, 0, kSize, kSize); }

    // Pixels whose colour differs from the background, as "x,y" strings.
    static std::vector<std::string> LitPixels(const Ref<TPixmap>& p, uint32_t background = 0) {
        std::vector<std::string> lit;
        // Scans row by row from the top, so front() is the leftmost pixel of the first lit row and
        // back() the rightmost of the last. Only the pixel is masked, so background must be passed
        // without alpha bits.
        for (int y = 0; y < p->height; ++y)
            for (int x = 0; x < p->width; ++x)
                if ((p->ReadPixel(x, y) & kRGB) != background) lit.push_back(std::to_string(x) + "," + std::to_string(y));
        return lit;
    }

    Ref<TVela2DGraphics> graphics;
};

// Were the grab bottom-up as OpenGL reads it, the point would turn up at row 512 - 1 - 20 = 491
// instead of 20.
TEST_F(GLRenderer, PlotLightsExactlyItsPixelAndGrabIsTopDown) {
    SetColor(255, 0, 0);
    Plot(10, 20);
    auto pixels = GrabAll();
    EXPECT_THAT(LitPixels(pixels), ::testing::ElementsAre("10,20"));
    EXPECT_EQ(pixels->ReadPixel(10, 20) & kRGB, 0xFF0000u);
    EXPECT_EQ(pixels->format, PIXEL_RGBA8888);
}

TEST_F(GLRenderer, LineLeavesOutItsLastPixelUnlessAsked) {
    DrawLine(0, 0, 8, 0, 0);
    EXPECT_THAT(LitPixels(GrabAll()), ::testing::ElementsAre("0,0", "1,0", "2,0", "3,0", "4,0", "5,0", "6,0", "7,0"));
    Cls();
    // With the last argument 1 the end point is drawn too: columns 0 to 8, nine pixels instead of
    // eight.
    DrawLine(0, 0, 8, 0, 1);
    EXPECT_EQ(LitPixels(GrabAll()).size(), 9u);
    EXPECT_NE(GrabPixmap(8, 0, 1, 1)->ReadPixel(0, 0) & kRGB, 0u);
}

TEST_F(GLRenderer, RectCoversExactlyItsPixels) {
    // The origin is added to the rectangle's position: the first pixel is (100 + 2, 50 + 3) =
    // (102, 53), the last (102 + 5 - 1, 53 + 4 - 1) = (106, 56), and 5 * 4 = 20 are lit.
    SetOrigin(100, 50);
    DrawRect(2, 3, 5, 4);
    auto lit = LitPixels(GrabAll());
    ASSERT_EQ(lit.size(), 20u);
    EXPECT_EQ(lit.front(), "102,53");
    EXPECT_EQ(lit.back(), "106,56");
}

TEST_F(GLRenderer, ViewportScissorsAndClsClearsOnlyIt) {
    SetViewport(64, 64, 64, 64);
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    // OpenGL counts the box from the bottom edge, so a viewport 64 rows down and 64 high starts at
    // 512 - 64 - 64 = 384.
    EXPECT_THAT(box, ::testing::ElementsAre(64, kSize - 128, 64, 64));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    SetClsColor(0, 255, 0);
    Cls();
    auto pixels = GrabAll();
    auto lit = LitPixels(pixels);
    ASSERT_EQ(lit.size(), 64u * 64u);
    EXPECT_EQ(lit.front(), "64,64");
    EXPECT_EQ(lit.back(), "127,127");
    EXPECT_EQ(pixels->ReadPixel(64, 64) & kRGB, 0x00FF00u);

    // A viewport over the whole surface needs no clipping, and the driver is expected to turn the
    // scissor test off for it.
    SetViewport(0, 0, kSize, kSize);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(GLRenderer, ColourAndAlphaAreClampedToBytes) {
    SetBlend(BlendMode::Solid);
    // Alpha is scaled to a byte by truncation, not rounding: 0.999 * 255 = 254.7 gives 254 and 0.5
    // * 255 = 127.5 gives 127. Values outside 0 to 1 are clamped, and NaN counts as 0.
    struct Case {
        float alpha;
        GLubyte expected;
    } cases[] = {{1.5f, 255}, {-1.0f, 0}, {0.999f, 254}, {0.5f, 127}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases) {
        // Red 300 and green -5 lie outside a byte and must come out as 255 and 0, while 128 passes
        // unchanged.
        SetColor(300, -5, 128);
        SetAlpha(c.alpha);
        DrawRect(0, 0, 1, 1);   // a shape makes the colour OpenGL's current one
        GLfloat current[4];
        glGetFloatv(GL_CURRENT_COLOR, current);
        EXPECT_EQ(current[0], 1.0f) << c.alpha;
        EXPECT_EQ(current[1], 0.0f) << c.alpha;
        EXPECT_EQ(std::lround(current[2] * 255), 128) << c.alpha;
        EXPECT_EQ(std::lround(current[3] * 255), c.expected) << c.alpha;
    }
}

TEST_F(GLRenderer, AlphaBlendAtOneReplacesAndMaskDropsLowAlpha) {
    SetClsColor(0, 0, 255);
    Cls();
    SetBlend(BlendMode::Alpha);
    SetColor(0, 255, 0);
    SetAlpha(1);
    Plot(1, 1);
    SetAlpha(0.5f);
    Plot(2, 1);
    SetBlend(BlendMode::Mask);
    SetAlpha(0.4f);
    Plot(3, 1);
    SetAlpha(0.6f);
    Plot(4, 1);
    auto p = GrabPixmap(0, 0, 8, 2);
    EXPECT_EQ(p->ReadPixel(1, 1) & kRGB, 0x00FF00u);
    // Alpha 0.5 becomes 127 of 255, so green over blue gives about 127 green and 255 - 127 = 128
    // blue. The tolerance of 1 leaves room for the rounding of the blend.
    const uint32_t mixed = p->ReadPixel(2, 1) & kRGB;
    EXPECT_NEAR((mixed >> 8) & 0xFF, 127, 1);
    EXPECT_NEAR(mixed & 0xFF, 128, 1);
    EXPECT_EQ(p->ReadPixel(3, 1) & kRGB, 0x0000FFu) << "alpha below 0.5 is not drawn";
    EXPECT_EQ(p->ReadPixel(4, 1) & kRGB, 0x00FF00u) << "Mask does not blend";
}

TEST_F(GLRenderer, BlendStateIsCachedUntilTheContextIsReset) {
    SetBlend(BlendMode::Alpha);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    // Changing OpenGL directly leaves the driver's remembered mode at Alpha, which makes it
    // visible whether the next SetBlend issues any call.
    glDisable(GL_BLEND);   // behind the driver's back
    SetBlend(BlendMode::Alpha);
    EXPECT_FALSE(glIsEnabled(GL_BLEND)) << "the same mode again issues nothing";
    // Resetting drops the remembered state, so the following SetBlend has to issue its calls even
    // though the mode is the same as before.
    GLVela2DDriverInstance()->ResetGLContext(graphics);
    SetBlend(BlendMode::Alpha);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    SetBlend(BlendMode::Mask);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
}

TEST_F(GLRenderer, OvalVertexCountsAndCoverage) {
    // The expected counts fit the sum of the two radii, rounded down to a multiple of 4 and never
    // below 12: 20 x 20 gives 10 + 10 = 20, while 6 x 6 gives only 6 and is raised to 12.
    EXPECT_EQ(OvalVertexCount(0, 0, 4, 4), 12);
    EXPECT_EQ(OvalVertexCount(0, 0, 20, 20), 20);   // radius 10
    EXPECT_EQ(OvalVertexCount(0, 0, 6, 6), 12);     // radius 3
    EXPECT_EQ(OvalVertexCount(0, 0, 30, 12), 20);   // 15 + 6 = 21, down to a multiple of 4
    EXPECT_EQ(OvalVertexCount(10, 0, 0, 10), 12);   // reversed corners count by size

    // The ellipse touches the middle of each side of its 40 x 20 box but not the corners, so
    // centre and left end must be lit and two opposite corners dark.
    DrawOval(100, 100, 40, 20);
    auto p = GrabPixmap(100, 100, 40, 20);
    EXPECT_NE(p->ReadPixel(20, 10) & kRGB, 0u) << "centre";
    EXPECT_NE(p->ReadPixel(1, 10) & kRGB, 0u) << "left end";
    EXPECT_EQ(p->ReadPixel(0, 0) & kRGB, 0u) << "corner outside the ellipse";
    EXPECT_EQ(p->ReadPixel(39, 19) & kRGB, 0u);
}

TEST_F(GLRenderer, PolyFillsAndRejectsTooFewPoints) {
    const float triangle[] = {0, 0, 10, 0, 0, 10};
    SetOrigin(20, 20);
    DrawPoly(triangle);
    // Pixel (21, 21) is (1, 1) from the origin and inside the triangle; (29, 29) is (9, 9), well
    // beyond its slanted edge where x + y = 10.
    EXPECT_NE(GrabPixmap(21, 21, 1, 1)->ReadPixel(0, 0) & kRGB, 0u);
    EXPECT_EQ(GrabPixmap(29, 29, 1, 1)->ReadPixel(0, 0) & kRGB, 0u);
    Cls();
    // Four floats are two points, and five are two points and a lone coordinate. Both fall short
    // of the three points a polygon needs, so nothing may be drawn.
    DrawPoly(std::span<const float>(triangle, 4));
    DrawPoly(std::span<const float>(triangle, 5));
    EXPECT_TRUE(LitPixels(GrabAll()).empty());
}

TEST_F(GLRenderer, DrawPixmapCopiesTopDownAtItsPosition) {
    auto p = CreatePixmap(3, 2, PIXEL_RGBA8888, 4);
    // Six different colours, none of them black, so that a flipped row, a mirrored column or
    // swapped channels would show and each pixel counts as lit.
    const uint32_t colours[6] = {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC, 0xFFDDEEFF, 0xFF010203};
    for (int i = 0; i < 6; ++i) p->WritePixel(i % 3, i / 3, colours[i]);
    SetBlend(BlendMode::Alpha);
    DrawPixmap(p, 5, 7);
    auto back = GrabPixmap(5, 7, 3, 2);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(back->ReadPixel(i % 3, i / 3) & kRGB, colours[i] & kRGB) << i;
    EXPECT_EQ(LitPixels(GrabAll()).size(), 6u);
    EXPECT_TRUE(glIsEnabled(GL_BLEND)) << "the blend mode comes back";
}

TEST_F(GLRenderer, TexturesArePowersOfTwoWithARepeatedBorder) {
    EXPECT_EQ(NextPowerOfTwo(-3), 1);
    EXPECT_EQ(NextPowerOfTwo(1), 1);
    EXPECT_EQ(NextPowerOfTwo(10), 16);
    EXPECT_EQ(NextPowerOfTwo(64), 64);
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // The width must halve twice to reach maxSize. The height goes from 3 to 1 in the first step
    // and is held at 1 in the second rather than reaching 0.
    int32_t w = 4 * maxSize, h = 3;
    FitTextureSize(w, h);
    EXPECT_EQ(w, maxSize);
    EXPECT_EQ(h, 1) << "both dimensions halve together";

    auto p = CreatePixmap(10, 10, PIXEL_RGBA8888, 4);
    // Red holds the column and green the row, each times 20, so every texel tells where it came
    // from; (9, 9) has 180 in both.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) p->WritePixel(x, y, 0xFF000000u | (x * 20u << 16) | (y * 20u << 8));
    auto frame = TGLImageFrame::CreateFromPixmap(p, 0);
    ASSERT_NE(frame, nullptr);
    // u1 and v1 are the share of the texture that the image fills: 10 of 16 texels, or 0.625.
    EXPECT_EQ(frame->u1, 10.0f / 16);
    EXPECT_EQ(frame->v1, 10.0f / 16);
    glBindTexture(GL_TEXTURE_2D, frame->name);
    GLint tw = 0, th = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &th);
    EXPECT_EQ(tw, 16);
    EXPECT_EQ(th, 16);
    std::vector<uint8_t> texels(16 * 16 * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // Reorders the R, G, B, A bytes of a texel into 0xAARRGGBB, the form ReadPixel returns.
    auto texel = [&](int x, int y) {
        const uint8_t* t = &texels[(y * 16 + x) * 4];
        return uint32_t(t[3]) << 24 | uint32_t(t[0]) << 16 | uint32_t(t[1]) << 8 | t[2];
    };
    // The extra column and row keep a filtered sample at the image's edge from mixing in the
    // unused part of the texture.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(texel(i, i), p->ReadPixel(i, i));
        EXPECT_EQ(texel(10, i), p->ReadPixel(9, i)) << "column 10 repeats the last column";
        EXPECT_EQ(texel(i, 10), p->ReadPixel(i, 9)) << "row 10 repeats the last row";
    }
    EXPECT_EQ(texel(10, 10), p->ReadPixel(9, 9));

    // 8 x 16 is already a power of two each way, so there is no padding and the coordinates run to
    // 1. A pixmap without width yields no frame at all.
    auto exact = TGLImageFrame::CreateFromPixmap(CreatePixmap(8, 16, PIXEL_RGB888, 4), 0);
    ASSERT_NE(exact, nullptr);
    EXPECT_EQ(exact->u1, 1.0f);
    EXPECT_EQ(exact->v1, 1.0f);
    EXPECT_EQ(TGLImageFrame::CreateFromPixmap(CreatePixmap(0, 4, PIXEL_RGBA8888, 4), 0), nullptr);
}

TEST_F(GLRenderer, TexturesOfDestroyedFramesAreDeletedAtTheNextCreation) {
    auto pixmap = CreatePixmap(4, 4, PIXEL_RGBA8888, 4);
    auto frame = TGLImageFrame::CreateFromPixmap(pixmap, IMAGE_FILTERED | IMAGE_MIPMAPPED);
    ASSERT_NE(frame, nullptr);
    const GLuint name = static_cast<GLuint>(frame->name);
    EXPECT_TRUE(glIsTexture(name));
    GLint levels = 0;
    glBindTexture(GL_TEXTURE_2D, name);
    // Level 2 of a 4 x 4 texture is 1 x 1 (4, 2, 1). The variable receives the width of that
    // level, not a number of levels.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &levels);
    EXPECT_EQ(levels, 1) << "mipmap levels down to 1 x 1";
    // Dropping the last reference destroys the frame, but its texture name stays valid until
    // CreateFromPixmap next runs and works off the queue.
    frame = nullptr;
    EXPECT_TRUE(glIsTexture(name)) << "only queued";
    auto next = TGLImageFrame::CreateFromPixmap(pixmap, 0);
    EXPECT_FALSE(glIsTexture(name));
}

TEST_F(GLRenderer, TextTakesTheDrawingColourGlyphByGlyph) {
    SetClsColor(0, 0, 64);
    Cls();
    SetBlend(BlendMode::Alpha);
    SetColor(255, 200, 0);
    DrawText("AB", 4, 10);
    auto p = GrabAll();
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Glyphs start at the space, so 'A' is 65 - 32 = 33 and 'B' is 34. The bitmap stores
            // 96 bytes per pixel row, one for each glyph, with the lowest bit leftmost.
            const int glyph = x < 8 ? 33 : 34;
            const bool lit = (kestrelFontBitmap[96 * y + glyph] >> (x % 8)) & 1;
            ASSERT_EQ(p->ReadPixel(4 + x, 10 + y) & kRGB, lit ? 0xFFC800u : 0x000040u) << x << "," << y;
        }
    }
    // Nothing outside the two quads changed.
    size_t outside = 0;
    // Two glyphs of 8 x 16 drawn at (4, 10) cover columns 4 to 19 and rows 10 to 25; the rest must
    // still show the clear colour.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if ((x < 4 || x >= 20 || y < 10 || y >= 26) && (p->ReadPixel(x, y) & kRGB) != 0x000040u) ++outside;
    EXPECT_EQ(outside, 0u);
    // 32 characters of 8 pixels each.
    EXPECT_EQ(MeasureTextWidth("Finished : Press any key to Quit"), 256);
}

TEST_F(GLRenderer, FlipDrawsWhatIsBatchedBeforePresenting) {
    SetColor(0, 255, 0);
    Plot(30, 40);
    Flip(0);
    // Read the surface directly, past the renderer: the point must already be there.
    EXPECT_EQ(testing::SurfacePixel(30, 40) & kRGB, 0x00FF00u);
}

// A scene that exercises every reason to end a batch: colour and alpha changes
// (which must not end one), blend modes, viewports, line widths, rotation,
// points at pixel centres and off them, lines with and without their last pixel.
void DrawRandomScene(uint32_t seed) {
    // Every choice comes from this generator, so the same seed repeats the same calls. The
    // batching comparison depends on that: nothing here may vary with the batching mode.
    std::mt19937 random(seed);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    auto integer = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    SetClsColor(10, 20, 30);
    Cls();
    SetColor(255, 255, 255);
    for (int i = 0; i < 4000; ++i) {
        // Only 7 in 100 rounds touch blend mode, viewport, rotation, line width or origin, which
        // leaves runs of shapes long enough to be batched.
        const int what = integer(0, 99);
        if (what < 2) SetBlend(integer(1, 5));
        else if (what < 3) SetViewport(integer(0, 200), integer(0, 200), integer(50, 300), integer(50, 300));
        else if (what < 4) SetViewport(0, 0, kSize, kSize);
        else if (what < 5) SetRotation(integer(0, 3) == 0 ? uniform(0, 360) : 0);
        else if (what < 6) SetLineWidth(integer(0, 4) == 0 ? 2.0f : 1.0f);
        else if (what < 7) SetOrigin(float(integer(0, 100)), float(integer(0, 100)));
        // Red reaches past both ends of a byte, and alpha below past 1, so clamping is exercised
        // in both modes as well.
        if (integer(0, 2) == 0) SetColor(integer(-20, 280), integer(0, 255), integer(0, 255));
        if (integer(0, 9) == 0) SetAlpha(uniform(0, 1.2f));
        const float cx = float(integer(0, kSize)), cy = float(integer(0, kSize));
        switch (integer(0, 4)) {
        case 0:   // the painter's arms: whole-number ends, last pixel on
            DrawLine(cx, cy, cx + integer(-30, 30), cy + integer(-30, 30), 1);
            break;
        case 1:
            DrawLine(uniform(-10, kSize + 10), uniform(-10, kSize + 10), uniform(-10, kSize + 10),
                     uniform(-10, kSize + 10), integer(0, 1));
            break;
        case 2:   // the painter's core: points anywhere inside pixels
            Plot(uniform(-2, kSize + 2), uniform(-2, kSize + 2));
            break;
        case 3:
            Plot(cx, cy);
            break;
        default:
            if (integer(0, 20) == 0) DrawRect(cx, cy, 5, 3);
            else Plot(cx + 0.5f, cy);   // on a pixel edge
            break;
        }
    }
    // Puts the state back for the next scene. The viewport matters most: Cls clears only the
    // viewport, so a small one left behind would keep old pixels on the surface.
    SetBlend(BlendMode::Mask);
    SetViewport(0, 0, kSize, kSize);
    SetRotation(0);
    SetLineWidth(1);
    SetOrigin(0, 0);
    SetAlpha(1);
}

// The painter's pattern: fans of lines from a cell centre, each with its last
// pixel, in colours changing per line, and a disc of points off pixel centres.
void DrawGalaxyLikeScene(uint32_t seed) {
    std::mt19937 random(seed);
    SetClsColor(255, 0, 255);
    Cls();
    SetBlend(BlendMode::Alpha);
    for (int cell = 0; cell < 4; ++cell) {
        const int cellX = (cell % 2) * 256, cellY = (cell / 2) * 256;
        SetViewport(cellX, cellY, 256, 256);
        SetOrigin(float(cellX), float(cellY));
        // 2401 lines in steps of a tenth of a degree, from -120 to 120 around the cell's own
        // angle. The length falls from 100 in the middle to 100 - 1200 / 40 = 70 at both ends, and
        // trunc makes the end points whole numbers.
        for (int i = -1200; i <= 1200; ++i) {
            const double angle = i / 10.0 + cell * 37;
            const double length = 100 - std::abs(i) / 40.0;
            SetColor(int(random() % 256), int(random() % 256), int(random() % 256));
            DrawLine(128, 128, float(128 + std::trunc(SinDeg(angle) * length)),
                     float(128 - std::trunc(CosDeg(angle) * length)), 1);
        }
        // The angle advances by 0.7 degrees and the radius by 0.3 pixels up to 19.8, which gives
        // 515 * 67 = 34505 points per cell, many of them on the same pixels.
        for (int a = 0; a <= 3600; a += 7) {
            for (int j = 0; j <= 200; j += 3) {
                SetColor(255, int(random() % 256), 0);
                Plot(float(128 + SinDeg(a / 10.0) * (j / 10.0)), float(128 - CosDeg(a / 10.0) * (j / 10.0)));
            }
        }
    }
    SetBlend(BlendMode::Mask);
    SetViewport(0, 0, kSize, kSize);
    SetOrigin(0, 0);
}

TEST_F(GLRenderer, BatchedAndUnbatchedSubmissionGiveIdenticalPixels) {
    struct Scene {
        void (*draw)(uint32_t);
        uint32_t seed;
    } scenes[] = {{DrawRandomScene, 1}, {DrawRandomScene, 2}, {DrawRandomScene, 3}, {DrawGalaxyLikeScene, 4}};
    for (const Scene& scene : scenes) {
        const uint32_t seed = scene.seed;
        // The unbatched run is the reference; the same seed is then drawn again with batching on.
        GLVela2DDriverInstance()->SetBatching(false);
        scene.draw(seed);
        auto reference = GrabAll();
        GLVela2DDriverInstance()->SetBatching(true);
        scene.draw(seed);
        auto batched = GrabAll();
        int differ = 0;
        std::string first;
        // Compares whole pixels, alpha included. differ++ == 0 is true just once, so first keeps
        // the topmost, leftmost difference.
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (reference->ReadPixel(x, y) != batched->ReadPixel(x, y) && differ++ == 0)
                    first = std::to_string(x) + "," + std::to_string(y);
        EXPECT_EQ(differ, 0) << "seed " << seed << ", first at " << first;
        // Two blank images would also be identical, so the reference must hold over 10000 pixels
        // that differ from its bottom left one, which stands for the background.
        EXPECT_GT(LitPixels(reference, reference->ReadPixel(0, kSize - 1) & kRGB).size(), 10000u)
            << "the scene draws something";
    }
}

}  // namespace
}  // namespace kestrel
