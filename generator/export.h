// The sheet export: writes a finished, keyed sheet as PNG files in the working
// directory, alone or with two smaller or two larger copies by rescale mode.
//
// Every file is written to a temporary file beside it and renamed into place
// once complete, so an earlier file is never replaced by a broken one. A file
// that cannot be written is skipped and reported on standard error (name and
// reason); the others are still written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "generator/atlas.h"
#include "images/palette.h"
#include "images/pixmap.h"
#include "images/png.h"
#include "runtime/stream.h"
#include "runtime/string.h"

namespace kestrel {

// The colours every image written keeps to: each one, after any resizing, is
// mapped to them (MapToPalette) and written as an indexed PNG.
struct ExportPalette {
    std::vector<PackedColor> colours;
    Dither dither = Dither::None;
};

// Writes the files of the rescale mode (RescaleNone, RescaleShrink or
// RescaleGrow) for a PIXEL_RGBA8888 sheet, named baseName followed by ".png",
// "-hd.png" or "-hd2.png". With atlas data, every PNG file written gets a JSON
// file of the same name ending in ".json" that describes its cells in its own
// pixels. The names of the files written are added to written when given.
// Without a palette, sheetPng's bytes, when it has them, are written as the
// file of the sheet itself. Returns the number of files that could not be written.
int32_t ExportSheet(const Ref<TPixmap>& sheet, int32_t rescaleMode, const String& baseName,
                    const AtlasSheet* atlas = nullptr, std::vector<String>* written = nullptr,
                    const ExportPalette* palette = nullptr, const TPngRowEncoder* sheetPng = nullptr);
// An encoder of a sheet's PNG file, as ExportSheet would compress it, for
// the rows of a sheet still being painted.
TPngRowEncoder SheetPngEncoder(int32_t width, int32_t height);

// Why ExportSheet could not make every file for a sheet of that size: the
// first file it could not make, its size and why, as one line of text without
// the line end. Empty when every file can be made.
String WhyNotExportable(int32_t width, int32_t height, int32_t rescaleMode, const String& baseName);

// Writes one file through a new temporary file beside it: fill writes the
// whole file into the stream given and returns the empty string or why it
// failed. Returns the empty string on success, else why the file was not
// written; an existing file that cannot be written, or that is not a regular
// file, is left as it was (and never opened unless regular).
String WriteFileSafely(const String& fileName, const std::function<String(const Ref<TStream>& file)>& fill);
// For tests: what names the temporaries, ".kgs-" + letters + ".tmp" beside
// the target, one call a name tried (8 random letters and digits by default;
// an empty function restores them).
void SetTemporaryLetters(std::function<std::string()> letters);
// A PNG file (compression level 5; indexed with the palette's colours when
// one is given) and a text file, written that way.
String WritePngFileSafely(const Ref<TPixmap>& pixmap, const String& fileName,
                          const std::vector<PackedColor>* palette = nullptr);
String WriteTextFileSafely(const std::string& text, const String& fileName);

// Nearest-neighbour enlargement: every pixel becomes a factor x factor block of exactly its value.
Ref<TPixmap> ReplicatePixels(const Ref<TPixmap>& sheet, int32_t factor);

}  // namespace kestrel
