// The cost of painting galaxies through the OpenGL renderer (Mesa's CPU
// renderer on machines without a GPU): the drawing time of one galaxy by style
// without the pause after it, and the wall time of a whole default sheet
// against the 3.2 s that its 64 pauses alone take; each with the renderer's
// batching on and with one submission per point or line.
//
// Runs on SDL's offscreen video driver unless SDL_VIDEODRIVER says otherwise,
// in a fresh directory so that no settings.ini changes the default sheet.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "generator/modules.h"
#include "generator/painter.h"
#include "generator/run.h"
#include "graphics/gl_vela2d.h"
#include "graphics/graphics.h"
#include "graphics/vela2d.h"
#include "runtime/maths.h"

namespace {

using namespace kestrel;

constexpr double kDefaultSheetPauses = 64 * 0.050;

bool Start() {
    static const bool started = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        const auto dir = std::filesystem::temp_directory_path() / ("kgs-sheet-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        StartModules();
        return true;
    }();
    return started;
}

// The default run with a fixed seed, or false (with the reason skipped) when no window opens.
bool PrepareDefaultRun(benchmark::State& state, int32_t pause) {
    Start();
    RunOptions options;
    options.seedSource = [] { return 20260101; };
    options.galaxyPause = pause;
    if (!PrepareRun(options)) {
        state.SkipWithError("no OpenGL window");
        return false;
    }
    return true;
}

// Seeds whose first galaxy has the given style.
std::vector<int32_t> SeedsForStyle(int32_t style, size_t count) {
    std::vector<int32_t> seeds;
    for (int32_t seed = 1; seeds.size() < count; ++seed) {
        SeedRandom(seed);
        if (RandomInt(1, 4) == style) seeds.push_back(seed);
    }
    return seeds;
}

const char* StyleName(int64_t style) {
    switch (style) {
        case GalaxyPaleArms: return "pale arms";
        case GalaxyGreyCore: return "grey core";
        case GalaxyTwoArmSets: return "two arm sets";
        default: return "spiral";
    }
}

// One galaxy in the top-left cell, drawn to completion: reading a pixel back
// makes the renderer submit and the driver finish what it holds.
void BM_GalaxyByStyle(benchmark::State& state) {
    const auto style = static_cast<int32_t>(state.range(0));
    const bool batched = state.range(1) != 0;
    if (!PrepareDefaultRun(state, 0)) return;
    GLVela2DDriverInstance()->SetBatching(batched);
    const std::vector<int32_t> seeds = SeedsForStyle(style, 16);
    size_t next = 0;
    for (auto _ : state) {
        SeedRandom(seeds[next++ % seeds.size()]);
        SetViewport(0, 0, 64, 64);
        SetOrigin(0, 0);
        SetColor(255, 0, 255);
        DrawRect(0, 0, 64, 64);
        ResetDrawState();
        DrawGalaxy();
        benchmark::DoNotOptimize(GrabPixmap(0, 0, 1, 1));
    }
    GLVela2DDriverInstance()->SetBatching(true);
    state.SetLabel(std::string(StyleName(style)) + (batched ? ", batched" : ", per primitive"));
}
BENCHMARK(BM_GalaxyByStyle)
    ->ArgsProduct({{1, 2, 3, 4}, {1, 0}})
    ->ArgNames({"style", "batched"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A whole default sheet (512 x 512, 64 cells) with its pauses, read back and keyed.
void BM_DefaultSheet(benchmark::State& state) {
    const bool batched = state.range(0) != 0;
    const int32_t pause = static_cast<int32_t>(state.range(1));
    if (!PrepareDefaultRun(state, pause)) return;
    GLVela2DDriverInstance()->SetBatching(batched);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(PaintSheet());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    GLVela2DDriverInstance()->SetBatching(true);
    const double perSheet = seconds / static_cast<double>(state.iterations());
    state.counters["s_per_sheet"] = perSheet;
    if (pause == 50) state.counters["x_of_3.2s_pauses"] = perSheet / kDefaultSheetPauses;
    state.SetLabel(std::string(batched ? "batched" : "per primitive") + (pause ? ", 50 ms pauses" : ", no pauses"));
}
BENCHMARK(BM_DefaultSheet)
    ->ArgsProduct({{1, 0}, {50, 0}})
    ->ArgNames({"batched", "pause"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace
