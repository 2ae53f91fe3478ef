// Reads PNG files that the tool wrote, with libpng's own simplified reader, so
// that the checks do not rest on the project's codec.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PngFile {
    int width = 0;
    int height = 0;
    int bitDepth = 0;
    int colorType = 0;   // 6: RGBA
    int interlace = 0;   // 0: not interlaced
    std::vector<uint32_t> pixels;   // 0xAARRGGBB, rows top to bottom
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Throws std::runtime_error when the file is missing or not a PNG file.
PngFile ReadPngFile(const std::string& path);
