/*
 * Exercises pixmap creation, pixel access, clearing, conversion, copying, windows, pasting,
 * mirroring and masking. A few tests pin the stored bytes of each format with literals; the bulk
 * operations are then compared with results built one pixel at a time through WritePixel and
 * ReadPixel, so a fault in those two would spread to many tests. Packed colours hold alpha in the
 * top byte, then red, green and blue. Pattern supplies the varied images, and a 0xEE fill marks
 * bytes that an operation must leave alone.
 */
#include "images/pixmap.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/errors.h"

namespace kestrel {
namespace {

constexpr int32_t kAllFormats[] = {PIXEL_I8, PIXEL_A8, PIXEL_BGR888, PIXEL_RGB888, PIXEL_BGRA8888, PIXEL_RGBA8888};

// A null pointer passes as well, since its address counts as a multiple of 16.
bool IsAligned16(const void* p) { return reinterpret_cast<uintptr_t>(p) % 16 == 0; }

// Pitch is the row size in bytes rounded up to a multiple of the alignment: seven BGR888 pixels
// take 21 bytes, which become 24 at alignment 8. Capacity is pitch times height, so a pixmap of
// width 0 has pitch and capacity 0 but keeps its height.
TEST(PixmapCreate, PitchAndCapacityFollowTheAlignment) {
    struct Case {
        int w, h;
        int32_t format;
        int alignment;
        int pitch;
    } cases[] = {
        {3, 1, PIXEL_RGB888, 4, 12},  {5, 2, PIXEL_RGBA8888, 4, 20}, {3, 2, PIXEL_RGB888, 1, 9},
        {5, 3, PIXEL_I8, 1, 5},       {5, 3, PIXEL_I8, 4, 8},        {5, 3, PIXEL_I8, 16, 16},
        {7, 1, PIXEL_BGR888, 8, 24},  {0, 4, PIXEL_RGBA8888, 4, 0},
    };
    for (const Case& c : cases) {
        auto p = CreatePixmap(c.w, c.h, c.format, c.alignment);
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " format " << c.format << " align " << c.alignment);
        EXPECT_EQ(p->width, c.w);
        EXPECT_EQ(p->height, c.h);
        EXPECT_EQ(p->format, c.format);
        EXPECT_EQ(p->pitch, c.pitch);
        EXPECT_EQ(p->capacity, c.pitch * c.h);
        EXPECT_TRUE(IsAligned16(p->pixels));
        EXPECT_EQ(p->_source, nullptr);
    }
}

TEST(PixmapCreate, RefusesMoreThanA32BitCapacity) {
    // The pitch would be 160000 bytes and the capacity 160000 * 40000 = 6.4 billion, which no
    // 32-bit count can hold; a wrapped product would allocate far too little memory.
    EXPECT_THROW(CreatePixmap(40000, 40000, PIXEL_RGBA8888, 4), TRuntimeException);
}

TEST(PixmapFormats, TablesOfBytesAndAlpha) {
    // Both tables are indexed by format number. Entries 0 and 7 lie just outside the known formats
    // and must give 0, as must a negative number.
    const int bytes[] = {0, 1, 1, 3, 3, 4, 4, 0};
    const int alpha[] = {0, 0, 8, 0, 0, 8, 8, 0};
    for (int f = 0; f <= 7; ++f) {
        EXPECT_EQ(PixelBytes(f), bytes[f]) << f;
        EXPECT_EQ(PixelAlphaBits(f), alpha[f]) << f;
    }
    EXPECT_EQ(PixelBytes(-1), 0);
}

TEST(PixmapPixels, Rgba8888ReadsBackExactlyWhatWasWritten) {
    auto p = CreatePixmap(3, 2, PIXEL_RGBA8888, 4);
    // Colour is kept independently of alpha: 0x80FFFFFF and 0x01020304 would come back changed if
    // the channels were multiplied by alpha on the way in or out.
    const PackedColor colours[] = {0x00000000, 0x80FFFFFF, 0xFF00FF00, 0x12345678, 0xFFFFFFFF, 0x01020304};
    for (PackedColor c : colours) {
        WritePixel(p, 2, 1, c);
        EXPECT_EQ(ReadPixel(p, 2, 1), c);
    }
    WritePixel(p, 1, 0, 0x11223344);
    const uint8_t* bytes = p->PixelPtr(1, 0);
    EXPECT_EQ(bytes, p->pixels + 4);
    EXPECT_EQ(bytes[0], 0x22);   // R
    EXPECT_EQ(bytes[1], 0x33);   // G
    EXPECT_EQ(bytes[2], 0x44);   // B
    EXPECT_EQ(bytes[3], 0x11);   // A
}

TEST(PixmapPixels, EachFormatStoresAndReadsItsOwnBytes) {
    const PackedColor colour = 0x40102030;   // A 0x40, R 0x10, G 0x20, B 0x30
    struct Case {
        int32_t format;
        std::vector<uint8_t> bytes;
        // What ReadPixel returns after the write. Parts the format cannot store are filled in:
        // alpha as 0xFF, and the colour of an A8 pixel as white. I8 holds (0x10 + 0x20 + 0x30) / 3
        // = 0x20 in all three channels.
        PackedColor readBack;
    } cases[] = {
        {PIXEL_I8, {0x20}, 0xFF202020},
        {PIXEL_A8, {0x40}, 0x40FFFFFF},
        {PIXEL_BGR888, {0x30, 0x20, 0x10}, 0xFF102030},
        {PIXEL_RGB888, {0x10, 0x20, 0x30}, 0xFF102030},
        {PIXEL_BGRA8888, {0x30, 0x20, 0x10, 0x40}, 0x40102030},
        {PIXEL_RGBA8888, {0x10, 0x20, 0x30, 0x40}, 0x40102030},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        auto p = CreatePixmap(3, 2, c.format, 4);
        std::memset(p->pixels, 0xEE, static_cast<size_t>(p->capacity));
        WritePixel(p, 1, 1, colour);
        // Pixel (1, 1) lies one pitch down and one pixel to the right. The byte after it belongs
        // to the third pixel of the row, still inside the buffer, so checking it for 0xEE is a
        // valid read.
        const uint8_t* at = p->pixels + p->pitch + c.bytes.size();
        EXPECT_EQ(std::vector<uint8_t>(at, at + c.bytes.size()), c.bytes);
        EXPECT_EQ(at[c.bytes.size()], 0xEE) << "wrote past the pixel";
        EXPECT_EQ(ReadPixel(p, 1, 1), c.readBack);
    }
}

TEST(PixmapPixels, GreyIsTheRoundedDownMeanOfTheColour) {
    auto p = CreatePixmap(1, 1, PIXEL_I8, 4);
    WritePixel(p, 0, 0, 0xFF102030);
    EXPECT_EQ(p->pixels[0], 0x20);
    WritePixel(p, 0, 0, 0xFF000102);   // (0 + 1 + 2) / 3 = 1
    EXPECT_EQ(p->pixels[0], 1);
    WritePixel(p, 0, 0, 0xFF000101);   // 2 / 3 = 0
    EXPECT_EQ(p->pixels[0], 0);
}

TEST(PixmapPixels, UnknownFormatReadsZeroAndIgnoresWrites) {
    uint8_t memory[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The final 9 is a format number without a pixel size, so no operation can know how many bytes
    // to touch. The pitch of 8 spans the whole array, whose first and last bytes are checked
    // below.
    auto p = CreateStaticPixmap(memory, 2, 1, 8, 9);
    EXPECT_EQ(ReadPixel(p, 1, 0), 0u);
    WritePixel(p, 1, 0, 0xFFFFFFFF);
    ClearPixels(p, 0x12345678);
    EXPECT_EQ(memory[0], 1);
    EXPECT_EQ(memory[7], 8);
}

TEST(PixmapClear, NonZeroColourFillsEveryPixelAndLeavesPadding) {
    for (int32_t format : kAllFormats) {
        SCOPED_TRACE(format);
        // Three pixels take 3, 9 or 12 bytes, and alignment 8 makes the pitches 8, 16 and 16, so
        // there is padding to check in each format.
        auto p = CreatePixmap(3, 2, format, 8);
        std::memset(p->pixels, 0xEE, static_cast<size_t>(p->capacity));
        ClearPixels(p, 0x80402010);
        // A single written pixel shows what the format can keep of the colour; for I8 that is
        // (0x40 + 0x20 + 0x10) / 3 = 37.
        auto expected = CreatePixmap(1, 1, format, 4);
        WritePixel(expected, 0, 0, 0x80402010);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                EXPECT_EQ(ReadPixel(p, x, y), ReadPixel(expected, 0, 0));
            }
            const int rowBytes = 3 * PixelBytes(format);
            if (rowBytes < p->pitch) {
                EXPECT_EQ(p->PixelPtr(0, y)[rowBytes], 0xEE) << "padding touched";
            }
        }
    }
}

TEST(PixmapClear, ZeroClearsRowsOrTheWholeBuffer) {
    auto padded = CreatePixmap(3, 2, PIXEL_RGB888, 16);   // pitch 16, 9 bytes per row
    std::memset(padded->pixels, 0xEE, static_cast<size_t>(padded->capacity));
    ClearPixels(padded, 0);
    for (int y = 0; y < 2; ++y) {
        for (int i = 0; i < 9; ++i) EXPECT_EQ(padded->PixelPtr(0, y)[i], 0);
        // Byte 9 is the first padding byte, so clearing to zero must go row by row when the pitch
        // exceeds the row size.
        EXPECT_EQ(padded->PixelPtr(0, y)[9], 0xEE);
    }
    // Here 4 pixels of 4 bytes fill the pitch of 16 exactly. With no padding between rows, all 3 *
    // 16 = 48 bytes must become zero.
    auto tight = CreatePixmap(4, 3, PIXEL_RGBA8888, 4);
    std::memset(tight->pixels, 0xEE, static_cast<size_t>(tight->capacity));
    ClearPixels(tight, 0);
    EXPECT_EQ(std::vector<uint8_t>(tight->pixels, tight->pixels + tight->capacity), std::vector<uint8_t>(48, 0));
}

// A pixmap whose every pixel differs, in the given format.
Ref<TPixmap> Pattern(int w, int h, int32_t format) {
    auto p = CreatePixmap(w, h, format, 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The multiplier is odd and the product wraps at 32 bits, so different v give
            // different packed colours before the format narrows them. Pixel (0, 0) has v = 5,
            // giving 0x050F1923 and, after the XOR, 0x5F0F1923. Two pixels share v only if they
            // are at least 37 rows apart, more than the heights used here.
            const uint32_t v = static_cast<uint32_t>(x * 37 + y * 101 + 5);
            WritePixel(p, x, y, (v * 0x01030507u) ^ 0x5A000000u);
        }
    }
    return p;
}

TEST(PixmapConvert, EveryPairMatchesReadingAndWritingThroughPackedColours) {
    for (int32_t from : kAllFormats) {
        for (int32_t to : kAllFormats) {
            SCOPED_TRACE(testing::Message() << from << " -> " << to);
            auto source = Pattern(300, 3, from);   // wider than one stack chunk of the row conversion
            auto converted = ConvertPixmap(source, to);
            // A new pixmap is expected even when both formats are equal, so a caller can change
            // the result without touching the source.
            ASSERT_NE(converted, source);
            EXPECT_EQ(converted->format, to);
            EXPECT_EQ(converted->pitch, (300 * PixelBytes(to) + 3) / 4 * 4);
            auto expected = CreatePixmap(300, 3, to, 4);
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < 300; ++x) {
                    WritePixel(expected, x, y, ReadPixel(source, x, y));
                }
            }
            for (int y = 0; y < 3; ++y) {
                ASSERT_EQ(std::memcmp(converted->PixelPtr(0, y), expected->PixelPtr(0, y), 300 * PixelBytes(to)), 0)
                    << "row " << y;
            }
        }
    }
}

TEST(PixmapConvert, A8BecomesWhiteWithItsAlpha) {
    auto a = CreatePixmap(2, 1, PIXEL_A8, 4);
    a->pixels[0] = 0x40;
    a->pixels[1] = 0xFF;
    auto rgba = ConvertPixmap(a, PIXEL_RGBA8888);
    EXPECT_EQ(ReadPixel(rgba, 0, 0), 0x40FFFFFFu);
    EXPECT_EQ(ReadPixel(rgba, 1, 0), 0xFFFFFFFFu);
    // Grey takes the mean of white and drops the alpha, so the 0x40 pixel becomes 255 and not a
    // dim grey.
    auto grey = ConvertPixmap(a, PIXEL_I8);
    EXPECT_EQ(grey->pixels[0], 255);
}

TEST(PixmapConvert, UnknownFormatsWriteNothing) {
    uint8_t dst[4] = {9, 9, 9, 9};
    const uint8_t src[4] = {1, 2, 3, 4};
    ConvertPixelRow(src, 0, dst, PIXEL_RGBA8888, 1);
    ConvertPixelRow(src, PIXEL_RGBA8888, dst, 7, 1);
    // Equal formats invite a plain byte copy, so the same unknown number on both sides needs its
    // own check.
    ConvertPixelRow(src, 7, dst, 7, 1);
    EXPECT_EQ(dst[0], 9);
    EXPECT_EQ(dst[3], 9);
}

TEST(PixmapCopy, IsANewEqualPixmapWithAlignment4) {
    auto source = Pattern(5, 3, PIXEL_RGB888);
    // Rows of 15 bytes get a pitch of 32 here but 16 in the copy, so the pixels have to be moved
    // row by row; one block copy would shift every row after the first.
    auto padded = CreatePixmap(5, 3, PIXEL_RGB888, 32);
    padded->Paste(*source, 0, 0);
    auto copy = CopyPixmap(padded);
    EXPECT_NE(copy->pixels, padded->pixels);
    EXPECT_EQ(copy->pitch, 16);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(ReadPixel(copy, x, y), ReadPixel(source, x, y));
}

TEST(PixmapWindow, ViewsAndKeepsItsSourceAlive) {
    auto source = Pattern(6, 5, PIXEL_RGBA8888);
    const PackedColor before = ReadPixel(source, 3, 2);
    auto window = PixmapWindow(source, 2, 1, 3, 3);
    // A window reports -1 in place of pitch times height, so its capacity cannot serve as a byte
    // count.
    EXPECT_EQ(window->capacity, -1);
    EXPECT_EQ(window->pitch, source->pitch);
    EXPECT_EQ(window->_source, source);
    // Window coordinates are offset by its origin: (1, 1) here is (2 + 1, 1 + 1) = (3, 2) in the
    // source.
    EXPECT_EQ(ReadPixel(window, 1, 1), before);
    WritePixel(window, 0, 0, 0xCAFEBABE);
    EXPECT_EQ(ReadPixel(source, 2, 1), 0xCAFEBABEu);

    // The weak reference observes the source without owning it. After the reset below, the
    // window's _source is what keeps the pixels alive, and releasing the window must free them.
    std::weak_ptr<TPixmap> watch = source;
    source.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(ReadPixel(window, 0, 0), 0xCAFEBABEu);   // memory still there (ASan would object otherwise)
    window.reset();
    EXPECT_TRUE(watch.expired());
}

TEST(PixmapPaste, ConvertsTheSourceIntoPlace) {
    auto dest = CreatePixmap(4, 3, PIXEL_RGBA8888, 4);
    ClearPixels(dest, 0xFF000000);
    auto source = CreatePixmap(2, 2, PIXEL_BGR888, 4);
    ClearPixels(source, 0xFF112233);
    WritePixel(source, 1, 1, 0xFFAABBCC);
    // The 2 x 2 source exactly fills the lower right corner of the 4 x 3 destination. The
    // differing pixel at (1, 1) lands at (3, 2), which shows that neither rows nor columns are
    // swapped.
    EXPECT_EQ(PastePixmap(dest, source, 2, 1), 0);
    EXPECT_EQ(ReadPixel(dest, 1, 1), 0xFF000000u);
    EXPECT_EQ(ReadPixel(dest, 2, 1), 0xFF112233u);
    EXPECT_EQ(ReadPixel(dest, 3, 2), 0xFFAABBCCu);
    EXPECT_EQ(ReadPixel(dest, 2, 0), 0xFF000000u);
}

TEST(PixmapMirror, ReversesColumnsOrRows) {
    for (int32_t format : kAllFormats) {
        SCOPED_TRACE(format);
        auto source = Pattern(5, 4, format);
        auto mx = MirrorPixmapX(source);
        auto my = MirrorPixmapY(source);
        EXPECT_EQ(mx->format, format);
        EXPECT_EQ(my->format, format);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 5; ++x) {
                // Column x comes from column 4 - x, so the middle column of five maps to itself,
                // while the four rows swap in pairs.
                EXPECT_EQ(ReadPixel(mx, x, y), ReadPixel(source, 4 - x, y));
                EXPECT_EQ(ReadPixel(my, x, y), ReadPixel(source, x, 3 - y));
            }
        }
    }
}

TEST(PixmapMirror, OneRowMirroredInYIsAnEqualCopy) {
    auto source = Pattern(7, 1, PIXEL_RGBA8888);
    auto my = MirrorPixmapY(source);
    EXPECT_NE(my->pixels, source->pixels);
    EXPECT_EQ(std::memcmp(my->pixels, source->pixels, 28), 0);
    EXPECT_EQ(MirrorPixmapX(CreatePixmap(0, 3, PIXEL_RGBA8888, 4))->width, 0);
}

TEST(PixmapMask, KeyPixelsBecomeTransparentWithTheirNeighboursMeanColour) {
    constexpr PackedColor key = 0xFFFF00FF;
    // All key: every pixel (0, 0, 0, 0).
    auto allKey = CreatePixmap(3, 2, PIXEL_RGBA8888, 4);
    // With no neighbour outside the key colour there is nothing to average, so the colour must
    // fall back to zero without a division by zero.
    ClearPixels(allKey, key);
    auto masked = MaskPixmap(allKey, 255, 0, 255);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(ReadPixel(masked, x, y), 0u);

    // One key pixel in red, stored alpha ignored both ways.
    auto red = CreatePixmap(3, 3, PIXEL_RGBA8888, 4);
    // The key is matched on colour alone, so the centre counts as key despite its alpha of 0. In
    // the result, alpha is 0 for key pixels and 0xFF for the rest, replacing the 0x10 stored here.
    ClearPixels(red, 0x10FF0000);
    WritePixel(red, 1, 1, 0x00FF00FF);
    masked = MaskPixmap(red, 255, 0, 255);
    EXPECT_EQ(ReadPixel(masked, 1, 1), 0x00FF0000u);
    EXPECT_EQ(ReadPixel(masked, 0, 0), 0xFFFF0000u);

    // A corner key pixel averages its three in-range neighbours: (10 + 20 + 31) / 3 = 20.
    auto corner = CreatePixmap(3, 3, PIXEL_RGBA8888, 4);
    ClearPixels(corner, 0xFF000000);
    WritePixel(corner, 0, 0, key);
    WritePixel(corner, 1, 0, 0xFF0A0000);
    WritePixel(corner, 0, 1, 0xFF140000);
    WritePixel(corner, 1, 1, 0xFF1F0003);
    masked = MaskPixmap(corner, 255, 0, 255);
    // Positions outside the image add nothing to the divisor: red is 61 / 3 = 20, where dividing
    // by 8 would give 7. Blue is (0 + 0 + 3) / 3 = 1.
    EXPECT_EQ(ReadPixel(masked, 0, 0), 0x00140001u);
}

TEST(PixmapMask, NeighboursAreReadFromTheSourceAndOtherFormatsAreConverted) {
    // Two key pixels side by side in blue: each averages only the blue pixels.
    auto p = CreatePixmap(4, 1, PIXEL_RGB888, 4);
    ClearPixels(p, 0xFF0000FF);
    WritePixel(p, 1, 0, 0xFF010203);
    // If the neighbouring key pixel were counted, the blue here would be (3 + 255) / 2 = 129
    // instead of 255.
    WritePixel(p, 2, 0, 0xFF010203);
    auto masked = MaskPixmap(p, 1, 2, 3);
    EXPECT_EQ(masked->format, PIXEL_RGBA8888);
    EXPECT_EQ(ReadPixel(masked, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(ReadPixel(masked, 1, 0), 0x000000FFu);
    EXPECT_EQ(ReadPixel(masked, 2, 0), 0x000000FFu);
}

TEST(PixmapFreeFunctions, RaiseForANullPixmap) {
    Ref<TPixmap> none;
    // An empty reference must raise an error that callers can catch before any pixel is reached.
    EXPECT_THROW(ReadPixel(none, 0, 0), TNullObjectException);
    EXPECT_THROW(MirrorPixmapY(none), TNullObjectException);
}

}  // namespace
}  // namespace kestrel
