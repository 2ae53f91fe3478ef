// The OpenGL test fixtures where there is neither SDL's offscreen driver with
// EGL nor an X server of the test's own: every test that needs one is skipped
// (those suites also carry the labels "gl" and "display", which the Windows
// test preset leaves out), and the window queries answer as for a window
// they cannot look into.
#include "tests/graphics/opengl/gl_test_fixture.h"

#include <SDL.h>

namespace kestrel::testing {

bool UseVideoDriver(const std::string&, const std::string&) { return false; }

void StopVideo() {
    while (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void GLTest::SetUp() { GTEST_SKIP() << "no offscreen OpenGL (EGL) here"; }
void GLTest::TearDown() {}

VirtualDisplay* GLDisplayTest::server = nullptr;
void GLDisplayTest::SetUpTestSuite() {}
void GLDisplayTest::TearDownTestSuite() {}
void GLDisplayTest::SetUp() { GTEST_SKIP() << "no X server here"; }
void GLDisplayTest::TearDown() {}

WindowGeometry WindowGeometryOf(SDL_Window*) { return {}; }
void* NativeHandleOf(SDL_Window*) { return nullptr; }
uint32_t WindowPixel(SDL_Window*, int, int) { return 0; }
std::vector<uint32_t> WindowPixels(SDL_Window*, int, int, int, int) { return {}; }
bool SendWindowCloseRequest(SDL_Window*) { return false; }
bool NativeWindowExists(SDL_Window*) { return false; }

}  // namespace kestrel::testing
