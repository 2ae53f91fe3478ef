// Reducing a 512 x 512 sheet to 32 colours: the nearest colour, the ordered
// dither, and drawing the 32 colours from the sheet itself.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <unordered_set>

#include "images/palette.h"

namespace kestrel {
namespace {

constexpr int kSheet = 512;
constexpr int kCell = 64;

// A sheet like the tool's: in each 64 x 64 cell a two-armed galaxy, a white-gold
// core fading through the cell's own hue to transparency, with soft edges.
Ref<TPixmap> MakeSheet() {
    auto sheet = CreatePixmap(kSheet, kSheet, PIXEL_RGBA8888, 4);
    for (int y = 0; y < kSheet; ++y) {
        for (int x = 0; x < kSheet; ++x) {
            const int cell = y / kCell * (kSheet / kCell) + x / kCell;
            const double dx = x % kCell - 31.5, dy = y % kCell - 31.5;
            const double r = std::sqrt(dx * dx + dy * dy) / 30;
            const double arm = 0.5 + 0.5 * std::cos(2 * std::atan2(dy, dx) - 6 * r + cell);
            const double light = std::fmax(0, 1 - r) * (0.35 + 0.65 * arm) + std::fmax(0, 0.4 - r);
            const double hue = cell * 0.7;
            auto channel = [&](double phase) {
                const double tint = 0.5 + 0.5 * std::cos(hue + phase);
                return static_cast<uint32_t>(255 * std::fmin(1, light * (tint + std::fmax(0, 0.3 - r) * 3)));
            };
            const uint32_t alpha = static_cast<uint32_t>(255 * std::fmin(1, light * 2.5));
            WritePixel(sheet, x, y, alpha << 24 | channel(0) << 16 | channel(2.1) << 8 | channel(4.2));
        }
    }
    return sheet;
}

const Ref<TPixmap>& Sheet() {
    static const Ref<TPixmap> sheet = MakeSheet();
    return sheet;
}

void BM_RepresentativeColours32(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(RepresentativeColours(Sheet(), 32));
    }
}
BENCHMARK(BM_RepresentativeColours32)->Unit(benchmark::kMillisecond);

void MapTo32(benchmark::State& state, Dither dither) {
    const std::vector<PackedColor> palette = RepresentativeColours(Sheet(), 32);
    int opaque = 0;
    std::unordered_set<PackedColor> distinct;   // what the mapping works out once each
    for (int y = 0; y < kSheet; ++y) {
        for (int x = 0; x < kSheet; ++x) {
            const PackedColor c = ReadPixel(Sheet(), x, y);
            if (c >> 24 >= 128) ++opaque, distinct.insert(c & 0xFFFFFF);
        }
    }
    for (auto _ : state) {
        auto mapped = MapToPalette(Sheet(), palette, dither);
        benchmark::DoNotOptimize(mapped->pixels);
    }
    state.counters["opaque %"] = 100.0 * opaque / (kSheet * kSheet);
    state.counters["colours"] = static_cast<double>(distinct.size());
}

void BM_MapNearest32(benchmark::State& state) { MapTo32(state, Dither::None); }
BENCHMARK(BM_MapNearest32)->Unit(benchmark::kMillisecond);

void BM_MapOrdered32(benchmark::State& state) { MapTo32(state, Dither::Ordered); }
BENCHMARK(BM_MapOrdered32)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrel
