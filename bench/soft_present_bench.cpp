// Presenting the software renderer's canvas in a window: the cost of one
// Flip(0) of a 512 x 512 graphics after drawing into a band of the given
// number of rows (64: one default cell; 512: the whole canvas), which is what
// reaches the window. Two ways measured side by side: the driver's own (the
// rows drawn into the window's OpenGL surface, which is then presented), and
// the alternative of SDL's window surface (rows converted into it, then
// SDL_UpdateWindowSurfaceRects), written here with SDL directly as it exists
// only to be measured. Runs on SDL's offscreen video driver unless
// SDL_VIDEODRIVER says otherwise (under xvfb-run, SDL_VIDEODRIVER=x11 gives a
// real X window). Figures only.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdlib>
#include <vector>

#include "graphics/graphics.h"
#include "graphics/soft_vela2d.h"
#include "graphics/vela2d.h"

namespace kestrel {
namespace {

void BM_SoftwareFlip(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const auto rows = static_cast<int32_t>(state.range(0));
    StartSoftVela2DModule();
    SoftVela2DDriverInstance()->UseWindows(true);
    SelectGraphicsDriver(SoftVela2DDriverInstance(), GRAPHICS_BACKBUFFER);
    if (!OpenGraphics(512, 512, 0, 0, 0)) {
        state.SkipWithError("no window");
        return;
    }
    SetViewport(0, 0, 512, rows);
    for (auto _ : state) {
        Plot(1, 1);
        Flip(0);
    }
    CloseOpenedGraphics();
    state.SetLabel(std::to_string(rows) + " rows changed");
}
BENCHMARK(BM_SoftwareFlip)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_WindowSurfaceFlip(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const auto rows = static_cast<int>(state.range(0));
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_Window* window = SDL_CreateWindow("surface", 0, 0, 512, 512, SDL_WINDOW_SHOWN);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!surface) {
        state.SkipWithError(SDL_GetError());
        if (window) SDL_DestroyWindow(window);
        return;
    }
    std::vector<uint8_t> canvas(512 * 512 * 4, 128);
    const SDL_Rect band{0, 0, 512, rows};
    for (auto _ : state) {
        canvas[4] ^= 1;
        SDL_ConvertPixels(512, rows, SDL_PIXELFORMAT_ABGR8888, canvas.data(), 512 * 4, surface->format->format,
                          surface->pixels, surface->pitch);
        SDL_UpdateWindowSurfaceRects(window, &band, 1);
    }
    state.SetLabel(std::to_string(rows) + " rows changed, " + SDL_GetPixelFormatName(surface->format->format));
    SDL_DestroyWindow(window);
}
BENCHMARK(BM_WindowSurfaceFlip)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace kestrel
