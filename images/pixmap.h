// Pixmaps: rectangles of pixels in memory, their six pixel formats, single-pixel
// access packed as 0xAARRGGBB, row conversion between formats, the whole-pixmap
// operations (copy, window, paste, convert, clear, mirror, colour-key mask) and
// the registry of pixmap loaders behind LoadPixmap.
//
// Nothing here checks coordinates or sizes: callers keep pixels and rectangles
// inside the pixmap (debug builds assert it). Pixel memory is 16-byte aligned
// and not cleared at creation. Pixmaps are used from one thread.
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/object.h"
#include "runtime/stream.h"

namespace kestrel {

// Pixel format ids; bytes are named in memory order, lowest address first.
enum : int32_t {
    PIXEL_NONE = 0,
    PIXEL_I8 = 1,         // intensity
    PIXEL_A8 = 2,         // alpha
    PIXEL_BGR888 = 3,     // B, G, R
    PIXEL_RGB888 = 4,     // R, G, B
    PIXEL_BGRA8888 = 5,   // B, G, R, A
    PIXEL_RGBA8888 = 6,   // R, G, B, A: the standard format, hub of every conversion
};

// A colour that crosses an interface: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
using PackedColor = uint32_t;

// Bytes per pixel and alpha bits of a format; 0 for ids outside 1..6.
int PixelBytes(int32_t format) noexcept;
int PixelAlphaBits(int32_t format) noexcept;

// Converts count pixels of a row from one format to another (the same format is
// a byte copy). Ids outside 1..6 convert to and from nothing: no byte is written.
// Never allocates. The two rows must not overlap unless they are the same format.
void ConvertPixelRow(const uint8_t* src, int32_t srcFormat, uint8_t* dst, int32_t dstFormat, int count) noexcept;

class TPixmap : public Object, public std::enable_shared_from_this<TPixmap> {
public:
    TPixmap() = default;
    TPixmap(const TPixmap&) = delete;
    TPixmap& operator=(const TPixmap&) = delete;
    ~TPixmap() override;

    uint8_t* pixels = nullptr;   // pixel (0, 0); rows run top to bottom
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;           // bytes from one row start to the next
    int32_t format = PIXEL_NONE;
    int32_t capacity = 0;        // bytes owned at pixels; -1 when the memory belongs to someone else
    Ref<TPixmap> _source;        // the pixmap a window views; keeps its memory alive

    virtual uint8_t* PixelPtr(int x, int y) const noexcept;
    // A pixmap over this one's memory: writes through it change this pixmap.
    virtual Ref<TPixmap> Window(int x, int y, int w, int h);
    // A new pixmap (alignment 4) with the same size, format and pixels.
    virtual Ref<TPixmap> Copy() const;
    // Converts source's rows into this pixmap with source's (0, 0) at (x, y).
    virtual int Paste(const TPixmap& source, int x, int y);
    // Always a new pixmap (alignment 4), even for this pixmap's own format.
    virtual Ref<TPixmap> Convert(int32_t toFormat) const;
    virtual PackedColor ReadPixel(int x, int y) const noexcept;
    virtual int WritePixel(int x, int y, PackedColor colour) noexcept;
    virtual int ClearPixels(PackedColor colour) noexcept;

    // pitch = width * bytes per pixel rounded up to a multiple of alignment.
    // Raises a runtime error when the memory cannot be had.
    static Ref<TPixmap> Create(int w, int h, int32_t format, int alignment);
    // A pixmap over memory that the caller owns and keeps alive.
    static Ref<TPixmap> CreateStatic(uint8_t* pixels, int w, int h, int pitch, int32_t format);

private:
    void* ownedMemory_ = nullptr;   // what the destructor frees; kept apart from the public fields
};

// A pixmap reader. Creating one does not register it: RegisterPixmapLoader does.
class TPixmapLoader : public Object {
public:
    Ref<TPixmapLoader> _succ;   // the next (older) loader
    // A pixmap from the stream, or null when the data is not this loader's kind.
    virtual Ref<TPixmap> LoadPixmap(const Ref<TStream>& stream) = 0;
};

// Puts the loader at the head of the process-wide list: it is asked first.
void RegisterPixmapLoader(const Ref<TPixmapLoader>& loader);
// The newest loader (follow _succ for the rest); null when none is registered.
Ref<TPixmapLoader> FirstPixmapLoader();

// Whether a pixmap of that size, format and row alignment can be made: its
// bytes must fit 32 bits. Creating a larger one raises "Pixmap too large".
bool PixmapSizeFits(int64_t w, int64_t h, int32_t format, int alignment);

// The free forms. Each raises TNullObjectException for a null pixmap.
Ref<TPixmap> CreatePixmap(int w, int h, int32_t format, int alignment);
Ref<TPixmap> CreateStaticPixmap(uint8_t* pixels, int w, int h, int pitch, int32_t format);
Ref<TPixmap> CopyPixmap(const Ref<TPixmap>& pixmap);
Ref<TPixmap> ConvertPixmap(const Ref<TPixmap>& pixmap, int32_t format);
Ref<TPixmap> PixmapWindow(const Ref<TPixmap>& pixmap, int x, int y, int w, int h);
int PastePixmap(const Ref<TPixmap>& pixmap, const Ref<TPixmap>& source, int x, int y);
PackedColor ReadPixel(const Ref<TPixmap>& pixmap, int x, int y);
int WritePixel(const Ref<TPixmap>& pixmap, int x, int y, PackedColor colour);
int ClearPixels(const Ref<TPixmap>& pixmap, PackedColor colour);
int PixmapWidth(const Ref<TPixmap>& pixmap);
int PixmapHeight(const Ref<TPixmap>& pixmap);
int PixmapPitch(const Ref<TPixmap>& pixmap);
int32_t PixmapFormat(const Ref<TPixmap>& pixmap);
uint8_t* PixmapPixelPtr(const Ref<TPixmap>& pixmap, int x, int y);

// New pixmaps (same size and format, alignment 4) with the columns, or the rows, reversed.
Ref<TPixmap> MirrorPixmapX(const Ref<TPixmap>& pixmap);
Ref<TPixmap> MirrorPixmapY(const Ref<TPixmap>& pixmap);
// A new PIXEL_RGBA8888 pixmap in which pixels of the key colour (alpha ignored)
// are fully transparent and carry the mean colour of their non-key 3 x 3 neighbours.
Ref<TPixmap> MaskPixmap(const Ref<TPixmap>& pixmap, int red, int green, int blue);

// Opens url with ReadStream and asks each registered loader, newest first, from
// the same starting position. Null when url cannot be opened, the stream has no
// position, or no loader accepts the data; a loader's stream error counts as that
// loader declining, any other error passes on. The stream is closed either way.
Ref<TPixmap> LoadPixmap(const StreamUrl& url);

// Starts the pixmap module (and the stream module it uses) once.
void StartPixmapModule();

}  // namespace kestrel
