#include "images/png.h"

#include <png.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <unordered_map>
#include <vector>

#include "runtime/errors.h"

namespace kestrel {

namespace {

// libpng errors do not travel as C++ exceptions: the error callback leaves
// libpng through its jump buffer (RunLibpng), which is the one place that
// catches them. C++ exceptions raised by the stream inside a libpng callback
// are caught in the callback, kept here, carried out through the same jump,
// and raised again once libpng's frames are gone.
struct PngState {
    Ref<TStream> stream;          // the current stream; empty between operations
    std::exception_ptr pending;   // a stream error waiting to be raised again
    png_infop readInfo = nullptr; // while reading: where the header lands
    bool sizeChecked = false;     // while reading: the header size has been checked
    bool started = false;
};
PngState pngState;

[[noreturn]] void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void OnPngWarning(png_structp, png_const_charp) {}

// Runs body with libpng's jump buffer set: true when it finished, false when
// libpng reported an error. body must hold no object with a destructor of its
// own while it calls libpng, as the jump skips its frame.
template <class Body>
bool RunLibpng(png_structp png, Body& body) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    body();
    return true;
}

// Calls the stream; an error is kept for later and reported as false so that the
// callback can leave through png_error with no C++ frame left to unwind.
template <class Call>
bool CallStream(Call call) noexcept {
    try {
        call();
        return true;
    } catch (...) {
        pngState.pending = std::current_exception();
        return false;
    }
}

void RaisePendingStreamError() {
    if (pngState.pending) {
        std::exception_ptr error = std::move(pngState.pending);
        pngState.pending = nullptr;
        std::rethrow_exception(error);
    }
}

void WriteCallback(png_structp png, png_bytep data, size_t length) {
    if (length > INT_MAX || !CallStream([&] { WriteBytes(pngState.stream, data, static_cast<int>(length)); })) {
        png_error(png, "write");
    }
}

void FlushCallback(png_structp png) {
    if (!CallStream([&] { Flush(pngState.stream); })) {
        png_error(png, "flush");
    }
}

void ReadCallback(png_structp png, png_bytep data, size_t length) {
    // libpng reads the next chunk header before it allocates anything for the
    // image, and the header fields are in the info structure by then.
    if (!pngState.sizeChecked && png_get_image_width(png, pngState.readInfo) != 0) {
        pngState.sizeChecked = true;
        const uint64_t pixels = uint64_t{png_get_image_width(png, pngState.readInfo)} *
                                png_get_image_height(png, pngState.readInfo);
        if (pixels > static_cast<uint64_t>(kMaxPngPixels)) {
            png_error(png, "image too large");
        }
    }
    if (length > INT_MAX || !CallStream([&] { ReadBytes(pngState.stream, data, static_cast<int>(length)); })) {
        png_error(png, "read");
    }
}

// libpng's allocator while reading: no single block above kMaxPngAllocation,
// so a header that declares a huge chunk fails instead of taking the memory.
png_voidp LimitedMalloc(png_structp, png_alloc_size_t size) {
    return size <= kMaxPngAllocation ? std::malloc(size) : nullptr;
}

void LimitedFree(png_structp, png_voidp block) { std::free(block); }

// Makes stream the current stream for op, then closes it and empties the slot
// on every way out. An error raised by op wins over one raised by Close.
template <class Op>
auto WithCurrentStream(const Ref<TStream>& stream, Op op) -> decltype(op()) {
    pngState.stream = stream;
    pngState.pending = nullptr;
    try {
        auto result = op();
        pngState.stream = nullptr;
        stream->Close();
        return result;
    } catch (...) {
        pngState.stream = nullptr;
        pngState.pending = nullptr;
        try {
            stream->Close();
        } catch (...) {
        }
        throw;
    }
}

struct WriteStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~WriteStructs() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

struct ReadStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadStructs() {
        pngState.readInfo = nullptr;
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

// Writes 8-bit rows through libpng to the current stream; palette and
// transparentFirst (a tRNS chunk that makes entry 0 transparent) only for
// PNG_COLOR_TYPE_PALETTE.
int WriteRows(std::vector<png_bytep>& rows, int width, int height, int colorType, int transforms, int level,
              const std::vector<png_color>& palette = {}, bool transparentFirst = false) {
    WriteStructs s;
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (!s.png) return 0;
    s.info = png_create_info_struct(s.png);
    if (!s.info) return 0;

    png_byte transparent = 0;
    auto body = [&] {
        png_set_write_fn(s.png, nullptr, WriteCallback, FlushCallback);
        png_set_compression_level(s.png, level);
        png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colorType,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (colorType == PNG_COLOR_TYPE_PALETTE) {
            png_set_PLTE(s.png, s.info, palette.data(), static_cast<int>(palette.size()));
            if (transparentFirst) png_set_tRNS(s.png, s.info, &transparent, 1, nullptr);
        }
        png_set_rows(s.png, s.info, rows.data());
        png_write_png(s.png, s.info, transforms, nullptr);
    };
    const bool written = RunLibpng(s.png, body);
    RaisePendingStreamError();
    return written ? 1 : 0;
}

int WritePng(const TPixmap& given, int level) {
    Ref<TPixmap> converted;
    int colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    int transforms = PNG_TRANSFORM_IDENTITY;
    switch (given.format) {
    case PIXEL_I8:
        colorType = PNG_COLOR_TYPE_GRAY;
        break;
    case PIXEL_RGB888:
        colorType = PNG_COLOR_TYPE_RGB;
        break;
    case PIXEL_BGR888:
        colorType = PNG_COLOR_TYPE_RGB;
        transforms = PNG_TRANSFORM_BGR;
        break;
    case PIXEL_RGBA8888:
        break;
    case PIXEL_BGRA8888:
        transforms = PNG_TRANSFORM_BGR;
        break;
    default:   // PIXEL_A8 (and unknown ids): white with the stored alpha
        converted = given.Convert(PIXEL_RGBA8888);
        break;
    }
    const TPixmap& source = converted ? *converted : given;
    std::vector<png_bytep> rows(static_cast<size_t>(std::max(source.height, 0)));
    for (int y = 0; y < source.height; ++y) {
        rows[static_cast<size_t>(y)] = source.PixelPtr(0, y);
    }
    return WriteRows(rows, source.width, source.height, colorType, transforms, level);
}

// A palette image: its PLTE entries and one index byte a pixel, row after row.
struct Indexed {
    std::vector<png_color> entries;
    bool transparentFirst = false;   // entry 0 stands for the fully transparent pixels
    std::vector<png_byte> indices;
};

// False when a pixel is neither fully transparent nor a palette colour with
// alpha 255, or when the entries the image needs are more than 256.
bool ToIndexed(const TPixmap& source, const std::vector<PackedColor>& palette, Indexed& out) {
    std::unordered_map<uint32_t, int> indexOf;   // a colour's first entry
    for (size_t i = 0; i < palette.size(); ++i) indexOf.emplace(palette[i] & 0xFFFFFF, static_cast<int>(i));
    std::vector<int> chosen;   // a pixel's palette index; -1 when transparent
    std::vector<bool> used(palette.size());
    for (int y = 0; y < source.height; ++y) {
        const uint8_t* p = source.PixelPtr(0, y);
        for (int x = 0; x < source.width; ++x, p += 4) {
            if (p[3] == 0) {
                chosen.push_back(-1);
                out.transparentFirst = true;
                continue;
            }
            const auto at = indexOf.find(uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
            if (p[3] != 255 || at == indexOf.end()) {
                return false;
            }
            chosen.push_back(at->second);
            used[static_cast<size_t>(at->second)] = true;
        }
    }
    // The palette in its own order, so that editors and engines keep it as given;
    // colours the image does not use are left out only when all would not fit.
    if (out.transparentFirst) out.entries.push_back({0, 0, 0});
    const bool all = out.entries.size() + palette.size() <= 256;
    std::vector<png_byte> entryOf(palette.size());
    for (size_t i = 0; i < palette.size(); ++i) {
        if (all || used[i]) {
            entryOf[i] = static_cast<png_byte>(out.entries.size());
            out.entries.push_back({png_byte(palette[i] >> 16), png_byte(palette[i] >> 8), png_byte(palette[i])});
        }
    }
    if (out.entries.size() > 256) {
        return false;
    }
    for (int index : chosen) out.indices.push_back(index < 0 ? 0 : entryOf[static_cast<size_t>(index)]);
    return true;
}

Ref<TPixmap> ReadPng() {
    png_byte signature[8];
    ReadBytes(pngState.stream, signature, 8);
    if (png_sig_cmp(signature, 0, 8) != 0) {
        return nullptr;
    }
    ReadStructs s;
    s.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning, nullptr, LimitedMalloc,
                                     LimitedFree);
    if (!s.png) return nullptr;
    s.info = png_create_info_struct(s.png);
    if (!s.info) return nullptr;
    pngState.readInfo = s.info;
    pngState.sizeChecked = false;

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    png_bytepp rows = nullptr;
    auto body = [&] {
        png_set_sig_bytes(s.png, 8);
        png_set_read_fn(s.png, nullptr, ReadCallback);
        png_read_png(s.png, s.info, PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_EXPAND, nullptr);
        png_get_IHDR(s.png, s.info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
        rows = png_get_rows(s.png, s.info);
    };
    const bool decoded = RunLibpng(s.png, body);
    RaisePendingStreamError();
    if (!decoded || bitDepth != 8) {
        return nullptr;
    }

    int32_t format;
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
        format = PIXEL_I8;
        break;
    case PNG_COLOR_TYPE_RGB:
        format = PIXEL_RGB888;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        format = PIXEL_RGBA8888;
        break;
    default:
        return nullptr;
    }
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    auto pixmap = CreatePixmap(w, h, format, 4);
    for (int y = 0; y < h; ++y) {
        const png_bytep from = rows[y];
        uint8_t* to = pixmap->PixelPtr(0, y);
        if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
            for (int x = 0; x < w; ++x, to += 4) {
                to[0] = to[1] = to[2] = from[2 * x];
                to[3] = from[2 * x + 1];
            }
        } else {
            std::memcpy(to, from, static_cast<size_t>(w) * static_cast<size_t>(PixelBytes(format)));
        }
    }
    return pixmap;
}

}  // namespace

struct TPngRowEncoder::Libpng {
    WriteStructs s;
    int32_t width = 0, rowsLeft = 0;
    bool failed = false;
    std::vector<uint8_t> bytes;

    // Runs body under libpng's jump buffer; a failure stays.
    template <class Body>
    bool Run(Body body) {
        if (!failed && !RunLibpng(s.png, body)) failed = true;
        if (failed) bytes.clear();
        return !failed;
    }

    static void Append(png_structp png, png_bytep data, size_t length) {
        auto& bytes = static_cast<Libpng*>(png_get_io_ptr(png))->bytes;
        try {
            bytes.insert(bytes.end(), data, data + length);
        } catch (...) {
            png_error(png, "out of memory");
        }
    }
    static void NoFlush(png_structp) {}
};

TPngRowEncoder::TPngRowEncoder(int32_t width, int32_t height, int compression) : libpng_(MakeRef<Libpng>()) {
    Libpng& p = *libpng_;
    p.width = width;
    p.rowsLeft = height;
    p.s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (p.s.png) p.s.info = png_create_info_struct(p.s.png);
    if (!p.s.info || width < 1 || height < 1) {
        p.failed = true;
        return;
    }
    // As WriteRows does for the whole image: png_write_png is these calls around png_write_image.
    p.Run([&] {
        png_set_write_fn(p.s.png, &p, Libpng::Append, Libpng::NoFlush);
        png_set_compression_level(p.s.png, std::clamp(compression, 0, 9));
        png_set_IHDR(p.s.png, p.s.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(p.s.png, p.s.info);
    });
}

bool TPngRowEncoder::AddRows(const TPixmap& rows) {
    Libpng& p = *libpng_;
    if (p.failed || rows.width != p.width || rows.height > p.rowsLeft) {
        p.failed = true;
        p.bytes.clear();
        return false;
    }
    const Ref<TPixmap> converted = rows.format == PIXEL_RGBA8888 ? nullptr : rows.Convert(PIXEL_RGBA8888);
    const TPixmap& source = converted ? *converted : rows;
    std::vector<png_bytep> pointers(static_cast<size_t>(source.height));
    for (int y = 0; y < source.height; ++y) pointers[static_cast<size_t>(y)] = source.PixelPtr(0, y);
    p.rowsLeft -= source.height;
    return p.Run([&] {
        png_write_rows(p.s.png, pointers.data(), static_cast<png_uint_32>(pointers.size()));
        if (p.rowsLeft == 0) png_write_end(p.s.png, p.s.info);
    });
}

int32_t TPngRowEncoder::RowsLeft() const { return libpng_->rowsLeft; }

const std::vector<uint8_t>& TPngRowEncoder::Bytes() const {
    static const std::vector<uint8_t> none;
    return libpng_->failed || libpng_->rowsLeft > 0 ? none : libpng_->bytes;
}

int WritePixmapPNG(const Ref<TPixmap>& pixmap, const StreamUrl& url, int compression) {
    if (!pixmap) {
        throw TNullObjectException();
    }
    const int level = std::clamp(compression, 0, 9);
    Ref<TStream> stream = WriteStream(url);
    if (!stream) {
        return 0;
    }
    return WithCurrentStream(stream, [&] { return WritePng(*pixmap, level); });
}

int WritePixmapPNGIndexed(const Ref<TPixmap>& pixmap, const std::vector<PackedColor>& palette, const StreamUrl& url,
                          int compression) {
    if (!pixmap) {
        throw TNullObjectException();
    }
    const Ref<TPixmap> source = pixmap->format == PIXEL_RGBA8888 ? pixmap : pixmap->Convert(PIXEL_RGBA8888);
    Indexed image;
    if (!ToIndexed(*source, palette, image)) {
        return 0;
    }
    const int level = std::clamp(compression, 0, 9);
    Ref<TStream> stream = WriteStream(url);
    if (!stream) {
        return 0;
    }
    std::vector<png_bytep> rows;
    for (size_t y = 0; y < static_cast<size_t>(source->height); ++y) {
        rows.push_back(image.indices.data() + y * static_cast<size_t>(source->width));
    }
    return WithCurrentStream(stream, [&] {
        return WriteRows(rows, source->width, source->height, PNG_COLOR_TYPE_PALETTE, PNG_TRANSFORM_IDENTITY, level,
                         image.entries, image.transparentFirst);
    });
}

Ref<TPixmap> ReadPixmapPNG(const StreamUrl& url) {
    Ref<TStream> stream = ReadStream(url);
    if (!stream) {
        return nullptr;
    }
    return WithCurrentStream(stream, [] { return ReadPng(); });
}

Ref<TPixmap> TPixmapLoaderPNG::LoadPixmap(const Ref<TStream>& stream) { return ReadPixmapPNG(stream); }

void StartPngModule() {
    if (pngState.started) {
        return;
    }
    pngState.started = true;
    StartPixmapModule();
    RegisterPixmapLoader(MakeRef<TPixmapLoaderPNG>());
}

}  // namespace kestrel
