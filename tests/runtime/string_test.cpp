/*
 * Pins down the behaviour of String, an immutable run of 16-bit code units, and of the free text
 * functions around it. Tables of inputs and expected results cover searching, cutting, case,
 * number parsing and formatting, and conversion to and from byte buffers. Two ways of counting run
 * side by side: the members count from 0 and give -1 for no match, while PositionOf and
 * SubstringAt count from 1. Besides equal content, some tests check with SameInstance whether a
 * result shares its instance with another string, since that is part of the promised behaviour.
 */
#include "runtime/string.h"

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

#include "runtime/errors.h"

namespace kestrel {
namespace {

String Unit(char16_t u) { return String::FromChar(u); }

TEST(String, EveryEmptyResultIsTheSharedEmptyString) {
    const String empty;
    const String ab = "ab";
    // The empty results come from different paths, such as a reversed slice, a trim that leaves
    // nothing and a join of no pieces, and each must give the one shared instance rather than
    // allocate its own.
    for (const String& result : {String(""), String::FromCharArray("x", 0), ab.Slice(3, 1), ab.Slice(1, 1),
                                 String(" \t\r\n").Trim(), String() + String(), ab.Replace("ab", ""),
                                 String().ToUpper(), String::Join(",", {}), SubstringAt(ab, 3)}) {
        EXPECT_TRUE(result.SameInstance(empty)) << '"' << result << '"';
    }
}

TEST(String, CompareOrdersByUnsignedCodeUnitsThenLength) {
    EXPECT_LT(Compare("a", "ab"), 0);
    EXPECT_GT(Compare("b", "ab"), 0);
    EXPECT_EQ(Compare("key", "key"), 0);
    // The result is the difference of the first unequal units, 65535 - 97 = 65438. Taken as a
    // signed 16-bit number, 0xFFFF would be -1 and sort before "a".
    EXPECT_EQ(Compare(Unit(0xFFFF), "a"), 0xFFFF - 'a');  // units compare unsigned
}

TEST(String, ConcatMakesANewString) {
    const String a = "Out", empty;
    EXPECT_EQ(a + "-hd.png", String("Out-hd.png"));
    // Joining with an empty string still allocates, unless both sides are empty. Trim and Replace
    // differ: they return the same instance when they change nothing.
    EXPECT_FALSE((a + empty).SameInstance(a));
    EXPECT_FALSE((empty + a).SameInstance(a));
    EXPECT_EQ(a + empty, a);
}

struct SliceCase {
    const char* s;
    int begin, end;
    const char* expected;
};

TEST(String, SlicePadsWithSpacesOutsideTheString) {
    // The begin is included and the end is not. For "ab" from -1 to 3, places -1 and 2 lie outside
    // and become spaces, giving " ab ". An end at or before the begin gives the empty string.
    const SliceCase cases[] = {
        {"ab", -1, 3, " ab "}, {"ab", 3, 1, ""},  {"ab", 1, 1, ""},     {"abc", 1, 2, "b"},
        {"ab", -3, -1, "  "},  {"ab", 2, 4, "  "}, {"ab", 0, 2, "ab"}, {"", -1, 1, "  "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(String(c.s).Slice(c.begin, c.end), String(c.expected)) << c.s << " " << c.begin << ".." << c.end;
    }
}

TEST(String, FindAndPositionOf) {
    const String kv = "key=value";
    EXPECT_EQ(PositionOf(kv, "="), 4);
    EXPECT_EQ(kv.Find("="), 3);
    EXPECT_EQ(kv.Find("e", 2), 8);
    EXPECT_EQ(kv.Find("e", -5), 1);
    EXPECT_EQ(kv.Find("x"), -1);
    // The sub needs places 5 to 9, but the last unit is at 8.
    EXPECT_EQ(kv.Find("value", 5), -1);  // would not fit
    // Start 3 is index 2; the next e is at index 8, which is position 9.
    EXPECT_EQ(PositionOf(kv, "e", 3), 9);
    EXPECT_EQ(PositionOf(kv, "k", -4), 1);
    EXPECT_TRUE(kv.Contains("y=v"));
    EXPECT_FALSE(kv.Contains("yv"));
    // An empty sub is found at max(start, 1) while start - 1 <= length.
    EXPECT_EQ(PositionOf(kv, "", 0), 1);
    EXPECT_EQ(PositionOf(kv, "", 10), 10);
    EXPECT_EQ(PositionOf(kv, "", 11), 0);
    // Subtracting 1 from the lowest int would overflow, so the start has to be raised to 1 before
    // it is turned into an index.
    EXPECT_EQ(PositionOf(kv, "", std::numeric_limits<int>::min()), 1);
}

// The start counts units from the end. In a string of length 6, start 4 allows a match to begin at
// index 2 or before, so the "abc" at 3 is passed over and the one at 0 is found.
TEST(String, FindLastSearchesBackFromLengthMinusStart) {
    const String s = "abcabc";
    EXPECT_EQ(s.FindLast("abc"), 3);
    EXPECT_EQ(s.FindLast("abc", 3), 3);
    EXPECT_EQ(s.FindLast("abc", 4), 0);
    EXPECT_EQ(s.FindLast("c", 1), 5);
    EXPECT_EQ(s.FindLast("c", 2), 2);
    EXPECT_EQ(s.FindLast("x"), -1);
    EXPECT_EQ(s.FindLast("", 2), 4);
    // 6 - 7 is below 0, so not even an empty sub has a place left.
    EXPECT_EQ(s.FindLast("", 7), -1);
    EXPECT_EQ(s.FindLast("abc", std::numeric_limits<int>::min()), 3);
    EXPECT_EQ(s.FindLast("abcabcd"), -1);
}

TEST(String, StartsAndEndsWith) {
    const String s = "settings.ini";
    EXPECT_TRUE(s.StartsWith("set"));
    EXPECT_TRUE(s.EndsWith(".ini"));
    EXPECT_TRUE(s.StartsWith(""));
    EXPECT_TRUE(s.EndsWith(""));
    EXPECT_FALSE(s.StartsWith("ini"));
    // A suffix longer than the string must be turned down by length before units are compared, or
    // the comparison would begin in front of the string.
    EXPECT_FALSE(String("ini").EndsWith("x.ini"));
}

struct SubstringCase {
    const char* s;
    int pos, size;
    const char* expected;
};

TEST(String, SubstringAtCutsAtTheStartAndPadsNothingWithASize) {
    // With a size, the range is fixed first and then cut to the string: position 0 with size 2
    // covers places 0 and 1, and only place 1 exists, so the result is "a" and not "ab".
    const SubstringCase cases[] = {
        {"key=value", 1, 3, "key"}, {"key=value", 5, -1, "value"}, {"abc", 2, -1, "bc"}, {"abc", 0, 2, "a"},
        {"abc", 3, 5, "c"},         {"abc", 4, -1, ""},            {"abc", -5, 3, ""},   {"abc", 2, 0, ""},
        {"abc", 0, -1, " abc"},  // without a size the range is a plain slice
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SubstringAt(c.s, c.pos, c.size), String(c.expected)) << c.s << " @" << c.pos << " #" << c.size;
    }
}

TEST(String, LeftRightCharsAndAlignment) {
    const String s = "abc";
    EXPECT_EQ(LeftChars(s, 2), String("ab"));
    EXPECT_EQ(LeftChars(s, 5), String("abc"));
    // LeftChars and RightChars limit the count to what is there and never pad. The align functions
    // give exactly the asked width, padding or cutting: LeftAlign keeps the first units and
    // RightAlign the last.
    EXPECT_EQ(LeftChars(s, -1), String());
    EXPECT_EQ(RightChars(s, 2), String("bc"));
    EXPECT_EQ(RightChars(s, 5), String("abc"));
    EXPECT_EQ(RightChars(s, -1), String());
    EXPECT_EQ(LeftAlign(s, 5), String("abc  "));
    EXPECT_EQ(LeftAlign(s, 2), String("ab"));
    EXPECT_EQ(RightAlign(s, 5), String("  abc"));
    EXPECT_EQ(RightAlign(s, 2), String("bc"));
    EXPECT_EQ(RightAlign(s, 0), String());
}

TEST(String, TrimDropsUnitsUpToSpaceOnly) {
    EXPECT_EQ(Trim(" \t key \r\n"), String("key"));
    // Units from 0 to 32 are dropped, control characters included, not only the usual white space.
    EXPECT_EQ(String("\x01x\x1F").Trim(), String("x"));
    EXPECT_EQ(Trim(Unit(0xA0) + "x"), Unit(0xA0) + "x");  // no-break space is not dropped
    const String a = "a";
    EXPECT_TRUE(a.Trim().SameInstance(a));
    EXPECT_TRUE(Trim(a).SameInstance(a));
}

TEST(String, ReplaceIsLeftToRightAndNonOverlapping) {
    struct Case {
        const char *s, *sub, *with, *expected;
    } cases[] = {
        {"aaa", "aa", "b", "ba"},     {"a b c", " ", "", "abc"}, {"abc", "b", "xyz", "axyzc"},
        {"abab", "ab", "ab", "abab"}, {"xax", "x", "yy", "yyayy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Replace(c.s, c.sub, c.with), String(c.expected)) << c.s << " " << c.sub << " " << c.with;
    }
    const String s = "abc";
    // An empty sub matches nothing here, although Find does find one.
    EXPECT_TRUE(s.Replace("", "x").SameInstance(s));
    EXPECT_TRUE(s.Replace("z", "x").SameInstance(s));
}

TEST(String, SplitAndJoin) {
    using Pieces = std::vector<String>;
    // With a separator, empty pieces are kept, even behind the last comma, and an empty string
    // gives one empty piece. With an empty separator, the text is split at runs of white space and
    // empty pieces are dropped, so a blank string gives none.
    EXPECT_EQ(String("a,,b,").Split(","), (Pieces{"a", "", "b", ""}));
    EXPECT_EQ(String("aaa").Split("aa"), (Pieces{"", "a"}));
    EXPECT_EQ(String("").Split(","), (Pieces{""}));
    EXPECT_EQ(String("  one\ttwo \n three ").Split(""), (Pieces{"one", "two", "three"}));
    EXPECT_EQ(String(" \t ").Split(""), Pieces{});
    EXPECT_EQ(String::Join(", ", {"a", "b", "c"}), String("a, b, c"));
    EXPECT_EQ(String::Join(", ", {"a"}), String("a"));
}

TEST(String, CaseConversionOfAsciiAndLatin1) {
    EXPECT_EQ(ToUpper("Key = Value 9"), String("KEY = VALUE 9"));
    EXPECT_EQ(ToLower("Key = Value 9"), String("key = value 9"));
    // U+00DF has no one-to-one upper case.
    EXPECT_EQ(ToUpper(String(u"stra\u00DFe")), String(u"STRA\u00DFE"));
    const String upper = "ABC";
    EXPECT_FALSE(upper.ToUpper().SameInstance(upper));  // a new string even when nothing changes
}

TEST(String, CaseTablesHoldTheTellingRows) {
    // The two directions are not inverses. U+01C4 and U+01C6 both go to the title-case U+01C5, and
    // U+03C2 shares its capital with the ordinary sigma. Rows that map to themselves check units
    // that must stay as they are, such as the division sign among the Latin-1 letters.
    const std::pair<char16_t, char16_t> upper[] = {
        {0x00B5, 0x039C}, {0x00FF, 0x0178}, {0x0131, 0x0049}, {0x017F, 0x0053}, {0x01C4, 0x01C5},
        {0x01C6, 0x01C5}, {0x01C7, 0x01C8}, {0x03C2, 0x03A3}, {0x1E9B, 0x1E60}, {0x1FBE, 0x0399},
        {0xFF5A, 0xFF3A}, {0x00DF, 0x00DF}, {0x00F7, 0x00F7}, {0x01C5, 0x01C5}, {0x00B4, 0x00B4},
    };
    for (const auto& [from, to] : upper) {
        EXPECT_EQ(ToUpper(Unit(from)), Unit(to)) << std::hex << "U+" << int(from);
    }
    const std::pair<char16_t, char16_t> lower[] = {
        {0x00C0, 0x00E0}, {0x0130, 0x0069}, {0x01C4, 0x01C6}, {0x01C5, 0x01C6}, {0x03F4, 0x03B8},
        {0x1E9E, 0x00DF}, {0x2126, 0x03C9}, {0x212A, 0x006B}, {0x212B, 0x00E5}, {0xFF3A, 0xFF5A},
        {0x00D7, 0x00D7}, {0x00B5, 0x00B5},
    };
    for (const auto& [from, to] : lower) {
        EXPECT_EQ(ToLower(Unit(from)), Unit(to)) << std::hex << "U+" << int(from);
    }
}

TEST(String, CaseTablesHold965UpperAnd957LowerPairs) {
    // Every table row changes its unit, and units below the table starts change
    // only within a-z / A-Z, so counting the changed units counts the rows.
    int upper = 0, lower = 0;
    // The counter is an int because a char16_t would wrap from 0xFFFF to 0 and the loop would not
    // end. Each comparison adds 1 when the unit changed.
    for (int u = 0xB5; u <= 0xFFFF; ++u) upper += ToUpper(Unit(char16_t(u))) != Unit(char16_t(u));
    for (int u = 0xC0; u <= 0xFFFF; ++u) lower += ToLower(Unit(char16_t(u))) != Unit(char16_t(u));
    EXPECT_EQ(upper, 965);
    EXPECT_EQ(lower, 957);
    for (int u = 0; u < 0xB5; ++u) {
        const bool letter = u >= 'a' && u <= 'z';
        EXPECT_EQ(ToUpper(Unit(char16_t(u))), Unit(char16_t(letter ? u - 32 : u))) << u;
    }
}

struct IntCase {
    const char* text;
    int64_t expected;
};

// The order is white space, one optional sign, an optional $ for hexadecimal or % for binary, then
// digits up to the first unit that does not fit. So "%102" gives binary 10, which is 2, and "0x10"
// stops at the x with 0. Too large a value keeps its low 32 bits: 4294967297 is 2^32 + 1 and gives
// 1.
TEST(String, ToIntTakesTheValidPrefixAndWraps) {
    const IntCase cases[] = {
        {" 12abc", 12},   {"$ff", 255},       {"$FF", 255},   {"%101", 5},          {"-$10", -16},
        {"0x10", 0},      {"1e3", 1},         {"+-5", 0},     {"- 5", 0},           {"", 0},
        {"-", 0},         {"+", 0},           {"  42", 42},   {"4 2", 4},           {"\t\n\v\f\r7", 7},
        {"%102", 2},      {"$", 0},           {"+17", 17},    {"-2147483648", INT32_MIN},
        {"2147483648", INT32_MIN},            {"4294967297", 1}, {"$FFFFFFFF", -1}, {"-%1", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(String(c.text).ToInt(), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(String(u"\u00A05").ToInt(), 0);  // only 9-13 and 32 are skipped
}

TEST(String, ToIntInRangeRefusesWhatToIntWraps) {
    // An empty result means the number does not fit, not that digits are absent: "" and "-" still
    // give 0. "$FFFFFFFF" counts as 4294967295 and is refused, where ToInt gives -1.
    const std::pair<const char*, std::optional<int32_t>> cases[] = {
        {"2147483647", INT32_MAX},  {"-2147483648", INT32_MIN}, {"$7FFFFFFF", INT32_MAX}, {"-%1", -1},
        {" 12abc", 12},             {"", 0},                    {"-", 0},
        {"2147483648", std::nullopt}, {"-2147483649", std::nullopt}, {"4294967424", std::nullopt},
        {"$FFFFFFFF", std::nullopt},  {"%100000000000000000000000000000000", std::nullopt},
        {"99999999999999999999999999", std::nullopt},   // wraps past 64 bits too
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(String(text).ToIntInRange(), expected) << '"' << text << '"';
}

TEST(String, ToLongUsesSixtyFourBits) {
    // The third row is 2^63, one more than the largest value, and wraps to the lowest.
    const IntCase cases[] = {
        {"2147483648", 2147483648LL},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", INT64_MIN},
        {"$7FFFFFFFFFFFFFFF", INT64_MAX},
        {" -12x", -12},
    };
    for (const auto& c : cases) EXPECT_EQ(String(c.text).ToLong(), c.expected) << '"' << c.text << '"';
}

TEST(String, ToDoubleAndToFloat) {
    EXPECT_EQ(String(" 2.5e2xyz").ToDouble(), 250.0);
    EXPECT_EQ(String("-.5").ToDouble(), -0.5);
    EXPECT_EQ(String("abc").ToDouble(), 0.0);
    EXPECT_EQ(String("0.1").ToFloat(), 0.1f);
    // The text is cut to bytes before parsing, so the dotless i, 0x131, becomes 0x31 and the
    // parser sees "15".
    EXPECT_EQ((Unit(0x0131) + "5").ToDouble(), 15.0);  // U+0131 keeps its low byte, the digit 1
}

TEST(String, NumberTexts) {
    // Floats get nine significant digits and doubles seventeen, enough to read the same value
    // back, and trailing zeros are kept. Hexadecimal and binary texts show the bit pattern at full
    // width, so -1 is eight Fs.
    struct Case {
        String actual;
        const char* expected;
    } cases[] = {
        {String::FromInt(0), "0"},
        {String::FromInt(-42), "-42"},
        {String::FromInt(INT32_MAX), "2147483647"},
        {String::FromInt(INT32_MIN), "-2147483648"},
        {String::FromLong(INT64_MIN), "-9223372036854775808"},
        {String::FromLong(1234567890123LL), "1234567890123"},
        {String::FromFloat(0.1f), "0.100000001"},
        {String::FromFloat(1.0f), "1.00000000"},
        {String::FromDouble(0.5), "0.50000000000000000"},
        {String::FromDouble(1.0), "1.0000000000000000"},
        {String::FromDouble(-1e300), "-1.0000000000000001e+300"},
        {HexText(255), "000000FF"},
        {HexText(-1), "FFFFFFFF"},
        {BinaryText(5), "00000000000000000000000000000101"},
        {HexText64(0x123456789ABCDEF0LL), "123456789ABCDEF0"},
        {BinaryText64(INT64_MIN), "1000000000000000000000000000000000000000000000000000000000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, String(c.expected));
}

TEST(TruncateToInt, TruncatesTowardZeroAndMapsTheRestToIntMin) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A C++ cast of a value that does not fit after truncation is undefined, so the range must be
    // checked first. 2147483647.9 still fits, as it is cut to 2147483647. INT32_MIN is therefore
    // both a proper result and the answer for numbers out of range, infinities and NaN.
    const std::pair<double, int32_t> cases[] = {
        {2.9, 2},           {-2.9, -2},         {0.5, 0},         {-0.5, 0},
        {1.5, 1},           {-1.5, -1},         {2147483647.0, INT32_MAX},
        {2147483647.9, INT32_MAX},              {-2147483648.0, INT32_MIN},
        {-2147483648.9, INT32_MIN},             {2147483648.0, INT32_MIN},
        {1e10, INT32_MIN},  {-1e10, INT32_MIN}, {nan, INT32_MIN}, {inf, INT32_MIN}, {-inf, INT32_MIN},
    };
    for (const auto& [x, expected] : cases) EXPECT_EQ(TruncateToInt(x), expected) << x;
}

TEST(String, SmallConstructors) {
    // Only the low 16 bits count: 0x10042 becomes B and -1 becomes U+FFFF.
    const int32_t values[] = {0x41, 0x10042, -1};
    EXPECT_EQ(String::FromIntArray(values, 3), String(u"AB\uFFFF"));
    EXPECT_EQ(String::FromChar(0x10041), String("A"));
    EXPECT_EQ(FirstCodeUnit(Unit(0xFFFF)), 0xFFFF);
    // -1 cannot be confused with a unit, because units come back as 0 to 65535.
    EXPECT_EQ(FirstCodeUnit(String()), -1);
    // An array with a length keeps an embedded NUL as an ordinary unit.
    EXPECT_EQ(String::FromCharArray("a\0b", 3).Length(), 3);
    EXPECT_EQ(String::FromCharBuffer("\xE9"), Unit(0xE9));
    EXPECT_EQ(String::FromCodeUnits(u"abc", 2), String("ab"));
    EXPECT_EQ(String::FromCodeUnits(nullptr, 2), String());
    EXPECT_EQ(String::FromCharArray("abc", -1), String());
}

TEST(StringBuffers, CharBufferCutsUnitsToEightBits) {
    // U+0142 keeps only 0x42, so characters above U+00FF are lost here; the UTF-8 buffer is the
    // form that keeps them.
    const std::string bytes = (String("A") + Unit(0x0142) + Unit(0xE9)).ToCharBuffer();
    EXPECT_EQ(bytes, std::string("A\x42\xE9"));
    EXPECT_EQ(bytes.c_str()[bytes.size()], '\0');
    EXPECT_EQ(String("ab").ToWideBuffer(), std::u16string(u"ab"));
}

TEST(StringBuffers, Utf8EncodesEachUnitOnItsOwn) {
    EXPECT_EQ(String(u"a\u00E9\u20AC").ToUtf8Buffer(), std::string("a\xC3\xA9\xE2\x82\xAC"));
    // A surrogate pair becomes two three-byte sequences.
    EXPECT_EQ(String(u"\U0001F600").ToUtf8Buffer(), std::string("\xED\xA0\xBD\xED\xB8\x80"));
    // The values sit at the edges of the one-, two- and three-byte forms, along with a lone
    // surrogate, which must survive too. A zero is left out because the buffer is read back as a C
    // string and would end there.
    const String roundTrip = String::FromIntArray(std::vector<int32_t>{0x7F, 0x80, 0x7FF, 0x800, 0xD800, 0xFFFF}.data(), 6);
    EXPECT_EQ(String::FromUtf8Buffer(roundTrip.ToUtf8Buffer().c_str()), roundTrip);
}

TEST(StringBuffers, FromUtf8Buffer) {
    struct Case {
        const char* bytes;
        std::u16string expected;
    } cases[] = {
        {"a\xC3\xA9\xE2\x82\xAC", u"a\u00E9\u20AC"},
        {"\xF0\x8F\xBF\xBF", u"\uFFFF"},           // a four-byte form of a BMP unit is accepted
        {"\xC3\x41", u"\u00C1"},                   // continuation bytes are not checked
        {"\x80\x80", std::u16string(1, u'\0')},
        {"ab\xC3", u"ab"},                         // sequences cut short by the end are dropped
        {"ab\xE2\x82", u"ab"},
        {"ab\xF0\x8F\xBF", u"ab"},
        {"ab\xF4", u"ab"},
        {"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(String::FromUtf8Buffer(c.bytes), String(c.expected)) << c.bytes;
    }
    EXPECT_EQ(String::FromUtf8Buffer(nullptr), String());
}

TEST(StringBuffers, FromUtf8BufferStopsAtTheTerminatorOfAHeapBuffer) {
    // Exactly sized heap copies, so AddressSanitizer sees any read past the 0.
    for (const char* text : {"\xC3", "x\xE2\x82", "\xF0", "\xF0\x8F", "\xEF"}) {
        const size_t size = std::char_traits<char>::length(text) + 1;
        std::unique_ptr<char[]> copy(new char[size]);
        std::copy(text, text + size, copy.get());
        // Only the row starting with x holds a complete character; the others decode to nothing.
        EXPECT_LE(String::FromUtf8Buffer(copy.get()).Length(), 1);
    }
}

TEST(StringBuffers, FromUtf8BufferRejectsCodePointsAboveTheBmp) {
    // F0 90 80 80 is U+10000, the first value that does not fit in one unit. It is refused rather
    // than split into a surrogate pair, so four-byte text written elsewhere cannot be read this
    // way.
    for (const char* bytes : {"\xF0\x9F\x98\x80", "\xF1\x80\x80\x80", "\xF0\x90\x80\x80"}) {
        try {
            String::FromUtf8Buffer(bytes);
            // This records the failure without leaving the test, so the remaining sequences are
            // still tried.
            ADD_FAILURE() << "no error for " << bytes;
        } catch (const TRuntimeException& error) {
            EXPECT_EQ(error.ToString(), String(ErrorText::OutOfUcs2Range));
        }
    }
}

}  // namespace
}  // namespace kestrel
