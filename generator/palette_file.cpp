/*
 * Turns the text of a palette setting, or the bytes of a palette file, into a list of opaque
 * colours. ReadPaletteSetting tries the readings of its text in a fixed order (none, built-in
 * name, auto:N, list of colours, file path) and the first that fits decides. A path goes on to
 * ReadPaletteFile, which picks the format by extension and loads the bytes, and ParsePaletteText
 * cuts them into trimmed lines for the format's parser. Failure is an empty optional with the
 * reason in why. The only lasting state is the built-in table and its joined names, each built on
 * first use and constant afterwards.
 */
#include "generator/palette_file.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <variant>

#include "runtime/filesystem.h"
#include "runtime/platform.h"
#include "runtime/stream.h"

namespace kestrel {
namespace {

struct BuiltInPalette {
    const char* name;   // as the help shows it; looked up without case, spaces, "-" and "_"
    // Packed as 0xAARRGGBB with alpha 0xFF, the same form the parsers below produce.
    std::vector<PackedColor> colours;
};

// EGA's 64 colours: two bits a channel.
std::vector<PackedColor> Ega64() {
    std::vector<PackedColor> colours;
    // Blue runs fastest, so a colour's index is 16r + 4g + b. Multiplying by 0x55 spreads 0 to 3
    // evenly over 0, 85, 170 and 255: r = 3, g = 1, b = 0 gives 0xFFFF5500 at index 52.
    for (PackedColor r = 0; r < 4; ++r)
        for (PackedColor g = 0; g < 4; ++g)
            for (PackedColor b = 0; b < 4; ++b) colours.push_back(0xFF000000u | r * 0x550000u | g * 0x5500u | b * 0x55u);
    return colours;
}

const std::vector<BuiltInPalette>& BuiltInPalettes() {
    // Built once, on the first call. The name pointers refer to string literals, so the lists
    // handed out by BuiltInPaletteList stay valid.
    static const std::vector<BuiltInPalette> palettes = {
        {"pico-8", {0xFF000000, 0xFF1D2B53, 0xFF7E2553, 0xFF008751, 0xFFAB5236, 0xFF5F574F, 0xFFC2C3C7, 0xFFFFF1E8,
                    0xFFFF004D, 0xFFFFA300, 0xFFFFEC27, 0xFF00E436, 0xFF29ADFF, 0xFF83769C, 0xFFFF77A8, 0xFFFFCCAA}},
        {"sweetie-16", {0xFF1A1C2C, 0xFF5D275D, 0xFFB13E53, 0xFFEF7D57, 0xFFFFCD75, 0xFFA7F070, 0xFF38B764, 0xFF257179,
                        0xFF29366F, 0xFF3B5DC9, 0xFF41A6F6, 0xFF73EFF7, 0xFFF4F4F4, 0xFF94B0C2, 0xFF566C86, 0xFF333C57}},
        {"endesga-32", {0xFFBE4A2F, 0xFFD77643, 0xFFEAD4AA, 0xFFE4A672, 0xFFB86F50, 0xFF733E39, 0xFF3E2731, 0xFFA22633,
                        0xFFE43B44, 0xFFF77622, 0xFFFEAE34, 0xFFFEE761, 0xFF63C74D, 0xFF3E8948, 0xFF265C42, 0xFF193C3E,
                        0xFF124E89, 0xFF0099DB, 0xFF2CE8F5, 0xFFFFFFFF, 0xFFC0CBDC, 0xFF8B9BB4, 0xFF5A6988, 0xFF3A4466,
                        0xFF262B44, 0xFF181425, 0xFFFF0044, 0xFF68386C, 0xFFB55088, 0xFFF6757A, 0xFFE8B796, 0xFFC28569}},
        {"ega-64", Ega64()},
    };
    return palettes;
}

// Lower case without spaces, "-" and "_": how names are compared.
std::string NameKey(const std::string& name) {
    std::string key;
    // Only ASCII letters are folded, by hand, so the result does not depend on the locale and the
    // bytes of UTF-8 characters pass through unchanged. "PICO 8" and "pico_8" both become "pico8".
    for (char c : name) {
        if (c == ' ' || c == '-' || c == '_' || c == '\t') continue;
        key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return key;
}

std::string Trimmed(const std::string& text) {
    // "\r" counts as blank, which lets files with CRLF line ends parse like those with LF. Text
    // that is all blanks must return early, because start would be npos and substr would throw.
    const size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string::npos) return std::string();
    return text.substr(start, text.find_last_not_of(" \t\r") - start + 1);
}

std::vector<std::string> Words(const std::string& text, const char* separators) {
    std::vector<std::string> words;
    for (size_t at = text.find_first_not_of(separators); at != std::string::npos;
         at = text.find_first_not_of(separators, at)) {
        // For the last word end is npos; substr then takes the rest of the text, and the next
        // search from npos finds nothing, which ends the loop.
        const size_t end = text.find_first_of(separators, at);
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

// The file kinds read, told apart by their extension: "hex", "gpl" or "pal",
// else "".
std::string PaletteKind(const String& path) {
    // NameKey folds the case, so "HEX" and "hex" are the same kind.
    const std::string extension = NameKey(ExtensionOf(path).ToUtf8Buffer());
    return extension == "hex" || extension == "gpl" || extension == "pal" ? extension : std::string();
}

// The value 0 to 15, or -1 for a character that is no hexadecimal digit.
int HexDigit(char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// "RRGGBB", with or without "#".
std::optional<PackedColor> HexColour(const std::string& word) {
    const std::string digits = word.rfind('#', 0) == 0 ? word.substr(1) : word;
    if (digits.size() != 6) return std::nullopt;
    // The alpha byte starts at the bottom and six shifts of four bits carry it to the top:
    // "1D2B53" ends as 0xFF1D2B53.
    PackedColor colour = 0xFF;
    for (char c : digits) {
        const int value = HexDigit(c);
        if (value < 0) return std::nullopt;
        colour = colour << 4 | static_cast<PackedColor>(value);
    }
    return colour;
}

// A whole number from 0 to max, digits only.
std::optional<int> SmallNumber(const std::string& word, int max) {
    // The length limit keeps std::stoi from ever overflowing and throwing, and the digits test
    // rules out signs and blanks. Leading zeros pass within the limit: "0016" is 16, "00016" is
    // refused.
    if (word.empty() || word.size() > 4 || word.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const int value = std::stoi(word);
    return value <= max ? std::optional<int>(value) : std::nullopt;
}

// "R G B" from 0 to 255, as GIMP and JASC palettes write them; what follows
// the three numbers (GIMP's colour name, a JASC alpha) is not read.
std::optional<PackedColor> DecimalColour(const std::string& line) {
    const std::vector<std::string> words = Words(line, " \t");
    if (words.size() < 3) return std::nullopt;
    PackedColor colour = 0xFF;
    for (size_t i = 0; i < 3; ++i) {
        const std::optional<int> channel = SmallNumber(words[i], 255);
        if (!channel) return std::nullopt;
        // The same idea as in HexColour, a byte at a time: "255 163 0" gives 0xFFFFA300.
        colour = colour << 8 | static_cast<PackedColor>(*channel);
    }
    return colour;
}

// GIMP's header lines, "Name: ..." and "Columns: 16": a word of letters
// and its colon. A colour's name may hold a colon too ("255 0 0 Red: warm").
bool IsGimpHeader(const std::string& line) {
    // A colon in first place has to be excluded by itself, since all_of is true for the empty
    // range before it.
    const size_t colon = line.find(':');
    return colon != std::string::npos && colon > 0 &&
           std::all_of(line.begin(), line.begin() + static_cast<ptrdiff_t>(colon),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// The line as a message quotes it: its first 40 characters, with "?" for
// what is no text a message can hold (control bytes, broken UTF-8, and
// characters past U+FFFF, which a String cannot), so that any file's bytes
// make a reason that can be shown.
std::string Quoted(const std::string& line) {
    constexpr size_t kShown = 40;
    std::string shown;
    size_t at = 0;
    for (size_t characters = 0; at < line.size() && characters < kShown; ++characters) {
        const auto lead = static_cast<uint8_t>(line[at]);
        // The byte length of the character that this lead byte opens, or 0 for one that cannot be
        // shown: control bytes, stray continuation bytes, 0xC0 and 0xC1, and 0xF0 upwards, where
        // four-byte characters begin.
        const size_t length = lead == '\t' || (lead >= 0x20 && lead < 0x7F) ? 1
                              : lead >= 0xC2 && lead < 0xE0                 ? 2
                              : lead >= 0xE0 && lead < 0xF0                 ? 3
                                                                            : 0;
        // The length is checked against the line's end first, so the loop below never reads past a
        // character cut off there.
        bool whole = length > 0 && at + length <= line.size();
        for (size_t k = 1; whole && k < length; ++k) whole = (static_cast<uint8_t>(line[at + k]) & 0xC0) == 0x80;
        shown += whole ? line.substr(at, length) : "?";
        // A bad character advances by its lead byte only, and the loop below skips its
        // continuation bytes. The four bytes F0 9F 98 80 thus become a single "?" and count as one
        // of the 40 characters.
        at += whole ? length : 1;
        // The rest of a character that could not be shown.
        while (!whole && at < line.size() && (static_cast<uint8_t>(line[at]) & 0xC0) == 0x80) ++at;
    }
    return "\"" + shown + (at < line.size() ? "..." : "") + "\"";
}

std::string LineIsNot(size_t number, const std::string& line, const char* what) {
    return "line " + std::to_string(number) + " is not " + what + ": " + Quoted(line);
}

// The colours of a file's lines by its format, or the reason it holds none.
std::variant<std::vector<PackedColor>, std::string> ParsePaletteLines(const std::vector<std::string>& lines,
                                                                       const std::string& extension) {
    std::vector<PackedColor> colours;
    size_t first = 0;
    // The count from a JASC header; -1 means the format declares none, which switches off the
    // comparison after the loop.
    int declared = -1;
    if (extension == "gpl") {
        if (lines.empty() || lines[0] != "GIMP Palette") return std::string("line 1 is not \"GIMP Palette\"");
        first = 1;
    } else if (extension == "pal") {
        if (lines.empty() || lines[0] != "JASC-PAL") return std::string("line 1 is not \"JASC-PAL\"");
        if (lines.size() < 3 || lines[1] != "0100") return std::string("line 2 is not \"0100\"");
        const std::optional<int> count = SmallNumber(lines[2], kMaxPaletteColours);
        if (!count || *count == 0) return LineIsNot(3, lines[2], "a count of 1 to 256 colours");
        declared = *count;
        first = 3;
    }
    // Blank lines are skipped but still counted by i, so i + 1 in a message is the line number an
    // editor shows.
    for (size_t i = first; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty()) continue;
        std::optional<PackedColor> colour;
        if (extension == "hex") {
            colour = HexColour(line);
            if (!colour) return LineIsNot(i + 1, line, "a colour (RRGGBB)");
        } else {
            // Reading line[0] relies on the test for an empty line above. Comments and header
            // lines are accepted for GIMP files only; in a JASC file they are refused as bad
            // colours.
            if (extension == "gpl" && (line[0] == '#' || IsGimpHeader(line))) continue;
            colour = DecimalColour(line);
            if (!colour) return LineIsNot(i + 1, line, "a colour (red green blue, 0 to 255)");
        }
        // Tested before the colour is added: 256 colours pass, and the 257th ends the parse.
        if (static_cast<int>(colours.size()) == kMaxPaletteColours) return std::string("it holds more than 256 colours");
        colours.push_back(*colour);
    }
    // A JASC file must hold exactly what it declares, so a truncated file is refused. As its count
    // is at least 1, a JASC file without colours ends here too, and the test below serves the
    // other formats.
    if (declared >= 0 && static_cast<int>(colours.size()) != declared) {
        return "line 3 says " + std::to_string(declared) + " colours, the file holds " + std::to_string(colours.size());
    }
    if (colours.empty()) return std::string("it holds no colour");
    return colours;
}

// The file's bytes; nothing, with the reason, when it cannot be read or is
// larger than any palette of 256 colours needs to be.
std::optional<std::string> FileBytes(const String& path, String& why) {
    constexpr size_t kMaxBytes = size_t{1} << 20;
    // Asked before opening, so that a directory gets this reason and not whatever opening or
    // reading one would report.
    if (PathKind(path) == 2) {
        why = "it is a directory";
        return std::nullopt;
    }
    const Ref<TStream> stream = OpenFileRead(path);
    if (!stream) {
        // errno must be read straight after the failed open, before another call can change it.
        why = String::FromCharBuffer(platform::ErrorText(errno).c_str());
        return std::nullopt;
    }
    std::string bytes;
    char buffer[4096];
    try {
        // Reading stops as soon as the limit is passed, so a huge file costs at most 1 MiB plus
        // one buffer. A file of exactly 1 MiB is still accepted.
        for (int n; bytes.size() <= kMaxBytes && (n = stream->Read(buffer, sizeof buffer)) > 0;) {
            bytes.append(buffer, static_cast<size_t>(n));
        }
    } catch (const TStreamException& error) {
        // Only noted here, not returned, so that the stream is closed on this path as well. The
        // test after closing takes a filled why as failure, so why must be empty when FileBytes is
        // called.
        why = error.ToString();
    }
    CloseFileStream(stream);
    if (!why.IsEmpty()) return std::nullopt;
    if (bytes.size() > kMaxBytes) {
        why = "it is larger than a palette file can be (1 MiB)";
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

std::vector<const char*> BuiltInPaletteList() {
    std::vector<const char*> names;
    for (const BuiltInPalette& palette : BuiltInPalettes()) names.push_back(palette.name);
    return names;
}

const char* BuiltInPaletteNames() {
    // Static, because the returned pointer refers into this string and must outlive the call.
    static const std::string joined = [] {
        std::string text;
        for (const char* name : BuiltInPaletteList()) text += (text.empty() ? "" : ", ") + std::string(name);
        return text;
    }();
    return joined.c_str();
}

std::optional<std::vector<PackedColor>> ReadPaletteFile(const String& path, String& why) {
    const std::string extension = PaletteKind(path);
    if (extension.empty()) {
        why = "a palette file is a .hex, .gpl or .pal file";
        return std::nullopt;
    }
    const std::optional<std::string> bytes = FileBytes(path, why);
    if (!bytes) return std::nullopt;
    return ParsePaletteText(*bytes, extension, why);
}

std::optional<std::vector<PackedColor>> ParsePaletteText(const std::string& bytes, const std::string& extension,
                                                         String& why) {
    std::vector<std::string> lines;
    const std::string text = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? bytes.substr(3) : bytes;   // a UTF-8 mark
    // With <= an empty text still gives one empty line, as does the end of a text after its last
    // newline. When no newline is left, end is the text's size and at moves one past it, which
    // ends the loop.
    for (size_t at = 0; at <= text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(Trimmed(text.substr(at, end - at)));
        at = end + 1;
    }
    auto parsed = ParsePaletteLines(lines, extension);
    // The string alternative of the variant is the reason for a refusal, the vector the colours.
    if (auto* reason = std::get_if<std::string>(&parsed)) {
        why = String::FromUtf8Buffer(reason->c_str());
        return std::nullopt;
    }
    return std::get<std::vector<PackedColor>>(std::move(parsed));
}

std::optional<PaletteChoice> ReadPaletteSetting(const String& value, const String& folder, String& why,
                                                PaletteFiles files) {
    const std::string text = Trimmed(value.ToUtf8Buffer());
    // The key serves only to match names and "auto:"; colours and paths are read from text, where
    // case, spaces and dashes still count.
    const std::string key = NameKey(text);
    if (key.empty() || key == "none") return PaletteChoice{};
    for (const BuiltInPalette& palette : BuiltInPalettes()) {
        if (key == NameKey(palette.name)) return PaletteChoice{palette.colours, 0};
    }
    if (key.rfind("auto:", 0) == 0) {
        // "Auto: 16" has the key "auto:16" and so gives 16. A bad count such as "auto:0" or
        // "auto:257" is an error at once and is not tried as a file name.
        const std::optional<int> count = SmallNumber(key.substr(5), kMaxPaletteColours);
        if (count && *count > 0) return PaletteChoice{{}, *count};
        why = "auto takes a number of colours from 1 to 256 (auto:16)";
        return std::nullopt;
    }
    const std::vector<std::string> words = Words(text, ", \t");
    bool allColours = true;
    std::vector<PackedColor> colours;
    for (const std::string& word : words) {
        const std::optional<PackedColor> colour = HexColour(word);
        // A single word that is no colour makes the whole text a path, so "#FF0000, 00FF00" is two
        // colours while "my palette.gpl" goes on as a file name.
        allColours = allColours && colour;
        if (colour) colours.push_back(*colour);
    }
    // Text of separators alone, such as ",", has no words and leaves allColours true; without the
    // second test it would pass as an empty list of colours.
    if (allColours && !words.empty()) {
        if (static_cast<int>(colours.size()) <= kMaxPaletteColours) return PaletteChoice{colours, 0};
        why = "it lists more than 256 colours";
        return std::nullopt;
    }
    String path = String::FromUtf8Buffer(text.c_str());
    // Returns before anything touches the file system.
    if (files == PaletteFiles::Refused) {
        why = String("use a built-in palette (") + BuiltInPaletteNames() + "), auto:N, or colours as #RRGGBB";
        return std::nullopt;
    }
    // ReadPaletteFile checks the kind too, but text that fits no reading at all deserves the
    // message that names every accepted form.
    if (PaletteKind(path).empty()) {
        why = String("use a built-in palette (") + BuiltInPaletteNames() +
              "), auto:N, colours as #RRGGBB, or a .hex, .gpl or .pal file";
        return std::nullopt;
    }
    // A relative path is taken from folder; with an empty folder it is passed on as it stands.
    if (!IsAbsolutePath(path) && !folder.IsEmpty()) path = folder + "/" + path;
    // A fresh string, as FileBytes needs, whatever the caller's why already holds.
    String reason;
    std::optional<std::vector<PackedColor>> read = ReadPaletteFile(path, reason);
    if (!read) {
        why = path + ": " + reason;
        return std::nullopt;
    }
    return PaletteChoice{std::move(*read), 0};
}

}  // namespace kestrel
