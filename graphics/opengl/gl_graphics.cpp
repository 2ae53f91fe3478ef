/*
 * Adapts window records to the graphics manager. The driver opens or attaches a window, wraps its
 * record in a TGLGraphics, and later makes that record current or presents the current window.
 * Each TGLGraphics owns its record until Close or destruction.
 */
#include "graphics/opengl/gl_graphics.h"

namespace kestrel {

namespace {

struct GLGraphicsState {
    Ref<TGLGraphicsDriver> driver;   // made on first use, kept for the life of the process
    bool started = false;
};
GLGraphicsState glGraphicsState;

}  // namespace

TGLGraphics::~TGLGraphics() { CloseWindow(_context); }

Ref<TGraphicsDriver> TGLGraphics::Driver() { return GLGraphicsDriverInstance(); }

void TGLGraphics::GetSettings(int32_t& width, int32_t& height, int32_t& depth, int32_t& hertz, int32_t& flags) {
    GetWindowSettings(_context, width, height, depth, hertz, flags);
}

void TGLGraphics::Close() {
    if (!_context) return;
    CloseWindow(_context);
    // Cleared so a second Close returns early and the destructor cannot pass on the closed record
    // again.
    _context = nullptr;
}

std::vector<TGraphicsMode> TGLGraphicsDriver::GraphicsModes() { return DisplayModes(); }

Ref<TGraphics> TGLGraphicsDriver::AttachGraphics(NativeWindowHandle widget, int32_t flags) {
    WindowRecord* record = AttachWindow(widget, flags);
    return record ? MakeRef<TGLGraphics>(record) : nullptr;
}

Ref<TGraphics> TGLGraphicsDriver::CreateGraphics(int32_t width, int32_t height, int32_t depth, int32_t hertz,
                                                 int32_t flags) {
    WindowRecord* record = OpenWindow(width, height, depth, hertz, flags);
    return record ? MakeRef<TGLGraphics>(record) : nullptr;
}

void TGLGraphicsDriver::SetGraphics(const Ref<TGraphics>& graphics) {
    // Null and a graphics of another class both give null here, so no window is made current.
    auto* gl = dynamic_cast<TGLGraphics*>(graphics.get());
    MakeWindowCurrent(gl ? gl->_context : nullptr);
}

void TGLGraphicsDriver::Flip(int32_t sync) { PresentWindow(sync); }

Ref<TGLGraphicsDriver> GLGraphicsDriverInstance() {
    if (!glGraphicsState.driver) glGraphicsState.driver = MakeRef<TGLGraphicsDriver>();
    return glGraphicsState.driver;
}

void StartGLGraphicsModule() {
    if (glGraphicsState.started) return;
    // Set before the starts below, so a repeated or nested call returns at once.
    glGraphicsState.started = true;
    StartGraphicsModule();
    StartWindowModule();
    // Comes last, once the manager and the window layer have been started.
    SelectGraphicsDriver(GLGraphicsDriverInstance(), GRAPHICS_BACKBUFFER);
}

}  // namespace kestrel
