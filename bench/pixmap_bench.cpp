// The sheet path's pixel loops: the keying pass over a read-back 512 x 512 sheet,
// the pixel-replicated 2x and 4x enlargements (5.2 million writes), the two
// bilinear reductions and the frame-buffer row flip.
#include <benchmark/benchmark.h>

#include "images/pixmap.h"
#include "images/resize.h"

namespace kestrel {
namespace {

// A multiple of the 64-pixel cell in MakeSheet, so the pattern there repeats as 8 by 8 whole cells
// with no cut sprite at the edge.
constexpr int kSheet = 512;

// A sheet like a read-back: mostly magenta background with opaque sprites.
Ref<TPixmap> MakeSheet() {
    auto sheet = CreatePixmap(kSheet, kSheet, PIXEL_RGBA8888, 4);
    for (int y = 0; y < kSheet; ++y) {
        for (int x = 0; x < kSheet; ++x) {
            // A disc around (32, 32) of each cell, with a radius of about 14 pixels: 14 to the
            // side gives 196 and is sprite, 15 gives 225 and is background.
            const bool sprite = (x % 64 - 32) * (x % 64 - 32) + (y % 64 - 32) * (y % 64 - 32) < 200;
            // The sum is at most 511 * 20 = 10220 (0x27EC), so it stays within the low two bytes:
            // alpha remains 255, red remains 0, and no sprite pixel can match the magenta key.
            WritePixel(sheet, x, y, sprite ? 0xFF000000u | static_cast<uint32_t>(x * 7 + y * 13) : 0xFFFF00FFu);
        }
    }
    return sheet;
}

// The generator's keying loop: columns outer, every pixel read and written back.
void KeySheet(const Ref<TPixmap>& sheet) {
    for (int x = 0; x < kSheet; ++x) {
        for (int y = 0; y < kSheet; ++y) {
            PackedColor p = ReadPixel(sheet, x, y);
            // The mask drops alpha, so magenta is keyed whatever its opacity.
            if ((p & 0xFFFFFF) == 0xFF00FF) {
                p = 0;
            }
            WritePixel(sheet, x, y, p);
        }
    }
}

void BM_KeyingPass(benchmark::State& state) {
    const auto original = MakeSheet();
    for (auto _ : state) {
        state.PauseTiming();
        // KeySheet works in place, so each iteration needs an unkeyed copy; a second pass over the
        // same sheet would find no magenta left. The copy is made while the clock is stopped.
        auto sheet = CopyPixmap(original);
        state.ResumeTiming();
        KeySheet(sheet);
        benchmark::DoNotOptimize(sheet->pixels);
    }
    // The counter holds the pixels of one iteration; the flag multiplies it by the iteration count
    // and divides by the time.
    state.counters["pixels/s"] = benchmark::Counter(double(kSheet) * kSheet, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_KeyingPass)->Unit(benchmark::kMillisecond);

// The grow export's replication loop, pixmap creation included.
void BM_Enlarge2xAnd4x(benchmark::State& state) {
    auto sheet = MakeSheet();
    KeySheet(sheet);
    for (auto _ : state) {
        auto twice = CreatePixmap(2 * kSheet, 2 * kSheet, PIXEL_RGBA8888, 4);
        auto four = CreatePixmap(4 * kSheet, 4 * kSheet, PIXEL_RGBA8888, 4);
        for (int x = 0; x < kSheet; ++x) {
            for (int y = 0; y < kSheet; ++y) {
                const PackedColor c = ReadPixel(sheet, x, y);
                // Each source pixel fills a 2 x 2 block here and a 4 x 4 block below: (3, 5) goes
                // to columns 6-7, rows 10-11, and to columns 12-15, rows 20-23.
                WritePixel(twice, 2 * x, 2 * y, c);
                WritePixel(twice, 2 * x, 2 * y + 1, c);
                WritePixel(twice, 2 * x + 1, 2 * y, c);
                WritePixel(twice, 2 * x + 1, 2 * y + 1, c);
                for (int a = 0; a < 4; ++a) {
                    for (int b = 0; b < 4; ++b) {
                        WritePixel(four, 4 * x + a, 4 * y + b, c);
                    }
                }
            }
        }
        benchmark::DoNotOptimize(four->pixels);
    }
    // 4 + 16 = 20 writes per source pixel.
    state.counters["writes/s"] = benchmark::Counter(20.0 * kSheet * kSheet, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Enlarge2xAnd4x)->Unit(benchmark::kMillisecond);

void BM_ResizeHalfAndQuarter(benchmark::State& state) {
    auto sheet = MakeSheet();
    KeySheet(sheet);
    for (auto _ : state) {
        auto half = ResizePixmap(sheet, kSheet / 2, kSheet / 2);
        // Reduced from the full sheet, not from the half, so the two costs are independent.
        auto quarter = ResizePixmap(sheet, kSheet / 4, kSheet / 4);
        benchmark::DoNotOptimize(half->pixels);
        benchmark::DoNotOptimize(quarter->pixels);
    }
}
BENCHMARK(BM_ResizeHalfAndQuarter)->Unit(benchmark::kMillisecond);

void BM_MirrorPixmapY(benchmark::State& state) {
    auto sheet = MakeSheet();
    for (auto _ : state) {
        auto flipped = MirrorPixmapY(sheet);
        benchmark::DoNotOptimize(flipped->pixels);
    }
}
BENCHMARK(BM_MirrorPixmapY)->Unit(benchmark::kMicrosecond);

void BM_ConvertBgrToRgb(benchmark::State& state) {
    auto sheet = MakeSheet();
    // Converted once outside the loop, so that only the step from BGR to RGB is timed.
    auto bgr = ConvertPixmap(sheet, PIXEL_BGR888);
    for (auto _ : state) {
        auto rgb = ConvertPixmap(bgr, PIXEL_RGB888);
        benchmark::DoNotOptimize(rgb->pixels);
    }
}
BENCHMARK(BM_ConvertBgrToRgb)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrel
