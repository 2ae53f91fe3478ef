// Cost of the painter's per-point primitives: one integer draw, one real draw
// and one degree sine. Figures are printed, never asserted.
#include <benchmark/benchmark.h>

#include "runtime/maths.h"

namespace {

using namespace kestrel;

void RandomIntDraw(benchmark::State& state) {
    SeedRandom(4660);
    for (auto _ : state) benchmark::DoNotOptimize(RandomInt(0, 360));
}
BENCHMARK(RandomIntDraw);

void RandomRealDraw(benchmark::State& state) {
    SeedRandom(4660);
    for (auto _ : state) benchmark::DoNotOptimize(RandomReal(0.0, 10.0));
}
BENCHMARK(RandomRealDraw);

void SinDegCall(benchmark::State& state) {
    // Angles within a few thousand degrees, as the painter's spirals reach.
    double angle = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SinDeg(angle));
        angle = angle < 3600 ? angle + 7.3 : 0;
    }
}
BENCHMARK(SinDegCall);

}  // namespace
