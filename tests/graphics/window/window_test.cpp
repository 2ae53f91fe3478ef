// The OpenGL window and context on real contexts: SDL's offscreen driver on
// Mesa (GLWindow) and X windows under Xvfb (GLWindowDisplay).
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "graphics/graphics.h"
#include "graphics/opengl/gl_graphics.h"
#include "graphics/window/window.h"
#include "runtime/errors.h"
#include "system/polled_input.h"
#include "tests/graphics/opengl/gl_test_fixture.h"

namespace kestrel {
namespace {

using testing::CountSDLWindows;
using testing::NativeHandleOf;
using testing::NativeWindowExists;
using testing::WindowGeometry;
using testing::WindowGeometryOf;
using testing::WindowPixel;
using testing::ReadSurfacePixels;
using testing::SendWindowCloseRequest;
using testing::SurfacePixel;

class GLWindow : public testing::GLTest {};
// These tests need a display server: they look at window geometry, screen modes and the pixels
// shown, which offscreen windows cannot give.
class GLWindowDisplay : public testing::GLDisplayTest {};

// Packs the five values GetSettings fills in by reference into one vector, in the order width,
// height, depth, hertz, flags, so that a single comparison checks them together.
std::vector<int32_t> Settings(const Ref<TGraphics>& g) {
    int32_t w = 0, h = 0, d = 0, hz = 0, f = 0;
    g->GetSettings(w, h, d, hz, f);
    return {w, h, d, hz, f};
}

// The same five values in the same order as Settings(), but read from whatever graphics is
// current. With nothing current the tests expect five zeros.
std::vector<int32_t> CurrentSettings() {
    return {CurrentGraphicsWidth(), CurrentGraphicsHeight(), CurrentGraphicsDepth(), CurrentGraphicsHertz(),
            CurrentGraphicsFlags()};
}

// Asks again on each call, so no pointer is kept across an open or a close. Null when no window is
// current.
SDL_Window* CurrentSdlWindow() { return CurrentWindow() ? CurrentWindow()->window : nullptr; }

// A scene in plain OpenGL: a cleared background and a few single pixels,
// some at the far corners of the surface.
struct Dot {
    // yFromTop counts rows downwards from 0 at the top, the way SurfacePixel takes them.
    int x, yFromTop;
    uint32_t color;
};
// Packed as 0xAARRGGBB. The clear colour in DrawScene spells out the same three bytes, so the two
// must change together.
constexpr uint32_t kBackground = 0xFF336699;

// Needs a current context. Gives back the dots it drew so that the caller can look each one up;
// the matrices, viewport and clear colour stay as set here.
std::vector<Dot> DrawScene() {
    const int w = CurrentGraphicsWidth(), h = CurrentGraphicsHeight();
    // On a 512 x 512 surface the last dot lands at (256, 170), a position ContentsSurviveFlips
    // also looks up in the window itself.
    const std::vector<Dot> dots = {{0, 0, 0xFFFF0000},          {w - 1, 0, 0xFF00FF00},
                                   {0, h - 1, 0xFF0000FF},      {w - 1, h - 1, 0xFFFFFFFF},
                                   {w / 2, h / 3, 0xFFFFFF00}};
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom is h and top is 0, which turns OpenGL's upward y axis round: vertex y then runs down
    // from the top row, like yFromTop.
    glOrtho(0, w, h, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_POINTS);
    for (const Dot& d : dots) {
        glColor3ub((d.color >> 16) & 0xFF, (d.color >> 8) & 0xFF, d.color & 0xFF);
        // The half moves the vertex to the centre of its pixel. On a whole number it would lie on
        // the border between two pixels, and rounding could light the neighbour.
        glVertex2f(d.x + 0.5f, d.yFromTop + 0.5f);
    }
    glEnd();
    return dots;
}

// Draws the scene, checks it, flips ten times and checks that nothing changed.
void ExpectSceneSurvivesFlips() {
    const int w = CurrentGraphicsWidth(), h = CurrentGraphicsHeight();
    const std::vector<Dot> dots = DrawScene();
    // The whole surface is kept, not just the dots, so a shifted, flipped or partly lost image
    // shows up too.
    const std::vector<uint32_t> before = ReadSurfacePixels(0, 0, w, h);
    for (const Dot& d : dots) EXPECT_EQ(d.color, SurfacePixel(d.x, d.yFromTop)) << d.x << "," << d.yFromTop;
    EXPECT_EQ(kBackground, SurfacePixel(1, 1));
    // The argument alternates between 0 and 1, which gives five flips of each kind.
    for (int i = 0; i < 10; ++i) Flip(i % 2);
    EXPECT_EQ(GLenum{GL_NO_ERROR}, glGetError());
    // Compared inside EXPECT_TRUE so that a failure prints this message and not the contents of
    // two pixel vectors.
    EXPECT_TRUE(before == ReadSurfacePixels(0, 0, w, h)) << "the surface changed across flips";
}

TEST_F(GLWindow, OpenGraphicsGivesTheRequestedSurface) {
    Ref<TGraphics> g = OpenGraphics(512, 512, 0, 60, 0);
    ASSERT_TRUE(g) << SDL_GetError();
    // Flags of 0 come back as 2, which is GRAPHICS_BACKBUFFER: opening adds it to whatever was
    // asked for.
    EXPECT_EQ((std::vector<int32_t>{512, 512, 0, 60, 2}), Settings(g));
    EXPECT_EQ((std::vector<int32_t>{512, 512, 0, 60, 2}), CurrentSettings());
    ASSERT_TRUE(CurrentWindow());
    EXPECT_EQ(CurrentWindow()->context, SDL_GL_GetCurrentContext());
    SDL_Window* window = CurrentSdlWindow();
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(512, w);
    EXPECT_EQ(512, h);
    EXPECT_STREQ("Kestrel Application", SDL_GetWindowTitle(window));
    const Uint32 flags = SDL_GetWindowFlags(window);
    EXPECT_TRUE(flags & SDL_WINDOW_SHOWN);
    EXPECT_FALSE(flags & SDL_WINDOW_RESIZABLE);
    EXPECT_FALSE(flags & SDL_WINDOW_FULLSCREEN);
    EXPECT_EQ(g->Driver(), GLGraphicsDriverInstance());
}

TEST_F(GLWindow, ContentsSurviveFlips) {
    for (bool framebuffers : {true, false}) {
        SCOPED_TRACE(framebuffers ? "framebuffer object" : "copying presentation");
        // Has to come before the open, since the choice is made when the window's surface is
        // created; the check of the framebuffer name below confirms which way was taken.
        UseGLFramebuffers(framebuffers);
        // The returned reference is dropped at once. The graphics stays open and current all the
        // same, and the next round's open replaces it.
        ASSERT_TRUE(OpenGraphics(320, 200, 0, 0, 0));
        EXPECT_EQ(framebuffers, CurrentWindow()->framebuffer != 0);
        ExpectSceneSurvivesFlips();
    }
}

TEST_F(GLWindow, DrawingAfterAFlipAddsToTheSurface) {
    ASSERT_TRUE(OpenGraphics(64, 64, 0, 0, 0));
    DrawScene();
    glEnable(GL_SCISSOR_TEST);   // the renderer's viewport: must survive the flip too
    // OpenGL counts the box from the lower left corner: columns 10 to 29 and rows 10 to 29 from
    // the bottom.
    glScissor(10, 10, 20, 20);
    Flip(0);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);   // only the scissor box
    // Switched off so that the second flip is also tried without a scissor box.
    glDisable(GL_SCISSOR_TEST);
    Flip(0);
    // Row 64 - 15 = 49 from the top is row 14 from the bottom, inside the box. Column 40 below is
    // outside it and must still show the scene drawn before the first flip.
    EXPECT_EQ(0xFF00FF00u, SurfacePixel(15, 64 - 15));
    EXPECT_EQ(kBackground, SurfacePixel(40, 10));
    EXPECT_EQ(0xFFFF0000u, SurfacePixel(0, 0));
}

TEST_F(GLWindow, SurfaceBuffersFollowTheFlags) {
    struct Case {
        int32_t flags;
        bool alpha, depth, stencil;
    };
    for (const Case& c : std::vector<Case>{{0, false, false, false},
                                           {GRAPHICS_ALPHABUFFER, true, false, false},
                                           {GRAPHICS_DEPTHBUFFER, false, true, false},
                                           {GRAPHICS_STENCILBUFFER, false, false, true}}) {
        SCOPED_TRACE(c.flags);
        Ref<TGraphics> g = OpenGraphics(32, 32, 0, 0, c.flags);
        ASSERT_TRUE(g);
        // The back buffer flag is added here too, so a request of 0 reports GRAPHICS_BACKBUFFER
        // alone.
        EXPECT_EQ(c.flags | GRAPHICS_BACKBUFFER, CurrentGraphicsFlags());
        GLint alpha = 0, depth = 0, stencil = 0;
        glGetIntegerv(GL_ALPHA_BITS, &alpha);
        glGetIntegerv(GL_DEPTH_BITS, &depth);
        glGetIntegerv(GL_STENCIL_BITS, &stencil);
        // Each flag asks for at least one bit; depth and stencil may come together.
        EXPECT_EQ(c.alpha, alpha > 0);
        // One-way checks: a buffer asked for must be there, but one not asked for may turn up
        // beside the other. Only the case without flags demands that neither exists.
        EXPECT_TRUE(!c.depth || depth > 0);
        EXPECT_TRUE(!c.stencil || stencil > 0);
        EXPECT_TRUE(c.flags != 0 || depth + stencil == 0);
        // Without an alpha buffer the read-back's alpha is opaque, whatever was drawn.
        glClearColor(1, 0, 1, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // The clear wrote magenta with alpha 0. With an alpha buffer the 0 is read back,
        // 0x00FF00FF; without one it becomes 0xFFFF00FF.
        EXPECT_EQ(c.alpha ? 0x00FF00FFu : 0xFFFF00FFu, SurfacePixel(3, 3));
    }
}

TEST_F(GLWindow, SecondOpenClosesTheFirstWindow) {
    ASSERT_TRUE(OpenGraphics(100, 100, 0, 60, 0));
    // The ID is kept rather than the pointer, because the second open destroys the window and SDL
    // can still be asked about an ID that is gone.
    const Uint32 first = SDL_GetWindowID(CurrentSdlWindow());
    const int windows = CountSDLWindows();
    ASSERT_TRUE(OpenGraphics(120, 80, 0, 60, 0));
    EXPECT_EQ(nullptr, SDL_GetWindowFromID(first));
    // One closed and one opened, so the count stays equal.
    EXPECT_EQ(windows, CountSDLWindows());
    EXPECT_EQ((std::vector<int32_t>{120, 80, 0, 60, 2}), CurrentSettings());
}

TEST_F(GLWindowDisplay, AFailingCreationReturnsNullAndLeavesNothingCurrent) {
    ASSERT_TRUE(OpenGraphics(100, 100, 0, 60, 0));
    // Counted with the first window open, hence the windows - 1 expected after the failure: the
    // old window is closed even though no new one replaces it.
    const int windows = CountSDLWindows();
    // The X screen has no such mode: the full-screen window cannot be made.
    EXPECT_FALSE(OpenGraphics(12345, 777, 32, 60, 0));
    EXPECT_FALSE(CurrentGraphics());
    EXPECT_FALSE(OpenedGraphics());
    EXPECT_EQ(nullptr, CurrentWindow());
    EXPECT_EQ(nullptr, SDL_GL_GetCurrentContext());
    EXPECT_EQ(windows - 1, CountSDLWindows());   // the first closed, no second left behind
    EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 0, 0}), CurrentSettings());
    Flip(-1);   // nothing current: does nothing
    Flip(0);
    EXPECT_EQ(nullptr, SDL_GL_GetCurrentContext());
}

TEST_F(GLWindowDisplay, TheWindowLayerRaisesTheDisplayModeText) {
    try {
        // The same impossible size as in the test above. At this level the failure is an
        // exception, where OpenGraphics gives null.
        OpenWindow(12345, 777, 32, 0, GRAPHICS_BACKBUFFER);
        // FAIL records the failure and returns from the test; it does not throw, so the handler
        // below is not entered by it.
        FAIL() << "no error raised";
    } catch (const TRuntimeException& e) {
        EXPECT_EQ(String(ErrorText::DisplayModeFailed), e.ToString());
    }
}

TEST_F(GLWindow, ClosingTheCurrentGraphicsLeavesNoContextCurrent) {
    Ref<TGraphics> g = OpenGraphics(64, 64, 0, 0, 0);
    ASSERT_TRUE(g);
    // The reference g still holds the object after this, so its settings can be read and Close()
    // called a second time.
    CloseGraphics(g);
    EXPECT_EQ(nullptr, CurrentWindow());
    EXPECT_EQ(nullptr, SDL_GL_GetCurrentContext());
    EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 0, 0}), Settings(g));   // closed: draws nowhere
    Flip(0);
    g->Close();   // a second close does nothing
    CloseWindow(nullptr);
}

TEST_F(GLWindow, ContextsAreSeparateAndSwitchWithSetGraphics) {
    Ref<TGraphics> a = OpenGraphics(40, 30, 0, 0, 0);
    // CreateGraphics makes a window and context without making them current, unlike OpenGraphics,
    // so the drawing that follows still goes to a.
    Ref<TGraphics> b = CreateGraphics(50, 20, 0, 0, 0);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a, CurrentGraphics());   // creating b did not take the current context away
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SetGraphics(b);
    EXPECT_EQ((std::vector<int32_t>{50, 20, 0, 0, 2}), CurrentSettings());
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SetGraphics(a);
    // (39, 29) is the bottom right pixel of the 40 x 30 surface. It is still red, so clearing b to
    // blue did not reach a.
    EXPECT_EQ(0xFFFF0000u, SurfacePixel(39, 29));
    SetGraphics(b);
    EXPECT_EQ(0xFF0000FFu, SurfacePixel(49, 19));
    CloseGraphics(b);
}

TEST_F(GLWindow, DroppingAnUnclosedGraphicsClosesItsWindow) {
    const int windows = CountSDLWindows();
    {
        // g holds the last reference, and leaving the block drops it without a CloseGraphics call.
        Ref<TGraphics> g = CreateGraphics(16, 16, 0, 0, 0);
        ASSERT_TRUE(g);
        EXPECT_EQ(windows + 1, CountSDLWindows());
    }
    EXPECT_EQ(windows, CountSDLWindows());
}

TEST_F(GLWindow, TheOffscreenDisplayHasNoUsableMode) {
    // SDL's offscreen display reports one mode of unknown format (0 bits): skipped.
    std::vector<int32_t> buffer(4 * 8);
    // A mode takes four ints, so the buffer has room for eight.
    EXPECT_EQ(0, ListDisplayModes(buffer.data(), 8));
    // Four zeros match any mode at all, so a result of 0 means that there is none.
    EXPECT_EQ(0, HasGraphicsMode(0, 0, 0, 0));
}

TEST_F(GLWindow, AttachingWhatCannotBeWrappedGivesNull) {
    EXPECT_FALSE(AttachGraphics(nullptr, 0));
    EXPECT_EQ(nullptr, CurrentWindow());
}

TEST_F(GLWindow, ACloseRequestLeavesTheWindowOpen) {
    ASSERT_TRUE(OpenGraphics(64, 64, 0, 0, 0));
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(CurrentSdlWindow());
    // Reading the request also clears it. Without this call a request left over from earlier could
    // pass for the one sent below.
    TerminateRequested();
    // WindowProc gives 0 for an event of one of the program's windows and -1 for an ID it does not
    // know.
    EXPECT_EQ(0, WindowProc(close));
    EXPECT_EQ(1, TerminateRequested());   // handed to the translation first
    EXPECT_TRUE(SDL_GetWindowFromID(close.window.windowID));
    EXPECT_TRUE(CurrentWindow());

    close.window.windowID += 1000;   // not one of ours
    EXPECT_EQ(-1, WindowProc(close));
}

// ---- under Xvfb ----

TEST_F(GLWindowDisplay, TheWindowIsCentredWithTruncatingDivision) {
    struct Case {
        int32_t width, height, left, top;
    };
    // The desktop is 1280 x 1024: left = 640 - width / 2, top = 512 - height / 2.
    for (const Case& c : std::vector<Case>{{512, 512, 384, 256}, {511, 301, 385, 362}, {1, 3, 640, 511}}) {
        SCOPED_TRACE(c.width);
        ASSERT_TRUE(OpenGraphics(c.width, c.height, 0, 60, 0)) << SDL_GetError();
        const WindowGeometry g = WindowGeometryOf(CurrentSdlWindow());
        // Width 511 gives 640 - 255 = 385 and height 301 gives 512 - 150 = 362. A width of 1
        // halves to 0, so the window starts at the very centre, 640.
        EXPECT_EQ(c.left, g.x);
        EXPECT_EQ(c.top, g.y);
        EXPECT_EQ(c.width, g.width);
        EXPECT_EQ(c.height, g.height);
        EXPECT_EQ((std::vector<int32_t>{c.width, c.height, 0, 60, 2}), CurrentSettings());
    }
}

TEST_F(GLWindowDisplay, DisplayModesOfTheScreen) {
    std::vector<int32_t> buffer(4 * 64);
    ASSERT_EQ(1, ListDisplayModes(buffer.data(), 64));
    // Xvfb's 24-bit screen has 4-byte pixels and no refresh rate.
    EXPECT_EQ((std::vector<int32_t>{1280, 1024, 32, 0}), (std::vector<int32_t>(buffer.begin(), buffer.begin() + 4)));
    // With room for no modes nothing is listed, though the screen has one.
    EXPECT_EQ(0, ListDisplayModes(buffer.data(), 0));
    ASSERT_EQ(1, GraphicsModeCount());
    EXPECT_EQ(String("1280,1024,32 0Hz"), ListGraphicsModes()[0].ToString());
    EXPECT_EQ(1, HasGraphicsMode(0, 0, 0, 0));
    // A zero argument matches anything, here the height and the refresh rate; the others must be
    // equal, so 16 bits finds no mode.
    EXPECT_EQ(1, HasGraphicsMode(1280, 0, 32, 0));
    EXPECT_EQ(0, HasGraphicsMode(0, 0, 16, 0));
}

TEST_F(GLWindowDisplay, FullScreenRetriesWithoutTheRefreshRate) {
    // The screen's one mode has no refresh rate: 60 Hz fails, the retry without it succeeds.
    Ref<TGraphics> g = OpenGraphics(1280, 1024, 32, 60, 0);
    ASSERT_TRUE(g) << SDL_GetError();
    EXPECT_EQ(WINDOW_FULLSCREEN, CurrentWindow()->kind);
    EXPECT_TRUE(SDL_GetWindowFlags(CurrentSdlWindow()) & SDL_WINDOW_FULLSCREEN);
    // The settings report the 60 Hz asked for, not the rate of the mode that the retry settled on.
    EXPECT_EQ((std::vector<int32_t>{1280, 1024, 32, 60, 2}), CurrentSettings());
    EXPECT_EQ(0, SDL_GL_GetSwapInterval());
    ExpectSceneSurvivesFlips();
}

TEST_F(GLWindowDisplay, ContentsSurviveFlips) {
    for (bool framebuffers : {true, false}) {
        SCOPED_TRACE(framebuffers ? "framebuffer object" : "copying presentation");
        UseGLFramebuffers(framebuffers);
        ASSERT_TRUE(OpenGraphics(512, 512, 0, 60, 0));
        ExpectSceneSurvivesFlips();
        EXPECT_EQ(0x336699u, WindowPixel(CurrentSdlWindow(), 1, 1));   // and the window shows it
        // The yellow dot at (w / 2, h / 3), that is (256, 512 / 3 = 170).
        EXPECT_EQ(0xFFFF00u, WindowPixel(CurrentSdlWindow(), 256, 170));
    }
}

TEST_F(GLWindowDisplay, ASurfaceLargerThanTheScreenSurvivesFlipsWhole) {
    // The desktop is 1280 x 1024, so much of this window is off screen. OpenGL does not promise
    // the contents of window pixels that are not visible, yet the dots at row and column 2047 must
    // survive.
    ASSERT_TRUE(OpenGraphics(2048, 2048, 0, 60, 0));
    EXPECT_EQ((std::vector<int32_t>{2048, 2048, 0, 60, 2}), CurrentSettings());
    ExpectSceneSurvivesFlips();
}

TEST_F(GLWindowDisplay, FlipShowsTheSurfaceInTheWindow) {
    ASSERT_TRUE(OpenGraphics(64, 48, 0, 0, 0));
    DrawScene();
    Flip(0);
    // What the X server shows in the window, as 0xRRGGBB.
    EXPECT_EQ(0xFF0000u, WindowPixel(CurrentSdlWindow(), 0, 0));
    // Pixels at opposite corners tell an upright image from a mirrored one: green belongs at the
    // top right, white at the bottom right.
    EXPECT_EQ(0x00FF00u, WindowPixel(CurrentSdlWindow(), 63, 0));
    EXPECT_EQ(0xFFFFFFu, WindowPixel(CurrentSdlWindow(), 63, 47));
    EXPECT_EQ(0x336699u, WindowPixel(CurrentSdlWindow(), 1, 1));
}

TEST_F(GLWindowDisplay, AttachedWindowGetsAContextAndIsLeftStanding) {
    SDL_Window* own = SDL_CreateWindow("own", 10, 10, 200, 150, SDL_WINDOW_SHOWN);
    ASSERT_TRUE(own) << SDL_GetError();
    const NativeWindowHandle handle = NativeHandleOf(own);
    ASSERT_TRUE(handle);

    Ref<TGraphics> g = AttachGraphics(handle, 0);
    ASSERT_TRUE(g) << SDL_GetError();
    // No size is passed to AttachGraphics; 200 x 150 is read from the window itself.
    EXPECT_EQ((std::vector<int32_t>{200, 150, 0, 0, 2}), Settings(g));
    // DrawScene and the checks work on the current graphics, so the attached one is made current
    // first.
    SetGraphics(g);
    ExpectSceneSurvivesFlips();
    CloseGraphics(g);

    // Closing the graphics must not destroy a window it did not create. The test made it and
    // destroys it itself.
    EXPECT_TRUE(NativeWindowExists(own));
    SDL_DestroyWindow(own);
}

}  // namespace
}  // namespace kestrel

namespace kestrel {
namespace {

TEST_F(GLWindowDisplay, ACloseRequestFromTheWindowManagerTerminatesAndTheWindowStays) {
    ASSERT_TRUE(OpenGraphics(200, 100, 0, 60, 0));
    SDL_Window* window = CurrentSdlWindow();
    TerminateRequested();   // forget any earlier request
    ASSERT_TRUE(SendWindowCloseRequest(window));
    // The request reaches the program when input is next asked for.
    int terminated = 0;
    // The request travels through the X server and may take a moment: up to 100 tries with 10 ms
    // between them, about a second. The answer is kept in a variable because reading it clears it.
    for (int i = 0; i < 100 && !terminated; ++i) {
        terminated = TerminateRequested();
        if (!terminated) SDL_Delay(10);
    }
    EXPECT_EQ(1, terminated);
    EXPECT_TRUE(NativeWindowExists(window));
    EXPECT_EQ(window, CurrentSdlWindow());
    EXPECT_TRUE(OpenedGraphics());
}

}  // namespace
}  // namespace kestrel
