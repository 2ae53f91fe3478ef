// Spin frames per second: the galaxies of a painted sheet of 64 x 64 cells
// replayed at 16 turns each without a window, read back and keyed into the
// strip, as a run with "Spin Frames = 16" does after every sheet. The tool's
// default renderer, set up as the tool is, through settings.ini.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "generator/run.h"
#include "generator/sheet_generator.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kestrel;

constexpr int32_t kTurns = 16;

bool PaintOneSheet() {
    static const bool painted = [] {
        // The run works in a folder of its own, removed at exit.
        static const testing_support::TempDir dir;
        std::filesystem::current_path(dir.Path());
        std::ofstream("settings.ini") << "Window = off\nSeed = 20261215\nSheet Width = 512\nSheet Height = 64\n";
        StartModules();
        if (!PrepareRun()) return false;
        PaintSheet();
        return true;
    }();
    return painted;
}

void BM_SpinFrames64(benchmark::State& state) {
    if (!PaintOneSheet()) {
        state.SkipWithError("nothing to paint on");
        return;
    }
    double seconds = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        AtlasSheet atlas;
        const auto start = std::chrono::steady_clock::now();
        PaintSpinStrip(kTurns, atlas);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        frames += static_cast<int64_t>(atlas.cells.size()) * kTurns;
    }
    state.counters["spin_frames_per_s"] = static_cast<double>(frames) / seconds;
    state.counters["ms_per_frame"] = 1000.0 * seconds / static_cast<double>(frames);
}
BENCHMARK(BM_SpinFrames64)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
