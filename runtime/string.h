// String: the immutable UTF-16 text type of the whole system, with its search,
// slicing, trimming, replacing, case folding and number conversions.
//
// A String is a cheap handle to a shared, never-changing array of code units.
// Operations return new Strings, or the operand itself where the result would be
// equal (SameInstance tells the two apart). Every empty result is the one shared
// empty string. Positions are 0-based in member operations; the free functions
// PositionOf and SubstringAt are 1-based; positions outside the string never fail,
// they give the empty string or space padding. Characters are compared by code
// unit: no normalisation, no locale. Nothing here allocates per character. A
// result longer than 2147483647 units cannot exist and throws std::length_error.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

class String {
public:
    String() noexcept;                 // the shared empty string
    String(const char* bytes);         // one code unit per byte (0-255); null gives empty
    String(const char16_t* units);     // zero-terminated UTF-16; null gives empty
    explicit String(std::u16string units);

    int Length() const noexcept { return static_cast<int>(units_->size()); }
    bool IsEmpty() const noexcept { return units_->empty(); }
    const char16_t* Data() const noexcept { return units_->data(); }
    std::u16string_view View() const noexcept { return *units_; }
    // Code unit i; i must lie in 0 .. Length() - 1.
    char16_t operator[](int i) const noexcept { return (*units_)[static_cast<size_t>(i)]; }
    bool SameInstance(const String& other) const noexcept { return units_ == other.units_; }

    String ToString() const { return *this; }
    int Compare(const String& other) const noexcept;
    int Find(const String& sub, int start = 0) const noexcept;
    int FindLast(const String& sub, int start = 0) const noexcept;
    bool StartsWith(const String& operand) const noexcept;
    bool EndsWith(const String& operand) const noexcept;
    bool Contains(const String& sub) const noexcept;
    String Slice(int begin, int end) const;
    String Trim() const;
    String Replace(const String& sub, const String& with) const;
    String ToUpper() const;
    String ToLower() const;
    std::vector<String> Split(const String& separator) const;

    int32_t ToInt() const noexcept;
    // ToInt, or nothing when the number lies outside -2^31 .. 2^31 - 1 (where ToInt wraps).
    std::optional<int32_t> ToIntInRange() const noexcept;
    int64_t ToLong() const noexcept;
    float ToFloat() const;
    double ToDouble() const;

    // Buffers for calls into the platform. Each is an owning value whose c_str()
    // is zero-terminated and lives as long as the value, so no ring of transient
    // buffers is needed.
    std::string ToCharBuffer() const;    // low 8 bits of each unit (units above 255 are cut)
    std::u16string ToWideBuffer() const;
    std::string ToUtf8Buffer() const;    // each unit on its own, surrogate halves as 3 bytes each

    static String FromChar(int32_t code);  // the low 16 bits of code
    static String FromInt(int32_t value);
    static String FromLong(int64_t value);
    static String FromFloat(float value);
    static String FromDouble(double value);
    static String FromCharBuffer(const char* bytes);
    static String FromCharArray(const char* bytes, int count);
    static String FromWideBuffer(const char16_t* units);
    static String FromCodeUnits(const char16_t* units, int count);
    // Continuation bytes are not checked; a sequence cut short by the terminating 0
    // is dropped (nothing past the 0 is read). Raises "Unicode character out of
    // UCS-2 range" for four-byte sequences above U+FFFF.
    static String FromUtf8Buffer(const char* bytes);
    static String FromIntArray(const int32_t* values, int count);
    static String Join(const String& separator, const std::vector<String>& parts);

private:
    std::shared_ptr<const std::u16string> units_;
};

// Concatenation: always a new string, except the shared empty one when both are empty.
String operator+(const String& a, const String& b);
inline bool operator==(const String& a, const String& b) noexcept { return a.Compare(b) == 0; }
inline bool operator!=(const String& a, const String& b) noexcept { return a.Compare(b) != 0; }
inline bool operator<(const String& a, const String& b) noexcept { return a.Compare(b) < 0; }
// UTF-8, so test failures and diagnostics read naturally.
std::ostream& operator<<(std::ostream& out, const String& s);

inline int Compare(const String& a, const String& b) noexcept { return a.Compare(b); }
inline String Trim(const String& s) { return s.Trim(); }
inline String Replace(const String& s, const String& sub, const String& with) { return s.Replace(sub, with); }
inline String ToUpper(const String& s) { return s.ToUpper(); }
inline String ToLower(const String& s) { return s.ToLower(); }

int PositionOf(const String& s, const String& sub, int start = 1) noexcept;
String SubstringAt(const String& s, int pos, int size = -1);
int32_t FirstCodeUnit(const String& s) noexcept;
String LeftChars(const String& s, int n);
String RightChars(const String& s, int n);
String LeftAlign(const String& s, int n);
String RightAlign(const String& s, int n);
String HexText(int32_t value);
String BinaryText(int32_t value);
String HexText64(int64_t value);
String BinaryText64(int64_t value);

// Text the platform hands over as UTF-8 (paths, names, tool output). Bytes that are
// not UTF-8, or a character outside the BMP, keep the text byte for byte instead
// of refusing it.
String PlatformText(const char* utf8);

// The one float-to-integer conversion of the system: truncation toward zero;
// NaN and values whose truncation lies outside the 32-bit range give -2147483648
// (so 2147483647.5 gives 2147483647, 2147483648.0 gives -2147483648).
inline int32_t TruncateToInt(double x) noexcept {
    if (x > -2147483649.0 && x < 2147483648.0) return static_cast<int32_t>(x);
    return INT32_MIN;
}

}  // namespace kestrel
