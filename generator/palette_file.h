// The Palette setting's value: a built-in palette by name, an inline list of
// colours, "auto:N", or a palette file as artists share them (.hex: one
// RRGGBB a line; GIMP's .gpl; JASC's .pal). Reading one writes nothing and
// never raises: a value that cannot be used gives its reason.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "images/pixmap.h"
#include "runtime/string.h"

namespace kestrel {

// The most colours a palette may have: an indexed PNG holds 256.
constexpr int32_t kMaxPaletteColours = 256;

struct PaletteChoice {
    std::vector<PackedColor> colours;   // 0xFFRRGGBB in the order given; empty: none given
    int32_t autoColours = 0;            // auto:N: the N colours that best represent each sheet
    bool Chosen() const { return !colours.empty() || autoColours > 0; }
};

// The built-in palettes' names, as the help lists them, and one by one.
const char* BuiltInPaletteNames();
std::vector<const char*> BuiltInPaletteList();

// What the value asks for: "" or "none" for no palette, a built-in name
// (case, spaces, "-" and "_" ignored), "auto:N" with N from 1 to 256,
// colours as "#RRGGBB" or "RRGGBB" separated by commas or spaces, or the
// path of a .hex, .gpl or .pal file, taken from folder when relative (unless
// files are refused). Nothing, with the reason in why, when the value cannot
// be used.
enum class PaletteFiles { Read, Refused };
std::optional<PaletteChoice> ReadPaletteSetting(const String& value, const String& folder, String& why,
                                                PaletteFiles files = PaletteFiles::Read);

// The colours of a palette file, told apart by its extension; nothing, with
// the reason in why (the system's reason, or the line that is not a colour,
// by its number), when the file cannot be read or is not a palette of 1 to
// 256 colours.
std::optional<std::vector<PackedColor>> ReadPaletteFile(const String& path, String& why);
// The colours of a palette file's bytes in the format of its extension,
// "hex", "gpl" or "pal" (lower case); nothing, with the reason, as above.
std::optional<std::vector<PackedColor>> ParsePaletteText(const std::string& bytes, const std::string& extension,
                                                         String& why);

}  // namespace kestrel
