// The web's window layer: the page's canvas (Module.canvas) is the one window.
// The software renderer's rows are copied into it as they change and the
// browser shows them the next time it gets control, which the run's pauses
// and frame pacing give it. There is no OpenGL here and no full screen: a
// full-screen request gets the canvas at the mode's size. Without a canvas
// (under node) no window opens.
#include <emscripten.h>

#include "graphics/window/window.h"

namespace kestrel {
namespace {

// Sets the canvas to the size and paints it black, as a new window starts;
// false when the page has no canvas.
EM_JS(int, kgs_open_canvas, (int width, int height), {
    const canvas = Module['canvas'];
    if (!canvas || !canvas.getContext) return 0;
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d');
    context.fillStyle = '#000';
    context.fillRect(0, 0, width, height);
    return 1;
});

// Rows y0 .. y1 - 1 of a picture of RGBA bytes, stride pixels a row, into
// the canvas at the same place, width pixels of each. The canvas would blend
// what is transparent with the page behind it; a window shows colour only,
// so every pixel is made opaque on the way.
EM_JS(void, kgs_draw_canvas_rows, (const uint8_t* rgba, int stride, int width, int y0, int y1), {
    const rows = new ImageData(width, y1 - y0);
    for (let y = y0; y < y1; ++y) {
        const from = rgba + y * stride * 4;
        rows.data.set(HEAPU8.subarray(from, from + width * 4), (y - y0) * width * 4);
    }
    for (let i = 3; i < rows.data.length; i += 4) rows.data[i] = 255;
    Module['canvas'].getContext('2d').putImageData(rows, 0, y0);
});

struct WindowState {
    WindowRecord canvas;
    bool open = false;
    bool fresh = false;   // nothing drawn since the canvas opened
    WindowRecord* current = nullptr;
};
WindowState windowState;

}  // namespace

WindowRecord* OpenWindow(int32_t width, int32_t height, int32_t depth, int32_t hertz, int32_t flags, bool openGL) {
    WindowState& s = windowState;
    if (openGL || s.open || !kgs_open_canvas(width, height)) return nullptr;
    s.canvas = WindowRecord{};
    s.canvas.kind = depth != 0 ? WINDOW_FULLSCREEN : WINDOW_MADE;
    s.canvas.width = width;
    s.canvas.height = height;
    s.canvas.depth = depth;
    s.canvas.hertz = hertz;
    s.canvas.flags = flags;
    s.open = s.fresh = true;
    return &s.canvas;
}

WindowRecord* AttachWindow(NativeWindowHandle, int32_t, bool) { return nullptr; }

void GetWindowSettings(WindowRecord* record, int32_t& width, int32_t& height, int32_t& depth, int32_t& hertz,
                       int32_t& flags) {
    const WindowRecord none;
    const WindowRecord& r = record ? *record : none;
    width = r.width;
    height = r.height;
    depth = r.depth;
    hertz = r.hertz;
    flags = r.flags;
}

void MakeWindowCurrent(WindowRecord* record) { windowState.current = record; }

WindowRecord* CurrentWindow() { return windowState.current; }

// The browser presents the canvas itself when the run next gives it control.
void PresentWindow(int32_t) {}

void DrawWindowRows(const uint8_t* rgba, int32_t width, int32_t y0, int32_t y1) {
    WindowState& s = windowState;
    const WindowRecord* r = s.current;
    if (!r) return;
    if (s.fresh) {
        y0 = 0;
        y1 = r->height;
        s.fresh = false;
    }
    y0 = y0 < 0 ? 0 : y0;
    y1 = y1 > r->height ? r->height : y1;
    const int32_t w = width < r->width ? width : r->width;
    if (y1 > y0 && w > 0) kgs_draw_canvas_rows(rgba, width, w, y0, y1);
}

void SetSwapInterval(int32_t) {}

// The canvas keeps showing the last picture after the run.
void CloseWindow(WindowRecord* record) {
    WindowState& s = windowState;
    if (!record || record != &s.canvas || !s.open) return;
    if (s.current == record) s.current = nullptr;
    s.open = false;
}

int32_t ListDisplayModes(int32_t*, int32_t) { return 0; }

void SelectGLBackBufferForReading() {}

int32_t WindowProc(const SDL_Event&) { return -1; }

void UseGLFramebuffers(bool) {}

std::vector<TGraphicsMode> DisplayModes() { return {}; }

void StartWindowModule() {}

}  // namespace kestrel
