// The web's window layer, for now the windowless tool's: no window can be
// opened or attached, so no record is ever current and every call that
// presents or draws into one has nothing to act on. A page's canvas takes
// this file's place once the tool paints into one.
#include "graphics/window/window.h"

namespace kestrel {

WindowRecord* OpenWindow(int32_t, int32_t, int32_t, int32_t, int32_t, bool) { return nullptr; }

WindowRecord* AttachWindow(NativeWindowHandle, int32_t, bool) { return nullptr; }

void GetWindowSettings(WindowRecord*, int32_t& width, int32_t& height, int32_t& depth, int32_t& hertz,
                       int32_t& flags) {
    width = height = depth = hertz = flags = 0;
}

void MakeWindowCurrent(WindowRecord*) {}

WindowRecord* CurrentWindow() { return nullptr; }

void PresentWindow(int32_t) {}

void DrawWindowRows(const uint8_t*, int32_t, int32_t, int32_t) {}

void SetSwapInterval(int32_t) {}

void CloseWindow(WindowRecord*) {}

int32_t ListDisplayModes(int32_t*, int32_t) { return 0; }

void SelectGLBackBufferForReading() {}

int32_t WindowProc(const SDL_Event&) { return -1; }

void UseGLFramebuffers(bool) {}

std::vector<TGraphicsMode> DisplayModes() { return {}; }

void StartWindowModule() {}

}  // namespace kestrel
