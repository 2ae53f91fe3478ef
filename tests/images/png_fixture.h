// What the PNG codec tests share: a folder of files and pixmaps of every format.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "images/png.h"
#include "tests/support/temp_dir.h"

namespace kestrel {

using Bytes = std::vector<uint8_t>;

class PngTest : public testing::Test {
protected:
    std::string NativePath(const std::string& name) const { return dir_ / name; }
    String PathOf(const std::string& name) const { return String(NativePath(name).c_str()); }

    String Save(const std::string& name, const Bytes& bytes) const {
        std::ofstream(NativePath(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return PathOf(name);
    }

    Bytes Load(const std::string& name) const {
        const std::string bytes = dir_.Read(name);
        return Bytes(bytes.begin(), bytes.end());
    }

    testing_support::TempDir dir_;
};

constexpr int32_t kAllFormats[] = {PIXEL_I8, PIXEL_A8, PIXEL_BGR888, PIXEL_RGB888, PIXEL_BGRA8888, PIXEL_RGBA8888};

// Every pixel different, alpha varied, including fully transparent black.
inline Ref<TPixmap> Pattern(int w, int h, int32_t format) {
    auto p = CreatePixmap(w, h, format, 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t v = static_cast<uint32_t>(x * 29 + y * 71 + 3);
            WritePixel(p, x, y, (x + y) % 7 == 0 ? 0u : (v * 0x01030507u) ^ 0x3C000000u);
        }
    return p;
}

// The pixmap as RGBA bytes, row after row, through ReadPixel.
inline Bytes RgbaBytes(const Ref<TPixmap>& p) {
    Bytes out;
    for (int y = 0; y < p->height; ++y)
        for (int x = 0; x < p->width; ++x) {
            const PackedColor c = ReadPixel(p, x, y);
            out.insert(out.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)});
        }
    return out;
}

}  // namespace kestrel
