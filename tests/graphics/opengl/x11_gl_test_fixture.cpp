/*
 * Gives the fixtures a running SDL video driver and answers questions about windows by asking the
 * X server itself. SetUp goes through UseVideoDriver, which restarts SDL only when the driver or
 * display changes, and then SelectGLDriver; TearDown closes the graphics but leaves SDL running
 * for the next test. A display suite also owns an X server, which has to outlive SDL's connection
 * to it. The window queries all start at X11Info and return zero, null, false or an empty list
 * when the window is not an X11 one.
 */
#include "tests/graphics/opengl/gl_test_fixture.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <stdexcept>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "graphics/graphics.h"
#include "graphics/opengl/gl_graphics.h"
#include "graphics/window/window.h"
#include "tests/support/x_display.h"

namespace kestrel::testing {

namespace {

// Mesa unloads its driver modules at exit; the leak checker then cannot name
// them, so tests/lsan.supp cannot excuse their allocations. Pinning every
// loaded OpenGL-related module keeps them mapped to the end.
void PinGLModules() {
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> pinned;
    std::string line;
    while (std::getline(maps, line)) {
        // The path is the last field of a line and the only one with a slash; anonymous mappings
        // have none. A library is listed once per mapped segment, hence the set.
        const size_t slash = line.find('/');
        if (slash == std::string::npos) continue;
        const std::string path = line.substr(slash);
        if (pinned.count(path)) continue;
        for (const char* part : {"_dri.so", "gallium", "libLLVM", "mesa", "libGL", "libEGL", "libglapi"}) {
            if (path.find(part) == std::string::npos) continue;
            // RTLD_NOLOAD loads nothing new and only finds the module already mapped;
            // RTLD_NODELETE then keeps it mapped even after its last dlclose.
            dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            pinned.insert(path);
            break;
        }
    }
}

void CloseTestGraphics() {
    // Pinning comes first, while the modules are certain to be mapped; closing the graphics may
    // let them go.
    PinGLModules();
    CloseOpenedGraphics();
    SetGraphics(nullptr);
}

void SelectGLDriver() {
    StartGLGraphicsModule();
    CloseTestGraphics();
    SelectGraphicsDriver(GLGraphicsDriverInstance(), GRAPHICS_BACKBUFFER);
    UseGLFramebuffers(true);
}

// Lets go of the video subsystem (and the OpenGL library it holds) once every
// test has run, so that the leak checker sees SDL's own memory returned.
class VideoEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        CloseTestGraphics();
        StopVideo();
    }
};

// Registered during static initialisation, before the tests run. GoogleTest owns the object and
// deletes it, so the pointer is not used again.
[[maybe_unused]] ::testing::Environment* const videoEnvironment =
    ::testing::AddGlobalTestEnvironment(new VideoEnvironment);

}  // namespace

bool UseVideoDriver(const std::string& driver, const std::string& display) {
    const char* current = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
    const char* currentDisplay = std::getenv("DISPLAY");
    // An empty display means any will do. With DISPLAY at ":4", a request for ":5" restarts SDL
    // even if the driver is already x11.
    const bool sameDisplay = display.empty() || (currentDisplay && display == currentDisplay);
    if (current && driver == current && sameDisplay) return true;
    StopVideo();
    // SDL reads both variables while it starts, so they must be set before SDL_InitSubSystem.
    setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    // Holding the OpenGL library keeps SDL from unloading it (and Mesa its
    // modules) whenever a test closes its last window.
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
}

void StopVideo() {
    // The library must be released while the video subsystem is still up. SDL counts its
    // initialisations, so the loop below quits until none is left.
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_GL_UnloadLibrary();   // the hold taken by UseVideoDriver
    while (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void GLTest::SetUp() {
    ASSERT_TRUE(UseVideoDriver("offscreen")) << SDL_GetError();
    SelectGLDriver();
}

void GLTest::TearDown() { CloseTestGraphics(); }

VirtualDisplay* GLDisplayTest::server = nullptr;

void GLDisplayTest::SetUpTestSuite() {
    try {
        server = new VirtualDisplay(1280, 1024);
    } catch (const std::runtime_error&) {
        // The failure is not reported here; each test's SetUp then fails on the null server with a
        // message.
        server = nullptr;
    }
}

void GLDisplayTest::TearDownTestSuite() {
    // The video subsystem must let go of the display before the server goes.
    CloseTestGraphics();
    StopVideo();
    delete server;
    server = nullptr;
}

void GLDisplayTest::SetUp() {
    ASSERT_TRUE(server) << "Xvfb did not start";
    ASSERT_TRUE(UseVideoDriver("x11", server->Name())) << SDL_GetError();
    SelectGLDriver();
}

void GLDisplayTest::TearDown() { CloseTestGraphics(); }

namespace {

bool X11Info(SDL_Window* window, SDL_SysWMinfo& info) {
    // SDL checks this version to know which layout of the struct the caller has, so it must be
    // filled in before the call.
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}

// Asking X about a window that is gone must not end the test run.
int IgnoreXError(::Display*, XErrorEvent*) { return 0; }

}  // namespace

WindowGeometry WindowGeometryOf(SDL_Window* window) {
    WindowGeometry g;
    SDL_SysWMinfo info;
    if (!X11Info(window, info)) return g;
    ::Display* display = info.info.x11.display;
    XSync(display, False);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, info.info.x11.window, &attributes)) return g;
    ::Window child;
    // The attributes give a position relative to the parent, which may be a window manager's
    // frame. Translating the client area's (0, 0) to the root window gives the place on the
    // screen.
    XTranslateCoordinates(display, info.info.x11.window, DefaultRootWindow(display), 0, 0, &g.x, &g.y, &child);
    g.width = attributes.width;
    g.height = attributes.height;
    return g;
}

void* NativeHandleOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!X11Info(window, info)) return nullptr;
    // An X window is a number, not an address; the pointer merely carries it and must not be
    // dereferenced.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(info.info.x11.window));
}

uint32_t WindowPixel(SDL_Window* window, int x, int y) {
    const std::vector<uint32_t> pixel = WindowPixels(window, x, y, 1, 1);
    // A result of 0 can mean black as well as a pixel that could not be read.
    return pixel.empty() ? 0 : pixel[0];
}

std::vector<uint32_t> WindowPixels(SDL_Window* window, int x, int y, int width, int height) {
    SDL_SysWMinfo info;
    if (!X11Info(window, info)) return {};
    // Lets the server finish the drawing requests already sent, so that the image shows them.
    XSync(info.info.x11.display, False);
    XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<uint32_t> pixels;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            pixels.push_back(static_cast<uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFFu);
    XDestroyImage(image);
    return pixels;
}

bool SendWindowCloseRequest(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!X11Info(window, info)) return false;
    ::Display* display = info.info.x11.display;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = info.info.x11.window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window, here SDL.
    // True means it was sent, not that the window has closed.
    const bool sent = XSendEvent(display, info.info.x11.window, False, NoEventMask, &event) != 0;
    XSync(display, False);
    return sent;
}

bool NativeWindowExists(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!X11Info(window, info)) return false;
    // Errors of earlier requests arrive during this sync and still reach the usual handler. The
    // query below waits for its reply, so its own error comes while IgnoreXError is installed.
    XSync(info.info.x11.display, False);
    auto previous = XSetErrorHandler(IgnoreXError);
    XWindowAttributes attributes;
    const bool exists = XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) != 0;
    XSetErrorHandler(previous);
    return exists;
}

}  // namespace kestrel::testing
