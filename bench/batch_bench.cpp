// Sheets per minute of a run without a window: the default sheet (512 x 512,
// 64 cells of 64 x 64) painted offscreen with no pauses, read back, keyed and
// written as Out.png, which is all such a run does per sheet. Set up exactly
// as the tool is, through settings.ini with "Window = off", in a fresh directory.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "generator/export.h"
#include "generator/run.h"
#include "generator/sheet_generator.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kestrel;

bool PrepareWindowlessRun() {
    static const bool prepared = [] {
        // The run works in a folder of its own, removed at exit.
        static const testing_support::TempDir dir;
        std::filesystem::current_path(dir.Path());
        std::ofstream("settings.ini") << "Window = off\nSeed = 20260101\n";
        StartModules();
        return PrepareRun();
    }();
    return prepared;
}

void BM_WindowlessDefaultSheets(benchmark::State& state) {
    if (!PrepareWindowlessRun()) {
        state.SkipWithError("nothing to paint on");
        return;
    }
    const RunValues& run = CurrentRunValues();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const Ref<TPixmap> sheet = PaintSheet();
        ExportSheet(sheet, run.rescaleMode, run.outputName);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perSheet = seconds / static_cast<double>(state.iterations());
    state.counters["s_per_sheet"] = perSheet;
    state.counters["sheets_per_minute"] = 60.0 / perSheet;
    state.SetLabel(run.windowless ? "no window, no pauses" : "IN A WINDOW");
}
BENCHMARK(BM_WindowlessDefaultSheets)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
