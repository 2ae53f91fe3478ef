/*
 * Builds, searches, converts and formats text held as immutable runs of 16-bit code units behind a
 * shared pointer. An operation that changes text fills a fresh std::u16string and passes it to the
 * u16string constructor, where MakeUnits swaps an empty result for one shared block. Char, wide,
 * UTF-8 and number conversions take the same route. Slicing and aligning meet in SliceUnits,
 * integer parsing in ParseInteger. Member functions count positions from 0, while PositionOf and
 * SubstringAt count from 1 and translate.
 */
#include "runtime/string.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <stdexcept>

#include "runtime/errors.h"

namespace kestrel {

namespace {

using Units = std::shared_ptr<const std::u16string>;

// Declared ahead of the include because the case tables are arrays of this type; from is the
// search key, to its replacement.
struct CasePair {
    char16_t from;
    char16_t to;
};

#include "runtime/case_tables.inc"

// The one shared empty string; never released.
const Units& EmptyUnits() {
    // Created on first use and never deleted, so strings built during static initialization or
    // still used at exit find it alive.
    static const Units* empty = new Units(std::make_shared<const std::u16string>());
    return *empty;
}

// Empty text costs no allocation of its own, whichever route produced it.
Units MakeUnits(std::u16string units) {
    if (units.empty()) return EmptyUnits();
    return std::make_shared<const std::u16string>(std::move(units));
}

// A String's length is a 32-bit count; a result that would be longer cannot exist.
size_t CheckedLength(int64_t length) {
    // Callers add up lengths in 64 bits and check here before allocating, so an oversized sum
    // throws instead of wrapping to a small size.
    if (length > INT32_MAX) throw std::length_error("String longer than 2147483647 code units");
    return static_cast<size_t>(length);
}

// Positions come in as 64-bit values so that callers may form length - n and
// pos - 1 without overflowing.
String SliceUnits(const String& s, int64_t begin, int64_t end) {
    if (end - begin <= 0) return String();
    // The result starts as spaces and only the part overlapping s is copied in, so positions
    // outside the text come out as padding. Slicing "abcd" from -2 to 3 gives five units: two
    // spaces, then "abc".
    std::u16string out(CheckedLength(end - begin), u' ');
    const int64_t from = std::max<int64_t>(begin, 0);
    const int64_t to = std::min<int64_t>(end, s.Length());
    for (int64_t i = from; i < to; ++i) out[static_cast<size_t>(i - begin)] = s[static_cast<int>(i)];
    return String(std::move(out));
}

// Binary search, so the pairs must be sorted by ascending from. A unit without an entry comes back
// unchanged.
char16_t LookUpCase(const CasePair* first, const CasePair* last, char16_t unit) {
    const CasePair* found =
        std::lower_bound(first, last, unit, [](const CasePair& pair, char16_t u) { return pair.from < u; });
    return found != last && found->from == unit ? found->to : unit;
}

bool IsSpaceUnit(char16_t u) { return u == 32 || (u >= 9 && u <= 13); }

// Digits of a number text in 32 or 64 bits; unsigned arithmetic wraps the way
// two's-complement accumulation is meant to. inInt32, when asked, says whether
// the number lies in the range of a signed 32-bit integer, so that a caller can
// tell a wrapped value from a real one.
template <class Unsigned>
Unsigned ParseInteger(std::u16string_view text, bool* inInt32 = nullptr) {
    // Set before the early returns, so blank text or a lone sign counts as an in-range 0.
    if (inInt32) *inInt32 = true;
    size_t i = 0;
    while (i < text.size() && IsSpaceUnit(text[i])) ++i;
    if (i == text.size()) return 0;
    bool negative = false;
    if (text[i] == u'+' || text[i] == u'-') {
        negative = text[i] == u'-';
        if (++i == text.size()) return 0;
    }
    unsigned base = 10;
    // A prefix after the sign picks the base: "%101" is 5, "$1F" is 31, "-$10" is -16.
    if (text[i] == u'%') {
        base = 2;
        ++i;
    } else if (text[i] == u'$') {
        base = 16;
        ++i;
    }
    Unsigned value = 0;
    uint64_t magnitude = 0;   // held at 2^32 once beyond it, so that it never wraps
    for (; i < text.size(); ++i) {
        const char16_t u = text[i];
        unsigned digit;
        if (u >= u'0' && u <= u'9') digit = u - u'0';
        else if (u >= u'A' && u <= u'F') digit = u - u'A' + 10;
        else if (u >= u'a' && u <= u'f') digit = u - u'a' + 10;
        else break;
        // Letters pass the test above in every base and are stopped here, so "12A" reads as 12 in
        // decimal.
        if (digit >= base) break;
        value = value * base + digit;
        // Runs beside value, which may wrap. For "4294967297" a 32-bit value ends at 1, while
        // magnitude stops at 2^32 and shows that the number did not fit.
        magnitude = std::min<uint64_t>(magnitude * base + digit, uint64_t{1} << 32);
    }
    // The negative side reaches one further: "-2147483648" is in range, "2147483648" is not.
    if (inInt32) *inInt32 = magnitude <= (negative ? 0x80000000u : 0x7FFFFFFFu);
    return negative ? static_cast<Unsigned>(0 - value) : value;
}

template <class Unsigned>
String DecimalText(bool negative, Unsigned magnitude) {
    // Room for the 20 digits of the largest 64-bit magnitude and a sign. Digits are written from
    // the back, since the lowest comes first.
    char16_t digits[24];
    char16_t* p = digits + sizeof digits / sizeof digits[0];
    // Tests after the first digit so that zero yields "0" and not an empty text.
    do {
        *--p = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) *--p = u'-';
    return String::FromCodeUnits(p, static_cast<int>(digits + sizeof digits / sizeof digits[0] - p));
}

String FormattedText(const char* format, double value) {
    char text[72];
    std::snprintf(text, sizeof text, format, value);
    return String::FromCharBuffer(text);
}

// Takes bits binary digits per character from the low end; count fixes the width, so leading zeros
// stay and higher bits are dropped. 255 with 4 bits and 8 places gives "000000FF".
String DigitsText(uint64_t value, int bits, int count) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string out(static_cast<size_t>(count), u'0');
    for (int i = count - 1; i >= 0; --i, value >>= bits) {
        out[static_cast<size_t>(i)] = kDigits[value & ((1u << bits) - 1)];
    }
    return String(std::move(out));
}

}  // namespace

String::String() noexcept : units_(EmptyUnits()) {}

String::String(const char* bytes) : String(FromCharBuffer(bytes)) {}

String::String(const char16_t* units) : String(FromWideBuffer(units)) {}

String::String(std::u16string units) : units_(MakeUnits(std::move(units))) {}

// Orders by code unit value, not by language rules. When one text is a prefix of the other the
// shorter sorts first: "ab" against "abc" gives -1.
int String::Compare(const String& other) const noexcept {
    const int n = std::min(Length(), other.Length());
    for (int i = 0; i < n; ++i) {
        const int a = (*this)[i], b = other[i];
        if (a != b) return a - b;
    }
    return Length() - other.Length();
}

int String::Find(const String& sub, int start) const noexcept {
    if (start < 0) start = 0;
    // Added in 64 bits because a start near the int limit would overflow. Past this test an empty
    // sub is found at start itself, even at the very end.
    if (static_cast<int64_t>(start) + sub.Length() > Length()) return -1;
    if (sub.IsEmpty()) return start;
    const auto found = View().find(sub.View(), static_cast<size_t>(start));
    return found == std::u16string_view::npos ? -1 : static_cast<int>(found);
}

int String::FindLast(const String& sub, int start) const noexcept {
    // start counts back from the end and limits where a match may begin, not where it ends. In
    // "abcabc", looking for "abc" with start 0 tries from min(6, 3) = 3 and finds 3; start 4 tries
    // from min(2, 3) = 2 and finds 0.
    const int64_t candidate = std::min<int64_t>(static_cast<int64_t>(Length()) - start, Length() - sub.Length());
    if (candidate < 0) return -1;
    if (sub.IsEmpty()) return static_cast<int>(candidate);
    const auto found = View().rfind(sub.View(), static_cast<size_t>(candidate));
    return found == std::u16string_view::npos ? -1 : static_cast<int>(found);
}

bool String::StartsWith(const String& operand) const noexcept {
    return operand.Length() <= Length() && View().substr(0, static_cast<size_t>(operand.Length())) == operand.View();
}

bool String::EndsWith(const String& operand) const noexcept {
    // The length test must come first: a negative difference would turn into a huge offset, and
    // the exception from substr would end the program in this noexcept function.
    return operand.Length() <= Length() &&
           View().substr(static_cast<size_t>(Length() - operand.Length())) == operand.View();
}

bool String::Contains(const String& sub) const noexcept { return Find(sub, 0) != -1; }

String String::Slice(int begin, int end) const { return SliceUnits(*this, begin, end); }

// Strips every unit up to 32, control characters included, which is wider than the blanks
// IsSpaceUnit skips before a number.
String String::Trim() const {
    int begin = 0, end = Length();
    while (begin < end && (*this)[begin] <= 32) ++begin;
    while (end > begin && (*this)[end - 1] <= 32) --end;
    if (begin == 0 && end == Length()) return *this;
    return String(std::u16string(View().substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin))));
}

String String::Replace(const String& sub, const String& with) const {
    // An empty sub is found at every position without moving forward, so the loops below would not
    // end.
    if (sub.IsEmpty()) return *this;
    int count = 0;
    // A first pass counts matches so the exact length can be checked and reserved. Both passes
    // resume behind each match, so matches do not overlap and inserted text is not searched: "aaa"
    // with "aa" replaced by "b" gives "ba".
    for (int p = Find(sub, 0); p >= 0; p = Find(sub, p + sub.Length())) ++count;
    if (count == 0) return *this;
    std::u16string out;
    out.reserve(CheckedLength(Length() + static_cast<int64_t>(with.Length() - sub.Length()) * count));
    int from = 0;
    for (int p = Find(sub, 0); p >= 0; p = Find(sub, p + sub.Length())) {
        out.append(View().substr(static_cast<size_t>(from), static_cast<size_t>(p - from))).append(with.View());
        from = p + sub.Length();
    }
    out.append(View().substr(static_cast<size_t>(from)));
    return String(std::move(out));
}

String String::ToUpper() const {
    std::u16string out(View());
    for (char16_t& u : out) {
        // Up to 0xB4 only a to z change, without a table search. Each unit maps to exactly one
        // unit, so the length never changes.
        if (u <= 0xB4) {
            if (u >= u'a' && u <= u'z') u = static_cast<char16_t>(u - 32);
        } else {
            u = LookUpCase(std::begin(kUpperCasePairs), std::end(kUpperCasePairs), u);
        }
    }
    return String(std::move(out));
}

String String::ToLower() const {
    std::u16string out(View());
    for (char16_t& u : out) {
        // The direct range reaches further than in ToUpper: the table is consulted from 0xC0 on.
        if (u <= 0xBF) {
            if (u >= u'A' && u <= u'Z') u = static_cast<char16_t>(u + 32);
        } else {
            u = LookUpCase(std::begin(kLowerCasePairs), std::end(kLowerCasePairs), u);
        }
    }
    return String(std::move(out));
}

std::vector<String> String::Split(const String& separator) const {
    std::vector<String> pieces;
    // Without a separator, runs of units up to 32 divide the text and no empty pieces arise; blank
    // text gives an empty vector.
    if (separator.IsEmpty()) {
        int i = 0;
        while (i < Length()) {
            while (i < Length() && (*this)[i] <= 32) ++i;
            const int begin = i;
            while (i < Length() && (*this)[i] > 32) ++i;
            if (i > begin) pieces.push_back(Slice(begin, i));
        }
        return pieces;
    }
    int from = 0;
    for (int p = Find(separator, 0); p >= 0; p = Find(separator, from)) {
        pieces.push_back(Slice(from, p));
        from = p + separator.Length();
    }
    // The rest after the last separator is added even when empty, so n separators give n + 1
    // pieces: ",a," becomes "", "a", "".
    pieces.push_back(Slice(from, Length()));
    return pieces;
}

// Wraps modulo 2^32 instead of failing: "4294967295" gives -1.
int32_t String::ToInt() const noexcept { return static_cast<int32_t>(ParseInteger<uint32_t>(View())); }

// Empty only when the number is too large or too small; text without digits still gives 0, as in
// ToInt.
std::optional<int32_t> String::ToIntInRange() const noexcept {
    bool inInt32 = false;
    const auto value = static_cast<int32_t>(ParseInteger<uint32_t>(View(), &inInt32));
    return inInt32 ? std::optional<int32_t>(value) : std::nullopt;
}

int64_t String::ToLong() const noexcept { return static_cast<int64_t>(ParseInteger<uint64_t>(View())); }

float String::ToFloat() const { return static_cast<float>(ToDouble()); }

// atof reads the longest numeric start of the text and gives 0 when there is none.
double String::ToDouble() const { return std::atof(ToCharBuffer().c_str()); }

std::string String::ToCharBuffer() const {
    std::string out(static_cast<size_t>(Length()), '\0');
    // Keeps the low byte of each unit, so units up to 255 survive a round trip through
    // FromCharArray and higher ones do not.
    for (int i = 0; i < Length(); ++i) out[static_cast<size_t>(i)] = static_cast<char>((*this)[i] & 0xFF);
    return out;
}

std::u16string String::ToWideBuffer() const { return std::u16string(View()); }

std::string String::ToUtf8Buffer() const {
    std::string out;
    out.reserve(static_cast<size_t>(Length()));
    // Each unit is encoded on its own, so a surrogate pair becomes two three-byte sequences.
    // U+20AC gives E2 82 AC.
    for (char16_t u : View()) {
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

String String::FromChar(int32_t code) {
    // Keeps the low 16 bits: 65601 (0x10041) gives "A".
    const char16_t unit = static_cast<char16_t>(code);
    return FromCodeUnits(&unit, 1);
}

String String::FromInt(int32_t value) {
    // Negated as unsigned, because the magnitude of -2147483648 does not fit a signed 32-bit
    // integer.
    return DecimalText(value < 0, value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value));
}

String String::FromLong(int64_t value) {
    return DecimalText(value < 0, value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value));
}

// Nine significant digits are enough to get the same float back; the # flag keeps the point and
// trailing zeros, so 1 prints as "1.00000000".
String String::FromFloat(float value) { return FormattedText("%#.9g", static_cast<double>(value)); }

String String::FromDouble(double value) { return FormattedText("%#.17g", value); }

String String::FromCharBuffer(const char* bytes) {
    if (!bytes) return String();
    return FromCharArray(bytes, static_cast<int>(std::char_traits<char>::length(bytes)));
}

String String::FromCharArray(const char* bytes, int count) {
    if (!bytes || count <= 0) return String();
    std::u16string units(static_cast<size_t>(count), u'\0');
    // Through unsigned char, since a signed char would extend its sign: byte 0xE9 must become
    // 0x00E9, not 0xFFE9.
    for (int i = 0; i < count; ++i) units[static_cast<size_t>(i)] = static_cast<unsigned char>(bytes[i]);
    return String(std::move(units));
}

String String::FromWideBuffer(const char16_t* units) {
    if (!units) return String();
    return FromCodeUnits(units, static_cast<int>(std::char_traits<char16_t>::length(units)));
}

String String::FromCodeUnits(const char16_t* units, int count) {
    if (!units || count <= 0) return String();
    return String(std::u16string(units, static_cast<size_t>(count)));
}

String String::FromUtf8Buffer(const char* bytes) {
    if (!bytes) return String();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    std::u16string units;
    // Takes the continuation bytes of one sequence, stopping at the terminating 0.
    unsigned b[3];
    auto take = [&p, &b](int count) {
        for (int i = 0; i < count; ++i) {
            if (*p == 0) return false;
            b[i] = *p++;
        }
        return true;
    };
    while (*p) {
        const unsigned lead = *p++;
        if (lead < 0x80) {
            units += static_cast<char16_t>(lead);
        } else if (lead < 0xE0) {
            if (!take(1)) break;  // a sequence cut short by the end is dropped
            units += static_cast<char16_t>(((lead & 0x1F) << 6) | (b[0] & 0x3F));
        } else if (lead < 0xF0) {
            if (!take(2)) break;
            // The cast to 16 bits discards the marker bits of the lead byte: 0xE2 << 12 is
            // 0xE2000, which leaves 0x2000.
            units += static_cast<char16_t>((lead << 12) | ((b[0] & 0x3F) << 6) | (b[1] & 0x3F));
        } else {
            if (!take(3)) break;
            // These are bits 16 to 20 of the code point. If any is set the value exceeds 0xFFFF
            // and cannot be held in one unit.
            if ((lead & 7) != 0 || (b[0] & 0x30) != 0) RaiseRuntimeError(ErrorText::OutOfUcs2Range);
            units += static_cast<char16_t>(((b[0] & 0x0F) << 12) | ((b[1] & 0x3F) << 6) | (b[2] & 0x3F));
        }
    }
    return String(std::move(units));
}

String String::FromIntArray(const int32_t* values, int count) {
    if (!values || count <= 0) return String();
    std::u16string units(static_cast<size_t>(count), u'\0');
    for (int i = 0; i < count; ++i) units[static_cast<size_t>(i)] = static_cast<char16_t>(values[i]);
    return String(std::move(units));
}

String String::Join(const String& separator, const std::vector<String>& parts) {
    // Must precede the size() - 1 below, which would wrap for an empty vector.
    if (parts.empty()) return String();
    int64_t length = static_cast<int64_t>(separator.Length()) * static_cast<int64_t>(parts.size() - 1);
    for (const String& part : parts) length += part.Length();
    std::u16string out;
    out.reserve(CheckedLength(length));
    for (size_t i = 0; i < parts.size(); ++i) {
        // Empty parts keep their separators: "a", "", "b" joined with "," is "a,,b".
        if (i > 0) out.append(separator.View());
        out.append(parts[i].View());
    }
    return String(std::move(out));
}

String operator+(const String& a, const String& b) {
    std::u16string out;
    out.reserve(CheckedLength(static_cast<int64_t>(a.Length()) + b.Length()));
    out.append(a.View()).append(b.View());
    return String(std::move(out));
}

std::ostream& operator<<(std::ostream& out, const String& s) { return out << s.ToUtf8Buffer(); }

int PositionOf(const String& s, const String& sub, int start) noexcept {
    // Shifts between counting from 1 and from 0; the final + 1 also turns Find's -1 into 0 for
    // "not found". A start below 1 searches from the beginning.
    return s.Find(sub, start > 0 ? start - 1 : 0) + 1;
}

String SubstringAt(const String& s, int pos, int size) {
    if (pos > s.Length()) return String();
    int64_t a = static_cast<int64_t>(pos) - 1;
    // A negative size means everything up to the end.
    if (size < 0) return SliceUnits(s, a, s.Length());
    int64_t count = size;
    // Places before the first character use up size: pos -1 with size 4 gives a = -2, so count
    // drops to 2 and the first two characters remain.
    if (a < 0) {
        count += a;
        a = 0;
    }
    const int64_t end = std::min<int64_t>(a + count, s.Length());
    return SliceUnits(s, a, end);
}

// -1 lies outside the range of a code unit, so empty text differs from one starting with a zero
// unit.
int32_t FirstCodeUnit(const String& s) noexcept { return s.IsEmpty() ? -1 : s[0]; }

// Capping n at the length keeps SliceUnits from padding, unlike LeftAlign.
String LeftChars(const String& s, int n) { return SliceUnits(s, 0, std::min(n, s.Length())); }

String RightChars(const String& s, int n) {
    return SliceUnits(s, static_cast<int64_t>(s.Length()) - std::min(n, s.Length()), s.Length());
}

// Always n units wide: "ab" at 4 gets two spaces behind it, longer text loses its end.
String LeftAlign(const String& s, int n) { return SliceUnits(s, 0, n); }

// For text shorter than n the begin is negative, which puts the padding in front; longer text
// keeps its last n units.
String RightAlign(const String& s, int n) { return SliceUnits(s, static_cast<int64_t>(s.Length()) - n, s.Length()); }

String HexText(int32_t value) { return DigitsText(static_cast<uint32_t>(value), 4, 8); }

String BinaryText(int32_t value) { return DigitsText(static_cast<uint32_t>(value), 1, 32); }

String HexText64(int64_t value) { return DigitsText(static_cast<uint64_t>(value), 4, 16); }

String BinaryText64(int64_t value) { return DigitsText(static_cast<uint64_t>(value), 1, 64); }

String PlatformText(const char* utf8) {
    try {
        return String::FromUtf8Buffer(utf8);
    } catch (const TCoreException&) {
        // Starts over from the first byte, one character per byte, so nothing of the abandoned
        // UTF-8 decoding remains.
        return String::FromCharBuffer(utf8);
    }
}

}  // namespace kestrel
