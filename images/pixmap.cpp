/*
 * Stores images as rows of packed pixels, converts them between formats and builds altered copies.
 * RGBA is the hub: two different formats convert directly when one of them is RGBA, and otherwise
 * through it. A pixmap either owns its memory or borrows it, as a window does from its parent, so
 * code here steps by pitch and never assumes that rows touch. The free functions turn a null
 * reference into an exception and then work through the methods. Loading offers a stream to the
 * registered loaders in turn; their list is global and has no lock.
 */
#include "images/pixmap.h"

#include <cassert>
#include <cstring>
#include <limits>
#include <new>

#include "runtime/errors.h"
#include "runtime/stream.h"

namespace kestrel {

namespace {

// Both tables are indexed by the format's number, so a change to the PIXEL_ constants must be
// matched here. Check the range before indexing, as PixelBytes and PixelAlphaBits do.
constexpr int kBytesPerPixel[] = {0, 1, 1, 3, 3, 4, 4};
constexpr int kAlphaBits[] = {0, 0, 8, 0, 0, 8, 8};
// The destructor must hand operator delete this same alignment. It holds for the start of the
// memory only; where later rows begin depends on the pitch.
constexpr std::align_val_t kPixelAlignment{16};

bool IsValidFormat(int32_t format) { return format >= PIXEL_I8 && format <= PIXEL_RGBA8888; }

// BGRA to RGBA and back: the same swap either way.
void SwapRedAndBlue(const uint8_t* src, uint8_t* dst, int count) {
    // src and dst must not be the same memory: dst[0] is written before src[0] is read, so 1 2 3 4
    // swapped in place would become 3 2 3 4.
    for (int i = 0; i < count; ++i, src += 4, dst += 4) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
        dst[3] = src[3];
    }
}

// Decodes count pixels of a valid format other than RGBA into RGBA bytes.
void DecodeToRgba(const uint8_t* src, int32_t format, uint8_t* dst, int count) {
    // Grey is repeated in all three channels, and an alpha-only pixel becomes white with that
    // alpha. Formats without alpha come out opaque.
    switch (format) {
    case PIXEL_I8:
        for (int i = 0; i < count; ++i, src += 1, dst += 4) {
            dst[0] = dst[1] = dst[2] = src[0];
            dst[3] = 255;
        }
        break;
    case PIXEL_A8:
        for (int i = 0; i < count; ++i, src += 1, dst += 4) {
            dst[0] = dst[1] = dst[2] = 255;
            dst[3] = src[0];
        }
        break;
    case PIXEL_BGR888:
        for (int i = 0; i < count; ++i, src += 3, dst += 4) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            dst[3] = 255;
        }
        break;
    case PIXEL_RGB888:
        for (int i = 0; i < count; ++i, src += 3, dst += 4) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            dst[3] = 255;
        }
        break;
    case PIXEL_BGRA8888:
        SwapRedAndBlue(src, dst, count);
        break;
    default:
        break;
    }
}

// Encodes count RGBA pixels into a valid format other than RGBA.
void EncodeFromRgba(const uint8_t* src, uint8_t* dst, int32_t format, int count) {
    switch (format) {
    case PIXEL_I8:
        for (int i = 0; i < count; ++i, src += 4, dst += 1) {
            // The plain mean, rounded down, with alpha dropped: pure red (255, 0, 0) becomes 85.
            // The sum is an int, so 765 does not wrap.
            dst[0] = static_cast<uint8_t>((src[0] + src[1] + src[2]) / 3);
        }
        break;
    case PIXEL_A8:
        // Only alpha survives, so a trip through this format and back turns every colour white.
        for (int i = 0; i < count; ++i, src += 4, dst += 1) {
            dst[0] = src[3];
        }
        break;
    case PIXEL_BGR888:
        for (int i = 0; i < count; ++i, src += 4, dst += 3) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
        break;
    case PIXEL_RGB888:
        for (int i = 0; i < count; ++i, src += 4, dst += 3) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
        break;
    case PIXEL_BGRA8888:
        SwapRedAndBlue(src, dst, count);
        break;
    default:
        break;
    }
}

// The bytes WritePixel stores for a colour; returns how many (0 for an invalid format).
int EncodeColour(PackedColor colour, int32_t format, uint8_t* out) {
    // A packed colour is 0xAARRGGBB by value, whatever the byte order of the pixel format.
    const uint8_t a = static_cast<uint8_t>(colour >> 24);
    const uint8_t r = static_cast<uint8_t>(colour >> 16);
    const uint8_t g = static_cast<uint8_t>(colour >> 8);
    const uint8_t b = static_cast<uint8_t>(colour);
    if (format == PIXEL_RGBA8888) {
        out[0] = r, out[1] = g, out[2] = b, out[3] = a;
        return 4;
    }
    const uint8_t rgba[4] = {r, g, b, a};
    // Going through the row encoder keeps single pixels and whole rows consistent, the grey mean
    // included.
    EncodeFromRgba(rgba, out, format, 1);
    return PixelBytes(format);
}

struct PixmapState {
    Ref<TPixmapLoader> loaders;   // newest first
    bool started = false;
};
PixmapState pixmapState;

// The reference returned is valid only while something still holds the pixmap; the callers here
// use it within one call, under their argument's Ref.
TPixmap& Deref(const Ref<TPixmap>& pixmap) {
    if (!pixmap) {
        throw TNullObjectException();
    }
    return *pixmap;
}

}  // namespace

int PixelBytes(int32_t format) noexcept { return IsValidFormat(format) ? kBytesPerPixel[format] : 0; }

int PixelAlphaBits(int32_t format) noexcept { return IsValidFormat(format) ? kAlphaBits[format] : 0; }

// Converts one run of pixels and knows nothing of pitch, so callers go row by row. A count of zero
// or less, or an unknown format on either side, leaves dst untouched without an error.
void ConvertPixelRow(const uint8_t* src, int32_t srcFormat, uint8_t* dst, int32_t dstFormat, int count) noexcept {
    if (count <= 0 || !IsValidFormat(srcFormat) || !IsValidFormat(dstFormat)) {
        return;
    }
    if (srcFormat == dstFormat) {
        // memmove lets the two runs overlap when the formats agree; the converting branches need
        // separate memory.
        std::memmove(dst, src, static_cast<size_t>(count) * static_cast<size_t>(PixelBytes(srcFormat)));
    } else if (srcFormat == PIXEL_RGBA8888) {
        EncodeFromRgba(src, dst, dstFormat, count);
    } else if (dstFormat == PIXEL_RGBA8888) {
        DecodeToRgba(src, srcFormat, dst, count);
    } else {
        // Through RGBA in pieces that fit on the stack, so no row buffer is allocated.
        constexpr int kChunk = 256;
        alignas(16) uint8_t rgba[kChunk * 4];
        const int srcBpp = PixelBytes(srcFormat);
        const int dstBpp = PixelBytes(dstFormat);
        // The last piece may be short: 600 pixels go as 256, 256 and 88. The offsets count pixels,
        // and each side scales them by its own pixel size.
        for (int done = 0; done < count; done += kChunk) {
            const int n = count - done < kChunk ? count - done : kChunk;
            DecodeToRgba(src + static_cast<ptrdiff_t>(done) * srcBpp, srcFormat, rgba, n);
            EncodeFromRgba(rgba, dst + static_cast<ptrdiff_t>(done) * dstBpp, dstFormat, n);
        }
    }
}

// Only Create sets ownedMemory_, so destroying a static pixmap or a window leaves the pixels
// alone.
TPixmap::~TPixmap() {
    if (ownedMemory_) {
        ::operator delete(ownedMemory_, kPixelAlignment);
    }
}

bool PixmapSizeFits(int64_t w, int64_t h, int32_t format, int alignment) {
    // Sizes within int32 each: their products stay far inside int64.
    if (w < 0 || h < 0 || w > std::numeric_limits<int32_t>::max() || h > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    const int64_t rowBytes = w * PixelBytes(format);
    // Rounds the row up to a multiple of alignment: 5 pixels of 3 bytes are 15 bytes, which
    // alignment 4 makes 16. Create repeats this formula, so change both together.
    const int64_t pitch = (rowBytes + alignment - 1) / alignment * alignment;
    return pitch * h <= std::numeric_limits<int32_t>::max();
}

Ref<TPixmap> TPixmap::Create(int w, int h, int32_t format, int alignment) {
    assert(w >= 0 && h >= 0 && alignment >= 1);
    if (!PixmapSizeFits(w, h, format, alignment)) {
        RaiseRuntimeError(ErrorText::PixmapTooLarge);
    }
    const int64_t pitch = (int64_t{w} * PixelBytes(format) + alignment - 1) / alignment * alignment;
    const int64_t capacity = pitch * h;
    void* memory = nullptr;
    try {
        // The memory is not cleared, so the caller must write every pixel before reading it. A
        // size of zero still yields a non-null pointer, which the destructor frees as usual.
        memory = ::operator new(static_cast<size_t>(capacity), kPixelAlignment);
    } catch (const std::bad_alloc&) {
        RaiseRuntimeError(ErrorText::OutOfMemoryForPixmap);
    }
    auto pixmap = MakeRef<TPixmap>();
    pixmap->ownedMemory_ = memory;
    pixmap->pixels = static_cast<uint8_t*>(memory);
    pixmap->width = w;
    pixmap->height = h;
    pixmap->pitch = static_cast<int32_t>(pitch);
    pixmap->format = format;
    pixmap->capacity = static_cast<int32_t>(capacity);
    return pixmap;
}

// Wraps memory that belongs to someone else. Nothing is checked or copied, so the caller must pass
// a pitch and size that fit the buffer and keep it alive as long as the pixmap.
Ref<TPixmap> TPixmap::CreateStatic(uint8_t* pixels, int w, int h, int pitch, int32_t format) {
    auto pixmap = MakeRef<TPixmap>();
    pixmap->pixels = pixels;
    pixmap->width = w;
    pixmap->height = h;
    pixmap->pitch = pitch;
    pixmap->format = format;
    // Create stores a byte count of zero or more here, so -1 tells borrowed pixels apart.
    pixmap->capacity = -1;
    return pixmap;
}

// Widening before the multiplication keeps large offsets from overflowing int. There is no bounds
// check. With pitch 16 and 3 bytes per pixel, (2, 1) lies at 16 + 6 = 22.
uint8_t* TPixmap::PixelPtr(int x, int y) const noexcept {
    return pixels + static_cast<ptrdiff_t>(y) * pitch + static_cast<ptrdiff_t>(x) * PixelBytes(format);
}

Ref<TPixmap> TPixmap::Window(int x, int y, int w, int h) {
    assert(x >= 0 && y >= 0 && w >= 0 && h >= 0 && x + w <= width && y + h <= height);
    // The window keeps the parent's pitch, so stepping down a row skips the parent's pixels on
    // either side. The memory is shared: writing to one shows in the other.
    auto window = CreateStatic(PixelPtr(x, y), w, h, pitch, format);
    // Null when this pixmap is not held by a Ref (its owner then keeps it alive).
    window->_source = weak_from_this().lock();
    return window;
}

// Goes row by row because the pitches can differ: a copy of a narrow window gets a compact pitch
// of its own and owns its memory.
Ref<TPixmap> TPixmap::Copy() const {
    auto copy = Create(width, height, format, 4);
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(PixelBytes(format));
    for (int y = 0; y < height; ++y) {
        std::memcpy(copy->PixelPtr(0, y), PixelPtr(0, y), rowBytes);
    }
    return copy;
}

// Overwrites the target, alpha included, without blending. Rows go from top to bottom, so a source
// that shares this pixmap's memory must not be pasted further down over itself: its lower rows
// would be overwritten before they are read.
int TPixmap::Paste(const TPixmap& source, int x, int y) {
    assert(x >= 0 && y >= 0 && x + source.width <= width && y + source.height <= height);
    for (int i = 0; i < source.height; ++i) {
        ConvertPixelRow(source.PixelPtr(0, i), source.format, PixelPtr(x, y + i), format, source.width);
    }
    return 0;
}

// The result is a new pixmap even when the format is already the one asked for, so writing to it
// never changes this one.
Ref<TPixmap> TPixmap::Convert(int32_t toFormat) const {
    auto result = Create(width, height, toFormat, 4);
    result->Paste(*this, 0, 0);
    return result;
}

PackedColor TPixmap::ReadPixel(int x, int y) const noexcept {
    assert(x >= 0 && y >= 0 && x < width && y < height);
    const uint8_t* p = PixelPtr(x, y);
    // Each case gives what DecodeToRgba would, packed as 0xAARRGGBB: grey 0x80 reads as
    // 0xFF808080, and alpha 0x80 in an alpha-only pixmap as 0x80FFFFFF.
    switch (format) {
    case PIXEL_I8:
        return 0xFF000000u | PackedColor{p[0]} << 16 | PackedColor{p[0]} << 8 | p[0];
    case PIXEL_A8:
        return PackedColor{p[0]} << 24 | 0xFFFFFFu;
    case PIXEL_BGR888:
        return 0xFF000000u | PackedColor{p[2]} << 16 | PackedColor{p[1]} << 8 | p[0];
    case PIXEL_RGB888:
        return 0xFF000000u | PackedColor{p[0]} << 16 | PackedColor{p[1]} << 8 | p[2];
    case PIXEL_BGRA8888:
        return PackedColor{p[3]} << 24 | PackedColor{p[2]} << 16 | PackedColor{p[1]} << 8 | p[0];
    case PIXEL_RGBA8888:
        return PackedColor{p[3]} << 24 | PackedColor{p[0]} << 16 | PackedColor{p[1]} << 8 | p[2];
    default:
        return 0;
    }
}

// What the format cannot hold is lost, so ReadPixel may return another colour: red written to a
// grey pixmap reads back as 0xFF555555.
int TPixmap::WritePixel(int x, int y, PackedColor colour) noexcept {
    assert(x >= 0 && y >= 0 && x < width && y < height);
    EncodeColour(colour, format, PixelPtr(x, y));
    return 0;
}

int TPixmap::ClearPixels(PackedColor colour) noexcept {
    const int bpp = PixelBytes(format);
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bpp);
    // Colour 0 is all zero bytes in every format, so rows without gaps clear in one call. With
    // gaps it must go row by row, since in a window the bytes between rows are the parent's
    // pixels.
    if (colour == 0 && pitch == static_cast<int64_t>(rowBytes)) {
        std::memset(pixels, 0, static_cast<size_t>(pitch) * static_cast<size_t>(height));
        return 0;
    }
    uint8_t encoded[4];
    // For colour 0 encoded stays unset, and the loop below does not read it in that case. An
    // unknown format encodes to no bytes and ends here.
    if (colour != 0 && EncodeColour(colour, format, encoded) == 0) {
        return 0;
    }
    for (int y = 0; y < height; ++y) {
        uint8_t* row = PixelPtr(0, y);
        if (colour == 0) {
            std::memset(row, 0, rowBytes);
        } else {
            for (int x = 0; x < width; ++x, row += bpp) {
                std::memcpy(row, encoded, static_cast<size_t>(bpp));
            }
        }
    }
    return 0;
}

// Puts the loader at the head, so it is tried before the earlier ones. Register each loader once:
// linking one that is already in the list would close it into a ring.
void RegisterPixmapLoader(const Ref<TPixmapLoader>& loader) {
    loader->_succ = pixmapState.loaders;
    pixmapState.loaders = loader;
}

Ref<TPixmapLoader> FirstPixmapLoader() { return pixmapState.loaders; }

Ref<TPixmap> CreatePixmap(int w, int h, int32_t format, int alignment) {
    return TPixmap::Create(w, h, format, alignment);
}

Ref<TPixmap> CreateStaticPixmap(uint8_t* pixels, int w, int h, int pitch, int32_t format) {
    return TPixmap::CreateStatic(pixels, w, h, pitch, format);
}

Ref<TPixmap> CopyPixmap(const Ref<TPixmap>& pixmap) { return Deref(pixmap).Copy(); }

Ref<TPixmap> ConvertPixmap(const Ref<TPixmap>& pixmap, int32_t format) { return Deref(pixmap).Convert(format); }

Ref<TPixmap> PixmapWindow(const Ref<TPixmap>& pixmap, int x, int y, int w, int h) {
    return Deref(pixmap).Window(x, y, w, h);
}

int PastePixmap(const Ref<TPixmap>& pixmap, const Ref<TPixmap>& source, int x, int y) {
    return Deref(pixmap).Paste(Deref(source), x, y);
}

PackedColor ReadPixel(const Ref<TPixmap>& pixmap, int x, int y) { return Deref(pixmap).ReadPixel(x, y); }

int WritePixel(const Ref<TPixmap>& pixmap, int x, int y, PackedColor colour) {
    return Deref(pixmap).WritePixel(x, y, colour);
}

int ClearPixels(const Ref<TPixmap>& pixmap, PackedColor colour) { return Deref(pixmap).ClearPixels(colour); }

int PixmapWidth(const Ref<TPixmap>& pixmap) { return Deref(pixmap).width; }
int PixmapHeight(const Ref<TPixmap>& pixmap) { return Deref(pixmap).height; }
int PixmapPitch(const Ref<TPixmap>& pixmap) { return Deref(pixmap).pitch; }
int32_t PixmapFormat(const Ref<TPixmap>& pixmap) { return Deref(pixmap).format; }
uint8_t* PixmapPixelPtr(const Ref<TPixmap>& pixmap, int x, int y) { return Deref(pixmap).PixelPtr(x, y); }

Ref<TPixmap> MirrorPixmapX(const Ref<TPixmap>& pixmap) {
    const TPixmap& source = Deref(pixmap);
    auto result = TPixmap::Create(source.width, source.height, source.format, 4);
    // Pasting one-pixel windows in the same format is a byte copy per pixel; do it directly.
    const size_t bpp = static_cast<size_t>(PixelBytes(source.format));
    // The width test keeps the pointer to the last pixel from being formed for an empty row.
    for (int y = 0; y < source.height && source.width > 0; ++y) {
        const uint8_t* from = source.PixelPtr(source.width - 1, y);
        uint8_t* to = result->PixelPtr(0, y);
        for (int x = 0; x < source.width; ++x, from -= bpp, to += bpp) {
            std::memcpy(to, from, bpp);
        }
    }
    return result;
}

Ref<TPixmap> MirrorPixmapY(const Ref<TPixmap>& pixmap) {
    const TPixmap& source = Deref(pixmap);
    auto result = TPixmap::Create(source.width, source.height, source.format, 4);
    const size_t rowBytes = static_cast<size_t>(source.width) * static_cast<size_t>(PixelBytes(source.format));
    for (int y = 0; y < source.height; ++y) {
        // Each row is taken whole from the opposite end: with height 3, rows 0, 1, 2 come from 2,
        // 1, 0.
        std::memcpy(result->PixelPtr(0, y), source.PixelPtr(0, source.height - 1 - y), rowBytes);
    }
    return result;
}

Ref<TPixmap> MaskPixmap(const Ref<TPixmap>& pixmap, int red, int green, int blue) {
    const TPixmap& given = Deref(pixmap);
    Ref<TPixmap> converted;
    if (given.format != PIXEL_RGBA8888) {
        converted = given.Convert(PIXEL_RGBA8888);
    }
    const TPixmap& source = converted ? *converted : given;
    auto result = TPixmap::Create(source.width, source.height, PIXEL_RGBA8888, 4);
    // The key must match exactly and ignores alpha. A component outside 0..255 matches no pixel.
    const auto isKey = [&](const uint8_t* p) { return p[0] == red && p[1] == green && p[2] == blue; };
    for (int y = 0; y < source.height; ++y) {
        const uint8_t* from = source.PixelPtr(0, y);
        uint8_t* to = result->PixelPtr(0, y);
        for (int x = 0; x < source.width; ++x, from += 4, to += 4) {
            if (!isKey(from)) {
                // Pixels that are not the key become fully opaque, whatever alpha they had.
                to[0] = from[0], to[1] = from[1], to[2] = from[2], to[3] = 255;
                continue;
            }
            // A key pixel turns transparent but takes the mean colour of its non-key neighbours,
            // so a filter blending across the edge does not bring in the key colour. Red values
            // 200 and 101 give 301 / 2 = 150; with no such neighbour the colour is black. Reading
            // source rather than result keeps pixels already masked out of the mean.
            int n = 0, sumR = 0, sumG = 0, sumB = 0;
            for (int ny = y - 1; ny <= y + 1; ++ny) {
                for (int nx = x - 1; nx <= x + 1; ++nx) {
                    if (nx < 0 || ny < 0 || nx >= source.width || ny >= source.height) {
                        continue;
                    }
                    const uint8_t* q = source.PixelPtr(nx, ny);
                    if (!isKey(q)) {
                        ++n, sumR += q[0], sumG += q[1], sumB += q[2];
                    }
                }
            }
            to[3] = 0;
            to[0] = static_cast<uint8_t>(n ? sumR / n : 0);
            to[1] = static_cast<uint8_t>(n ? sumG / n : 0);
            to[2] = static_cast<uint8_t>(n ? sumB / n : 0);
        }
    }
    return result;
}

Ref<TPixmap> LoadPixmap(const StreamUrl& url) {
    Ref<TStream> stream = ReadStream(url);
    if (!stream) {
        return nullptr;
    }
    Ref<TPixmap> pixmap;
    try {
        const int start = stream->Pos();
        // Stops at the first loader that returns a pixmap. If the position is -1 no loader is
        // tried, and the result is null, as when all decline.
        for (Ref<TPixmapLoader> loader = pixmapState.loaders; loader && start != -1 && !pixmap;
             loader = loader->_succ) {
            // The loader before may have read part of the stream, so each one starts from the same
            // position.
            stream->Seek(start);
            try {
                pixmap = loader->LoadPixmap(stream);
            } catch (const TStreamException&) {
                // A loader that runs out of data declines; the next one may know the format.
            }
        }
    } catch (...) {
        // Any other exception, or a failing Seek, ends the search: the stream is closed first and
        // the caller gets the exception.
        stream->Close();
        throw;
    }
    stream->Close();
    return pixmap;
}

void StartPixmapModule() {
    if (pixmapState.started) {
        return;
    }
    // Set before the stream module starts, so a call that comes back here meanwhile returns at
    // once.
    pixmapState.started = true;
    StartStreamModule();
}

}  // namespace kestrel
