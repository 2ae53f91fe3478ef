/*
 * Checks the reduction of images to a palette, from choosing colours to the file on disk.
 * NearestPaletteIndex decides which entry a colour takes, MapToPalette applies that to whole
 * pixmaps with or without ordered dithering, RepresentativeColours builds a palette from an image,
 * and WritePixmapPNGIndexed stores a mapped image. Small pixmaps are built from colour lists and
 * read back as lists, so most expectations are exact colours. Dithering is judged by the mean of
 * its 4 x 4 tiles in linear light, and files by their PNG chunks as well as by reading them back.
 */
#include "images/palette.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "images/png.h"
#include "runtime/errors.h"
#include "tests/images/png_fixture.h"

namespace kestrel {
namespace {

// With one colour throughout, differences in a dithered result come from the pixel's position
// alone.
Ref<TPixmap> Flat(int w, int h, PackedColor colour) {
    auto p = CreatePixmap(w, h, PIXEL_RGBA8888, 4);
    ClearPixels(p, colour);
    return p;
}

// One row of the colours given.
Ref<TPixmap> Row(const std::vector<PackedColor>& colours) {
    auto p = CreatePixmap(static_cast<int>(colours.size()), 1, PIXEL_RGBA8888, 4);
    for (size_t i = 0; i < colours.size(); ++i) WritePixel(p, static_cast<int>(i), 0, colours[i]);
    return p;
}

// Goes row by row from the top, so for a pixmap made by Row() the list comes back in the order it
// was given.
std::vector<PackedColor> Pixels(const Ref<TPixmap>& p) {
    std::vector<PackedColor> out;
    for (int y = 0; y < p->height; ++y)
        for (int x = 0; x < p->width; ++x) out.push_back(ReadPixel(p, x, y));
    return out;
}

// The palettes here often leave the alpha byte 0, while mapped pixels come back with 255; this
// turns an entry into the pixel expected for it.
PackedColor Opaque(PackedColor c) { return 0xFF000000u | (c & 0xFFFFFFu); }

// Black, white, the primaries, grey, brown and sky blue.
const std::vector<PackedColor> kEight = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080, 0x804000, 0x40C0F0};

// ---- the nearest colour -------------------------------------------------------

TEST(NearestPaletteIndex, IsNearestInOklabNotInRgb) {
    const std::pair<PackedColor, int> cases[] = {
        {0x0A0A0A, 0}, {0xF5F0F2, 1},
        // Nearest in OKLab; sRGB distance picks grey, brown, grey, white, and
        // OKLab of unlinearised values sky blue, grey, grey, white.
        {0x79D67F, 3}, {0xCB5539, 2}, {0xC7A5C9, 7}, {0xD0ADC8, 7},
    };
    for (auto [colour, index] : cases) EXPECT_EQ(NearestPaletteIndex(colour, kEight), index) << std::hex << colour;
}

TEST(NearestPaletteIndex, TiesGoToTheLowerIndexAndAlphaBytesAreIgnored) {
    const PackedColor red = 0xFFFF0000, blue = 0xFF0000FF;
    // Alpha bytes of 0x00 and 0x12 appear on entries that must win: 0xFFFF0000 takes 0x00FF0000 at
    // index 1, although the entry at index 2 equals it in all four bytes.
    const struct {
        PackedColor colour;
        std::vector<PackedColor> palette;
        int index;
    } cases[] = {
        {0xFFEE1111, {blue, red, red}, 1},
        {0xFFEE1111, {red, blue, red}, 0},
        {0xFFFF0000, {blue, 0x00FF0000, red}, 1},
        {0x00FF0000, {blue, 0x12FF0000, 0xFFFF0000}, 1},
        {0xFF1111EE, {red, blue, red, blue}, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(NearestPaletteIndex(c.colour, c.palette), c.index) << std::hex << c.colour;
}

TEST(MapToPalette, AlphaFrom128IsOpaqueBelowTransparent) {
    const std::pair<uint32_t, PackedColor> cases[] = {
        {0, 0}, {1, 0}, {127, 0}, {128, 0xFFFF0000}, {200, 0xFFFF0000}, {255, 0xFFFF0000},
    };
    for (Dither dither : {Dither::None, Dither::Ordered}) {
        for (auto [alpha, expected] : cases) {
            // The palette's red has alpha 0 and the image's red the alpha under test. From 128 on
            // the result is 0xFFFF0000, so neither alpha is carried over.
            auto mapped = MapToPalette(Flat(4, 4, alpha << 24 | 0xFF0000), {0x0000FF, 0x00FF0000}, dither);
            for (PackedColor p : Pixels(mapped)) ASSERT_EQ(p, expected) << alpha;
        }
    }
}

TEST(MapToPalette, EveryPixelIsItsNearestColourOrTransparentInANewPixmap) {
    // A fixed seed: the standard defines this generator's output, so each run sees the same
    // pixels. The alpha bytes are random as well, which mixes opaque and transparent ones.
    std::mt19937 random(7);
    auto image = CreatePixmap(37, 23, PIXEL_RGBA8888, 4);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) WritePixel(image, x, y, static_cast<PackedColor>(random()));
    // A sheet repeats colours: the same colour elsewhere must map alike.
    PastePixmap(image, PixmapWindow(image, 0, 0, 10, 10), 20, 12);
    const std::vector<PackedColor> before = Pixels(image);
    // The source's byte order must not matter: both formats hold the same colours, and the result
    // is RGBA either way.
    for (int32_t format : {PIXEL_RGBA8888, PIXEL_BGRA8888}) {
        auto mapped = MapToPalette(ConvertPixmap(image, format), kEight, Dither::None);
        ASSERT_EQ(mapped->format, PIXEL_RGBA8888);
        ASSERT_EQ(mapped->width, 37);
        ASSERT_EQ(mapped->height, 23);
        const std::vector<PackedColor> after = Pixels(mapped);
        for (size_t i = 0; i < before.size(); ++i) {
            // The shift binds tighter than the comparison, so this tests the alpha byte against
            // 128. Below that the pixel becomes 0, colour bytes included.
            const PackedColor expected =
                before[i] >> 24 < 128 ? 0 : Opaque(kEight[static_cast<size_t>(NearestPaletteIndex(before[i], kEight))]);
            ASSERT_EQ(after[i], expected) << i;
        }
    }
    // The mapping returns a new pixmap; the source still holds what was read before.
    EXPECT_EQ(Pixels(image), before);
}

TEST(MapToPalette, OneColourOr256Colours) {
    for (Dither dither : {Dither::None, Dither::Ordered}) {
        auto one = MapToPalette(Pattern(9, 9, PIXEL_RGBA8888), {0x00123456}, dither);
        for (PackedColor p : Pixels(one)) ASSERT_TRUE(p == 0 || p == 0xFF123456) << std::hex << p;

        std::vector<PackedColor> full;
        // Red is i itself, so the 256 entries are all different. Entry 10, for example, is
        // 0xFF0AF572: 255 - 10 = 0xF5 and 370 & 0xFF = 0x72.
        for (uint32_t i = 0; i < 256; ++i) full.push_back(0xFF000000 | i << 16 | (255 - i) << 8 | (i * 37 & 0xFF));
        // Each colour of the palette is its own nearest, however close the others.
        EXPECT_EQ(Pixels(MapToPalette(Row(full), full, dither)), full);
    }
}

TEST(MapToPalette, APaletteOfNoneOrOver256ColoursIsAnError) {
    EXPECT_THROW(MapToPalette(Flat(2, 2, 0xFF000000), {}, Dither::None), TRuntimeException);
    // One more than the 256 entries allowed.
    EXPECT_THROW(MapToPalette(Flat(2, 2, 0xFF000000), std::vector<PackedColor>(257), Dither::None), TRuntimeException);
    EXPECT_THROW(NearestPaletteIndex(0, {}), TRuntimeException);
}

// ---- ordered dithering --------------------------------------------------------

double LinearOf(uint32_t byte) {
    const double v = byte / 255.0;
    // The sRGB decoding curve: a straight line for the darkest values and a power above. Byte 10
    // (0.0392) still takes the line, byte 11 (0.0431) the power.
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// How far apart in linear light the mean of the pixels and the colour are.
double MeanError(const std::vector<PackedColor>& pixels, PackedColor colour) {
    // The distance is Euclidean over red, green and blue, each from 0 to 1, so black against white
    // gives the square root of 3, about 1.73.
    double squares = 0;
    for (int shift : {16, 8, 0}) {
        double sum = 0;
        for (PackedColor p : pixels) sum += LinearOf(p >> shift & 0xFF);
        // The mean is taken after decoding each byte. Averaging the bytes first would give another
        // value, since the curve is not straight.
        const double d = sum / static_cast<double>(pixels.size()) - LinearOf(colour >> shift & 0xFF);
        squares += d * d;
    }
    return std::sqrt(squares);
}

TEST(MapToPalette, OrderedDitherTilesAverageToTheColour) {
    // Within the palette's hull a plan of 16 picks misses by about a sixteenth of
    // the step between palette colours. Pure yellow lies outside it: the nearest
    // point of the hull, (2/3, 2/3, 1/3), is 0.577 from it.
    const std::pair<PackedColor, double> cases[] = {
        {0xFF404040, 1 / 16.0}, {0xFFC0C0C0, 1 / 16.0}, {0xFF808000, 1 / 16.0}, {0xFFA05030, 1 / 16.0},
        {0xFF2080FF, 1 / 16.0}, {0xFF102030, 1 / 16.0}, {0xFFF0E0D0, 1 / 16.0}, {0xFFFFFF00, 0.6},
    };
    for (auto [colour, bound] : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << colour);
        const int size = 12;   // three 4 x 4 tiles a side
        auto dithered = MapToPalette(Flat(size, size, colour), kEight, Dither::Ordered);
        // The error of the undithered answer, the single nearest colour. Each tile has to do
        // strictly better, so a colour of the palette itself, with an error of 0, cannot be among
        // the cases.
        const double nearest = MeanError({Opaque(kEight[size_t(NearestPaletteIndex(colour, kEight))])}, colour);
        for (int ty = 0; ty < size; ty += 4) {
            for (int tx = 0; tx < size; tx += 4) {
                const std::vector<PackedColor> tile = Pixels(PixmapWindow(dithered, tx, ty, 4, 4));
                // Dithering may only arrange palette colours, not invent new ones. The alpha byte
                // is dropped because kEight has 0 there and the mapped pixels do not.
                for (PackedColor p : tile) ASSERT_NE(std::find(kEight.begin(), kEight.end(), p & 0xFFFFFF), kEight.end());
                const double error = MeanError(tile, colour);
                EXPECT_LT(error, nearest) << tx << "," << ty;
                EXPECT_LT(error, bound) << tx << "," << ty;
            }
        }
    }
}

TEST(MapToPalette, OrderedDitherMixesHalfAndHalfAsACheckerboard) {
    // 0xBC is linear 0.503: eight picks of black and eight of white, darkest
    // first, which Bayer's thresholds below 8 spread one to each other pixel.
    auto dithered = MapToPalette(Flat(8, 8, 0xFFBCBCBC), {0xFFFFFF, 0x000000}, Dither::Ordered);
    // White comes first in this palette, yet the pixel at (0, 0), with the lowest threshold, is
    // black: the picks are ordered by lightness and not by index.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(ReadPixel(dithered, x, y), (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
}

// Bayer's matrix, row by row: with n of a tile's 16 picks white, a pixel is
// white where its threshold is 16 - n or more. Its transpose orders most
// greys otherwise, which the same seed's files would show.
TEST(MapToPalette, OrderedDitherFollowsBayersMatrixRowByRow) {
    constexpr int kBayerRows[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    std::set<int> counts;
    // Steps of 5 from 0 to 255 give 52 greys, enough to reach each number of white picks from 0 to
    // 16.
    for (uint32_t grey = 0; grey < 256; grey += 5) {
        SCOPED_TRACE(grey);
        // Multiplying by 0x010101 copies the grey byte into red, green and blue.
        auto dithered = MapToPalette(Flat(8, 8, 0xFF000000 | grey * 0x010101), {0x000000, 0xFFFFFF}, Dither::Ordered);
        int whites = 0;
        // The number of whites is counted in the first tile rather than computed, so what is
        // tested is their arrangement and not the choice of the mix.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) whites += ReadPixel(dithered, x, y) == 0xFFFFFFFF;
        counts.insert(whites);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                // With 4 whites the thresholds 12, 14, 15 and 13 are white. With none the limit is
                // 16, which no threshold reaches; with 16 it is 0, which they all do. The loops
                // cover four tiles, so the pattern must also repeat.
                const bool white = kBayerRows[y % 4][x % 4] >= 16 - whites;
                ASSERT_EQ(ReadPixel(dithered, x, y), white ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
            }
        }
    }
    // 0 to 16 whites are 17 different counts.
    EXPECT_EQ(counts.size(), 17u) << "not every mix of black and white was tried";
}

TEST(MapToPalette, OrderedDitherLeavesPaletteColoursAlone) {
    auto image = CreatePixmap(16, 8, PIXEL_RGBA8888, 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) WritePixel(image, x, y, Opaque(kEight[size_t(x * 3 + y) % kEight.size()]));
    const std::vector<PackedColor> before = Pixels(image);
    EXPECT_EQ(Pixels(MapToPalette(image, kEight, Dither::Ordered)), before);
    // Also where the palette repeats a colour and gives it another alpha byte.
    std::vector<PackedColor> repeated{0x55FFFFFF, 0x000000, 0xFFFFFF, 0x1240C0F0};
    // White, black and sky blue now occur twice, with alpha bytes 0x55 and 0x12 on two of the
    // copies. The output must be the same opaque pixels, whichever copy is taken.
    repeated.insert(repeated.end(), kEight.begin(), kEight.end());
    EXPECT_EQ(Pixels(MapToPalette(image, repeated, Dither::Ordered)), before);
}

// ---- representative colours ---------------------------------------------------

TEST(RepresentativeColours, FewColoursComeBackExactlyInLumaOrder) {
    std::vector<PackedColor> pixels;
    // The counts do not follow the luma order, so a result sorted by frequency would fail.
    // 0x80FFC000 is just opaque enough to count and comes back with alpha 255.
    const std::pair<PackedColor, int> counted[] = {
        {0xFF3060A0, 10}, {0xFFFFFFFF, 1}, {0xFF102030, 50}, {0xFFC02020, 3}, {0x80FFC000, 1},
        {0x7F00FF00, 9},  {0x00FF00FF, 40},   // below alpha 128: not counted
    };
    for (auto [colour, n] : counted) pixels.insert(pixels.end(), static_cast<size_t>(n), colour);
    // The colours are mixed up so that the result cannot rest on the order of the pixels; the
    // expected list holds for any order.
    std::shuffle(pixels.begin(), pixels.end(), std::mt19937(1));
    // Lumas 297 536, 660 160, 904 160, 1 915 314 and 2 550 000.
    const std::vector<PackedColor> expected = {0xFF102030, 0xFFC02020, 0xFF3060A0, 0xFFFFC000, 0xFFFFFFFF};
    // 5 is exactly the number of opaque colours; from 6 up there are fewer colours than asked for,
    // and no others are made up to fill the list.
    for (int count : {5, 6, 256, 1000}) EXPECT_EQ(RepresentativeColours(Row(pixels), count), expected) << count;
}

TEST(RepresentativeColours, AtMostCountOpaqueColoursAscendingInLuma) {
    auto gradient = CreatePixmap(64, 64, PIXEL_RGBA8888, 4);   // 4096 distinct colours
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) WritePixel(gradient, int(x), int(y), 0xFF000040 | x * 4 << 16 | y * 4 << 8);
    // A count below 1 acts as 1 and one above 256 as 256.
    const std::pair<int, size_t> cases[] = {{-5, 1}, {0, 1}, {1, 1}, {2, 2}, {7, 7}, {32, 32}, {256, 256}, {900, 256}};
    // Integer weights that add up to 10000, so white gives 2 550 000 and no rounding can disturb
    // the order.
    const auto luma = [](PackedColor c) { return 2126 * (c >> 16 & 0xFF) + 7152 * (c >> 8 & 0xFF) + 722 * (c & 0xFF); };
    for (auto [count, size] : cases) {
        const std::vector<PackedColor> colours = RepresentativeColours(gradient, count);
        ASSERT_EQ(colours.size(), size) << count;
        for (size_t i = 0; i < colours.size(); ++i) {
            EXPECT_EQ(colours[i] >> 24, 0xFFu);
            // Blue is 0x40 in each pixel of the gradient, so any mean of them must keep it.
            EXPECT_EQ(colours[i] & 0xFF, 0x40u);
        }
        for (size_t i = 1; i < colours.size(); ++i) {
            // Colours of equal luma are ordered by their packed value. The comparison is strict,
            // so a colour occurring twice fails as well.
            EXPECT_LT(std::pair(luma(colours[i - 1]), colours[i - 1]), std::pair(luma(colours[i]), colours[i]));
        }
    }
    // Red and green both run over 0, 4, ... 252, whose mean is 126, or 0x7E.
    EXPECT_EQ(RepresentativeColours(gradient, 1), (std::vector<PackedColor>{0xFF7E7E40}));   // the mean of 0..252
}

TEST(RepresentativeColours, TheBoxOfMostSquaredErrorByPixelCountIsCutFirst) {
    // A populous cluster of blues in five reds 0..60 and a sparse one of greens in
    // ten reds 0..100, wider and of more colours: the third colour is a blue.
    std::vector<PackedColor> pixels;
    for (int i = 0; i < 1000; ++i) pixels.push_back(0xFF0000C8u | uint32_t(i % 5 * 15) << 16);
    // The reds are 0, 11, 22 and so on up to 100. Their squared error over 10 pixels is about 10
    // 000, against 1000 x 450 = 450 000 for the blues, although the blues lie closer together.
    for (int i = 0; i < 10; ++i) pixels.push_back(0xFF00FF00u | uint32_t(i * 100 / 9) << 16);
    const std::vector<PackedColor> three = RepresentativeColours(Row(pixels), 3);
    ASSERT_EQ(three.size(), 3u);
    int blues = 0;
    // The low two bytes are green and blue. 0x00C8 marks a colour averaged from blues alone; one
    // with greens mixed in would have some green.
    for (PackedColor c : three) blues += (c & 0xFFFF) == 0x00C8;
    EXPECT_EQ(blues, 2) << std::hex << three[0] << " " << three[1] << " " << three[2];
}

TEST(RepresentativeColours, ACutKeepsADenseClusterWholeAndApartFromASparseOne) {
    // Reds: 1000 pixels of 0..9 and 10 of 120..255. The least error for two
    // colours keeps them apart; a cut at the median or the mean (6.3) splits the
    // dense ten and one at the middle of the extent (127.5) takes 120 from the
    // sparse ones.
    std::vector<PackedColor> reds;
    for (uint32_t i = 0; i < 1000; ++i) reds.push_back(0xFF000000 | i % 10 << 16);
    // 120, 135 and so on up to 255, whose mean is 187.5.
    for (uint32_t i = 0; i < 10; ++i) reds.push_back(0xFF000000 | (120 + 15 * i) << 16);
    // Both means end in a half and round up: 4.5 to 5 and 187.5 to 188, which is 0xBC.
    EXPECT_EQ(RepresentativeColours(Row(reds), 2), (std::vector<PackedColor>{0xFF050000, 0xFFBC0000}));   // 4.5, 187.5
}

TEST(RepresentativeColours, EachColourIsItsPixelsRoundedMean) {
    // 99 pixels of one red and one 20 brighter: (99 x 100 + 120) / 100 = 100.2.
    std::vector<PackedColor> skewed(99, 0xFF640000);
    skewed.push_back(0xFF780000);
    // Weighting by pixels is what matters here: the middle of the two distinct reds would be 110,
    // or 0x6E, and not 0x64.
    EXPECT_EQ(RepresentativeColours(Row(skewed), 1), (std::vector<PackedColor>{0xFF640000}));
    // Three pixels of 10, 11 and 12 green and two of 0 and 1 blue: 11 and 0.5 -> 1.
    EXPECT_EQ(RepresentativeColours(Row({0xFF000A00, 0xFF000B00, 0xFF000C00}), 1), (std::vector<PackedColor>{0xFF000B00}));
    EXPECT_EQ(RepresentativeColours(Row({0xFF000000, 0xFF000001}), 1), (std::vector<PackedColor>{0xFF000001}));
}

TEST(RepresentativeColours, WithoutAnOpaquePixelBlackAlone) {
    // Alpha 0x7F is the highest that still counts as transparent. The pixmap without any pixels
    // below must give the same answer rather than an empty palette.
    EXPECT_EQ(RepresentativeColours(Flat(5, 5, 0x7FFFFFFF), 8), (std::vector<PackedColor>{0xFF000000}));
    EXPECT_EQ(RepresentativeColours(CreatePixmap(0, 0, PIXEL_RGBA8888, 4), 8), (std::vector<PackedColor>{0xFF000000}));
}

// ---- indexed PNG files --------------------------------------------------------

struct PngChunk {
    std::string type;
    Bytes data;
};

std::vector<PngChunk> Chunks(const Bytes& file) {
    std::vector<PngChunk> chunks;
    // Starts after the 8-byte PNG signature. A chunk is a 4-byte length, a 4-byte type, its data
    // and a 4-byte checksum, 12 bytes besides the data; the checksum is skipped, not verified.
    for (size_t at = 8; at + 12 <= file.size();) {
        // The length is stored with its highest byte first. The bytes are widened to size_t before
        // shifting, as a plain int could overflow at 24 bits.
        const size_t length = size_t{file[at]} << 24 | size_t{file[at + 1]} << 16 | size_t{file[at + 2]} << 8 | file[at + 3];
        chunks.push_back({std::string(reinterpret_cast<const char*>(&file[at + 4]), 4),
                          Bytes(file.begin() + long(at + 8), file.begin() + long(at + 8 + length))});
        at += 12 + length;
    }
    return chunks;
}

// The index bytes of a one-row file, from its IDAT data: its one filter byte
// must be 0 (none), which libpng uses for palette images.
Bytes RowIndices(const std::vector<PngChunk>& chunks, size_t width) {
    Bytes compressed;
    // A PNG may split its compressed data over several IDAT chunks at any point, so they are
    // joined before unpacking.
    for (const PngChunk& chunk : chunks) {
        if (chunk.type == "IDAT") compressed.insert(compressed.end(), chunk.data.begin(), chunk.data.end());
    }
    Bytes row(width + 1);
    // On the way in this is the room in row, on the way out the number of bytes unpacked, which
    // must fill the row exactly.
    uLongf length = static_cast<uLongf>(row.size());
    if (uncompress(row.data(), &length, compressed.data(), static_cast<uLong>(compressed.size())) != Z_OK ||
        length != row.size() || row[0] != 0) {
        // An empty result does not match the indices a caller expects, so a damaged or filtered
        // row fails the test there.
        return {};
    }
    return Bytes(row.begin() + 1, row.end());
}

Bytes RgbBytes(const std::vector<PackedColor>& colours) {
    Bytes out;
    // The casts keep the low byte of each shift; the alpha byte is dropped, as PLTE stores three
    // bytes a colour.
    for (PackedColor c : colours) out.insert(out.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    return out;
}

class IndexedPng : public PngTest {};

TEST_F(IndexedPng, PaletteAsGivenAfterATransparentEntryWhenOneIsNeeded) {
    // The last colour repeats the third: pixels of it take the first of the two.
    const std::vector<PackedColor> palette = {0xFF102030, 0x00C0FFEE, 0xFF405060, 0xFF708090, 0x12405060};
    // A transparent pixel puts an extra entry at index 0 and moves the palette up by one:
    // 0xFF708090, entry 3, is written as 4. Without one the indices are the palette's own, and
    // 0xFF405060 is 2, not the 4 of its repeat.
    const struct {
        std::vector<PackedColor> pixels;
        bool transparent;
        Bytes indices;
    } cases[] = {
        {{0xFF708090, 0xFF102030, 0x00000000, 0xFF708090}, true, {4, 1, 0, 4}},
        {{0xFFC0FFEE, 0x00ABCDEF, 0xFF102030}, true, {2, 0, 1}},   // any alpha-0 pixel is transparent black
        {{0xFF405060, 0xFF405060, 0xFF708090}, false, {2, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transparent);
        ASSERT_EQ(WritePixmapPNGIndexed(Row(c.pixels), palette, PathOf("i.png"), 9), 1);
        const std::vector<PngChunk> chunks = Chunks(Load("i.png"));
        std::vector<PngChunk> expected = {{"IHDR", {}}, {"PLTE", RgbBytes(palette)}};
        if (c.transparent) {
            expected[1].data.insert(expected[1].data.begin(), {0, 0, 0});
            // One alpha byte, for entry 0. PNG treats entries beyond the end of tRNS as opaque, so
            // the palette's colours need none.
            expected.push_back({"tRNS", {0}});
        }
        // The two more are IDAT and IEND, so the file may hold no further chunks such as text or
        // gamma.
        ASSERT_EQ(chunks.size(), expected.size() + 2);
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(chunks[i].type, expected[i].type);
        // Starts at 1 because IHDR was listed without data; the bytes of it that matter are
        // checked one by one below.
        for (size_t i = 1; i < expected.size(); ++i) EXPECT_EQ(chunks[i].data, expected[i].data) << expected[i].type;
        // IHDR begins with a 4-byte width and a 4-byte height, which puts the bit depth at byte 8.
        EXPECT_EQ(chunks[0].data[8], 8);    // bit depth
        EXPECT_EQ(chunks[0].data[9], 3);    // palette
        EXPECT_EQ(chunks[0].data[12], 0);   // not interlaced
        EXPECT_EQ(chunks[chunks.size() - 2].type, "IDAT");
        EXPECT_EQ(chunks.back().type, "IEND");
        EXPECT_EQ(RowIndices(chunks, c.pixels.size()), c.indices);

        auto loaded = ReadPixmapPNG(PathOf("i.png"));
        ASSERT_NE(loaded, nullptr);
        std::vector<PackedColor> expectedPixels = c.pixels;
        // Transparent pixels lose their colour bytes in the file: 0x00ABCDEF reads back as 0.
        for (PackedColor& p : expectedPixels) p = p >> 24 ? p : 0;
        EXPECT_EQ(Pixels(loaded), expectedPixels);
    }
}

TEST_F(IndexedPng, MappedSheetsReadBackAsTheSamePixels) {
    auto image = Pattern(41, 17, PIXEL_RGBA8888);
    for (Dither dither : {Dither::None, Dither::Ordered}) {
        auto mapped = MapToPalette(image, kEight, dither);
        ASSERT_EQ(WritePixmapPNGIndexed(mapped, kEight, PathOf("m.png"), 5), 1);
        auto loaded = ReadPixmapPNG(PathOf("m.png"));
        ASSERT_NE(loaded, nullptr);
        // Both ditherings give only palette colours and transparent black, which is what the
        // writer accepts, so nothing may change on the way through the file.
        EXPECT_EQ(RgbaBytes(loaded), RgbaBytes(mapped));
    }
}

TEST_F(IndexedPng, Over256EntriesLeaveOutTheUnusedColours) {
    std::vector<PackedColor> full;
    // Green is i, so the 256 colours are all different and an index can stand for only one of
    // them.
    for (uint32_t i = 0; i < 256; ++i) full.push_back(0xFF000000 | (i * 97 & 0xFF) << 16 | i << 8 | (255 - i));
    const std::vector<PackedColor> used = {full[200], full[3], full[255], full[3]};
    // 256 colours fit as they are, unused ones included, and so do 255 with the transparent entry.
    // 256 and the transparent entry make 257, so just the used colours are written, in palette
    // order (3, 200, 255) and not in pixel order.
    const struct {
        size_t paletteSize;
        bool transparent;
        std::vector<PackedColor> entries;   // after the transparent one
    } cases[] = {
        {256, false, full},
        {255, true, std::vector<PackedColor>(full.begin(), full.end() - 1)},
        {256, true, {full[3], full[200], full[255]}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.paletteSize << " " << c.transparent);
        const std::vector<PackedColor> palette(full.begin(), full.begin() + long(c.paletteSize));
        std::vector<PackedColor> pixels = {full[3], full[200], full[3]};
        // The palette of 255 colours lacks this one, and a pixel of it would make the write fail.
        if (c.paletteSize == 256) pixels.push_back(full[255]);
        if (c.transparent) pixels.push_back(0);
        ASSERT_EQ(WritePixmapPNGIndexed(Row(pixels), palette, PathOf("f.png"), 5), 1);
        Bytes plte = RgbBytes(c.entries);
        if (c.transparent) plte.insert(plte.begin(), {0, 0, 0});
        // IHDR comes first in a PNG, and PLTE is the chunk after it here.
        EXPECT_EQ(Chunks(Load("f.png"))[1].data, plte);
        auto loaded = ReadPixmapPNG(PathOf("f.png"));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(Pixels(loaded), pixels);
    }
    // Every colour used and a transparent pixel: 257 entries cannot be written.
    std::vector<PackedColor> all = full;
    all.push_back(0);
    EXPECT_EQ(WritePixmapPNGIndexed(Row(all), full, PathOf("all.png"), 5), 0);
    EXPECT_FALSE(std::filesystem::exists(NativePath("all.png")));
}

TEST_F(IndexedPng, APixelOutsideThePaletteIsRefusedBeforeAnythingIsWritten) {
    const std::vector<PackedColor> palette = {0x000000, 0xFF8000};
    // Besides a colour that is not in the palette, these are palette colours with alpha 0xFE, 0x01
    // and 0x80: the writer takes only 0 and 255 and does no rounding of its own. The stray pixel
    // is second in the row, so a valid first pixel must not start the file.
    for (PackedColor stray : {0xFF008000u, 0xFEFF8000u, 0x01000000u, 0x80FF8000u}) {
        const std::vector<PackedColor> pixels = {0xFF000000, stray, 0x00000000, 0xFFFF8000};
        EXPECT_EQ(WritePixmapPNGIndexed(Row(pixels), palette, PathOf("r.png"), 5), 0) << std::hex << stray;
        EXPECT_FALSE(std::filesystem::exists(NativePath("r.png")));
    }
    // The pixels are opaque, so an empty palette has no entry for them.
    EXPECT_EQ(WritePixmapPNGIndexed(Flat(2, 2, 0xFF000000), {}, PathOf("r.png"), 5), 0);
    EXPECT_FALSE(std::filesystem::exists(NativePath("r.png")));
    // Nothing in it is opaque: no palette colour is needed.
    EXPECT_EQ(WritePixmapPNGIndexed(Flat(2, 2, 0), {}, PathOf("r.png"), 5), 1);
}

TEST_F(IndexedPng, AFailedStreamWriteRaisesTheStreamError) {
    // The signature takes 8 bytes, IHDR 25 and a PLTE of one colour 15, which leaves 12. At
    // compression level 0 the 32 rows of 33 bytes are stored as they are and cannot fit.
    Bytes room(60);
    auto stream = TRamStream::Create(room.data(), static_cast<int>(room.size()), 0, 1);
    EXPECT_THROW(WritePixmapPNGIndexed(Flat(32, 32, 0xFFFFFFFF), {0xFFFFFF}, stream, 0), TStreamWriteException);
    // What was written before the failure stays in the buffer, which shows that the error came
    // midway and not at the start.
    EXPECT_EQ(Bytes(room.begin(), room.begin() + 8), (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
}

}  // namespace
}  // namespace kestrel
