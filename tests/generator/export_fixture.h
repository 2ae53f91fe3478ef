// What the export tests share: a sheet of varied pixels and a fresh folder
// to write into.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "generator/export.h"
#include "images/png.h"
#include "tests/support/temp_dir.h"

namespace kestrel {

namespace fs = std::filesystem;

// A sheet of varied pixels: transparent black, opaque colours and everything between.
inline Ref<TPixmap> NoisySheet(int width, int height) {
    auto sheet = CreatePixmap(width, height, PIXEL_RGBA8888, 4);
    uint32_t state = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            WritePixel(sheet, x, y, (x + y) % 5 == 0 ? 0 : state);
        }
    }
    return sheet;
}

class Export : public ::testing::Test {
protected:
    void SetUp() override { base = String::FromUtf8Buffer(testing_support::Utf8(dir / "Out").c_str()); }
    void TearDown() override { fs::permissions(dir, fs::perms::owner_all); }
    // Throws when the file cannot be read, which ends the test there: its
    // checks go on to use the pixels.
    Ref<TPixmap> Load(const std::string& name) {
        auto pixmap = ReadPixmapPNG(String::FromUtf8Buffer(testing_support::Utf8(dir / testing_support::Utf8Path(name)).c_str()));
        if (!pixmap) throw std::runtime_error(name + " cannot be read as a PNG file");
        return pixmap;
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.push_back(testing_support::Utf8(entry.path().filename()));
        std::sort(names.begin(), names.end());
        return names;
    }
    static bool Same(const Ref<TPixmap>& a, const Ref<TPixmap>& b) {
        if (a->width != b->width || a->height != b->height) return false;
        for (int y = 0; y < a->height; ++y)
            for (int x = 0; x < a->width; ++x)
                if (ReadPixel(a, x, y) != ReadPixel(b, x, y)) return false;
        return true;
    }

    testing_support::TempDir temp;
    fs::path dir = temp.Path();
    String base;
};

}  // namespace kestrel
