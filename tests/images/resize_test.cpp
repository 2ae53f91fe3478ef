/*
 * Checks how ResizePixmap samples, on pixmaps small enough to work out by hand. The expected
 * values fit bilinear sampling between pixel centres: target x reads the source at (x + 0.5) * k -
 * 0.5, where k is source size over target size. Positions beyond the edge take the edge pixel, and
 * fractions of a channel are cut off.
 */
#include "images/resize.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace kestrel {
namespace {

// Values must be 0 to 255: 256 would shift into the alpha bits, already set, and read back as red
// 0.
Ref<TPixmap> RedRow(const std::vector<int>& reds, int32_t format = PIXEL_RGBA8888) {
    auto p = CreatePixmap(static_cast<int>(reds.size()), 1, format, 4);
    for (size_t i = 0; i < reds.size(); ++i) {
        WritePixel(p, static_cast<int>(i), 0, 0xFF000000u | static_cast<uint32_t>(reds[i]) << 16);
    }
    return p;
}

int Red(const Ref<TPixmap>& p, int x, int y) { return static_cast<int>(ReadPixel(p, x, y) >> 16 & 0xFF); }

TEST(ResizePixmap, SameSizeIsAnEqualCopy) {
    auto source = CreatePixmap(7, 5, PIXEL_RGBA8888, 4);
    // Alpha reaches 184 and blue 102, so no channel carries into the next, and x + 7 * y differs
    // for every pixel, so a misplaced one shows.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) WritePixel(source, x, y, 0x01000000u * (x * 30 + y) + 0x00010203u * (x + 7 * y));
    auto same = ResizePixmap(source, 7, 5);
    ASSERT_NE(same, source);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(ReadPixel(same, x, y), ReadPixel(source, x, y));
}

TEST(ResizePixmap, OnePixelFillsAnyEnlargement) {
    auto source = CreatePixmap(1, 1, PIXEL_RGBA8888, 4);
    WritePixel(source, 0, 0, 0x80C0FFEE);
    auto big = ResizePixmap(source, 3, 3);
    ASSERT_EQ(big->width, 3);
    ASSERT_EQ(big->height, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(ReadPixel(big, x, y), 0x80C0FFEEu);
}

// Here k is 0.5 and the positions are -0.25, 0.25, 0.75 and 1.25: the outer two are held to the
// end pixels, the inner two give 63.75 and 191.25.
TEST(ResizePixmap, EnlargingTruncatesTheInterpolatedValues) {
    auto source = CreatePixmap(2, 1, PIXEL_RGBA8888, 4);
    WritePixel(source, 0, 0, 0x00000000);
    WritePixel(source, 1, 0, 0xFFFFFFFF);
    auto wide = ResizePixmap(source, 4, 1);
    const PackedColor expected[] = {0x00000000, 0x3F3F3F3F, 0xBFBFBFBF, 0xFFFFFFFF};   // 0, 63, 191, 255
    for (int x = 0; x < 4; ++x) EXPECT_EQ(ReadPixel(wide, x, 0), expected[x]) << x;
}

TEST(ResizePixmap, HalvingTakesTheRoundedDownMeanOfEachBlock) {
    auto source = CreatePixmap(2, 2, PIXEL_RGBA8888, 4);
    WritePixel(source, 0, 0, 0xFF000000);
    WritePixel(source, 1, 0, 0xFF010000);
    WritePixel(source, 0, 1, 0xFF010000);
    WritePixel(source, 1, 1, 0x01010000);
    auto half = ResizePixmap(source, 1, 1);
    // Rounding to nearest would give 0xC0010000 instead.
    EXPECT_EQ(ReadPixel(half, 0, 0), 0xBF000000u);   // red 0.75 -> 0; alpha (3 * 255 + 1) / 4 = 191.5 -> 191
}

// Here k is 4, so target pixel 0 reads at 1.5, halfway between source pixels 1 and 2 on both axes:
// 101 / 4 gives 25. A mean over the whole 4 x 4 block would give (12 * 255 + 101) / 16 = 197.
TEST(ResizePixmap, QuarterSamplesOnlyTheCentralTwoByTwo) {
    auto source = CreatePixmap(8, 4, PIXEL_RGBA8888, 4);
    ClearPixels(source, 0xFFFF0000);   // the outer ring: red 255
    for (int bx = 0; bx < 8; bx += 4) {
        WritePixel(source, bx + 1, 1, 0xFF0A0000);
        WritePixel(source, bx + 2, 1, 0xFF140000);
        WritePixel(source, bx + 1, 2, 0xFF1E0000);
        WritePixel(source, bx + 2, 2, 0xFF290000);
    }
    auto quarter = ResizePixmap(source, 2, 1);
    EXPECT_EQ(Red(quarter, 0, 0), (10 + 20 + 30 + 41) / 4);
    EXPECT_EQ(Red(quarter, 1, 0), (10 + 20 + 30 + 41) / 4);
}

TEST(ResizePixmap, KeepsTheSourceFormat) {
    auto source = RedRow({0, 255}, PIXEL_RGB888);
    auto wide = ResizePixmap(source, 4, 1);
    EXPECT_EQ(wide->format, PIXEL_RGB888);
    EXPECT_EQ(wide->pitch, 12);
    EXPECT_EQ(Red(wide, 1, 0), 63);
    EXPECT_EQ(ReadPixel(wide, 3, 0), 0xFFFF0000u);
    EXPECT_EQ(source->width, 2);   // the source is left alone
    EXPECT_EQ(Red(source, 1, 0), 255);
}

TEST(ResizePixmap, OddWidthUsesGeneralWeights) {
    // 5 -> 2: kx = 2.5, sx = 0.75 and 3.25.
    auto source = RedRow({0, 100, 200, 40, 80});
    auto half = ResizePixmap(source, 2, 1);
    EXPECT_EQ(Red(half, 0, 0), 75);   // 0 + 100 * 0.75
    EXPECT_EQ(Red(half, 1, 0), 50);   // 40 + 40 * 0.25
}

// A zero side, even just one, gives a pixmap of that size and not a null Ref.
TEST(ResizePixmap, ZeroSizeGivesAnEmptyPixmap) {
    auto source = RedRow({1, 2, 3});
    auto empty = ResizePixmap(source, 0, 0);
    EXPECT_EQ(empty->width, 0);
    EXPECT_EQ(empty->height, 0);
    EXPECT_EQ(ResizePixmap(source, 3, 0)->height, 0);
}

}  // namespace
}  // namespace kestrel
