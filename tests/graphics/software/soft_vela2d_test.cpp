// The software 2D driver: its canvas against the OpenGL driver on Mesa (the
// oracle, suites GL*), the rasterising thread against rasterising at once, and
// what it does without any window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "graphics/graphics.h"
#include "graphics/opengl/gl_vela2d.h"
#include "graphics/software/soft_vela2d.h"
#include "graphics/vela2d.h"
#include "graphics/window/window.h"
#include "images/pixmap.h"
#include "tests/graphics/opengl/gl_test_fixture.h"

namespace kestrel {
namespace {

// Draws seeded random scenes twice, with two drivers or in the two modes of the software driver,
// then grabs both canvases and compares them pixel by pixel. DrawScene, DrawGalaxyLike and
// DrawOverdraw take their choices from a generator seeded by their argument, so the same seed
// repeats the same calls. They finish by restoring the blend mode, viewport and alpha, because
// renderer state carries over to whatever is drawn next. Further tests check grabbing, clipping,
// closing and, with windows on, what Flip puts on the screen. The driver's window and thread
// switches outlive a test as well, so the fixtures that change them set them back in TearDown.
constexpr int kWidth = 320, kHeight = 240;

// A picture with varied colours and alpha, some of it below the mask threshold.
Ref<TPixmap> RandomPixmap(std::mt19937& random, int w, int h) {
    Ref<TPixmap> p = CreatePixmap(w, h, PIXEL_RGBA8888, 4);
    // Takes w * h numbers from the caller's generator, so changing the size or this loop shifts
    // the choices the scene makes afterwards. One number fills a whole pixel, alpha included.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p->WritePixel(x, y, static_cast<PackedColor>(random()));
    return p;
}

// What a scene draws besides what must match OpenGL pixel for pixel.
enum class SceneKind { Exact, Ovals, Polygons, WideLines, Transformed, FilteredImages, Everything };

// Thousands of primitives through the renderer's free functions, with colour,
// alpha, blend, viewport and origin changes between them.
void DrawScene(uint32_t seed, SceneKind kind) {
    std::mt19937 random(seed);
    // The distributions are made afresh on each call, which leaves the generator as the only
    // state. Both runs of a comparison must go through this same compiled code: C++ fixes neither
    // the numbers a distribution yields nor the order in which arguments such as integer(0, 255),
    // integer(0, 255) are evaluated, so expected pixels can't be written down as constants.
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    auto integer = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    const bool all = kind == SceneKind::Everything;
    const bool ovals = all || kind == SceneKind::Ovals, polygons = all || kind == SceneKind::Polygons;
    const bool wide = all || kind == SceneKind::WideLines, transformed = all || kind == SceneKind::Transformed;
    const bool filtered = all || kind == SceneKind::FilteredImages;
    std::vector<Ref<TImage>> images;
    // The order matters to the image branch below, which picks by index: 0 is plain, 1 masked, 2
    // filtered, 3 filtered and mipmapped.
    for (int32_t flags : {int32_t{0}, int32_t{IMAGE_MASKED}, int32_t{IMAGE_FILTERED}, IMAGE_FILTERED | IMAGE_MIPMAPPED}) {
        const int w = integer(3, 40), h = integer(3, 40);
        images.push_back(TImage::Load(RandomPixmap(random, w, h), flags, 0, 0, 0));
    }
    SetClsColor(integer(0, 255), integer(0, 255), integer(0, 255));
    Cls();
    for (int i = 0; i < 6000; ++i) {
        // Out of 200 values, 4 change the blend mode, 2 set a random viewport, 2 restore the full
        // one and 2 move the origin, so over 6000 rounds a blend mode lasts about 50 primitives.
        // The random viewports may start off the canvas, reach past it or have no size at all.
        const int what = integer(0, 199);
        if (what < 4) SetBlend(integer(1, 5));
        else if (what < 6) SetViewport(integer(-20, 200), integer(-20, 150), integer(0, 250), integer(0, 200));
        else if (what < 8) SetViewport(0, 0, kWidth, kHeight);
        else if (what < 10) SetOrigin(float(integer(-30, 100)), float(integer(-30, 100)));
        else if (what < 11 && integer(0, 9) == 0) {
            // Reached once in about 2000 rounds, some three times a scene, since clearing wipes
            // what was drawn in the viewport so far.
            SetClsColor(integer(0, 255), integer(0, 255), integer(0, 255));
            Cls();
        } else if (transformed && what < 13) {
            // Two times out of three the rotation goes back to 0, so that scaled but unrotated
            // drawing is met as well. A 10 that failed the one-in-ten test of the branch above
            // also ends up here.
            SetRotation(integer(0, 2) == 0 ? uniform(0, 360) : 0);
        } else if (transformed && what < 15) {
            SetScale(uniform(0.5f, 2.5f), uniform(0.5f, 2.5f));
        } else if (wide && what < 16) {
            // With every kind on, this is reached for 15 alone. In a WideLines scene the two
            // branches before it are off, so 11 to 14 and most of the 10s arrive here too and the
            // width changes more often.
            SetLineWidth(integer(0, 2) == 0 ? uniform(1.5f, 4) : 1.0f);
        }
        // Red runs past both ends of 0 to 255, and alpha below past 0 and 1, so the drivers must
        // also agree on out-of-range values. About half the primitives keep the colour of the one
        // before.
        if (integer(0, 1) == 0) SetColor(integer(-20, 280), integer(0, 255), integer(0, 255));
        if (integer(0, 7) == 0) SetAlpha(uniform(-0.1f, 1.2f));
        // Whole coordinates, up to five pixels outside the canvas on each side, so that primitives
        // straddle its edges.
        const float cx = float(integer(-5, kWidth + 5)), cy = float(integer(-5, kHeight + 5));
        const int primitive = integer(0, 99);
        if (primitive < 30) {
            // Three lines in four include their last pixel.
            DrawLine(cx, cy, cx + integer(-30, 30), cy + integer(-30, 30), integer(0, 3) != 0);
        } else if (primitive < 40) {
            // Fractional end points across the whole canvas give long lines at arbitrary slopes,
            // unlike the short whole-number ones above.
            DrawLine(uniform(-10, kWidth + 10), uniform(-10, kHeight + 10), uniform(-10, kWidth + 10),
                     uniform(-10, kHeight + 10), integer(0, 1));
        } else if (primitive < 70) {
            Plot(uniform(-2, kWidth + 2), uniform(-2, kHeight + 2));
        } else if (primitive < 80) {
            Plot(cx, cy);
        } else if (primitive < 85) {
            // A width or height of 0 is among the sizes tried.
            DrawRect(cx, cy, float(integer(0, 30)), float(integer(0, 30)));
        } else if (primitive < 87) {
            // The scene keeps no reference to this pixmap, so a driver that draws it later has to
            // hold on to it or to its pixels.
            DrawPixmap(RandomPixmap(random, integer(1, 20), integer(1, 20)), integer(-10, kWidth), integer(-10, kHeight));
        } else if (primitive < 90) {
            DrawText("Kestrel 0123 !?", cx, cy);
        } else if (primitive < 94) {
            // The range follows the scene: 0 to 1 without filtering, 2 to 3 for FilteredImages, 0
            // to 3 for Everything. The exact scenes therefore meet no filtered image.
            const Ref<TImage>& image = images[static_cast<size_t>(integer(filtered && !all ? 2 : 0, filtered ? 3 : 1))];
            const float w = float(image->width), h = float(image->height);
            // Source and target have the same size, so only SetScale or SetRotation can stretch or
            // turn the image. The frame is drawn directly and not through a free function, so the
            // origin isn't added to cx, cy.
            if (Ref<TImageFrame> frame = image->Frame(0)) frame->Draw(0, 0, w, h, cx, cy, 0, 0, w, h);
        } else if (ovals && primitive < 97) {
            // Takes 94 to 96 when ovals are on. Polygons get 97 to 99 beside them, or 94 to 99 in
            // a scene without ovals; in the remaining scenes these values draw nothing.
            DrawOval(cx, cy, uniform(0, 60), uniform(0, 60));
        } else if (polygons) {
            // Three to seven corners at random around (0, 0), so the outline may be concave or
            // cross itself.
            std::vector<float> points;
            for (int k = integer(3, 7); k > 0; --k) {
                points.push_back(uniform(-30, 30));
                points.push_back(uniform(-30, 30));
            }
            // The corners lie around zero and DrawPoly takes no position, so the origin carries
            // them to cx, cy. It stays there afterwards and shifts the primitives that follow
            // until it is set again.
            SetOrigin(cx, cy);
            DrawPoly(points);
        }
    }
    // Put back by hand because the next drawing function opens with a Cls, which fills only the
    // current viewport, and takes rotation, scale and line width as it finds them.
    SetBlend(BlendMode::Mask);
    SetViewport(0, 0, kWidth, kHeight);
    SetRotationAndScale(0, 1, 1);
    SetLineWidth(1);
    SetOrigin(0, 0);
    SetAlpha(1);
    SetColor(255, 255, 255);
}

// The painter's pattern: fans of lines from cell centres, each with its last
// pixel and its own colour, and discs of points off pixel centres.
void DrawGalaxyLike(uint32_t seed) {
    std::mt19937 random(seed);
    SetClsColor(255, 0, 255);
    Cls();
    SetBlend(BlendMode::Alpha);
    for (int cell = 0; cell < 6; ++cell) {
        // Three columns and two rows: cell 4 starts at (100, 110). Viewport and origin both move
        // there, so (50, 55) is the centre of the cell in the calls below.
        const int cellX = (cell % 3) * 100, cellY = (cell / 3) * 110;
        SetViewport(cellX, cellY, 100, 110);
        SetOrigin(float(cellX), float(cellY));
        // The angle is in radians and runs over 180 of them, more than 28 turns, so the 1801 lines
        // of a cell overlap heavily. Their length falls from 45 at i = 0 to 22.5 at both ends; in
        // cell 0, i = 0 goes straight up from (50, 55) to (50, 10).
        for (int i = -900; i <= 900; ++i) {
            const double angle = i / 10.0 + cell * 37;
            const double length = 45 - std::abs(i) / 40.0;
            SetColor(int(random() % 256), int(random() % 256), int(random() % 256));
            SetAlpha(float(random() % 256) / 255.0f);
            DrawLine(50, 55, float(50 + std::trunc(std::sin(angle) * length)),
                     float(55 - std::trunc(std::cos(angle) * length)), 1);
        }
        // 3600 / 572.96 is about 6.283, one full turn. Radii grow by 0.3 pixels up to 19.8, so
        // neighbouring points often fall on the same pixel and blend there repeatedly, with the
        // alpha left by the last line.
        for (int a = 0; a <= 3600; a += 7) {
            for (int j = 0; j <= 200; j += 3) {
                SetColor(255, int(random() % 256), 0);
                Plot(float(50 + std::sin(a / 572.96) * (j / 10.0)), float(55 - std::cos(a / 572.96) * (j / 10.0)));
            }
        }
    }
    SetBlend(BlendMode::Mask);
    SetViewport(0, 0, kWidth, kHeight);
    SetOrigin(0, 0);
    SetAlpha(1);
}

// Drawings repeated over themselves, as an arm repeats its neighbouring lines:
// runs of the same line (with or without its last pixel) or point in changing
// colours, under every blend mode with alphas on both sides of overwriting,
// and viewport, line width, blend and alpha changes inside some runs.
void DrawOverdraw(uint32_t seed) {
    std::mt19937 random(seed);
    auto integer = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    // Bytes 255, 254, 128, 127 and 40 (SetAlpha truncates alpha * 255).
    const float alphas[] = {1.0f, 254.5f / 255, 128.5f / 255, 127.5f / 255, 40.5f / 255};
    SetClsColor(30, 60, 90);
    Cls();
    for (int run = 0; run < 2500; ++run) {
        SetBlend(integer(1, 5));
        SetAlpha(alphas[integer(0, 4)]);
        // A start at kWidth or kHeight is already one pixel outside the canvas.
        const float x0 = float(integer(0, kWidth)), y0 = float(integer(0, kHeight));
        const float x1 = x0 + float(integer(-25, 25)), y1 = y0 + float(integer(-25, 25));
        const bool point = integer(0, 3) == 0, lastPixel = integer(0, 1) == 1;
        for (int k = integer(1, 6); k > 0; --k) {
            SetColor(integer(0, 255), integer(0, 255), integer(0, 255));
            // Eleven of the sixteen values change nothing, so that unbroken runs of repeats remain
            // frequent. A changed viewport or line width lasts into later runs, while blend and
            // alpha are set anew at the start of each.
            const int change = integer(0, 15);
            if (change == 0) SetViewport(integer(0, 160), integer(0, 120), integer(40, 320), integer(40, 240));
            if (change == 1) SetViewport(0, 0, kWidth, kHeight);
            if (change == 2) SetLineWidth(integer(0, 1) ? 1.0f : 2.0f);
            if (change == 3) SetBlend(integer(1, 5));
            if (change == 4) SetAlpha(alphas[integer(0, 4)]);
            if (point) {
                Plot(x0, y0);
            } else {
                DrawLine(x0, y0, x1, y1, lastPixel);
            }
        }
    }
    SetBlend(BlendMode::Mask);
    SetViewport(0, 0, kWidth, kHeight);
    SetLineWidth(1);
    SetAlpha(1);
}

Ref<TPixmap> GrabAll() { return GrabPixmap(0, 0, kWidth, kHeight); }

// With a count of 0, first stays empty.
struct Difference {
    int count = 0;
    std::string first;
};

// Takes its size from a, so b must be at least as large. The counter is only reached for a
// differing pixel, and its old value of 0 marks the first one, which is the leftmost in the
// topmost differing row. Alpha counts as part of the pixel.
Difference Compare(const Ref<TPixmap>& a, const Ref<TPixmap>& b) {
    Difference d;
    for (int y = 0; y < a->height; ++y)
        for (int x = 0; x < a->width; ++x)
            if (a->ReadPixel(x, y) != b->ReadPixel(x, y) && d.count++ == 0)
                d.first = std::to_string(x) + "," + std::to_string(y);
    return d;
}

// Guards the comparisons: two blank canvases would match as well. unique drops only equal
// neighbours, hence the sort; {3, 1, 3} becomes {1, 3, 3} and counts as 2.
int DistinctColours(const Ref<TPixmap>& p) {
    std::vector<PackedColor> colours;
    for (int y = 0; y < p->height; ++y)
        for (int x = 0; x < p->width; ++x) colours.push_back(p->ReadPixel(x, y));
    std::sort(colours.begin(), colours.end());
    return static_cast<int>(std::unique(colours.begin(), colours.end()) - colours.begin());
}

// Opens a windowless canvas of the test size with the software driver.
void OpenSoftCanvas() {
    StartSoftVela2DModule();
    SoftVela2DDriverInstance()->UseWindows(false);
    SelectGraphicsDriver(SoftVela2DDriverInstance(), GRAPHICS_BACKBUFFER);
    ASSERT_NE(OpenGraphics(kWidth, kHeight, 0, 0, 0), nullptr);
}

class SoftRenderer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(OpenSoftCanvas()); }
    void TearDown() override {
        // A test that ends early may have left the thread off, and the driver instance is shared
        // with the tests after it.
        SoftVela2DDriverInstance()->SetThreaded(true);
        CloseOpenedGraphics();
    }
};

TEST_F(SoftRenderer, TheRasterisingThreadGivesThePixelsOfRasterisingAtOnce) {
    struct Scene {
        SceneKind kind;
        uint32_t seed;
    } scenes[] = {{SceneKind::Exact, 11}, {SceneKind::Ovals, 12}, {SceneKind::Polygons, 13},
                  {SceneKind::WideLines, 14}, {SceneKind::Transformed, 15}, {SceneKind::FilteredImages, 16}};
    for (const Scene& scene : scenes) {
        SoftVela2DDriverInstance()->SetThreaded(false);
        // If the switch had no effect, both runs would rasterise the same way and match without
        // proving anything.
        ASSERT_FALSE(SoftVela2DDriverInstance()->Threaded());
        DrawScene(scene.seed, scene.kind);
        DrawGalaxyLike(scene.seed);
        DrawOverdraw(scene.seed);
        // Grabbed before the mode changes, because the second run draws on the same canvas.
        const Ref<TPixmap> reference = GrabAll();
        SoftVela2DDriverInstance()->SetThreaded(true);
        ASSERT_TRUE(SoftVela2DDriverInstance()->Threaded());
        DrawScene(scene.seed, scene.kind);
        DrawGalaxyLike(scene.seed);
        DrawOverdraw(scene.seed);
        const Ref<TPixmap> threaded = GrabAll();
        const Difference d = Compare(reference, threaded);
        EXPECT_EQ(d.count, 0) << "seed " << scene.seed << ", first at " << d.first;
        EXPECT_GT(DistinctColours(reference), 500) << "the scene draws something";
    }
}

// More primitives than the ring holds while the rasteriser is held back: the
// recorder must wait for room instead of overwriting what is not drawn yet.
TEST_F(SoftRenderer, AFullRingMakesTheRecorderWaitAndLosesNothing) {
    const auto draw = [] {
        SetClsColor(0, 0, 0);
        Cls();
        // Added up, each pixel met about five times in small amounts: a slot
        // drawn twice or never changes the sum.
        SetBlend(BlendMode::Additive);
        // Rows advance by 13, which shares no factor with 240, so 76 800 points cover the canvas
        // once: i = 320 lands on row 13. 400 000 points make five passes and 50 rows of a sixth. A
        // channel gains at most 3 per point, so sums stay at 18 or less and can't hide an error by
        // saturating. The colour repeats every 64 columns, which with five or six additions gives
        // up to 127 sums, enough for the check for more than 100 below.
        for (int i = 0; i < 400000; ++i) {
            SetColor(i % 4, (i / 4) % 4, (i / 16) % 4);
            Plot(float(i % kWidth), float((i / kWidth * 13) % kHeight));
        }
        SetBlend(BlendMode::Mask);
        return GrabAll();
    };
    SoftVela2DDriverInstance()->SetThreaded(false);
    const Ref<TPixmap> reference = draw();
    SoftVela2DDriverInstance()->SetThreaded(true);
    // Asked for once the thread is on and before the first primitive, so that the hold applies to
    // this drawing.
    SoftVela2DDriverInstance()->HoldRasteriserUntilWaited();
    const Ref<TPixmap> threaded = draw();
    const Difference d = Compare(reference, threaded);
    EXPECT_EQ(d.count, 0) << "first at " << d.first;
    EXPECT_GT(DistinctColours(reference), 100) << "the scene draws something";
}

TEST_F(SoftRenderer, GrabReadsTopDownAndLeavesWhatLiesOutsideTheCanvasEmpty) {
    SetClsColor(0, 0, 0);
    Cls();
    SetColor(10, 20, 30);
    Plot(0, 0);
    SetColor(40, 50, 60);
    Plot(kWidth - 1, kHeight - 1);
    const Ref<TPixmap> all = GrabAll();
    EXPECT_EQ(all->ReadPixel(0, 0), 0xFF0A141Eu);
    EXPECT_EQ(all->ReadPixel(kWidth - 1, kHeight - 1), 0xFF28323Cu);
    // Starts at canvas position (318, -1). Column 2 is therefore x = 320, the first one outside,
    // and row 1 is canvas row 0. The pixmap keeps the requested 4 by 3 size instead of being cut
    // to the canvas.
    const Ref<TPixmap> beyond = GrabPixmap(kWidth - 2, -1, 4, 3);
    ASSERT_EQ(beyond->width, 4);
    EXPECT_EQ(beyond->ReadPixel(0, 1), 0xFF000000u);
    EXPECT_EQ(beyond->ReadPixel(2, 1), 0u);   // right of the canvas
    EXPECT_EQ(beyond->ReadPixel(0, 0), 0u);   // above it
}

TEST_F(SoftRenderer, ClsFillsTheViewportOnlyAndTheViewportClipsEverything) {
    struct Case {
        int x, y, w, h;
    } cases[] = {{10, 20, 30, 40}, {-5, -5, 20, 20}, {300, 200, 100, 100}, {0, 0, 0, 10}, {50, 10, 60, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.w) + "x" +
                     std::to_string(c.h));
        // The full viewport has to come back before the black Cls, or the previous case would
        // leave its colour outside the new rectangle.
        SetViewport(0, 0, kWidth, kHeight);
        SetClsColor(0, 0, 0);
        Cls();
        SetViewport(c.x, c.y, c.w, c.h);
        SetClsColor(200, 100, 50);
        Cls();
        const Ref<TPixmap> cleared = GrabAll();
        SetColor(255, 255, 255);
        DrawLine(0, 0, kWidth, kHeight, 1);
        // One pixel left of the viewport, so it must leave no trace.
        Plot(float(c.x - 1), float(c.y + 1));
        const Ref<TPixmap> drawn = GrabAll();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Right and bottom edges are exclusive, so a width of 0 has no inside and the
                // whole canvas must stay black.
                const bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
                ASSERT_EQ(cleared->ReadPixel(x, y), inside ? 0xFFC86432u : 0xFF000000u) << x << "," << y;
                if (!inside) {
                    ASSERT_EQ(drawn->ReadPixel(x, y), 0xFF000000u) << x << "," << y;
                }
            }
    }
    SetViewport(0, 0, kWidth, kHeight);
}

TEST_F(SoftRenderer, NoWindowNoVideo) {
    EXPECT_FALSE(SoftVela2DDriverInstance()->UsesWindows());
    EXPECT_TRUE(SoftVela2DDriverInstance()->GraphicsModes().empty());
    int32_t w, h, depth, hertz, flags;
    CurrentGraphics()->GetSettings(w, h, depth, hertz, flags);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    Flip(0);   // nothing to present, and nothing fails
    // Holds its own reference to the canvas, since closing drops the one in the renderer's
    // graphics and the object is examined after that.
    const auto canvas = std::dynamic_pointer_cast<TSoftGraphics>(
        std::dynamic_pointer_cast<TVela2DGraphics>(OpenedGraphics())->_graphics);
    ASSERT_NE(canvas, nullptr);
    CloseOpenedGraphics();
    canvas->GetSettings(w, h, depth, hertz, flags);
    EXPECT_EQ(w, 0);
    EXPECT_TRUE(canvas->canvas.pixels.empty()) << "closing gives the canvas back";
}

// The OpenGL driver on Mesa is the oracle: the same scene drawn by both.
class GLSoftOracle : public testing::GLTest {
protected:
    // Closes whatever is open, draws the scene on a fresh canvas of the chosen driver and grabs it
    // before closing again. The OpenGL branch uses EXPECT because ASSERT can't be used in a
    // function that returns a value.
    static Ref<TPixmap> Draw(bool software, void (*scene)(uint32_t, SceneKind), uint32_t seed, SceneKind kind) {
        CloseOpenedGraphics();
        if (software) {
            OpenSoftCanvas();
        } else {
            StartGLVela2DModule();
            SelectGraphicsDriver(GLVela2DDriverInstance(), GRAPHICS_BACKBUFFER);
            EXPECT_NE(OpenGraphics(kWidth, kHeight, 0, 0, 0), nullptr);
        }
        scene(seed, kind);
        Ref<TPixmap> pixels = GrabAll();
        CloseOpenedGraphics();
        return pixels;
    }
};

// Give the two drawings the signature Draw expects; the kind has no meaning for them.
void GalaxyScene(uint32_t seed, SceneKind) { DrawGalaxyLike(seed); }
void OverdrawScene(uint32_t seed, SceneKind) { DrawOverdraw(seed); }

TEST_F(GLSoftOracle, PointsLinesRectsClsPixmapsTextAndUnscaledImagesMatchPixelForPixel) {
    struct Scene {
        void (*draw)(uint32_t, SceneKind);
        uint32_t seed;
    } scenes[] = {{DrawScene, 1},   {DrawScene, 2},     {DrawScene, 3},    {GalaxyScene, 4},
                  {GalaxyScene, 5}, {OverdrawScene, 6}, {OverdrawScene, 7}};
    for (const Scene& scene : scenes) {
        const Ref<TPixmap> oracle = Draw(false, scene.draw, scene.seed, SceneKind::Exact);
        const Ref<TPixmap> soft = Draw(true, scene.draw, scene.seed, SceneKind::Exact);
        const Difference d = Compare(oracle, soft);
        EXPECT_EQ(d.count, 0) << "seed " << scene.seed << ", first at " << d.first;
        EXPECT_GT(DistinctColours(oracle), 500) << "the scene draws something";
        std::printf("seed %u: %d colours\n", scene.seed, DistinctColours(oracle));
    }
}

TEST_F(GLSoftOracle, OvalsPolygonsWideLinesAndTransformedImagesDifferInFewPixels) {
    // The share of differing pixels that each kind of scene is held to: the
    // worst measured over these seeds (at most 5 of 76 800 pixels, and none
    // for ovals, wide lines and unscaled filtered images), with room to spare.
    // Filtered and mipmapped images drawn rotated and scaled differ far more
    // (1.6 % and 5.2 % of the pixels in the scenes of every kind together, the
    // differences spreading through later blending): that bound only keeps
    // them from getting worse.
    const struct {
        // A bound of 0.0002 allows 15 of the 76 800 pixels to differ, and 0.08 allows 6144.
        SceneKind kind;
        const char* name;
        double bound;
    } kinds[] = {{SceneKind::Ovals, "ovals", 0.0002},
                 {SceneKind::Polygons, "polygons", 0.0002},
                 {SceneKind::WideLines, "wide lines", 0.0002},
                 {SceneKind::Transformed, "rotated and scaled", 0.0002},
                 {SceneKind::FilteredImages, "filtered images", 0.0002},
                 {SceneKind::Everything, "all of them", 0.08}};
    for (const auto& k : kinds) {
        for (uint32_t seed : {21u, 22u}) {
            const Ref<TPixmap> oracle = Draw(false, DrawScene, seed, k.kind);
            const Ref<TPixmap> soft = Draw(true, DrawScene, seed, k.kind);
            const Difference d = Compare(oracle, soft);
            const double share = double(d.count) / (kWidth * kHeight);
            std::printf("%s, seed %u: %d of %d pixels differ (%.3f %%)\n", k.name, seed, d.count, kWidth * kHeight,
                        100 * share);
            EXPECT_LE(share, k.bound) << k.name << ", seed " << seed << ", first at " << d.first;
            EXPECT_GT(DistinctColours(oracle), 500) << "the scene draws something";
        }
    }
}

// With windows on, Flip shows the canvas in the window: the rows drawn since
// the last Flip, on top of what earlier flips showed, read back from the X
// server. The window has no OpenGL context.
class SoftPresentationDisplay : public testing::GLDisplayTest {
protected:
    void TearDown() override {
        // The base class finishes first, while the driver is still set to use windows; later tests
        // expect a driver without them.
        testing::GLDisplayTest::TearDown();
        SoftVela2DDriverInstance()->UseWindows(false);
    }
};

TEST_F(SoftPresentationDisplay, FlipShowsTheChangedRowsAndThePictureSurvivesFlips) {
    StartSoftVela2DModule();
    SoftVela2DDriverInstance()->UseWindows(true);
    SelectGraphicsDriver(SoftVela2DDriverInstance(), GRAPHICS_BACKBUFFER);
    ASSERT_NE(OpenGraphics(96, 64, 0, 0, 0), nullptr);
    ASSERT_NE(CurrentWindow(), nullptr);
    EXPECT_EQ(CurrentWindow()->context, nullptr) << "a software window needs no OpenGL";
    SDL_Window* window = CurrentWindow()->window;
    // Alpha is masked off because the comparison with the window is on red, green and blue alone.
    auto canvas = [] {
        const Ref<TPixmap> p = GrabPixmap(0, 0, 96, 64);
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 96; ++x) pixels.push_back(p->ReadPixel(x, y) & 0xFFFFFFu);
        return pixels;
    };
    std::mt19937 random(7);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        // Up to 20 rows starting at 0 to 59, so some bands reach past the bottom row 63 and are
        // cut there.
        const int top = int(random() % 60), rows = 1 + int(random() % 20);
        SetViewport(0, top, 96, rows);
        for (int i = 0; i < 200; ++i) {
            SetColor(int(random() % 256), int(random() % 256), int(random() % 256));
            DrawLine(float(random() % 96), float(random() % 64), float(random() % 96), float(random() % 64), 1);
        }
        Flip(0);
        // Compares the whole window and not just the band, so rows shown by earlier rounds must
        // still be in place.
        EXPECT_EQ(testing::WindowPixels(window, 0, 0, 96, 64), canvas())
            << "after drawing into rows " << top << " to " << top + rows;
        Flip(0);
        EXPECT_EQ(testing::WindowPixels(window, 0, 0, 96, 64), canvas()) << "after a flip with nothing drawn";
    }
}

TEST_F(SoftPresentationDisplay, AFullScreenWindowShowsTheWholeCanvas) {
    // The screen's one mode, so that the window's surface is made again at full screen.
    StartSoftVela2DModule();
    SoftVela2DDriverInstance()->UseWindows(true);
    SelectGraphicsDriver(SoftVela2DDriverInstance(), GRAPHICS_BACKBUFFER);
    ASSERT_NE(OpenGraphics(1280, 1024, 32, 60, 0), nullptr);
    ASSERT_EQ(CurrentWindow()->kind, WINDOW_FULLSCREEN);
    SetClsColor(20, 40, 60);
    Cls();
    std::mt19937 random(3);
    for (int i = 0; i < 300; ++i) {
        SetColor(int(random() % 256), int(random() % 256), int(random() % 256));
        DrawLine(float(random() % 1280), float(random() % 1024), float(random() % 1280), float(random() % 1024), 1);
    }
    Flip(0);
    const Ref<TPixmap> canvas = GrabPixmap(0, 0, 1280, 1024);
    const std::vector<uint32_t> shown = testing::WindowPixels(CurrentWindow()->window, 0, 0, 1280, 1024);
    // Stops here on a wrong size, as the loop below indexes shown by y * 1280 + x.
    ASSERT_EQ(shown.size(), size_t{1280 * 1024});
    int differing = 0;
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1280; ++x) differing += shown[size_t(y) * 1280 + x] != (canvas->ReadPixel(x, y) & 0xFFFFFFu);
    EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace kestrel
