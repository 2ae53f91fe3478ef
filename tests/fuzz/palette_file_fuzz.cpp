// Feeds arbitrary bytes to the palette file reader: the first byte picks the
// format (.hex, .gpl or .pal), the rest is the file. What it reads must be a
// palette of 1 to 256 opaque colours.
#include <cstddef>
#include <cstdint>
#include <string>

#include "generator/palette_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrel;
    if (size < 1 || size > (1 << 16)) return 0;
    static const char* const kinds[] = {"hex", "gpl", "pal"};
    String why;
    const auto colours = ParsePaletteText(std::string(reinterpret_cast<const char*>(data + 1), size - 1),
                                          kinds[data[0] % 3], why);
    if (!colours) return 0;
    if (colours->empty() || colours->size() > kMaxPaletteColours) __builtin_trap();
    for (const PackedColor colour : *colours) {
        if (colour >> 24 != 0xFF) __builtin_trap();
    }
    return 0;
}
