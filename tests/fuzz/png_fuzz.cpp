// Feeds arbitrary bytes to the PNG reader. Whatever it decodes must stay within
// the size cap and survive a write and a second read unchanged; the only error
// that may come out is the stream's (the data ran out).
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 24) return 0;
    std::vector<uint8_t> input(data, data + size);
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
