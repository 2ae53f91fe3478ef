#include "images/resize.h"

#include <vector>

#include "runtime/errors.h"
#include "runtime/maths.h"
#include "runtime/string.h"

namespace kestrel {

namespace {

// The two source samples for one result row or column and the weight of the second.
struct Taps {
    int first;
    int second;
    float fraction;
};

// Result index i of a dimension scaled by scale from size source pixels. The
// position and the fraction are kept as 32-bit floats on purpose: the result
// bytes depend on that rounding.
Taps TapsFor(int i, float scale, int size) {
    const float s = static_cast<float>((i + 0.5) * scale - 0.5);
    const int i0 = TruncateToInt(Floor(s));
    if (i0 < 0) {
        return {0, 0, 0.0f};
    }
    if (i0 >= size - 1) {
        return {size - 1, size - 1, 0.0f};
    }
    return {i0, i0 + 1, static_cast<float>(static_cast<double>(s) - i0)};
}

}  // namespace

Ref<TPixmap> ResizePixmap(const Ref<TPixmap>& pixmap, int newWidth, int newHeight) {
    if (!pixmap) {
        throw TNullObjectException();
    }
    const TPixmap& given = *pixmap;
    Ref<TPixmap> converted;
    if (given.format != PIXEL_RGBA8888) {
        converted = given.Convert(PIXEL_RGBA8888);
    }
    const TPixmap& source = converted ? *converted : given;
    const int w = source.width;
    const int h = source.height;
    const float kx = static_cast<float>(static_cast<double>(w) / newWidth);
    const float ky = static_cast<float>(static_cast<double>(h) / newHeight);

    auto result = TPixmap::Create(newWidth, newHeight, given.format, 4);
    std::vector<uint8_t> scratch(static_cast<size_t>(newWidth) * 4);
    for (int y = 0; y < newHeight; ++y) {
        const Taps row = TapsFor(y, ky, h);
        const uint8_t* top = source.PixelPtr(0, row.first);
        const uint8_t* bottom = source.PixelPtr(0, row.second);
        const long double fy = row.fraction;
        uint8_t* out = scratch.data();
        for (int x = 0; x < newWidth; ++x, out += 4) {
            const Taps column = TapsFor(x, kx, w);
            const long double fx = column.fraction;
            const uint8_t* a = top + column.first * 4;
            const uint8_t* b = top + column.second * 4;
            const uint8_t* c = bottom + column.first * 4;
            const uint8_t* d = bottom + column.second * 4;
            for (int ch = 0; ch < 4; ++ch) {
                const long double upper = a[ch] + (b[ch] - a[ch]) * fx;
                const long double lower = c[ch] + (d[ch] - c[ch]) * fx;
                // Truncation, not rounding: the value lies in 0..255.
                out[ch] = static_cast<uint8_t>(static_cast<int>(upper + (lower - upper) * fy));
            }
        }
        ConvertPixelRow(scratch.data(), PIXEL_RGBA8888, result->PixelPtr(0, y), result->format, newWidth);
    }
    return result;
}

}  // namespace kestrel
