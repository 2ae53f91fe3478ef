/*
 * Reads palettes from files written into a temporary directory and from setting values, and
 * compares both the colours and the refusal texts exactly. ReadPaletteFile handles one file;
 * ReadPaletteSetting also takes built-in names, inline colour lists and auto:N, and resolves a
 * file name against the folder it is given. Both signal failure with a result that tests false and
 * put the reason in the String passed to them. The reasons are compared as whole strings, so
 * rewording a message means changing its table row here too.
 */
#include "generator/palette_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kestrel {
namespace {

using Colours = std::vector<PackedColor>;

// The name is joined to the directory with a slash and passed on as UTF-8 up to its first NUL.
String PathIn(const testing_support::TempDir& dir, const std::string& name) {
    return String::FromUtf8Buffer((dir.Path() + "/" + name).c_str());
}

// The files all spell the same three colours, so one expected list serves every row: 26 28 44 in
// decimal is 1A 1C 2C in hexadecimal, which gives 0xFF1A1C2C.
TEST(PaletteFile, EachFormatReadsItsColoursInOrder) {
    // Between them the rows cover mixed-case digits, an optional '#', blank lines, a byte-order
    // mark, CR LF, padded numbers, header and comment lines, an upper-case extension and a fourth
    // number after the three channels.
    const struct {
        const char* name;
        std::string text;
    } files[] = {
        {"pal.hex", "1a1c2c\n5D275D\n\nb13e53\n"},
        {"crlf-and-mark.hex", "\xEF\xBB\xBF#1a1c2c\r\n5d275d\r\nb13e53\r\n"},
        {"pal.gpl", "GIMP Palette\nName: three\nColumns: 3\n#\n 26  28  44\tnight\n93 39 93\n177 62 83 Untitled\n"},
        // A colour's name is any text, a colon included.
        {"names.gpl", "GIMP Palette\nName: Red: warm\n26 28 44 Night: deep\n93 39 93 a:b\n177 62 83 Red: warm\n"},
        {"pal.pal", "JASC-PAL\n0100\n3\n26 28 44\n93 39 93\n177 62 83\n"},
        {"upper.PAL", "JASC-PAL\r\n0100\r\n3\r\n26 28 44 255\r\n93 39 93 255\r\n177 62 83 255\r\n"},
    };
    const testing_support::TempDir dir;
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        dir.Write(file.name, file.text);
        String why;
        const auto colours = ReadPaletteFile(PathIn(dir, file.name), why);
        // The result is dereferenced on the next line, so a refusal has to end the test here and
        // show its reason.
        ASSERT_TRUE(colours) << why.ToUtf8Buffer();
        EXPECT_EQ(*colours, (Colours{0xFF1A1C2C, 0xFF5D275D, 0xFFB13E53}));
    }
}

// Repeats a whole string, since std::string's count constructor repeats a single byte and could
// not build a run of two-byte characters.
std::string Repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

TEST(PaletteFile, WhatIsNoPaletteIsRefusedWithItsReasonAndLine) {
    // One colour more than the 256 a palette may hold.
    std::string many;
    for (int i = 0; i < 257; ++i) many += "000000\n";
    const struct {
        const char* name;
        // A std::string because the RIFF row holds NUL bytes; its explicit length of 12 keeps the
        // text from ending after five bytes.
        std::string text;
        std::string reason;
    } files[] = {
        {"empty.hex", "", "it holds no colour"},
        {"blank.gpl", "GIMP Palette\nName: none\n\n", "it holds no colour"},
        {"many.hex", many, "it holds more than 256 colours"},
        {"bad.hex", "1a1c2c\n5d275d\nzz0000\n", "line 3 is not a colour (RRGGBB): \"zz0000\""},
        {"short.hex", "1a1c2c\n5d27\n", "line 2 is not a colour (RRGGBB): \"5d27\""},
        {"bad.gpl", "GIMP Palette\n26 28 44\n26 28 300\n", "line 3 is not a colour (red green blue, 0 to 255): \"26 28 300\""},
        {"nohead.gpl", "26 28 44\n", "line 1 is not \"GIMP Palette\""},
        {"riff.pal", std::string("RIFF\x10\0\0\0PAL ", 12), "line 1 is not \"JASC-PAL\""},
        {"count.pal", "JASC-PAL\n0100\n4\n26 28 44\n93 39 93\n", "line 3 says 4 colours, the file holds 2"},
        {"zero.pal", "JASC-PAL\n0100\n0\n", "line 3 is not a count of 1 to 256 colours: \"0\""},
        {"pal.txt", "1a1c2c\n", "a palette file is a .hex, .gpl or .pal file"},
        // A quoted line keeps to text a message can show, and is cut between characters.
        {"emoji.gpl", "GIMP Palette\n26 28 300 \xF0\x9F\x8C\x8C \xFF\x01\n",
         "line 2 is not a colour (red green blue, 0 to 255): \"26 28 300 ? ??\""},
        {"long.hex", std::string(41, 'x') + "\n" , "line 1 is not a colour (RRGGBB): \"" + std::string(40, 'x') + "...\""},
        {"accents.hex", "\xC3\xA9" + Repeated("\xC3\xA9", 40) + "\n",
         "line 1 is not a colour (RRGGBB): \"" + Repeated("\xC3\xA9", 40) + "...\""},
    };
    const testing_support::TempDir dir;
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        dir.Write(file.name, file.text);
        // A fresh string for each file, so a reason left by the previous one cannot satisfy the
        // comparison.
        String why;
        EXPECT_FALSE(ReadPaletteFile(PathIn(dir, file.name), why));
        EXPECT_EQ(why.ToUtf8Buffer(), file.reason);
    }
    String why;
    EXPECT_FALSE(ReadPaletteFile(PathIn(dir, "missing.hex"), why));
    EXPECT_EQ(why.ToUtf8Buffer(), "No such file or directory");
    // The directory has an accepted extension, so the refusal comes from what it is and not from
    // its name.
    std::filesystem::create_directory(testing_support::Utf8Path(dir.Path() + "/folder.hex"));
    EXPECT_FALSE(ReadPaletteFile(PathIn(dir, "folder.hex"), why));
    EXPECT_EQ(why.ToUtf8Buffer(), "it is a directory");
}

// n colours written inline, "#000000 #010101 ...", and what they read as.
std::pair<std::string, Colours> InlineGreys(int n) {
    std::string text;
    Colours colours;
    for (int i = 0; i < n; ++i) {
        char word[32];
        // Red and green hold i modulo 256 and blue holds i / 256, which keeps all 257 colours
        // distinct: i = 1 gives #010100 and i = 256 gives #000001.
        std::snprintf(word, sizeof word, "#%02x%02x%02x", i % 256, i % 256, i / 256);
        // The separators alternate between a space and a comma with a space, so both are exercised
        // in one list. One also follows the last colour, and 256 colours therefore end in a comma
        // that the reader has to accept.
        text += word + std::string(i % 2 ? ", " : " ");
        colours.push_back(0xFF000000 | static_cast<PackedColor>((i % 256) << 16 | (i % 256) << 8 | i / 256));
    }
    return {text, colours};
}

TEST(PaletteSetting, NamesListsAutoAndFiles) {
    const testing_support::TempDir dir;
    dir.Write("two.hex", "ffffff\n000000\n");
    const String folder = String::FromUtf8Buffer(dir.Path().c_str());
    // A value yields either colours or an automatic count, and the other stays empty or 0; an
    // empty value and "None" yield neither. Case and surrounding spaces do not matter, and listed
    // colours may leave out the '#'.
    const struct {
        std::string value;
        Colours colours;
        int32_t autoColours;
    } cases[] = {
        {"", {}, 0},
        {"None", {}, 0},
        {"#1a1c2c, #5d275d", {0xFF1A1C2C, 0xFF5D275D}, 0},
        {"1a1c2c 5D275D,b13e53", {0xFF1A1C2C, 0xFF5D275D, 0xFFB13E53}, 0},
        {"auto:16", {}, 16},
        {" AUTO:256 ", {}, 256},
        {"two.hex", {0xFFFFFFFF, 0xFF000000}, 0},
        {InlineGreys(256).first, InlineGreys(256).second, 0},   // as many as a palette holds
    };
    for (const auto& c : cases) {
        // The list of 256 colours is over 2000 characters long, so the trace shows just its start.
        SCOPED_TRACE(c.value.substr(0, 40));
        String why;
        const auto choice = ReadPaletteSetting(String::FromUtf8Buffer(c.value.c_str()), folder, why);
        ASSERT_TRUE(choice) << why.ToUtf8Buffer();
        EXPECT_EQ(choice->colours, c.colours);
        EXPECT_EQ(choice->autoColours, c.autoColours);
    }
    // The built-ins, their names written as people write them.
    const struct {
        const char* value;
        size_t count;
        PackedColor first, last;
    } builtIns[] = {
        {"pico-8", 16, 0xFF000000, 0xFFFFCCAA},   {"PICO8", 16, 0xFF000000, 0xFFFFCCAA},
        {"Sweetie 16", 16, 0xFF1A1C2C, 0xFF333C57}, {"endesga_32", 32, 0xFFBE4A2F, 0xFFC28569},
        {"ega-64", 64, 0xFF000000, 0xFFFFFFFF},
    };
    for (const auto& b : builtIns) {
        SCOPED_TRACE(b.value);
        String why;
        const auto choice = ReadPaletteSetting(b.value, folder, why);
        ASSERT_TRUE(choice) << why.ToUtf8Buffer();
        // Asserted first because front() and back() are undefined on an empty vector.
        ASSERT_EQ(choice->colours.size(), b.count);
        EXPECT_EQ(choice->colours.front(), b.first);
        EXPECT_EQ(choice->colours.back(), b.last);
    }
}

TEST(PaletteSetting, WhatCannotBeUsedSaysWhy) {
    const testing_support::TempDir dir;
    dir.Write("bad.hex", "ffffff\nnope\n");
    const String folder = String::FromUtf8Buffer(dir.Path().c_str());
    // The answer to a value that matches none of the accepted forms. A bare "auto" gets it too,
    // while auto:0 and auto:257 are recognised as auto and get the reason about the range.
    const std::string choices =
        "use a built-in palette (pico-8, sweetie-16, endesga-32, ega-64), auto:N, colours as #RRGGBB, or a .hex, "
        ".gpl or .pal file";
    // One malformed colour refuses the whole list, and a lone comma is not taken as an empty one.
    // For files, the reason from ReadPaletteFile follows the full path and a colon.
    const struct {
        std::string value, reason;
    } cases[] = {
        {"auto:0", "auto takes a number of colours from 1 to 256 (auto:16)"},
        {"auto:257", "auto takes a number of colours from 1 to 256 (auto:16)"},
        {"auto", choices},
        {"pico-9", choices},
        {"#1a1c2c, #5d27", choices},
        {",", choices},
        {"bad.hex", dir.Path() + "/bad.hex: line 2 is not a colour (RRGGBB): \"nope\""},
        {"gone.gpl", dir.Path() + "/gone.gpl: No such file or directory"},
        {InlineGreys(257).first, "it lists more than 256 colours"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.substr(0, 40));
        String why;
        EXPECT_FALSE(ReadPaletteSetting(String::FromUtf8Buffer(c.value.c_str()), folder, why));
        EXPECT_EQ(why.ToUtf8Buffer(), c.reason);
    }
}

}  // namespace
}  // namespace kestrel
