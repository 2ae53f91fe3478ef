// The same points and lines through the renderer into each 2D driver: the
// software driver (without a window) and the OpenGL driver, batched and
// unbatched, on SDL's offscreen video driver (Mesa, llvmpipe without a GPU).
// This compares the drivers alone, whatever the painter asks of them.
//
// One iteration is 100 000 primitives, each preceded by a SetColor as the
// galaxy painter does, ended by a one-pixel GrabPixmap so that the time
// includes drawing the pixels, not just queueing them. Lines are about 15
// pixels long, from a cell centre, with their last pixel (the painter's form).
//
//   build/bin/renderer_bench --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "graphics/graphics.h"
#include "graphics/opengl/gl_vela2d.h"
#include "graphics/software/soft_vela2d.h"
#include "graphics/vela2d.h"
#include "runtime/maths.h"

namespace kestrel {
namespace {

constexpr int kPrimitives = 100000;

struct Scene {
    std::vector<float> x, y;       // points
    std::vector<float> cx, cy, x2, y2;   // lines
    std::vector<int> red;
};

// Positions inside 64 x 64 cells of a 512 x 512 sheet, as the painter makes them.
const Scene& TestScene() {
    static Scene scene = [] {
        Scene s;
        for (int i = 0; i < kPrimitives; ++i) {
            const float cx = float(32 + 64 * (i % 8)), cy = float(32 + 64 * ((i / 8) % 8));
            const double angle = i * 0.1;
            const double r = (i % 200) / 10.0;
            s.x.push_back(float(cx + SinDeg(angle) * r));
            s.y.push_back(float(cy - CosDeg(angle) * r));
            s.cx.push_back(cx);
            s.cy.push_back(cy);
            s.x2.push_back(float(cx + std::trunc(SinDeg(angle) * 15)));
            s.y2.push_back(float(cy + std::trunc(-CosDeg(angle) * 15)));
            s.red.push_back(i % 256);
        }
        return s;
    }();
    return scene;
}

enum Driver : int64_t { OpenGLUnbatched, OpenGLBatched, Software };

const char* DriverName(int64_t driver) {
    switch (driver) {
        case OpenGLUnbatched: return "OpenGL, unbatched";
        case OpenGLBatched: return "OpenGL, batched";
        default: return "software";
    }
}

// New graphics (for OpenGL a new window and context) for every benchmark run,
// so that one run's state and allocations do not carry into the next.
bool OpenBenchGraphics(int64_t driver) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    StartGLVela2DModule();
    StartSoftVela2DModule();
    SoftVela2DDriverInstance()->UseWindows(false);
    if (driver == Software) {
        SelectGraphicsDriver(SoftVela2DDriverInstance(), GRAPHICS_BACKBUFFER);
    } else {
        SelectGraphicsDriver(GLVela2DDriverInstance(), GRAPHICS_BACKBUFFER);
        GLVela2DDriverInstance()->SetBatching(driver == OpenGLBatched);
    }
    if (!OpenGraphics(512, 512, 0, 0, 0)) return false;
    SetBlend(BlendMode::Alpha);
    return true;
}

// One pass before timing: the first draws of a context compile its shaders.
template <class Draw>
void WarmUp(Draw draw) {
    draw();
    benchmark::DoNotOptimize(GrabPixmap(0, 0, 1, 1));
}

// Times kPrimitives calls of drawOne on fresh graphics of the benchmark's driver.
void DrawPrimitives(benchmark::State& state, void (*drawOne)(const Scene&, int)) {
    if (!OpenBenchGraphics(state.range(0))) return state.SkipWithError("no graphics");
    const Scene& s = TestScene();
    auto draw = [&] {
        for (int i = 0; i < kPrimitives; ++i) drawOne(s, i);
    };
    WarmUp(draw);
    for (auto _ : state) {
        draw();
        benchmark::DoNotOptimize(GrabPixmap(0, 0, 1, 1));
    }
    state.SetLabel(DriverName(state.range(0)));
    CloseOpenedGraphics();
}

void Plots(benchmark::State& state) {
    DrawPrimitives(state, [](const Scene& s, int i) {
        SetColor(s.red[i], 128, 255 - s.red[i]);
        Plot(s.x[i], s.y[i]);
    });
}

void Lines(benchmark::State& state) {
    DrawPrimitives(state, [](const Scene& s, int i) {
        SetColor(s.red[i], 128, 255 - s.red[i]);
        DrawLine(s.cx[i], s.cy[i], s.x2[i], s.y2[i], 1);
    });
}

BENCHMARK(Plots)->Arg(Software)->Arg(OpenGLBatched)->Arg(OpenGLUnbatched)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Lines)->Arg(Software)->Arg(OpenGLBatched)->Arg(OpenGLUnbatched)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace kestrel
