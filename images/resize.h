// Bilinear resizing of pixmaps with pixel-centre alignment.
//
// All four channels are interpolated alike (no premultiplied alpha) and each
// result byte is truncated, not rounded. The source is never changed.
#pragma once

#include "images/pixmap.h"

namespace kestrel {

// A new pixmap of the new size (0 gives an empty one) in the source's format,
// alignment 4. The source must be at least 1 x 1.
Ref<TPixmap> ResizePixmap(const Ref<TPixmap>& pixmap, int newWidth, int newHeight);

}  // namespace kestrel
