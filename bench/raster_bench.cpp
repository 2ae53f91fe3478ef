// The CPU rasteriser on the galaxy painter's primitives: a 64-pixel galaxy is
// about 150 000 lines of 1 to 30 px and 230 000 points, alpha-blended, inside
// a 64 x 64 cell of a 512 x 512 sheet. One iteration draws all of one kind;
// items/s is primitives per second.
//
//   build/bin/raster_bench --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "graphics/software/soft_raster.h"
#include "graphics/vela2d.h"

namespace kestrel {
namespace {

using raster::Vertex;

constexpr int kLines = 150000;
constexpr int kPoints = 230000;

struct Primitive {
    Vertex a, b;
    uint8_t rgba[4];
};

// Spokes and points around the centre of one cell, in the painter's form:
// vertices at pixel positions plus the half-pixel offset, colours changing
// with every primitive.
std::vector<Primitive> Galaxy(int count, bool lines) {
    std::mt19937 rng(64);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<Primitive> out(count);
    for (Primitive& p : out) {
        const float angle = unit(rng) * 6.2831853f, radius = unit(rng) * 30;
        p.a = {std::floor(224 + std::cos(angle) * radius) + 0.5f, std::floor(224 + std::sin(angle) * radius) + 0.5f};
        const float length = lines ? 1 + unit(rng) * 29 : 0;
        const float turn = angle + 1.2f;
        p.b = {std::floor(p.a.x + std::cos(turn) * length) + 0.5f, std::floor(p.a.y + std::sin(turn) * length) + 0.5f};
        for (uint8_t& c : p.rgba) c = static_cast<uint8_t>(rng());
    }
    return out;
}

void Draw(benchmark::State& state, bool lines) {
    const std::vector<Primitive> galaxy = Galaxy(lines ? kLines : kPoints, lines);
    raster::Canvas canvas(512, 512);
    const raster::Projection projection{512, 512};
    raster::Paint paint;
    paint.blend = static_cast<int32_t>(state.range(0));
    paint.clip = {0, 0, 512, 512};
    for (auto _ : state) {
        for (const Primitive& p : galaxy) {
            std::copy(p.rgba, p.rgba + 4, paint.rgba);
            if (lines) {
                raster::Line(canvas, projection, paint, p.a, p.b, 1);
            } else {
                raster::Point(canvas, projection, paint, p.a);
            }
        }
        benchmark::DoNotOptimize(canvas.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(galaxy.size()));
    state.SetLabel(paint.blend == BlendMode::Alpha      ? "alpha"
                   : paint.blend == BlendMode::Additive ? "additive"
                                                        : "solid");
}

void Lines(benchmark::State& state) { Draw(state, true); }
void Points(benchmark::State& state) { Draw(state, false); }

BENCHMARK(Lines)->Arg(BlendMode::Alpha)->Arg(BlendMode::Additive)->Arg(BlendMode::Solid)->Unit(benchmark::kMillisecond);
BENCHMARK(Points)
    ->Arg(BlendMode::Alpha)
    ->Arg(BlendMode::Additive)
    ->Arg(BlendMode::Solid)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrel
