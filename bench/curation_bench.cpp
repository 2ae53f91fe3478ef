// The time from a click on a finished sheet to its files written again: the
// real tool in a window of a private X server (Xvfb), a left click sent with
// xdotool on one cell after another, and the summary line that the change
// prints once every file is in place. The time is what that line reports,
// from the click taken from the event queue to the last file renamed into
// place (to 10 ms; the mean of 24 clicks); "wall_ms" is the time from starting
// xdotool to the line, which adds xdotool's own run (about 60 to 100 ms here).
//
//   build/bin/curation_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <exception>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/process.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_display.h"

namespace {

using namespace std::chrono;

const std::string kTool = std::string(KGS_BIN_DIR) + "/galaxy-sheet";

size_t LineCount(const std::string& file) {
    const std::string text = ReadFile(file);
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Waits until the file has more than lines lines; false after the timeout.
bool WaitForLines(const std::string& file, size_t lines, seconds timeout) {
    const auto deadline = steady_clock::now() + timeout;
    while (LineCount(file) <= lines) {
        if (steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(microseconds(500));
    }
    return true;
}

void BM_ClickToFiles(benchmark::State& state, const std::string& settings) {
    std::unique_ptr<VirtualDisplay> display;
    try {
        display = std::make_unique<VirtualDisplay>(640, 640);
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    const kestrel::testing_support::TempDir dir;
    std::ofstream(dir.Path() + "/settings.ini") << "Seed = 20261218\nPause = 0\n" << settings;
    const std::string out = dir.Path() + "/stdout.txt";
    StartedProcess tool =
        StartProcess(kTool, {"-c", dir.Path() + "/settings.ini", "-o", dir.Path()}, dir.Path(),
                     {display->Environment(), "SDL_VIDEODRIVER=x11"}, out, dir.Path() + "/stderr.txt");
    if (!WaitForLines(out, 0, seconds(120))) {
        state.SkipWithError("the sheet was never finished");
        StopProcess(tool);
        return;
    }
    const std::string window = display->XdoTool({"search", "--name", "^Kestrel Application$"}).out;
    const std::string id = window.substr(0, window.find('\n'));
    int cell = 0;
    double wallMs = 0;
    for (auto _ : state) {
        const size_t lines = LineCount(out);
        const int x = cell % 8 * 64 + 32, y = cell / 8 % 8 * 64 + 32;
        ++cell;
        const auto start = steady_clock::now();
        display->XdoTool({"mousemove", "--window", id, std::to_string(x), std::to_string(y), "click", "1"});
        if (!WaitForLines(out, lines, seconds(60))) {
            state.SkipWithError("no summary line after a click");
            break;
        }
        wallMs += duration<double, std::milli>(steady_clock::now() - start).count();
        std::smatch seconds;
        const std::string text = ReadFile(out);
        if (!std::regex_search(text, seconds, std::regex(R"(, ([\d.]+) s(; Cells = [^\n]*)?\n$)"))) {
            state.SkipWithError("the summary line gives no time");
            break;
        }
        state.SetIterationTime(std::stod(seconds[1]));
    }
    state.counters["wall_ms"] = benchmark::Counter(wallMs / static_cast<double>(state.iterations()));
    display->XdoTool({"windowfocus", "--sync", id, "key", "q"});
    int code = 0;
    if (!WaitProcess(tool, 10000, code)) StopProcess(tool);
}

BENCHMARK_CAPTURE(BM_ClickToFiles, default, std::string())
    ->UseManualTime()->Iterations(24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ClickToFiles, rescale_grow, std::string("Rescale = grow\n"))
    ->UseManualTime()->Iterations(24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ClickToFiles, spin_frames_8, std::string("Spin Frames = 8\n"))
    ->UseManualTime()->Iterations(24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ClickToFiles, grow_and_spin_8, std::string("Rescale = grow\nSpin Frames = 8\n"))
    ->UseManualTime()->Iterations(24)->Unit(benchmark::kMillisecond);

}  // namespace
