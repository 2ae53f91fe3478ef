// Frame pacing, with a driver that presents nothing (the pacing alone) and
// on a real OpenGL window (SDL's offscreen driver on Mesa, no display needed):
//   - ten Flip(-1) after OpenGraphics(512, 512, 0, 60, 0): the time from the
//     open to the tenth flip (about 166 ms at 60 hertz) and the millisecond
//     spacing of the frames (16, 17, 17, ...);
//   - ten Flip(-1) after a long pause: the late frame is not made up;
//   - Flip(0) and Flip(1) with soft sync on: the cost of presenting alone
//     (copying the 512 x 512 surface into the window and swapping), no sleep.
// Figures only; nothing here fails on time.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "graphics/graphics.h"
#include "graphics/opengl/gl_graphics.h"
#include "graphics/window/window.h"
#include "runtime/app.h"

namespace kestrel {
namespace {

// Presents nothing: what remains of a flip is the pacing.
class NullGraphicsDriver : public TGraphicsDriver {
public:
    class Graphics : public TGraphics {
    public:
        Ref<TGraphicsDriver> Driver() override { return driver; }
        void GetSettings(int32_t& w, int32_t& h, int32_t& d, int32_t& hz, int32_t& f) override {
            w = h = 512, d = 0, hz = 60, f = 2;
        }
        void Close() override {}
        Ref<TGraphicsDriver> driver;
    };
    Ref<TGraphics> CreateGraphics(int32_t, int32_t, int32_t, int32_t, int32_t) override {
        auto g = MakeRef<Graphics>();
        g->driver = self.lock();
        return g;
    }
    void SetGraphics(const Ref<TGraphics>&) override {}
    void Flip(int32_t) override {}
    std::weak_ptr<TGraphicsDriver> self;
};

// Selects the null driver (range 0) or the OpenGL one (range 1) and opens
// the paced window. The OpenGL window is opened and presented once before,
// so that Mesa's first-use work is not counted as a late frame.
bool OpenPacedWindow(int64_t openGL) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    StartGLGraphicsModule();
    if (openGL) {
        SelectGraphicsDriver(GLGraphicsDriverInstance(), 2);
        if (!OpenGraphics(512, 512, 0, 60, 0)) return false;
        Flip(0);
    } else {
        static const Ref<NullGraphicsDriver> null = [] {
            auto d = MakeRef<NullGraphicsDriver>();
            d->self = d;
            return d;
        }();
        SelectGraphicsDriver(null, 2);
    }
    return OpenGraphics(512, 512, 0, 60, 0) != nullptr;
}

// Ten paced flips; returns the frame spacing in whole milliseconds as text.
std::string TenPacedFlips(double& totalMs) {
    using Clock = std::chrono::steady_clock;
    std::string spacing;
    int32_t previous = Milliseconds();
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < 10; ++i) {
        Flip(-1);
        const int32_t now = Milliseconds();
        if (i) spacing += ',';
        spacing += std::to_string(now - previous);
        previous = now;
    }
    totalMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return spacing;
}

void BM_TenPacedFlipsAfterOpen(benchmark::State& state) {
    std::string spacing;
    double totalMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!OpenPacedWindow(state.range(0))) {
            state.SkipWithError("no OpenGL window");
            return;
        }
        state.ResumeTiming();   // the open read the clock just now
        spacing = TenPacedFlips(totalMs);
    }
    state.counters["ms_for_10"] = totalMs;
    state.SetLabel("spacing ms " + spacing);
    CloseOpenedGraphics();
}
BENCHMARK(BM_TenPacedFlipsAfterOpen)->ArgName("gl")->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TenPacedFlipsAfterAPause(benchmark::State& state) {
    std::string spacing;
    double totalMs = 0;
    if (!OpenPacedWindow(state.range(0))) {
        state.SkipWithError("no OpenGL window");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        Delay(200);
        state.ResumeTiming();
        spacing = TenPacedFlips(totalMs);
    }
    state.counters["ms_for_10"] = totalMs;
    state.SetLabel("spacing ms " + spacing);
    CloseOpenedGraphics();
}
BENCHMARK(BM_TenPacedFlipsAfterAPause)->ArgName("gl")->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnpacedFlip(benchmark::State& state) {
    if (!OpenPacedWindow(1)) {
        state.SkipWithError("no OpenGL window");
        return;
    }
    const auto sync = static_cast<int32_t>(state.range(0));
    for (auto _ : state) Flip(sync);
    CloseOpenedGraphics();
}
BENCHMARK(BM_UnpacedFlip)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace kestrel
