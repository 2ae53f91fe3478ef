// Reducing pixmaps to a fixed palette of at most 256 colours: the nearest
// colour or an ordered dither, and a palette drawn from the image itself.
//
// Colours are compared in OKLab, by squared Euclidean distance: it is close to
// perceptually uniform, it is a few lines of arithmetic, and unlike CIELAB it
// needs no choice of reference white. The same image and palette give the same
// pixels on every platform: the arithmetic is +, -, * and / in double, which
// IEEE 754 rounds alike everywhere; the powers and cube roots are Newton steps
// of our own, never the C library's, whose last bits differ.
//
// Partly transparent pixels (the edges of a rescaled sheet's sprites) cannot be
// kept in such a palette: alpha 128 and above counts as opaque, below as fully
// transparent.
#pragma once

#include <vector>

#include "images/pixmap.h"

namespace kestrel {

enum class Dither {
    None,      // each pixel takes its nearest palette colour
    Ordered,   // a 4 x 4 Bayer pattern of palette colours whose mean is near the pixel's
};

// A new PIXEL_RGBA8888 pixmap (alignment 4) of the image's size in which a
// pixel with alpha >= 128 is a palette colour with alpha 255 and any other is
// 0x00000000. The image is read as RGBA, converted if it is another format.
// palette holds 1..256 colours as 0xAARRGGBB, the alpha byte ignored;
// another count raises a runtime error.
//
// Dither::Ordered gives each colour a plan of 16 palette colours whose mean in
// linear light (what the eye averages) follows the colour, sorted by OKLab
// lightness, and pixel (x, y) takes the plan's entry at the Bayer threshold of
// (x mod 4, y mod 4): every 4 x 4 block of a flat area holds the whole plan.
// A colour in the palette stays that colour.
Ref<TPixmap> MapToPalette(const Ref<TPixmap>& image, const std::vector<PackedColor>& palette, Dither dither);

// The index of the palette colour nearest to colour (alpha bytes ignored), as
// MapToPalette chooses it: ties go to the lower index. The palette is as
// MapToPalette takes it.
int NearestPaletteIndex(PackedColor colour, const std::vector<PackedColor>& palette);

// At most count (clamped to 1..256) colours, as 0xFFRRGGBB, that stand for the
// image's pixels with alpha >= 128. Median cut weighted by pixel count: the box
// of colours whose pixels lie farthest (in squared distance) from its mean is
// cut across its channel of most spread, until there are count boxes or none
// can be cut, and each box gives its weighted mean, rounded. The cut is where
// the two sides keep the least squared error rather than at the median, which
// would split a dense cluster and leave a sparse one merged with the rest. An
// image of K <= count distinct such colours gives exactly those K; an image
// without one gives black alone, so that the result is always a palette
// MapToPalette takes. The colours are ordered by luma (2126 R + 7152 G +
// 722 B), ties by 0xRRGGBB, both ascending. Sums are integers and the errors
// doubles from + - * / alone: the same colours everywhere.
std::vector<PackedColor> RepresentativeColours(const Ref<TPixmap>& image, int count);

}  // namespace kestrel
