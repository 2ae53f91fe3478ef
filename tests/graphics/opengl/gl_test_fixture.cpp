// The parts of the OpenGL test fixtures that every system shares: reading the
// drawing surface back and counting SDL's windows.
#include "tests/graphics/opengl/gl_test_fixture.h"

#include <SDL.h>

#include "graphics/graphics.h"
#include "graphics/window/window.h"

namespace kestrel::testing {

std::vector<uint32_t> ReadSurfacePixels(int x, int y, int width, int height) {
    SelectGLBackBufferForReading();
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint8_t* b = &bytes[4 * i];
        pixels[i] = (uint32_t{b[3]} << 24) | (uint32_t{b[0]} << 16) | (uint32_t{b[1]} << 8) | b[2];
    }
    return pixels;
}

uint32_t SurfacePixel(int x, int yFromTop) {
    return ReadSurfacePixels(x, CurrentGraphicsHeight() - 1 - yFromTop, 1, 1)[0];
}

int CountSDLWindows() {
    // Window ids are handed out in order from 1; tests make a few hundred at most.
    int count = 0;
    for (Uint32 id = 1; id < 4096; ++id) {
        if (SDL_GetWindowFromID(id)) ++count;
    }
    return count;
}

}  // namespace kestrel::testing
