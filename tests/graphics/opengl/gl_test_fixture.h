// Real OpenGL contexts for tests, two ways:
//   GLTest      SDL's offscreen video driver (EGL on Mesa), no display needed;
//   GLDisplayTest  an X server of its own (Xvfb, 1280 x 1024 x 24) per test suite.
// Both select the OpenGL graphics driver with its default flags before each
// test and close the opened graphics after it.
//
// Naming keeps the groups runnable on their own (kgs_add_test_folder in
// cmake/KestrelLibrary.cmake): test suites whose names start with "GL" get the
// label "gl", and those whose names end in "Display" the label "display". Derive a suite from these
// fixtures with a fitting name, e.g. `class GLRenderer : public GLTest {}` or
// `class GLRendererDisplay : public GLDisplayTest {}`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

struct SDL_Window;
class VirtualDisplay;

namespace kestrel::testing {

// Makes SDL's video subsystem run on the named driver ("offscreen", "x11"),
// with DISPLAY set when display is not empty; restarts it when another
// driver or display is up. False when it cannot start.
bool UseVideoDriver(const std::string& driver, const std::string& display = "");
// Stops SDL's video subsystem entirely.
void StopVideo();

class GLTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

class GLDisplayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static VirtualDisplay* server;
};

// Pixels of the current drawing surface as 0xAARRGGBB, rows bottom-up as
// OpenGL counts them (index y * width + x), read after
// SelectGLBackBufferForReading.
std::vector<uint32_t> ReadSurfacePixels(int x, int y, int width, int height);
// The pixel at window column x, row y counted from the top.
uint32_t SurfacePixel(int x, int yFromTop);

// How many SDL windows exist right now.
int CountSDLWindows();

// X11 only (zero/null/false elsewhere): where the X server has a window's
// client area, its native handle, and whether the X window still exists.
struct WindowGeometry {
    int x = 0, y = 0, width = 0, height = 0;
};
WindowGeometry WindowGeometryOf(SDL_Window* window);
void* NativeHandleOf(SDL_Window* window);
// The colour the X server shows at (x, y) of the window's client area, 0xRRGGBB.
uint32_t WindowPixel(SDL_Window* window, int x, int y);
// The same for a rectangle, rows top to bottom (empty when it cannot be read).
std::vector<uint32_t> WindowPixels(SDL_Window* window, int x, int y, int width, int height);
bool NativeWindowExists(SDL_Window* window);
// Asks the window to close the way a window manager does (WM_DELETE_WINDOW).
bool SendWindowCloseRequest(SDL_Window* window);

}  // namespace kestrel::testing
