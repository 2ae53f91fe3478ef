// Feeds arbitrary bytes to the PNG reader. Whatever it decodes must stay within
// the size cap and survive a write and a second read unchanged; the only error
// that may come out is the stream's (the data ran out).
//
// Chunk checksums are rewritten before decoding: libpng rejects a critical chunk
// with a bad CRC at once, so almost every mutation would otherwise stop there.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "images/png.h"

namespace {

using namespace kestrel;

bool SamePixels(const TPixmap& a, const TPixmap& b) {
    if (a.width != b.width || a.height != b.height || a.format != b.format) return false;
    const size_t rowBytes = static_cast<size_t>(a.width) * static_cast<size_t>(PixelBytes(a.format));
    for (int y = 0; y < a.height; ++y) {
        if (std::memcmp(a.PixelPtr(0, y), b.PixelPtr(0, y), rowBytes) != 0) return false;
    }
    return true;
}

// Makes every complete chunk's CRC match its type and data.
void FixChunkChecksums(std::vector<uint8_t>& png) {
    size_t at = 8;
    while (at + 12 <= png.size()) {
        const uint32_t length = uint32_t{png[at]} << 24 | uint32_t{png[at + 1]} << 16 | uint32_t{png[at + 2]} << 8 |
                                png[at + 3];
        if (length > png.size() - at - 12) break;
        const uLong crc = crc32(crc32(0, nullptr, 0), &png[at + 4], static_cast<uInt>(length + 4));
        for (int i = 0; i < 4; ++i) png[at + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        at += 12 + length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 24) return 0;
    std::vector<uint8_t> input(data, data + size);
    FixChunkChecksums(input);
    Ref<TPixmap> pixmap;
    try {
        pixmap = ReadPixmapPNG(TRamStream::Create(input.data(), static_cast<int>(input.size()), 1, 0));
    } catch (const TStreamException&) {
        return 0;
    }
    if (!pixmap) return 0;
    if (int64_t{pixmap->width} * pixmap->height > kMaxPngPixels || pixmap->width <= 0 || pixmap->height <= 0) {
        std::abort();
    }
    if (int64_t{pixmap->width} * pixmap->height > (1 << 20)) return 0;

    // Room for level 0: the raw rows, a filter byte per row and the chunk overhead.
    std::vector<uint8_t> file(static_cast<size_t>(pixmap->pitch + 1) * static_cast<size_t>(pixmap->height) * 2 + 4096);
    if (WritePixmapPNG(pixmap, TRamStream::Create(file.data(), static_cast<int>(file.size()), 0, 1), 0) != 1) {
        std::abort();
    }
    auto again = ReadPixmapPNG(TRamStream::Create(file.data(), static_cast<int>(file.size()), 1, 0));
    if (!again || !SamePixels(*pixmap, *again)) {
        std::abort();
    }
    return 0;
}
