// Palette tests that run Python: OKLab computed afresh with Python's own
// powers, and PIL reading the indexed files.
#include <cstdio>
#include <iterator>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "images/palette.h"
#include "tests/images/png_fixture.h"
#include "tests/support/process.h"

namespace kestrel {
namespace {

// Keeps the low 24 bits, so alpha is dropped: 0xFF0A0005 becomes "0a0005". The mask also holds the
// text to six digits, which fit in the buffer with their terminator.
std::string Hex6(PackedColor c) {
    char text[8];
    std::snprintf(text, sizeof text, "%06x", c & 0xFFFFFF);
    return text;
}

class PaletteWithPython : public PngTest {};

// Reads the palette (first line) and "colour chosen" lines; fails on a choice
// that is not a palette colour or is farther than the nearest by more than
// rounding can explain.
const char* const kCheckNearest = R"(
import sys
def linear(byte):
    v = byte / 255
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
def oklab(hex6):
    r, g, b = (linear(int(hex6[i:i + 2], 16)) for i in (0, 2, 4))
    l = (0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b) ** (1 / 3)
    m = (0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b) ** (1 / 3)
    s = (0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b) ** (1 / 3)
    return (0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s)
def distance(p, q):
    return sum((a - b) ** 2 for a, b in zip(p, q))
lines = open(sys.argv[1]).read().split('\n')
palette = lines[0].split()
labs = {c: oklab(c) for c in palette}
checked = 0
for line in lines[1:]:
    if not line:
        continue
    colour, chosen = line.split()
    lab = oklab(colour)
    best = min(distance(lab, p) for p in labs.values())
    if chosen not in labs or distance(lab, labs[chosen]) > best + 1e-9:
        print('colour', colour, 'took', chosen, 'not the nearest')
    checked += 1
print('checked', checked)
)";

// The script compares distances, not entries, so a tie may go to either colour.
TEST_F(PaletteWithPython, NearestColourAgreesWithPythonsOklab) {
    std::mt19937 random(11);
    std::vector<PackedColor> palette, colours;
    for (int i = 0; i < 32; ++i) palette.push_back(random() & 0xFFFFFF);
    for (int i = 0; i < 4000; ++i) colours.push_back(0xFF000000 | random());
    // Dark colours too, where sRGB is linear and OKLab's cube roots are steepest.
    palette.insert(palette.end(), {0x000000, 0x0A0005, 0x000C10, 0x141414});
    // The mask keeps each channel at 0 to 31, which spans both parts of the sRGB curve: bytes up
    // to 10 are linear (10 / 255 = 0.0392, below 0.04045) and 11 upwards follow the power.
    for (int i = 0; i < 1000; ++i) colours.push_back(0xFF000000 | (random() & 0x1F1F1F));

    auto row = CreatePixmap(static_cast<int>(colours.size()), 1, PIXEL_RGBA8888, 4);
    for (size_t i = 0; i < colours.size(); ++i) WritePixel(row, static_cast<int>(i), 0, colours[i]);
    // Without dithering, since a dithered pixel may rightly take a colour that is not its nearest.
    auto mapped = MapToPalette(row, palette, Dither::None);
    std::string lines;
    for (PackedColor c : palette) lines += Hex6(c) + " ";
    lines += "\n";
    for (size_t i = 0; i < colours.size(); ++i) lines += Hex6(colours[i]) + " " + Hex6(ReadPixel(mapped, int(i), 0)) + "\n";
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before Python opens it.
    std::ofstream(NativePath("choices.txt")) << lines;

    const ProcessResult check = RunProcess("/usr/bin/python3", {"-c", kCheckNearest, NativePath("choices.txt")});
    ASSERT_EQ(check.exitCode, 0) << check.err;
    // A wrong choice adds a line to the output but leaves the exit code 0, so this comparison is
    // what catches it; the count shows that no colour was passed over.
    EXPECT_EQ(check.out, "checked " + std::to_string(colours.size()) + "\n");
}

TEST_F(PaletteWithPython, PilReadsIndexedFilesAsTheSamePaletteAndPixels) {
    std::vector<PackedColor> sixteen, full;
    // No channel carries into the next: the last entry is 0xE1A569 + 0x102030 = 0xF1C599.
    for (uint32_t i = 0; i < 16; ++i) sixteen.push_back(i * 0x0F0B07 + 0x102030);
    // Red alone makes the 255 entries distinct; entry 40 is 0x2818D7, its green being 280 & 0xFF =
    // 24. The transparent entry brings the file to 256, as many as an 8-bit index can name.
    for (uint32_t i = 0; i < 255; ++i) full.push_back(i << 16 | (i * 7 & 0xFF) << 8 | (255 - i));
    const struct {
        Ref<TPixmap> image;
        std::vector<PackedColor> palette;
        bool transparent;
    } cases[] = {
        {MapToPalette(Pattern(41, 17, PIXEL_RGBA8888), sixteen, Dither::Ordered), sixteen, true},
        {MapToPalette(Pattern(41, 17, PIXEL_RGB888), sixteen, Dither::None), sixteen, false},
        {MapToPalette(Pattern(64, 64, PIXEL_RGBA8888), full, Dither::None), full, true},   // 256 entries
    };
    std::vector<std::string> args{"-c",
                                  "import sys\nfrom PIL import Image\n"
                                  "for path in sys.argv[1:]:\n"
                                  "    image = Image.open(path)\n"
                                  "    print(image.mode, image.info.get('transparency'))\n"
                                  "    print(bytes(image.getpalette()).hex())\n"
                                  "    print(image.convert('RGBA').tobytes().hex())\n"};
    std::vector<std::string> paths;
    std::string expected;
    for (size_t i = 0; i < std::size(cases); ++i) {
        paths.push_back(NativePath("p" + std::to_string(i) + ".png"));
        ASSERT_EQ(WritePixmapPNGIndexed(cases[i].image, cases[i].palette, paths.back().c_str(), 9), 1);
        // A file with transparency has an extra black entry at index 0; its line is left open here
        // so that the palette's colours follow as entries 1 onwards.
        expected += cases[i].transparent ? "P 0\n000000" : "P None\n";
        for (PackedColor c : cases[i].palette) expected += Hex6(c);
        expected += "\n";
        // Hex6 pads a byte to six digits, so the last two are the byte: 0x0A gives "00000a", then
        // "0a".
        for (uint8_t b : RgbaBytes(cases[i].image)) expected += Hex6(b).substr(4);
        expected += "\n";
    }
    // Python passes whatever follows -c and its script as sys.argv[1:], so PIL prints the files in
    // the order in which expected was built.
    args.insert(args.end(), paths.begin(), paths.end());
    const ProcessResult pil = RunProcess("/usr/bin/python3", args);
    ASSERT_EQ(pil.exitCode, 0) << pil.err;
    EXPECT_TRUE(pil.out == expected) << "PIL read another palette or other pixels:\n" << pil.out.substr(0, 400);

    const ProcessResult check = RunProcess("/usr/bin/pngcheck", paths);
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
}

}  // namespace
}  // namespace kestrel
