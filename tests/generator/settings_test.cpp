/*
 * Writes a settings.ini into a directory of its own for a test, has ReadSettings load it, and
 * checks the run settings, the stored pairs and the messages on stderr. The pairs live in state
 * shared by the whole process: ReadSettings replaces them, and SettingCount and the lookups then
 * work on what was read last. A test must therefore read its own file before it looks anything up.
 * The remaining tests call the helpers for splitting lines, cleaning names and checking sizes
 * directly.
 */
#include "generator/settings.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/filesystem.h"
#include "tests/generator/in_directory.h"

namespace kestrel {
namespace {

using testing_support::InDirectory;

// An empty optional means no file at all, which differs from an empty file. The directory object
// has to live until ReadSettings has run; the pairs remain afterwards, so callers can still count
// them or look them up.
RunSettings ReadFrom(const std::optional<std::string>& settings) {
    InDirectory here(settings);
    ReadSettings();
    return GetRunSettings();
}

// Ends each copy with a line break, so the results can be joined to each other and to further
// lines.
std::string Lines(const std::string& line, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += line + "\n";
    return text;
}

// The defaults are those of a run without a file, so a row lists values just as far as the last
// one it changes. Rows are filled by position, and reordering the members would silently shift the
// sizes.
struct SettingsCase {
    const char* name;
    std::optional<std::string> file;
    int32_t sheetWidth = 512, sheetHeight = 512, spriteWidth = 64, spriteHeight = 64;
    int32_t rescaleMode = RescaleNone;
    String outputName = "Out";
};

TEST(Settings, FilesGiveTheRunSettings) {
    // Among aliases of one setting the last matching line in the file wins: Size = 32 then Width =
    // 48 gives 48 by 32, the reverse order 32 by 32. Spaces are ignored in keys but kept inside
    // values, so "G R O W" is no rescale word. Lookups fill unused alias places with "-1", which
    // is why a key of that name sets every size and the output name. In the last row Sheet Width
    // is pair 501 and is kept, while Sheet Height is pair 502 and stays at 512.
    const std::vector<SettingsCase> cases = {
        {"no file: the defaults", std::nullopt},
        {"empty file: the defaults", ""},
        {"lines without '=' are ignored", "Sheet Width 100\n[section]\n; comment\n"},
        {"'Sprite Size' sets both sprite sizes", "Sprite Size = 32\n", 512, 512, 32, 32},
        {"'Size' then 'Width': the later line wins for the width", "Size = 32\nWidth = 48\n", 512, 512, 48, 32},
        {"'Width' then 'Size': 'Size' wins for both", "Width = 48\nSize = 32\n", 512, 512, 32, 32},
        {"keys ignore case", "SHEET width=1024\n", 1024},
        {"keys ignore spaces", "sheetwidth = 1024\n", 1024},
        {"keys ignore runs of spaces", "  Sheet   Width = 1024\n", 1024},
        {"a tab inside a key is kept, so nothing matches", "Sheet\tWidth = 1024\n"},
        {"the same key twice: the later wins", "Sheet Width = 100\nSheet Width = 200\n", 200},
        {"either alias: the later line wins", "Sheet Height = 200\nScreen Height = 100\n", 512, 100},
        {"unknown keys are stored but change nothing", "Colour = red\nsheet heights = 5\n"},
        {"a last line without a line break is used", "Sheet Height = 9\nSheet Width = 300", 300, 9},
        {"CR LF files read like LF files", "Sheet Width = 300\r\nSheet Height = 200\r\n", 300, 200},
        {"CR alone is no line break", "Sheet Width = 300\rSheet Height = 200\r", 300},
        {"a NUL byte ends a line", std::string("Sheet Width = 300\0Sheet Height = 200", 36), 300, 200},
        {"numbers end at the first non-digit", "Sheet Width = 64px\nSheet Height = 6.5\n", 64, 6},
        {"no digits read as 0", "Sprite Width = abc\n", 512, 512, 0},
        {"hexadecimal and binary", "Sheet Width = $100\nSheet Height = %101\n", 256, 5},
        {"sizes pass through unchecked", "Sheet Width = -5\nSprite Height = 0\n", -5, 512, 64, 0},
        {"'Filename = x = y' keeps x", "Filename = x = y\n", 512, 512, 64, 64, RescaleNone, "x"},
        {"'Output =' gives an empty name", "Output =\n", 512, 512, 64, 64, RescaleNone, ""},
        {"':' and '?' become '_'", "Output = my:sheet?\n", 512, 512, 64, 64, RescaleNone, "my_sheet_"},
        {"both slashes become '_'", "Output = a/b\\c\n", 512, 512, 64, 64, RescaleNone, "a_b_c"},
        {"';', '*' and '!' become '_'", "Save As = a;b*c!\n", 512, 512, 64, 64, RescaleNone, "a_b_c_"},
        {"double quotes go", "Output = \"My Sheet\"\n", 512, 512, 64, 64, RescaleNone, "My Sheet"},
        {"other characters stay", "Output = a<b>|c d.E\n", 512, 512, 64, 64, RescaleNone, "a<b>|c d.E"},
        {"high bytes are characters 0x80-0xFF", "Output = caf\xe9\n", 512, 512, 64, 64, RescaleNone,
         String(u"caf\u00e9")},
        {"'Rescale = shrink'", "Rescale = shrink\n", 512, 512, 64, 64, RescaleShrink},
        {"'Make = Smaller'", "Make = Smaller\n", 512, 512, 64, 64, RescaleShrink},
        {"'Rescale = true'", "Rescale = true\n", 512, 512, 64, 64, RescaleGrow},
        {"'Make = bigger'", "Make = bigger\n", 512, 512, 64, 64, RescaleGrow},
        {"values are trimmed", "Rescale =   Grow  \n", 512, 512, 64, 64, RescaleGrow},
        {"'Rescale = 2' selects nothing", "Rescale = 2\n", 512, 512, 64, 64, RescaleNone},
        {"'G R O W' selects nothing", "Rescale = G R O W\n", 512, 512, 64, 64, RescaleNone},
        {"the later rescale line wins", "Rescale = grow\nMake = shrink\n", 512, 512, 64, 64, RescaleShrink},
        {"the filler key '-1' matches every lookup", "-1 = 100\n", 100, 100, 100, 100, RescaleNone, "100"},
        {"501 pairs are read, lines without '=' do not count",
         Lines("no pair here", 100) + Lines("k=v", 500) + "Sheet Width = 7\nSheet Height = 9\n", 7},
    };
    for (const SettingsCase& c : cases) {
        // Names the row in a failure, since the checks below are shared by the whole table.
        SCOPED_TRACE(c.name);
        const RunSettings run = ReadFrom(c.file);
        EXPECT_EQ(run.sheetWidth, c.sheetWidth);
        EXPECT_EQ(run.sheetHeight, c.sheetHeight);
        EXPECT_EQ(run.spriteWidth, c.spriteWidth);
        EXPECT_EQ(run.spriteHeight, c.spriteHeight);
        EXPECT_EQ(run.rescaleMode, c.rescaleMode);
        EXPECT_EQ(run.outputName, c.outputName);
    }
}

TEST(Settings, AtMost501PairsAreStored) {
    // 600 lines fit the form, but storing stops at 501.
    ReadFrom(Lines("k=v", 600));
    EXPECT_EQ(SettingCount(), 501);
    // Two lines contain '=' and count, the one with an empty key included; "b" does not. The drop
    // from 501 to 2 also shows that a new read discards the earlier pairs.
    ReadFrom("a=1\nb\n=c\n");
    EXPECT_EQ(SettingCount(), 2);
    // Without a file the earlier pairs go as well, rather than staying in force.
    ReadFrom(std::nullopt);
    EXPECT_EQ(SettingCount(), 0);
}

// Covers input that is encoded unexpectedly, too long, too numerous or too large. The expected
// stderr text is compared whole, so an empty string asserts that nothing was reported.
TEST(Settings, HostileFilesLoseNoSettingWithoutAWord) {
    struct Case {
        const char* name;
        std::string file;
        int32_t sheetWidth;
        String outputName;
        std::string err;
    };
    // As Notepad saves "Unicode" (UTF-16 with its byte-order mark), either byte order.
    const auto utf16 = [](const std::u16string& text, bool bigEndian) {
        // The byte-order mark is U+FEFF written in the chosen order.
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        // Goes by 16-bit units, not characters, so the emoji passes through as two surrogates;
        // each reads back as one replacement character.
        for (const char16_t unit : text) {
            const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
            // 'S' is 0053, written as 53 00 in little-endian order and 00 53 in big-endian. The
            // braces build a string of exactly two characters, so a zero byte is kept.
            bytes += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        return bytes;
    };
    // 4294967424 is 2^32 + 128 and would wrap to a plausible 128; $100000080 is the same number.
    // The message names the setting as Sheet Width even when the file says Screen Width. After 501
    // pairs three lines follow, but "no pair" has no '=', so 2 are reported. The 70000-byte line
    // is skipped together with its "= 300", and the line after it still counts. A byte E1 followed
    // by a plain letter is not valid UTF-8, so that text is read as 8-bit.
    const std::vector<Case> cases = {
        {"a UTF-8 byte-order mark is skipped", "\xEF\xBB\xBFSheet Width = 100\n", 100, "Out", ""},
        // A character beyond U+FFFF, which a UTF-8 line could not give either, is two replacement characters.
        {"UTF-16 text, little-endian", utf16(u"Sheet Width = 100\r\nOutput = G\u00e1laxi\u00eb \U0001F30C\r\n", false),
         100, String::FromUtf8Buffer("G\xC3\xA1laxi\xC3\xAB \xEF\xBF\xBD\xEF\xBF\xBD"), ""},
        {"UTF-16 text, big-endian, with no line end at the end", utf16(u"Output = G\u00e1laxi\u00eb\nSheet Width = 100", true),
         100, String::FromUtf8Buffer("G\xC3\xA1laxi\xC3\xAB"), ""},
        {"UTF-8 text is read as UTF-8", "Output = G\xC3\xA1laxi\xC3\xAB\n", 512, String::FromUtf8Buffer("G\xC3\xA1laxi\xC3\xAB"), ""},
        {"other text as 8-bit text", "Output = G\xE1laxi\xEB\n", 512, String::FromCharBuffer("G\xE1laxi\xEB"), ""},
        {"beyond 501 settings the lines not read are counted", Lines("k = v", 501) + "Sheet Width = 100\nSize = 8\nno pair\n",
         512, "Out", "settings.ini: only the first 501 settings are read; 2 more lines with settings were not\n"},
        {"a line longer than 64 KiB is skipped with a word", std::string(70000, 'x') + "= 300\nSheet Width = 100\n", 100,
         "Out", "settings.ini: line 1 is longer than 65536 bytes and was skipped\n"},
        {"a number beyond 32 bits gives the default, not what it wraps to", "Sheet Width = 4294967424\n", 512, "Out",
         "settings.ini: Sheet Width = 4294967424 cannot be used; it is beyond 32 bits; using the default, 512\n"},
        {"so does one written in hexadecimal, under an alias", "Screen Width = $100000080\n", 512, "Out",
         "settings.ini: Sheet Width = $100000080 cannot be used; it is beyond 32 bits; using the default, 512\n"},
        {"the largest 32-bit number is a number", "Sheet Width = 2147483647\n", 2147483647, "Out", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        const RunSettings run = ReadFrom(c.file);
        // Capturing ends before the other checks, so stderr from the read alone is compared.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err);
        EXPECT_EQ(run.sheetWidth, c.sheetWidth);
        EXPECT_EQ(run.outputName, c.outputName);
    }
}

// The name asked for is normalised like a key in the file, so case and extra spaces on either side
// do not matter.
TEST(Settings, LookupsNormaliseTheirAliases) {
    ReadFrom("Sprite Width = 10\nrandom seed = 77\n");
    // The first argument is the default, followed by seven alias places; those not needed hold
    // "-1".
    EXPECT_EQ(GetIntSetting(1, " SPRITE  width ", "-1", "-1", "-1", "-1", "-1", "-1"), 10);
    // The first alias matches nothing, so the second one has to be tried.
    EXPECT_EQ(GetIntSetting(1, "Seed", "Random Seed", "-1", "-1", "-1", "-1", "-1"), 77);
    // No alias matches, so the default comes back unchanged.
    EXPECT_EQ(GetStringSetting("none", "Missing", "-1", "-1", "-1", "-1", "-1", "-1"), String("none"));
}

TEST(Settings, SplittingALine) {
    // The key comes back trimmed and in upper case, the form in which keys are compared.
    EXPECT_EQ(SettingKey("  Sheet Width = 1 "), String("SHEET WIDTH"));
    EXPECT_EQ(SettingValue("  Sheet Width = 1 "), String("1"));
    EXPECT_EQ(SettingKey("= value"), String(""));
    EXPECT_EQ(SettingValue("key ="), String(""));
    // The value runs from the first '=' to the second, and the rest is dropped. With "a == c"
    // nothing lies between the two, so the value is empty.
    EXPECT_EQ(SettingValue("a = b = c"), String("b"));
    EXPECT_EQ(SettingValue("a == c"), String(""));
}

TEST(Settings, ADirectoryNamedLikeTheFileCountsAsAbsent) {
    // Starts without a settings file, leaving the name free for the directory made next.
    InDirectory here(std::nullopt);
    ASSERT_EQ(CreateDir("settings.ini"), 1);
    ReadSettings();
    // The pairs of an earlier test would show here if the read had left them in place.
    EXPECT_EQ(SettingCount(), 0);
}

TEST(Settings, NameSanitisingAndRescaleWords) {
    // The quotes at both ends are removed, while the seven other characters each become '_', so
    // the letters stay apart.
    EXPECT_EQ(SanitiseOutputName("\"a/b\\c;d:e*f?g!h\""), String("a_b_c_d_e_f_g_h"));
    EXPECT_EQ(RescaleModeOf("larger"), RescaleGrow);
    EXPECT_EQ(RescaleModeOf("SHRINK"), RescaleShrink);
    EXPECT_EQ(RescaleModeOf(""), RescaleNone);
    // An unknown word selects no rescaling, although "true" in a file selects growing.
    EXPECT_EQ(RescaleModeOf("yes"), RescaleNone);
}

// Reading lets zero and negative sizes through unchanged; this function is where they are
// replaced. The name passed in appears in the message, and 1 is the smallest size accepted as it
// stands.
TEST(UsableSize, SizesOfZeroOrBelowFallBackToTheDefaultWithOneLine) {
    struct Case {
        int32_t value, expected;
        const char* err;
    };
    const Case cases[] = {
        {0, 512, "settings.ini: Sheet Width = 0 cannot be used; it is not a size; using the default, 512\n"},
        {-3, 512, "settings.ini: Sheet Width = -3 cannot be used; it is not a size; using the default, 512\n"},
        {1, 1, ""},
        {700, 700, ""},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        // The value returned and the line on stderr are checked together: a usable size has to
        // pass without a message.
        EXPECT_EQ(UsableSize(c.value, 512, "Sheet Width"), c.expected);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err);
    }
}

}  // namespace
}  // namespace kestrel
