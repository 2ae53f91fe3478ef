// The renderer's state machine and arithmetic, through a recording driver.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "graphics/image_font.h"
#include "graphics/vela2d.h"
#include "images/pixmap.h"
#include "images/png.h"
#include "runtime/errors.h"
#include "tests/graphics/recording_vela2d_driver.h"

namespace kestrel {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::DriverCall;
using testing::FakeWindowGraphics;
using testing::RecordingVela2DDriver;

// Checks which driver calls the renderer makes, in what order and with which arguments, without
// drawing anything. RendererTest puts a recording driver and a fake 512 by 512 window behind a
// real graphics object; tests change state or draw through the free functions and then read the
// recorded list, which Ops reduces to call names. Since making the graphics current records calls
// too, the list is cleared before the part under test. Image and text tests also count how often a
// frame is requested, and two image tests need no graphics at all.
std::vector<std::string> Ops(const std::vector<DriverCall>& calls) {
    std::vector<std::string> ops;
    for (const auto& c : calls) ops.push_back(c.op);
    return ops;
}

class RendererTest : public ::testing::Test {
protected:
    // The font module starts before the graphics exist, so that the built-in font is there when
    // they are made current. The calls of that first SetGraphics move to setupCalls, leaving an
    // empty list for the test.
    void SetUp() override {
        StartImageFontModule();
        driver = MakeRef<RecordingVela2DDriver>();
        SelectGraphicsDriver(driver, 2);
        window = MakeRef<FakeWindowGraphics>(512, 512);
        g = TVela2DGraphics::Create(window, driver);
        SetGraphics(g);
        setupCalls = driver->calls;
        driver->calls.clear();
    }
    void TearDown() override { SetGraphics(nullptr); }

    Ref<RecordingVela2DDriver> driver;
    Ref<FakeWindowGraphics> window;
    Ref<TVela2DGraphics> g;
    std::vector<DriverCall> setupCalls;
};

TEST_F(RendererTest, FirstMakeCurrentPushesDefaultStateThenClearsAndFlipsTwice) {
    // Cls and Flip come last, after the pushed state, so clearing already uses the default colour
    // and viewport.
    EXPECT_THAT(Ops(setupCalls),
                ElementsAre("SetGraphics", "SetResolution", "SetBlend", "SetColor", "SetAlpha", "SetClsColor",
                            "SetLineWidth", "SetTransform", "SetTransform", "SetViewport", "Cls", "Flip", "Cls",
                            "Flip"));
    EXPECT_THAT(setupCalls[1].args, ElementsAre(512, 512));
    EXPECT_THAT(setupCalls[2].args, ElementsAre(BlendMode::Mask));
    EXPECT_THAT(setupCalls[3].args, ElementsAre(255, 255, 255));
    EXPECT_THAT(setupCalls[4].args, ElementsAre(1.0));
    EXPECT_THAT(setupCalls[5].args, ElementsAre(0, 0, 0));
    EXPECT_THAT(setupCalls[6].args, ElementsAre(1.0));
    EXPECT_THAT(setupCalls[8].args, ElementsAre(1, 0, 0, 1));
    // ElementsAre treats 0 and -0 as equal, so the sign needs a check of its own. It comes from
    // negating the sine of 0.
    EXPECT_TRUE(std::signbit(setupCalls[8].args[1])) << "iy is -0 at rotation 0";
    EXPECT_THAT(setupCalls[9].args, ElementsAre(0, 0, 512, 512));
    EXPECT_THAT(setupCalls[11].args, ElementsAre(0));
    EXPECT_EQ(g->_setup, 1);
    EXPECT_EQ(GetImageFont(), g->image_font);
    ASSERT_NE(g->image_font, nullptr);
}

TEST_F(RendererTest, LaterMakeCurrentReappliesStateWithoutClearing) {
    SetColor(300, -5, 7);
    SetBlend(BlendMode::Alpha);
    SetViewport(64, 64, 64, 64);
    SetOrigin(5, 6);
    SetHandle(1, 2);
    // Leaving and clearing first means that the list holds nothing but the calls of the second
    // SetGraphics.
    SetGraphics(nullptr);
    driver->calls.clear();
    SetGraphics(g);
    EXPECT_THAT(Ops(driver->calls),
                ElementsAre("SetGraphics", "SetResolution", "SetBlend", "SetColor", "SetAlpha", "SetClsColor",
                            "SetLineWidth", "SetTransform", "SetTransform", "SetViewport"));
    EXPECT_THAT(driver->Named("SetColor")[0].args, ElementsAre(300, -5, 7)) << "stored unclamped";
    EXPECT_THAT(driver->Named("SetBlend")[0].args, ElementsAre(BlendMode::Alpha));
    EXPECT_THAT(driver->Named("SetViewport")[0].args, ElementsAre(64, 64, 64, 64));
    // Origin and handle aren't among the calls sent to the driver, so the getters are the only
    // place to see that they survived.
    float x, y;
    GetOrigin(x, y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    GetHandle(x, y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
}

TEST_F(RendererTest, WindowResizeSeenByValidateResetsLogicalResolution) {
    // Gives the 512 by 512 window a logical size of its own. The new window size must discard it,
    // which also brings the mouse scale to 1.
    SetResolution(256, 128);
    window->width = 640;
    window->height = 480;
    SetGraphics(g);   // the manager copies the new size before the driver makes it current
    float w, h;
    GetResolution(w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(g->vres_mousexscale, 1.0f);
    EXPECT_EQ(g->g_width, 640);
}

// One row of the table: the state to set, the drawing to make and the exact calls it must cause.
// draw is a plain function pointer, so its lambdas can't capture and numbers they need are written
// inside them.
struct DrawCase {
    const char* name;
    float originX, originY, handleX, handleY, rotation;
    void (*draw)();
    std::vector<DriverCall> expected;
};

class RendererDrawTest : public RendererTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(RendererDrawTest, DriverReceivesExactValues) {
    const DrawCase& c = GetParam();
    SetOrigin(c.originX, c.originY);
    SetHandle(c.handleX, c.handleY);
    SetRotation(c.rotation);
    // Cleared after the setters, because SetRotation itself sends a transform to the driver.
    driver->calls.clear();
    c.draw();
    // Ends the test on a different count, since the loop indexes both lists by the same i.
    ASSERT_EQ(driver->calls.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_EQ(driver->calls[i].op, c.expected[i].op) << i;
        EXPECT_THAT(driver->calls[i].args, ElementsAreArray(c.expected[i].args)) << c.expected[i].op;
    }
}

// A handle moves the shape's corners and the origin moves its position. For the first case, handle
// (3, 4) turns a 5 by 5 rectangle into corners (-3, -4) and (2, 1), placed at 10 + 100, 20 + 200.
// Lines are sent relative to their start: (32, 32) to (40, 20) becomes (0, 0) to (8, -12) at (96,
// 160), and the last pixel is a separate Plot at (104, 148). With handle (2, 1) that pixel shifts
// too, from (14, 10) to (12, 9).
INSTANTIATE_TEST_SUITE_P(
    Cases, RendererDrawTest,
    ::testing::Values(
        DrawCase{"RectWithHandleAndOrigin", 100, 200, 3, 4, 0, [] { DrawRect(10, 20, 5, 5); },
                 {{"DrawRect", {-3, -4, 2, 1, 110, 220}}}},
        DrawCase{"OvalSameValuesAsRect", 100, 200, 3, 4, 0, [] { DrawOval(10, 20, 5, 5); },
                 {{"DrawOval", {-3, -4, 2, 1, 110, 220}}}},
        DrawCase{"PlotIgnoresHandleAndRotation", 64, 0, 7, 7, 33, [] { Plot(2.5f, 3.5f); },
                 {{"Plot", {66.5, 3.5}}}},
        DrawCase{"LineWithLastPixel", 64, 128, 0, 0, 0, [] { DrawLine(32, 32, 40, 20, 1); },
                 {{"DrawLine", {0, 0, 8, -12, 96, 160}}, {"Plot", {104, 148}}}},
        DrawCase{"LineWithoutLastPixel", 64, 128, 0, 0, 0, [] { DrawLine(32, 32, 40, 20, 0); },
                 {{"DrawLine", {0, 0, 8, -12, 96, 160}}}},
        // At 90 degrees ix is cos 90 (about 6e-17) and jx 1: the far end (8, 0) lands 8 below the start.
        DrawCase{"LineRotated90", 0, 0, 0, 0, 90, [] { DrawLine(10, 10, 18, 10, 1); },
                 {{"DrawLine", {0, 0, 8, 0, 10, 10}}, {"Plot", {10, 18}}}},
        DrawCase{"LineWithHandle", 0, 0, 2, 1, 0, [] { DrawLine(10, 10, 14, 10, 1); },
                 {{"DrawLine", {-2, -1, 2, -1, 10, 10}}, {"Plot", {12, 9}}}},
        DrawCase{"PolyGetsHandleAndOrigin", 10, 20, 1, 2, 0,
                 [] {
                     // The corners reach the driver unchanged; the negated handle and the origin
                     // follow them as separate values.
                     static const float points[] = {0, 0, 4, 0, 4, 4};
                     DrawPoly(points);
                 },
                 {{"DrawPoly", {0, 0, 4, 0, 4, 4, -1, -2, 10, 20}}}},
        DrawCase{"GrabIgnoresOriginAndViewport", 50, 50, 0, 0, 0, [] { GrabPixmap(1, 2, 3, 4); },
                 {{"GrabPixmap", {1, 2, 3, 4}}}},
        DrawCase{"DrawPixmapIgnoresOrigin", 50, 50, 0, 0, 0,
                 [] { DrawPixmap(CreatePixmap(2, 2, PIXEL_RGBA8888, 4), 7, 8); }, {{"DrawPixmap", {7, 8}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RendererTest, RotationAndScaleGiveTheMatrix) {
    driver->calls.clear();
    SetRotationAndScale(30, 2, 3);
    // The sine is rounded to float before it is multiplied while the cosine stays double. The
    // expected values must round at the same places, as they are compared without tolerance. At 30
    // degrees the matrix is about 1.732, -1.5, 1, 2.598.
    const double s = static_cast<float>(std::sin(30 * 0.017453292519943295));
    const double c = std::cos(30 * 0.017453292519943295);
    // Rotation and scale set together cause one transform and not one for each.
    ASSERT_EQ(driver->calls.size(), 1u);
    EXPECT_THAT(driver->calls[0].args,
                ElementsAre(static_cast<float>(c * 2), static_cast<float>(-s * 3), static_cast<float>(s * 2),
                            static_cast<float>(c * 3)));
    float x, y;
    GetScale(x, y);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(GetRotation(), 30);
}

TEST_F(RendererTest, ViewportIsScaledToWindowPixels) {
    driver->calls.clear();
    SetViewport(10, 20, 30, 40);
    SetResolution(256, 256);   // half the window: every edge doubles
    SetViewport(10, 20, 30, 40);
    SetResolution(300, 512);   // 0.5859375 units per pixel across
    SetViewport(10, 20, 30, 40);
    auto viewports = driver->Named("SetViewport");
    // Three calls for three SetViewport calls: SetResolution sends no viewport itself, so one set
    // earlier must be set again to follow the new units.
    ASSERT_EQ(viewports.size(), 3u);
    EXPECT_THAT(viewports[0].args, ElementsAre(10, 20, 30, 40));
    EXPECT_THAT(viewports[1].args, ElementsAre(20, 40, 60, 80));
    // floor(10 / 0.5859375) = 17, floor(40 / 0.5859375) = 68.
    EXPECT_THAT(viewports[2].args, ElementsAre(17, 20, 51, 40));
    // Index 1 is the second resolution change, the one to 300 by 512. Down the window one unit is
    // still one pixel, which is why y and height above stay 20 and 40.
    EXPECT_THAT(driver->Named("SetResolution")[1].args, ElementsAre(300, 512));
    int32_t x, y, w, h;
    GetViewport(x, y, w, h);
    EXPECT_EQ(w, 30) << "the stored viewport stays in logical units";
}

TEST_F(RendererTest, SettersForwardAndGettersReturnStoredValues) {
    driver->calls.clear();
    SetAlpha(1.5f);
    SetClsColor(1, 2, 3);
    SetLineWidth(2.5f);
    Cls();
    EXPECT_THAT(Ops(driver->calls), ElementsAre("SetAlpha", "SetClsColor", "SetLineWidth", "Cls"));
    // The value comes back as it was set, although it lies above 1.
    EXPECT_EQ(GetAlpha(), 1.5f);
    EXPECT_EQ(GetLineWidth(), 2.5f);
    int32_t r, gr, b;
    GetClsColor(r, gr, b);
    EXPECT_EQ(b, 3);
    SetOrigin(1, 1);
    SetHandle(1, 1);
    EXPECT_EQ(driver->calls.size(), 4u) << "origin and handle are stored only";
}

TEST_F(RendererTest, NullFontSelectsTheBuiltInFont) {
    // Fetched before the font changes, to have something to compare with after the null.
    const Ref<TImageFont> builtIn = GetImageFont();
    auto other = MakeRef<TImageFont>();
    SetImageFont(other);
    EXPECT_EQ(GetImageFont(), other);
    SetImageFont(nullptr);
    EXPECT_EQ(GetImageFont(), builtIn);
}

TEST_F(RendererTest, CloseFlushesTheDriverAndReleasesTheWindow) {
    // Both references are dropped, so a second Close has neither driver nor window to work with
    // and must cope with that.
    g->Close();
    EXPECT_THAT(Ops(driver->calls), ElementsAre("Flush"));
    EXPECT_TRUE(window->closed);
    EXPECT_EQ(g->_graphics, nullptr);
    EXPECT_EQ(g->_driver, nullptr);
    g->Close();   // a second close does nothing
}

TEST(RendererWithoutGraphics, DrawingRaisesNullObject) {
    // There is no fixture here, so the test itself makes sure that nothing is current. Drawing
    // must then raise an exception and not reach for a missing driver.
    SetGraphics(nullptr);
    TVela2DGraphics::ClearCurrent();
    EXPECT_THROW(Plot(1, 1), TNullObjectException);
    EXPECT_THROW(SetColor(1, 2, 3), TNullObjectException);
}

// ---- images ------------------------------------------------------------------

TEST_F(RendererTest, ImageFrameIsMadeOncePerGraphicsSequence) {
    // Two frames of 4 by 3, of which just index 1 is requested, so a single driver request is
    // expected.
    auto image = TImage::Create(4, 3, 2, IMAGE_FILTERED, 0, 0, 0);
    auto frame = image->Frame(1);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(image->Frame(1), frame);
    EXPECT_EQ(driver->frameRequests, 1);
    EXPECT_THAT(driver->Named("CreateFrameFromPixmap")[0].args, ElementsAre(4, 3, IMAGE_FILTERED))
        << "Lock made an empty pixmap of the image size";
    EXPECT_EQ(image->pixmaps[1]->format, PIXEL_RGBA8888);

    image->Lock(1, 1, 1);   // writing drops the frame
    EXPECT_NE(image->Frame(1), frame);
    EXPECT_EQ(driver->frameRequests, 2);

    // Frames belong to the sequence they were made in. The graphics are made current again before
    // the image is asked, and the pixmap itself is still there to make the frame from.
    SelectGraphicsDriver(driver, 2);   // a new sequence: frames are remade
    SetGraphics(g);
    image->Frame(1);
    EXPECT_EQ(driver->frameRequests, 3);
}

TEST_F(RendererTest, FailedFrameIsAskedForAgain) {
    driver->makeFrames = false;
    auto image = TImage::Create(2, 2, 1, 0, 0, 0, 0);
    EXPECT_EQ(image->Frame(0), nullptr);
    // A sequence of 0 marks the frame as not made. Storing the current one after a failure would
    // make the null look like a finished frame, and the second request would not happen.
    EXPECT_EQ(image->seqs[0], 0);
    EXPECT_EQ(image->Frame(0), nullptr);
    EXPECT_EQ(driver->frameRequests, 2);
}

TEST(ImageTest, MaskedImageKeysPixmapsWithoutAlpha) {
    StartImageFontModule();
    // Without an alpha channel the key colour is the one way to mark transparency, so the image
    // gets a converted RGBA pixmap.
    auto rgb = CreatePixmap(2, 1, PIXEL_RGB888, 4);
    rgb->WritePixel(0, 0, 0xFFFF00FF);
    rgb->WritePixel(1, 0, 0xFF102030);
    auto image = TImage::Load(rgb, IMAGE_MASKED, 255, 0, 255);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->pixmaps[0]->format, PIXEL_RGBA8888);
    // Filtering mixes neighbouring pixels, so the key colour left under a transparent pixel would
    // tint the visible edge.
    EXPECT_EQ(image->pixmaps[0]->ReadPixel(0, 0), 0x00102030u) << "key pixel: transparent, neighbour colour";
    EXPECT_EQ(image->pixmaps[0]->ReadPixel(1, 0), 0xFF102030u);

    auto rgba = CreatePixmap(1, 1, PIXEL_RGBA8888, 4);
    rgba->WritePixel(0, 0, 0xFFFF00FF);
    auto kept = TImage::Load(rgba, IMAGE_MASKED, 255, 0, 255);
    EXPECT_EQ(kept->pixmaps[0], rgba) << "a pixmap with alpha is stored as it is";
    EXPECT_EQ(TImage::Load(nullptr, 0, 0, 0, 0), nullptr);
}

TEST(ImageTest, LoadReadsAnythingElseThroughThePixmapLoaders) {
    StartImageFontModule();
    // The PNG module has to be started before the file is written and read back.
    StartPngModule();
    auto pixmap = CreatePixmap(3, 2, PIXEL_RGBA8888, 4);
    pixmap->ClearPixels(0xFF336699);
    const std::string path = ::testing::TempDir() + "image_load_test.png";
    ASSERT_EQ(WritePixmapPNG(pixmap, String(path.c_str()), 5), 1);
    auto image = TImage::Load(String(path.c_str()), 0, 0, 0, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->pixmaps[0]->ReadPixel(2, 1), 0xFF336699u);
    // A file that can't be found gives null and no exception.
    EXPECT_EQ(TImage::Load(String((path + ".missing").c_str()), 0, 0, 0, 0), nullptr);
    std::remove(path.c_str());
}

// ---- text ----------------------------------------------------------------------

TEST_F(RendererTest, DrawTextPlacesOneQuadPerGlyph) {
    driver->calls.clear();
    DrawText("AB", 4, 10);
    auto draws = driver->Named("FrameDraw");
    ASSERT_EQ(draws.size(), 2u);
    // The glyph's own 8 by 16 corners come first, then its position, then the source rectangle.
    // The pen moves by the glyph width, so B is drawn at 4 + 8 = 12.
    EXPECT_THAT(draws[0].args, ElementsAre(0, 0, 8, 16, 4, 10, 0, 0, 8, 16));
    EXPECT_THAT(draws[1].args, ElementsAre(0, 0, 8, 16, 12, 10, 0, 0, 8, 16));
    EXPECT_EQ(driver->frameRequests, 2);
    DrawText("A", 0, 0);
    EXPECT_EQ(driver->frameRequests, 2) << "glyph frames are kept";
}

TEST_F(RendererTest, CharactersOutsideTheFontDoNotMoveThePen) {
    driver->calls.clear();
    DrawText(String(u"A\t\u00e9B"), 0, 0);
    auto draws = driver->Named("FrameDraw");
    ASSERT_EQ(draws.size(), 2u);
    // Argument 4 is the x position. The tab and the accented letter neither draw nor advance, so B
    // follows A after 8 and not 24.
    EXPECT_EQ(draws[1].args[4] - draws[0].args[4], 8);
}

TEST_F(RendererTest, RotatedTextAdvancesDownward) {
    SetRotation(90);
    SetOrigin(100, 50);
    // At 90 degrees the handle's share is (3, -2), so A lands at 100 + 4 + 3 = 107 and 50 + 10 - 2
    // = 58. The 8 pixel advance turns as well: B keeps x = 107 and moves down to 66.
    SetHandle(2, 3);   // stored -2, -3; turned by the matrix: (+3, -2)
    driver->calls.clear();
    DrawText("AB", 4, 10);
    auto draws = driver->Named("FrameDraw");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].args[4], 107);
    EXPECT_EQ(draws[0].args[5], 58);
    EXPECT_EQ(draws[1].args[4], 107);
    EXPECT_EQ(draws[1].args[5], 66);
}

TEST_F(RendererTest, GlyphWithoutFrameStillAdvances) {
    driver->failFrames = 1;   // the A gets no frame
    driver->calls.clear();
    DrawText("AB", 0, 0);
    auto draws = driver->Named("FrameDraw");
    ASSERT_EQ(draws.size(), 1u);
    // The one recorded draw is B, still at 8, so a glyph that can't be drawn leaves a gap instead
    // of pulling the text together.
    EXPECT_EQ(draws[0].args[4], 8);
}

TEST_F(RendererTest, MeasureTextOfTheFinishingLine) {
    // 32 characters of 8 pixels, spaces included.
    EXPECT_EQ(MeasureTextWidth("Finished : Press any key to Quit"), 256);
    EXPECT_EQ(MeasureTextHeight("anything"), 16);
    // Follows the same rule as drawing: the two characters outside the font add no width, which
    // leaves a and b at 8 each.
    EXPECT_EQ(MeasureTextWidth(String(u"a\u00e9\tb")), 16);
    EXPECT_EQ(MeasureTextWidth(""), 0);
}

}  // namespace
}  // namespace kestrel
