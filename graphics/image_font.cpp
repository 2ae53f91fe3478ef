/*
 * Draws and measures text with fonts whose glyphs are images. A font either wraps a source font
 * found through the loader list and converts glyphs on first use, or is the built-in one, cut up
 * front from an embedded bitmap; a null _src_font marks the second kind. In both, CharToGlyph
 * turns a character into an index and LoadImageGlyph turns the index into a cached glyph, and
 * drawing and measuring share that path. StartImageFontModule registers the bitmap that
 * CreateDefault looks up, so it has to run first.
 */
#include "graphics/image_font.h"

#include "images/pixmap.h"
#include "runtime/embedded.h"
#include "runtime/errors.h"

namespace kestrel {

namespace {

constexpr int32_t kDefaultGlyphCount = 96;
constexpr int32_t kDefaultGlyphWidth = 8;
constexpr int32_t kDefaultGlyphHeight = 16;
// One byte for each row of a glyph, as a glyph is 8 pixels wide: 96 * 16 = 1536 bytes.
constexpr int32_t kFontBitmapSize = kDefaultGlyphCount * kDefaultGlyphHeight;
const char* const kFontResource = "kestrelfont.bin";

struct ImageFontState {
    Ref<TFontLoader> loaders;   // newest first
    bool started = false;
};

ImageFontState imageFontState;

// The font of the current 2D graphics; text needs one to be current.
TImageFont& CurrentFont() {
    Ref<TVela2DGraphics> g = TVela2DGraphics::Current();
    if (!g || !g->image_font) throw TNullObjectException();
    // The caller gets a reference into the current graphics and owns nothing, so it should not be
    // kept after the graphics or its font changes.
    return *g->image_font;
}

}  // namespace

// ---- abstract bases ------------------------------------------------------------

Ref<Object> TGlyph::Pixels() { throw TNullMethodException(); }
float TGlyph::Advance() { throw TNullMethodException(); }
void TGlyph::GetRect(int32_t&, int32_t&, int32_t&, int32_t&) { throw TNullMethodException(); }

int32_t TFont::Style() { throw TNullMethodException(); }
int32_t TFont::Height() { throw TNullMethodException(); }
int32_t TFont::CountGlyphs() { throw TNullMethodException(); }
int32_t TFont::CharToGlyph(int32_t) { throw TNullMethodException(); }
Ref<TGlyph> TFont::LoadGlyph(int32_t) { throw TNullMethodException(); }

void AddFontLoader(const Ref<TFontLoader>& loader) {
    if (!loader || loader->_succ || loader == imageFontState.loaders) return;
    loader->_succ = imageFontState.loaders;
    imageFontState.loaders = loader;
}

Ref<TFont> LoadFont(const String& source, float size, int32_t style) {
    // The first loader to return a font wins; null passes the source on to the next, older loader.
    for (TFontLoader* loader = imageFontState.loaders.get(); loader; loader = loader->_succ.get()) {
        if (Ref<TFont> font = loader->LoadFont(source, size, style)) return font;
    }
    return nullptr;
}

// ---- TImageGlyph / TImageFont ------------------------------------------------------

void TImageGlyph::GetRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
    x = _x;
    y = _y;
    width = _w;
    height = _h;
}

int32_t TImageFont::Style() { return _src_font ? _src_font->Style() : 0; }

int32_t TImageFont::Height() { return _src_font ? _src_font->Height() : kDefaultGlyphHeight; }

int32_t TImageFont::CountGlyphs() { return static_cast<int32_t>(_glyphs.size()); }

int32_t TImageFont::CharToGlyph(int32_t code) {
    if (_src_font) return _src_font->CharToGlyph(code);
    // The built-in font covers codes 32 to 127: 'A' (65) is glyph 33, 127 is glyph 95, and 128
    // gives -1.
    return code >= 32 && code < 128 ? code - 32 : -1;
}

Ref<TGlyph> TImageFont::LoadGlyph(int32_t index) { return LoadImageGlyph(index); }

Ref<TImageGlyph> TImageFont::LoadImageGlyph(int32_t index) {
    // A bad index throws std::out_of_range; a negative one becomes a huge size_t and is caught the
    // same way.
    Ref<TImageGlyph>& slot = _glyphs.at(static_cast<size_t>(index));
    if (slot) return slot;
    // Stored before it is filled, so a source font that asks back finds it.
    slot = MakeRef<TImageGlyph>();
    // A second reference to the glyph, so the code below does not depend on slot while the source
    // font runs.
    Ref<TImageGlyph> glyph = slot;
    if (!_src_font) return glyph;
    Ref<TGlyph> source = _src_font->LoadGlyph(index);
    // The empty glyph stays in its slot, so a glyph that the source cannot supply is not requested
    // again.
    if (!source) return glyph;
    glyph->_advance = source->Advance();
    source->GetRect(glyph->_x, glyph->_y, glyph->_w, glyph->_h);
    // Pixels of another kind leave the glyph without an image: Draw then shows nothing for it but
    // still moves on by its advance.
    if (auto pixmap = std::dynamic_pointer_cast<TPixmap>(source->Pixels())) {
        glyph->_image = TImage::Load(pixmap->Copy(), _imageFlags, 0, 0, 0);
    }
    return glyph;
}

void TImageFont::Draw(const String& text, float x, float y, float ix, float iy, float jx, float jy) {
    for (int i = 0; i < text.Length(); ++i) {
        const int32_t n = CharToGlyph(text[i]);
        // A character without a glyph takes up no room, and MeasureTextWidth skips it in the same
        // way.
        if (n < 0) continue;
        Ref<TImageGlyph> glyph = LoadImageGlyph(n);
        if (TImage* image = glyph->_image.get()) {
            if (Ref<TImageFrame> frame = image->Frame(0)) {
                const double gx = glyph->_x, gy = glyph->_y;
                const float w = static_cast<float>(image->width), h = static_cast<float>(image->height);
                // The glyph's offset goes through the 2 by 2 matrix (ix iy / jx jy). With ix = jy
                // = 2 and the others 0, an offset of 1, 3 lands at x + 2, y + 6.
                frame->Draw(0, 0, w, h, static_cast<float>(x + gx * ix + gy * iy),
                            static_cast<float>(y + gx * jx + gy * jy), 0, 0, w, h);
            }
        }
        // The pen follows the transformed x axis, so rotated text also moves in y. An advance of 8
        // with ix = 2 moves it 16 to the right.
        x = static_cast<float>(x + static_cast<double>(glyph->_advance) * ix);
        y = static_cast<float>(y + static_cast<double>(glyph->_advance) * jx);
    }
}

Ref<TImageFont> TImageFont::Load(const String& source, float size, int32_t style) {
    Ref<TFont> font = LoadFont(source, size, style);
    if (!font) return nullptr;
    auto imageFont = MakeRef<TImageFont>();
    imageFont->_src_font = font;
    // The slots start out null, and each glyph is converted when it is first drawn or measured.
    imageFont->_glyphs.resize(static_cast<size_t>(font->CountGlyphs()));
    imageFont->_imageFlags = (style & 4) ? IMAGE_FILTERED | IMAGE_MIPMAPPED : 0;
    return imageFont;
}

Ref<TImageFont> TImageFont::CreateDefault() {
    const uint8_t* bits = EmbeddedDataPtr(kFontResource);
    // Reading a missing or short block would run off its end: refuse instead.
    if (!bits || EmbeddedDataSize(kFontResource) < kFontBitmapSize) {
        RaiseRuntimeError(ErrorText::BuiltInFontMissing);
    }
    // _src_font is not set here, which makes CharToGlyph and Height use the built-in values. For
    // the same reason all glyphs must be filled in below: LoadImageGlyph has no source to fetch
    // them from.
    auto font = MakeRef<TImageFont>();
    font->_glyphs.resize(kDefaultGlyphCount);

    Ref<TPixmap> sheet = CreatePixmap(kDefaultGlyphCount * kDefaultGlyphWidth, kDefaultGlyphHeight, PIXEL_RGBA8888, 4);
    for (int y = 0; y < kDefaultGlyphHeight; ++y) {
        for (int j = 0; j < kDefaultGlyphCount; ++j) {
            // The block is stored by scanline across all glyphs, not glyph by glyph: row 2 of
            // glyph 33 is byte 96 * 2 + 33 = 225.
            const uint8_t row = bits[kDefaultGlyphCount * y + j];
            for (int k = 0; k < kDefaultGlyphWidth; ++k) {
                // Bit 0 is the leftmost pixel, so a row of 0x03 lights the two leftmost ones. Set
                // bits become opaque white and clear bits fully transparent.
                sheet->WritePixel(j * kDefaultGlyphWidth + k, y, ((row >> k) & 1) ? 0xFFFFFFFFu : 0u);
            }
        }
    }
    for (int i = 0; i < kDefaultGlyphCount; ++i) {
        auto glyph = MakeRef<TImageGlyph>();
        glyph->_advance = 8.0f;
        glyph->_w = kDefaultGlyphWidth;
        glyph->_h = kDefaultGlyphHeight;
        // Glyph i occupies columns i * 8 to i * 8 + 7 of the sheet, so glyph 33 starts at column
        // 264.
        glyph->_image = TImage::Load(sheet->Window(i * kDefaultGlyphWidth, 0, kDefaultGlyphWidth, kDefaultGlyphHeight)->Copy(),
                                     0, 0, 0, 0);
        font->_glyphs[static_cast<size_t>(i)] = glyph;
    }
    return font;
}

// ---- measuring -------------------------------------------------------------------

int32_t MeasureTextWidth(const String& text) {
    TImageFont& font = CurrentFont();
    int32_t width = 0;
    for (int i = 0; i < text.Length(); ++i) {
        const int32_t n = font.CharToGlyph(text[i]);
        if (n < 0) continue;
        // The running width is cut to a whole number after each glyph, not once at the end: three
        // advances of 7.5 give 7, 14, 21. Measuring also loads glyphs into the font's cache.
        width = TruncateToInt(static_cast<float>(static_cast<float>(width) + font.LoadGlyph(n)->Advance()));
    }
    return width;
}

// The font alone decides the height; line breaks in the text do not add to it.
int32_t MeasureTextHeight(const String& /*text*/) { return CurrentFont().Height(); }

void StartImageFontModule() {
    if (imageFontState.started) return;
    imageFontState.started = true;
    StartVela2DModule();
    StartStreamModule();
    // The registered size is exactly the minimum that CreateDefault accepts.
    RegisterEmbeddedData(kFontResource, kestrelFontBitmap, kFontBitmapSize);
}

}  // namespace kestrel
