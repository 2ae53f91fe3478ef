// Presenting the software renderer's canvas in a window: the cost of one
// Flip(0) of a 512 x 512 graphics after drawing into a band of the given
// number of rows (64: one default cell; 512: the whole canvas), which is what
// reaches the window through SDL's window surface. With a pause, each flip
// follows 50 ms of sleep, as in a sheet painted in a window, and only the
// flip is timed: an X server woken from idle answers more slowly. Runs on
// SDL's offscreen video driver unless SDL_VIDEODRIVER says otherwise (under
// xvfb-run, SDL_VIDEODRIVER=x11 gives a real X window). Figures only.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "graphics/graphics.h"
#include "graphics/software/soft_vela2d.h"
#include "graphics/vela2d.h"

namespace kestrel {
namespace {

void BM_SoftwareFlip(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const auto rows = static_cast<int32_t>(state.range(0));
    const auto pause = std::chrono::milliseconds(state.range(1));
    StartSoftVela2DModule();
    SoftVela2DDriverInstance()->UseWindows(true);
    SelectGraphicsDriver(SoftVela2DDriverInstance(), GRAPHICS_BACKBUFFER);
    if (!OpenGraphics(512, 512, 0, 0, 0)) {
        state.SkipWithError("no window");
        return;
    }
    SetViewport(0, 0, 512, rows);
    for (auto _ : state) {
        std::this_thread::sleep_for(pause);
        Plot(1, 1);
        const auto start = std::chrono::steady_clock::now();
        Flip(0);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    CloseOpenedGraphics();
    state.SetLabel(std::to_string(rows) + " rows changed" + (pause.count() ? ", after 50 ms pauses" : ""));
}
BENCHMARK(BM_SoftwareFlip)
    ->Args({64, 0})
    ->Args({512, 0})
    ->ArgNames({"rows", "pause"})
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();
// As many flips as a default sheet has cells.
BENCHMARK(BM_SoftwareFlip)
    ->Args({64, 50})
    ->ArgNames({"rows", "pause"})
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(64);

}  // namespace
}  // namespace kestrel
