#include "runtime/string.h"

#include <ostream>

#include "runtime/errors.h"

namespace kestrel {

namespace {

using Units = std::shared_ptr<const std::u16string>;

// The one shared empty string; never released.
const Units& EmptyUnits() {
    static const Units* empty = new Units(std::make_shared<const std::u16string>());
    return *empty;
}

Units MakeUnits(std::u16string units) {
    if (units.empty()) return EmptyUnits();
    return std::make_shared<const std::u16string>(std::move(units));
}

}  // namespace

String::String() noexcept : units_(EmptyUnits()) {}

String::String(const char* bytes) : String(FromCharBuffer(bytes)) {}

String::String(const char16_t* units) : String(FromWideBuffer(units)) {}

String::String(std::u16string units) : units_(MakeUnits(std::move(units))) {}

int String::Compare(const String& other) const noexcept {
    const int n = Length() < other.Length() ? Length() : other.Length();
    for (int i = 0; i < n; ++i) {
        const int a = (*this)[i], b = other[i];
        if (a != b) return a - b;
    }
    return Length() - other.Length();
}

int String::Find(const String& sub, int start) const noexcept {
    if (start < 0) start = 0;
    if (static_cast<int64_t>(start) + sub.Length() > Length()) return -1;
    if (sub.IsEmpty()) return start;
    const auto found = View().find(sub.View(), static_cast<size_t>(start));
    return found == std::u16string_view::npos ? -1 : static_cast<int>(found);
}

String String::Slice(int begin, int end) const {
    if (static_cast<int64_t>(end) - begin <= 0) return String();
    std::u16string out(static_cast<size_t>(static_cast<int64_t>(end) - begin), u' ');
    const int from = begin > 0 ? begin : 0;
    const int to = end < Length() ? end : Length();
    for (int i = from; i < to; ++i) out[static_cast<size_t>(i - begin)] = (*this)[i];
    return String(std::move(out));
}

int String::FindLast(const String& sub, int start) const noexcept {
    int candidate = Length() - start;
    if (candidate > Length() - sub.Length()) candidate = Length() - sub.Length();
    if (candidate < 0) return -1;
    if (sub.IsEmpty()) return candidate;
    const auto found = View().rfind(sub.View(), static_cast<size_t>(candidate));
    return found == std::u16string_view::npos ? -1 : static_cast<int>(found);
}

String String::Replace(const String& sub, const String& with) const {
    if (sub.IsEmpty()) return *this;
    int count = 0;
    for (int p = Find(sub, 0); p >= 0; p = Find(sub, p + sub.Length())) ++count;
    if (count == 0) return *this;
    std::u16string out;
    out.reserve(static_cast<size_t>(Length() + static_cast<int64_t>(with.Length() - sub.Length()) * count));
    int from = 0;
    for (int p = Find(sub, 0); p >= 0; p = Find(sub, p + sub.Length())) {
        out.append(View().substr(static_cast<size_t>(from), static_cast<size_t>(p - from))).append(with.View());
        from = p + sub.Length();
    }
    out.append(View().substr(static_cast<size_t>(from)));
    return String(std::move(out));
}

String String::FromUtf8Buffer(const char* bytes) {
    if (!bytes) return String();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    std::u16string units;
    // A continuation byte is read only while the terminating 0 has not been met,
    // so a sequence cut short at the end never reads past the buffer.
    auto next = [&p]() -> unsigned {
        if (*p == 0) return 0;
        return *p++;
    };
    while (*p) {
        const unsigned lead = *p++;
        if (lead < 0x80) {
            units += static_cast<char16_t>(lead);
        } else if (lead < 0xE0) {
            const unsigned b1 = next();
            units += static_cast<char16_t>(((lead & 0x1F) << 6) | (b1 & 0x3F));
        } else if (lead < 0xF0) {
            const unsigned b1 = next(), b2 = next();
            units += static_cast<char16_t>((lead << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
        } else {
            const unsigned b1 = next(), b2 = next(), b3 = next();
            if ((lead & 7) != 0 || (b1 & 0x30) != 0) RaiseRuntimeError("Unicode character out of UCS-2 range");
            units += static_cast<char16_t>(((b1 & 0x0F) << 12) | ((b2 & 0x3F) << 6) | (b3 & 0x3F));
        }
    }
    return String(std::move(units));
}

std::string String::ToCharBuffer() const {
    std::string out(static_cast<size_t>(Length()), '\0');
    for (int i = 0; i < Length(); ++i) out[static_cast<size_t>(i)] = static_cast<char>((*this)[i] & 0xFF);
    return out;
}

std::string String::ToUtf8Buffer() const {
    std::string out;
    out.reserve(static_cast<size_t>(Length()));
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

String String::FromCharBuffer(const char* bytes) {
    if (!bytes) return String();
    return FromCharArray(bytes, static_cast<int>(std::char_traits<char>::length(bytes)));
}

String String::FromCharArray(const char* bytes, int count) {
    if (!bytes || count <= 0) return String();
    std::u16string units(static_cast<size_t>(count), u'\0');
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

String String::FromInt(int32_t value) {
    return String::FromCharBuffer(std::to_string(value).c_str());
}

String operator+(const String& a, const String& b) {
    if (b.IsEmpty()) return a;
    if (a.IsEmpty()) return b;
    std::u16string out;
    out.reserve(static_cast<size_t>(a.Length()) + static_cast<size_t>(b.Length()));
    out.append(a.View()).append(b.View());
    return String(std::move(out));
}

std::ostream& operator<<(std::ostream& out, const String& s) { return out << s.ToUtf8Buffer(); }

}  // namespace kestrel
