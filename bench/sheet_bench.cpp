// The cost of painting galaxies through each renderer: the drawing time of one
// galaxy by style without the pause after it (painter included), the same for
// the Hubble sequence's kinds at 64 and 128 pixels, and the wall time of a
// whole default sheet (of the classic styles, and of the Hubble kinds)
// against the 3.2 s that its 64 pauses alone take. Renderers: software (rasterising thread on, and off), OpenGL (Mesa's
// CPU renderer on machines without a GPU) batched and with one submission per
// point or line.
//
// Runs on SDL's offscreen video driver unless SDL_VIDEODRIVER says otherwise
// (under xvfb-run with SDL_VIDEODRIVER=x11 the sheet is painted in a window),
// in a fresh directory whose settings.ini names only the renderer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "generator/painter.h"
#include "generator/run.h"
#include "generator/sheet_generator.h"
#include "graphics/graphics.h"
#include "graphics/opengl/gl_vela2d.h"
#include "graphics/software/soft_vela2d.h"
#include "graphics/vela2d.h"
#include "runtime/maths.h"
#include "system/hook.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kestrel;

constexpr double kDefaultSheetPauses = 64 * 0.050;

bool Start() {
    static const bool started = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        // The run works in a folder of its own, removed at exit.
        static const testing_support::TempDir dir;
        std::filesystem::current_path(dir.Path());
        StartModules();
        return true;
    }();
    return started;
}

enum Renderer : int64_t { Software, SoftwareOneThread, OpenGLBatched, OpenGLPerPrimitive };

const char* RendererName(int64_t renderer) {
    switch (renderer) {
        case Software: return "software";
        case SoftwareOneThread: return "software, one thread";
        case OpenGLBatched: return "OpenGL, batched";
        default: return "OpenGL, per primitive";
    }
}

// The default run with a fixed seed on the renderer, or false (with the reason
// skipped) when nothing opens.
bool PrepareDefaultRun(benchmark::State& state, int64_t renderer, int32_t pause, bool hubble = false) {
    Start();
    const bool software = renderer == Software || renderer == SoftwareOneThread;
    std::ofstream("settings.ini") << "Renderer = " << (software ? "software" : "opengl") << "\n"
                                  << (hubble ? "Styles = hubble\n" : "");
    RunOptions options;
    options.seedSource = [] { return 20260101; };
    options.galaxyPause = pause;
    if (!PrepareRun(options)) {
        state.SkipWithError("no window");
        return false;
    }
    SoftVela2DDriverInstance()->SetThreaded(renderer != SoftwareOneThread);
    GLVela2DDriverInstance()->SetBatching(renderer != OpenGLPerPrimitive);
    return true;
}

void RestoreDefaults() {
    SoftVela2DDriverInstance()->SetThreaded(true);
    GLVela2DDriverInstance()->SetBatching(true);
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
    const int64_t renderer = state.range(1);
    if (!PrepareDefaultRun(state, renderer, 0)) return;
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
    RestoreDefaults();
    state.SetLabel(std::string(StyleName(style)) + ", " + RendererName(renderer));
}
BENCHMARK(BM_GalaxyByStyle)
    ->ArgsProduct({{1, 2, 3, 4}, {Software, SoftwareOneThread, OpenGLBatched, OpenGLPerPrimitive}})
    ->ArgNames({"style", "renderer"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One galaxy of a Hubble kind in a cell of that size at the top left, as above.
void BM_HubbleGalaxy(benchmark::State& state) {
    const auto style = static_cast<int32_t>(state.range(0));
    const auto size = static_cast<int32_t>(state.range(1));
    if (!PrepareDefaultRun(state, Software, 0)) return;
    SetGalaxyCell(size, size);
    SetAllowedLooks({{style}, 0, 360});
    int32_t seed = 0;
    for (auto _ : state) {
        SeedRandom(++seed % 16 + 1);
        SetViewport(0, 0, size, size);
        SetOrigin(0, 0);
        ResetDrawState();
        DrawGalaxy();
        benchmark::DoNotOptimize(GrabPixmap(0, 0, 1, 1));
    }
    SetAllowedLooks({});
    SetGalaxyCell(64, 64);
    static const char* const kinds[] = {"E", "S0", "Sa", "Sb", "Sc", "Sd", "SBa", "SBb", "SBc", "SBd", "Irr"};
    state.SetLabel(std::string(kinds[style - GalaxyElliptical]) + ", " + std::to_string(size) + " px");
}
BENCHMARK(BM_HubbleGalaxy)
    ->ArgsProduct({{5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {64, 128}})
    ->ArgNames({"style", "size"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A whole default sheet (512 x 512, 64 cells) with its pauses, read back and keyed.
// When each flip of a sheet happened: one flip shows one galaxy.
std::vector<std::chrono::steady_clock::time_point> flips;

Ref<Object> RecordFlip(int32_t, const Ref<Object>& data, const Ref<Object>&) {
    flips.push_back(std::chrono::steady_clock::now());
    return data;
}

void BM_DefaultSheet(benchmark::State& state) {
    const int64_t renderer = state.range(0);
    const int32_t pause = static_cast<int32_t>(state.range(1));
    const bool hubble = state.range(2) != 0;
    if (!PrepareDefaultRun(state, renderer, pause, hubble)) return;
    double seconds = 0;
    std::vector<double> intervals;   // milliseconds between one galaxy shown and the next
    AttachHook(FlipHookId(), RecordFlip, nullptr, 0);
    for (auto _ : state) {
        flips.clear();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(PaintSheet());
        // The last galaxy's pause and flip, which the tool takes after writing the files.
        PauseAfterGalaxy();
        if (!CurrentRunValues().windowless) Flip(-1);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (size_t i = 1; i < flips.size(); ++i) {
            intervals.push_back(std::chrono::duration<double, std::milli>(flips[i] - flips[i - 1]).count());
        }
    }
    DetachHook(FlipHookId(), RecordFlip, nullptr);
    RestoreDefaults();
    const double perSheet = seconds / static_cast<double>(state.iterations());
    state.counters["s_per_sheet"] = perSheet;
    if (pause == 50) state.counters["x_of_3.2s_pauses"] = perSheet / kDefaultSheetPauses;
    if (!intervals.empty()) {
        std::sort(intervals.begin(), intervals.end());
        state.counters["flip_ms_min"] = intervals.front();
        state.counters["flip_ms_median"] = intervals[intervals.size() / 2];
        state.counters["flip_ms_max"] = intervals.back();
    }
    state.SetLabel(std::string(RendererName(renderer)) + (CurrentRunValues().windowless ? ", no window" : ", window") +
                   (pause ? ", 50 ms pauses" : ", no pauses") + (hubble ? ", Styles = hubble" : ""));
}
BENCHMARK(BM_DefaultSheet)
    ->ArgsProduct({{Software, SoftwareOneThread, OpenGLBatched, OpenGLPerPrimitive}, {50, 0}, {0}})
    ->ArgsProduct({{Software}, {50, 0}, {1}})
    ->ArgNames({"renderer", "pause", "hubble"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace
