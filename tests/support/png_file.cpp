/*
 * Reads a PNG file twice: first its opening 29 bytes, for header fields that libpng's simplified
 * reader does not hand out, then the whole image through that reader. The decoded size must agree
 * with the header before the pixels are packed into the result.
 */
#include "tests/support/png_file.h"

#include <png.h>

#include <fstream>
#include <stdexcept>

namespace {

int BigEndian32(const unsigned char* p) { return (p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

}  // namespace

PngFile ReadPngFile(const std::string& path) {
    PngFile file;
    // The header fields straight from the IHDR chunk, which always comes first.
    unsigned char head[29];
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(head), sizeof head) || png_sig_cmp(head, 0, 8) != 0)
        throw std::runtime_error(path + ": not a PNG file");
    // The signature, chunk length and chunk type take 16 bytes, so the IHDR data starts at offset
    // 16: width at 16, height at 20, then these single bytes.
    file.bitDepth = head[24];
    file.colorType = head[25];
    file.interlace = head[28];

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) throw std::runtime_error(path + ": " + image.message);
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        throw std::runtime_error(path + ": " + image.message);
    }
    file.width = static_cast<int>(image.width);
    file.height = static_cast<int>(image.height);
    if (file.width != BigEndian32(head + 16) || file.height != BigEndian32(head + 20))
        throw std::runtime_error(path + ": size disagrees with its header");
    file.pixels.resize(static_cast<size_t>(file.width) * file.height);
    for (size_t i = 0; i < file.pixels.size(); ++i) {
        const png_byte* p = &rgba[i * 4];
        // RGBA bytes 10 20 30 FF become 0xFF102030.
        file.pixels[i] = (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
    return file;
}
