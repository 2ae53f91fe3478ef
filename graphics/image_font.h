// Image fonts: text drawn as one textured quad per character.
//
// A TImageFont keeps one TImageGlyph per character, each with a small TImage and
// an advance; drawing hands every glyph image's frame to the current 2D driver.
// The built-in font (CreateDefault) is an 8 x 16 fixed-pitch font for the
// characters 32 to 127, made from the embedded bitmap "kestrelfont.bin" that
// StartImageFontModule registers. Font files come through TFontLoader; this
// system carries no loader of its own. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/vela2d.h"
#include "runtime/object.h"
#include "runtime/string.h"

namespace kestrel {

// A glyph of a font source. Every operation of this base raises TNullMethodException.
class TGlyph : public Object {
public:
    // A pixmap, or null for an empty glyph.
    virtual Ref<Object> Pixels();
    // How far the pen moves after the glyph.
    virtual float Advance();
    // The pixel rectangle's offset from the pen position and its size.
    virtual void GetRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height);
};

// A font source. Every operation of this base raises TNullMethodException.
class TFont : public Object {
public:
    virtual int32_t Style();
    virtual int32_t Height();
    virtual int32_t CountGlyphs();
    // The glyph index of a character code, or -1.
    virtual int32_t CharToGlyph(int32_t code);
    virtual Ref<TGlyph> LoadGlyph(int32_t index);
};

// Reads a font file. Loaders form a process-wide list, newest first.
class TFontLoader : public Object {
public:
    Ref<TFontLoader> _succ;
    virtual Ref<TFont> LoadFont(const String& source, float size, int32_t style) = 0;
};

// Links the loader at the head of the list unless it is linked already.
void AddFontLoader(const Ref<TFontLoader>& loader);
// The first non-null answer of the loaders, newest first, or null.
Ref<TFont> LoadFont(const String& source, float size, int32_t style);

class TImageGlyph : public TGlyph {
public:
    Ref<TImage> _image;     // null for a glyph without pixels
    float _advance = 0;
    int32_t _x = 0, _y = 0;   // offset of the image from the pen position
    int32_t _w = 0, _h = 0;   // size of the image

    Ref<Object> Pixels() override { return _image; }
    float Advance() override { return _advance; }
    void GetRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) override;
};

class TImageFont : public TFont {
public:
    Ref<TFont> _src_font;                    // null for the built-in font
    std::vector<Ref<TImageGlyph>> _glyphs;   // filled on demand
    int32_t _imageFlags = 0;                 // image flags of the glyph images

    int32_t Style() override;                 // 0 without a source font
    int32_t Height() override;                // 16 without a source font
    int32_t CountGlyphs() override;
    int32_t CharToGlyph(int32_t code) override;   // built-in: code - 32 for 32..127
    Ref<TGlyph> LoadGlyph(int32_t index) override;
    Ref<TImageGlyph> LoadImageGlyph(int32_t index);
    // Draws the text with its pen at (x, y); (ix, jx) is the direction of the
    // text's x axis, (iy, jy) of its y axis. Characters outside the font are
    // skipped without moving the pen; a glyph that gets no frame still advances it.
    virtual void Draw(const String& text, float x, float y, float ix, float iy, float jx, float jy);

    // A font over LoadFont's answer, or null.
    static Ref<TImageFont> Load(const String& source, float size, int32_t style);
    // The built-in 8 x 16 font; its glyph textures are made when first drawn.
    static Ref<TImageFont> CreateDefault();
};

// The width of the text in the current 2D graphics' font: advances of the
// characters the font has, summed and truncated character by character.
int32_t MeasureTextWidth(const String& text);
// The current font's height (the text is not looked at).
int32_t MeasureTextHeight(const String& text);

// The built-in font's bitmap: 96 glyphs x 16 rows, row y of glyph j at byte 96 * y + j,
// bit k the pixel in column k. Registered as "kestrelfont.bin".
extern const unsigned char kestrelFontBitmap[1536];

// Registers the built-in font's bitmap and starts the renderer once.
void StartImageFontModule();

}  // namespace kestrel
