// The PNG codec: writes pixmaps as PNG files and reads PNG files into pixmaps,
// with libpng doing the encoding and decoding over the stream layer.
//
// Files are 8-bit, not interlaced, with no ancillary chunks but an indexed
// file's tRNS. Loading turns every PNG kind into PIXEL_I8, PIXEL_RGB888 or
// PIXEL_RGBA8888. A failure inside libpng is a plain failure result; a stream
// error (a short read, a failed write) passes through to the caller unchanged.
// The operations share one current-stream slot, so they never nest and run on
// one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "images/pixmap.h"
#include "runtime/stream.h"

namespace kestrel {

// The most pixels (width x height) that a PNG may declare and still be loaded:
// 8192 x 8192, 256 MiB as RGBA. Checked as soon as the header is read, before
// libpng allocates a row, so a small file cannot claim gigabytes.
constexpr int64_t kMaxPngPixels = int64_t{8192} * 8192;
// The largest single block libpng may allocate while reading. A legitimate
// file needs at most a row of 1 000 000 16-bit RGBA pixels (8 MB), the row
// pointers of 1 000 000 rows (8 MB) or an 8 MB ancillary chunk.
constexpr size_t kMaxPngAllocation = size_t{16} << 20;

// Writes the pixmap as a PNG at compression level 0..9 (others are clamped).
// 1 when written; 0 when url cannot be opened or libpng fails (the file then
// keeps what was written). A failed stream write raises TStreamWriteException.
int WritePixmapPNG(const Ref<TPixmap>& pixmap, const StreamUrl& url, int compression);

// Writes the pixmap as an 8-bit palette PNG (colour type 3), as WritePixmapPNG
// writes it otherwise. Every pixel must be fully transparent (alpha 0, written
// as transparent black) or a palette colour (alpha byte ignored) with alpha
// 255; the output of MapToPalette is. PLTE holds one transparent entry, made
// so by a one-entry tRNS chunk, when the pixmap has a transparent pixel, and
// after it the palette in its own order; where that would be more than 256
// entries, the palette colours the pixmap does not use are left out. A pixel
// of a repeated colour takes its first entry. 0, with nothing written and url
// not opened, when a pixel is neither kind or the entries needed are over 256.
int WritePixmapPNGIndexed(const Ref<TPixmap>& pixmap, const std::vector<PackedColor>& palette, const StreamUrl& url,
                          int compression);

// A PNG made row by row, in memory, as the rows of a PIXEL_RGBA8888 image
// become final: the same bytes as WritePixmapPNG of the whole image, so that
// the compressing is done while the rest of the image is still being made,
// and the file is written at once from Bytes(). Copies share one encoder.
class TPngRowEncoder {
public:
    TPngRowEncoder(int32_t width, int32_t height, int compression);

    // Adds every row of rows (a pixmap of the image's width, converted to
    // RGBA8888 if it is not) below the rows added before. false, and failed
    // for good, when they are more rows than are left or libpng fails.
    bool AddRows(const TPixmap& rows);
    int32_t RowsLeft() const;
    // The whole file once every row is in; empty until then and after a failure.
    const std::vector<uint8_t>& Bytes() const;

private:
    struct Libpng;
    Ref<Libpng> libpng_;
};

// A new pixmap, or null when url cannot be opened, is not a PNG, cannot be
// decoded or declares more than kMaxPngPixels. A short file raises
// TStreamReadException (LoadPixmap turns that into null).
Ref<TPixmap> ReadPixmapPNG(const StreamUrl& url);

// The pixmap loader for PNG data; StartPngModule registers one.
class TPixmapLoaderPNG : public TPixmapLoader {
public:
    Ref<TPixmap> LoadPixmap(const Ref<TStream>& stream) override;
};

// Starts the PNG module once (after the pixmap module) and registers its loader.
void StartPngModule();

}  // namespace kestrel
