// The built-in font's bitmap and the fonts made from it, without OpenGL.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "graphics/image_font.h"
#include "images/pixmap.h"
#include "runtime/embedded.h"
#include "runtime/errors.h"
#include "runtime/stream.h"

namespace kestrel {
namespace {

// The bitmap is stored row by row across the glyphs: the top rows of all 96 come first, then their
// second rows, and so on. Row 2 of 'A', glyph 33, is byte 96 * 2 + 33 = 225.
uint8_t FontRow(int glyph, int row) { return kestrelFontBitmap[96 * row + glyph]; }

TEST(BuiltInFontBitmap, KeepsTheLayoutRules) {
    for (int j = 0; j < 96; ++j) {
        SCOPED_TRACE(testing::Message() << "character " << 32 + j);
        EXPECT_EQ(FontRow(j, 0), 0);
        for (int y = 13; y < 16; ++y) EXPECT_EQ(FontRow(j, y), 0) << "row " << y;
        // Glyph j stands for character 32 + j, so the two left out are the space and character
        // 127, which have checks of their own below.
        if (j > 0 && j < 95) {
            int lit = 0;
            for (int y = 0; y < 16; ++y) lit += FontRow(j, y) != 0;
            EXPECT_GT(lit, 0) << "every printable glyph draws something";
        }
    }
    const uint8_t capitalA[16] = {0x00, 0x00, 0x7C, 0xC6, 0xC6, 0xC6, 0xFE, 0xC6,
                                  0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00, 0x00};
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(FontRow(33, y), capitalA[y]) << "A row " << y;
        EXPECT_EQ(FontRow(0, y), 0) << "space row " << y;
        EXPECT_EQ(FontRow(95, y), y >= 3 && y <= 11 ? 0x38 : 0) << "character 127 row " << y;
    }
    for (char c = 'A'; c <= 'Z'; ++c) {
        for (int y : {1, 11, 12}) {
            if (c == 'Q' && y == 11) continue;   // its tail
            // Row 0 and rows 13 to 15 were checked for all glyphs above, which leaves 1, 11 and 12
            // here.
            EXPECT_EQ(FontRow(c - 32, y), 0) << c << " row " << y << ": capitals stay in rows 2 to 10";
        }
    }
}

TEST(BuiltInFontBitmap, GlyphsDifferFromEachOther) {
    std::vector<std::vector<uint8_t>> seen;
    for (int j = 0; j < 96; ++j) {
        std::vector<uint8_t> rows;
        for (int y = 0; y < 16; ++y) rows.push_back(FontRow(j, y));
        // Compares with each earlier glyph, so every pair is checked once. A glyph copied over
        // another by mistake would show up here with both character codes.
        for (size_t k = 0; k < seen.size(); ++k) EXPECT_NE(rows, seen[k]) << "characters " << 32 + j << ", " << 32 + k;
        seen.push_back(rows);
    }
}

TEST(BuiltInFontBitmap, IsRegisteredAsEmbeddedData) {
    StartImageFontModule();
    // 96 glyphs of 16 one-byte rows make 1536. The assertion stops the test before it reads a
    // stream of another size.
    ASSERT_EQ(EmbeddedDataSize("kestrelfont.bin"), 1536);
    Ref<TStream> stream = ReadStream("incbin::kestrelfont.bin");
    ASSERT_NE(stream, nullptr);
    std::vector<uint8_t> bytes(1536);
    ReadBytes(stream, bytes.data(), 1536);
    // Checked after reading exactly the expected size, so surplus bytes in the stream would be
    // noticed.
    EXPECT_TRUE(Eof(stream));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), kestrelFontBitmap));
}

TEST(BuiltInFont, GlyphImagesCarryTheBitmap) {
    StartImageFontModule();
    auto font = TImageFont::CreateDefault();
    ASSERT_EQ(font->CountGlyphs(), 96);
    EXPECT_EQ(font->Height(), 16);
    EXPECT_EQ(font->Style(), 0);
    // The font covers characters 32 to 127: 'A' is 65 - 32 = 33, and codes on either side give -1
    // rather than a substitute glyph.
    EXPECT_EQ(font->CharToGlyph('A'), 33);
    EXPECT_EQ(font->CharToGlyph(31), -1);
    EXPECT_EQ(font->CharToGlyph(128), -1);
    EXPECT_EQ(font->CharToGlyph(0xE9), -1);

    auto glyph = font->LoadImageGlyph(33);
    EXPECT_EQ(font->LoadGlyph(33), glyph) << "built-in glyphs exist from the start";
    EXPECT_EQ(glyph->Advance(), 8.0f);
    int32_t x, y, w, h;
    glyph->GetRect(x, y, w, h);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 16);
    ASSERT_NE(glyph->_image, nullptr);
    EXPECT_EQ(glyph->_image->flags, 0);
    const Ref<TPixmap>& pixels = glyph->_image->pixmaps[0];
    ASSERT_EQ(pixels->width, 8);
    ASSERT_EQ(pixels->height, 16);
    EXPECT_EQ(pixels->format, PIXEL_RGBA8888);
    for (int row = 0; row < 16; ++row) {
        for (int col = 0; col < 8; ++col) {
            // The lowest bit is the leftmost pixel. Row 2 of 'A' is 0x7C, bits 2 to 6, so columns
            // 2 to 6 are opaque white and the others fully transparent.
            const bool lit = (FontRow(33, row) >> col) & 1;
            EXPECT_EQ(pixels->ReadPixel(col, row), lit ? 0xFFFFFFFFu : 0u) << col << "," << row;
        }
    }
}

class FixedGlyph : public TGlyph {
public:
    Ref<Object> Pixels() override { return pixmap; }
    // The fraction and the negative y below would expose a copy that rounds or drops the sign.
    float Advance() override { return 5.5f; }
    void GetRect(int32_t& x, int32_t& y, int32_t& w, int32_t& h) override {
        x = 1;
        y = -2;
        w = 3;
        h = 4;
    }
    Ref<TPixmap> pixmap;
};

// A font that makes a new glyph on each request and counts the requests, so a test can tell
// whether TImageFont keeps what it has loaded.
class FixedFont : public TFont {
public:
    int32_t Style() override { return 4; }
    int32_t Height() override { return 11; }
    int32_t CountGlyphs() override { return 3; }
    int32_t CharToGlyph(int32_t code) override { return code == 'x' ? 2 : -1; }
    Ref<TGlyph> LoadGlyph(int32_t) override {
        auto g = MakeRef<FixedGlyph>();
        g->pixmap = CreatePixmap(3, 4, PIXEL_RGBA8888, 4);
        ++loads;
        return g;
    }
    int loads = 0;
};

class FixedLoader : public TFontLoader {
public:
    explicit FixedLoader(String accepts) : accepts_(std::move(accepts)) {}
    // Accepts a single name and returns null for others, which lets the search go on to the next
    // loader.
    Ref<TFont> LoadFont(const String& source, float, int32_t) override {
        return source == accepts_ ? MakeRef<FixedFont>() : nullptr;
    }

private:
    String accepts_;
};

TEST(ImageFont, LoadsThroughTheLoadersAndCopiesGlyphs) {
    StartImageFontModule();
    // Runs before this test adds its loaders: a font that nobody can load gives null, not an
    // exception.
    EXPECT_EQ(TImageFont::Load("nobody.fnt", 12, 0), nullptr);
    auto first = MakeRef<FixedLoader>("a.fnt");
    auto second = MakeRef<FixedLoader>("b.fnt");
    AddFontLoader(first);
    AddFontLoader(second);
    AddFontLoader(first);   // already linked: no loop
    EXPECT_NE(LoadFont("a.fnt", 12, 0), nullptr);
    // Only one of the two loaders accepts each name, so both must still be linked after the
    // repeated addition.
    EXPECT_NE(LoadFont("b.fnt", 12, 0), nullptr);

    auto font = TImageFont::Load("a.fnt", 12, 4);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->CountGlyphs(), 3);
    EXPECT_EQ(font->Height(), 11);
    EXPECT_EQ(font->_imageFlags, IMAGE_FILTERED | IMAGE_MIPMAPPED) << "style bit 4";
    // FixedFont reports style 4 whatever it is asked for, so zero here shows that the flags come
    // from the style passed to Load.
    EXPECT_EQ(TImageFont::Load("a.fnt", 12, 0)->_imageFlags, 0);

    auto glyph = font->LoadImageGlyph(font->CharToGlyph('x'));
    EXPECT_EQ(font->LoadImageGlyph(2), glyph);
    // Two requests for glyph 2 reached the source font once: the converted glyph is kept and
    // handed out again.
    EXPECT_EQ(std::static_pointer_cast<FixedFont>(font->_src_font)->loads, 1);
    EXPECT_EQ(glyph->_advance, 5.5f);
    EXPECT_EQ(glyph->_y, -2);
    EXPECT_EQ(glyph->_h, 4);
    ASSERT_NE(glyph->_image, nullptr);
    EXPECT_EQ(glyph->_image->flags, IMAGE_FILTERED | IMAGE_MIPMAPPED);
}

// The base classes can be instantiated, and an operation that isn't overridden raises when called.
TEST(ImageFont, AbstractFontRaises) {
    TFont font;
    EXPECT_THROW(font.Height(), TNullMethodException);
    TGlyph glyph;
    EXPECT_THROW(glyph.Advance(), TNullMethodException);
}

}  // namespace
}  // namespace kestrel
