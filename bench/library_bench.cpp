// Galaxies per second through the C library, 64 x 64 cells: one galaxy at a
// time, a whole default sheet at a time, and, beside them, the tool itself
// painting sheets without a window (started as a process, its PNG files
// written), which is what a game would do without the library.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kestrel_galaxy.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

void PaintGalaxy(benchmark::State& state) {
    std::vector<uint8_t> pixels(64 * 64 * 4);
    int32_t galaxy = kg_state_from_seed(20260101);
    for (auto _ : state) {
        if (kg_paint_galaxy(galaxy, 64, 64, nullptr, pixels.data(), 64 * 4, nullptr) != KG_OK) {
            state.SkipWithError(kg_last_error());
            break;
        }
        galaxy = galaxy % KG_MAX_STATE + 1;
    }
    state.counters["galaxies/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(PaintGalaxy)->Unit(benchmark::kMillisecond)->UseRealTime();

void PaintSheet(benchmark::State& state) {
    const kg_sheet sheet{512, 512, 64, 64, 1};
    std::vector<uint8_t> pixels(512 * 512 * 4);
    int32_t seed = 20260101;
    for (auto _ : state) {
        if (kg_paint_sheet(seed++, &sheet, nullptr, pixels.data(), 512 * 4, nullptr, 0) != KG_OK) {
            state.SkipWithError(kg_last_error());
            break;
        }
    }
    state.counters["galaxies/s"] =
        benchmark::Counter(64.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(PaintSheet)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ten default sheets per run of the tool, so that its start counts once per 640 galaxies.
void ToolWithoutWindow(benchmark::State& state) {
    kestrel::testing_support::TempDir dir;
    const std::string settings = dir.Write("empty.ini", "");
    for (auto _ : state) {
        const ProcessResult run = RunProcess(std::string(KGS_BIN_DIR) + "/galaxy-sheet",
                                             {"-c", settings, "-o", dir.Path(), "Window=off", "Seed=20260101", "Sheets=10"});
        if (run.exitCode != 0) {
            state.SkipWithError(run.err.c_str());
            break;
        }
    }
    state.counters["galaxies/s"] =
        benchmark::Counter(640.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(ToolWithoutWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
