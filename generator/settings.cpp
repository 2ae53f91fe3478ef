/*
 * Turns "key = value" lines from a settings file and from the command line into typed values for a
 * run. Both sources end up in one shared store: the file through ReadSettings, ReadSettingsStream
 * and LineReader, the command line through UseSettingOverrides. The getters look a setting up by
 * its aliases in that store, and the last matching pair wins, so the command line beats the file.
 * The path, the file's pairs and the overrides must therefore be in place before GetRunSettings,
 * GetBatchSettings or GetRendererSetting is called. Values that cannot be used are reported on
 * standard error and either fall back to a default or mark the batch as unusable.
 */
#include "generator/settings.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <optional>
#include <string>
#include <tuple>

#include "runtime/app.h"
#include "runtime/filesystem.h"

namespace kestrel {

namespace {

// With slot 0 unused the arrays hold at most 511 pairs. The count is used directly as an index, so
// MaxSettingPairs must not go above 511.
struct SettingsState {
    // Slot 0 is never used; pairs sit in slots 1 .. count in file order.
    std::array<String, 512> keys;
    std::array<String, 512> values;
    // Setting this to 0 is all it takes to forget the file's pairs: old strings stay in their
    // slots, but no search goes past the count.
    int32_t count = 0;
    // From the command line; searched after the file's pairs.
    std::vector<String> overrideKeys;
    // Runs parallel to overrideKeys, one value for each key at the same index. IsOverride
    // recognises a value by its address inside this vector.
    std::vector<String> overrideValues;
};
// LastMatch and FindSetting hand out pointers into this object, so a result must be used before
// the file is read again or the overrides are replaced.
SettingsState settingsState;

// Also decides the folder for relative paths in the file's values, see FolderOf. Messages say
// "settings.ini" whatever path is set here.
String settingsFile = "settings.ini";

// The styles by number, 1 to 15, the words for groups of them, and the named
// hue ranges: 60 degrees about each.
const std::vector<const char*> styleNames = {"pale",       "grey", "double", "spiral", "elliptical",
                                             "lenticular", "Sa",   "Sb",     "Sc",     "Sd",
                                             "SBa",        "SBb",  "SBc",    "SBd",    "irregular"};
// ParseStyles tests for these three words itself; this list only feeds its error message and
// ChoicesOf, so a new group needs a change in both places.
const std::vector<const char*> styleGroups = {"classic", "hubble", "all"};
// The number is the middle of the range: ParseHues takes 30 degrees to either side of it.
const std::vector<std::pair<const char*, int32_t>> hueNames = {{"red", 0},    {"yellow", 60}, {"green", 120},
                                                               {"cyan", 180}, {"blue", 240},  {"magenta", 300}};

// InfoOf uses the Setting's number as an index, so the rows must stand in the order of the enum.
// Two rows may share a key: one "Size = 32" line sets both the width and the height of a sprite.
// The default is text for messages and is not parsed here; the values really used as defaults come
// from the RunSettings and BatchSettings members or from the getters.
const std::vector<SettingInfo> settingTable = {
    {Setting::SheetWidth, {"Sheet Width", "Screen Width"}, "512", "pixels, the width of the window and of the sheet",
     SettingKind::Number, 1, INT32_MAX},
    {Setting::SheetHeight, {"Sheet Height", "Screen Height"}, "512",
     "pixels, the height of the window and of the sheet", SettingKind::Number, 1, INT32_MAX},
    {Setting::SpriteWidth, {"Sprite Width", "Width", "Sprite Size", "Size"}, "64", "pixels, the width of one cell",
     SettingKind::Number, 1, INT32_MAX},
    {Setting::SpriteHeight, {"Sprite Height", "Height", "Sprite Size", "Size"}, "64", "pixels, the height of one cell",
     SettingKind::Number, 1, INT32_MAX},
    {Setting::Rescale, {"Rescale", "Make"}, "none",
     "grow (also true, larger, bigger): also copies twice and four times the size; shrink (also smaller): "
     "the sheet as -hd2.png and copies at half and a quarter of the size", SettingKind::Choice, 0, 0},
    {Setting::Output, {"Output", "Filename", "Save As"}, "Out",
     "the base name of the files; / \\ ; : * ? ! become _ and double quotes are removed", SettingKind::Text, 0, 0},
    {Setting::Seed, {"Seed", "Random Seed"}, "the clock", "an integer: the same seed and settings give the same files",
     SettingKind::Number, INT32_MIN, INT32_MAX},
    {Setting::Window, {"Window"}, "on", "off (also no, false, none, 0): paint without a window",
     SettingKind::Switch, 0, 0},
    {Setting::Pause, {"Pause"}, "50 in a window, 0 without", "milliseconds after every galaxy",
     SettingKind::Number, 0, INT32_MAX},
    {Setting::Sheets, {"Sheets"}, "1", "sheets painted in one run; above 1 the files are numbered Out-1, Out-2, ...",
     SettingKind::Number, 1, INT32_MAX},
    {Setting::Atlas, {"Atlas"}, "none", "json: a JSON atlas file beside every PNG file", SettingKind::Choice, 0, 0},
    {Setting::CellSeed, {"Cell Seed"}, "none", "index:state from an atlas file: paint that one cell again",
     SettingKind::Text, 0, 0},
    {Setting::Renderer, {"Renderer"}, "software",
     "software (the same bytes on every machine) or opengl: what draws the galaxies", SettingKind::Choice, 0, 0},
    {Setting::SpinFrames, {"Spin Frames"}, "0", "2 to 64: also write every galaxy turning, as an animation strip",
     SettingKind::Number, 0, 64},
    {Setting::Styles, {"Styles", "Style"}, "classic",
     "the styles a galaxy may take, separated by commas: the classic pale (many pale arms, warm core), grey (few "
     "arms, grey core), double (two sets of arms, coloured core), spiral (a spiral of shrinking fans); the Hubble "
     "sequence as telescopes show it, glowing light with alpha: elliptical (E0-E7), lenticular (S0), spirals Sa, "
     "Sb, Sc, Sd (tight arms round a large bulge to open, clumpy arms), barred spirals SBa, SBb, SBc, SBd, "
     "irregular; 1 to 15; or the groups classic, hubble, all",
     SettingKind::List, 0, 0},
    {Setting::Hues, {"Hues", "Hue"}, "0-360",
     "the range of each galaxy's main hue in degrees, low-high (0 red, 120 green, 240 blue; 330-30 wraps round), "
     "or red, yellow, green, cyan, blue, magenta", SettingKind::Text, 0, 0},
    {Setting::Palette, {"Palette"}, "none",
     "pico-8, sweetie-16, endesga-32, ega-64, auto:N (the N colours that fit each sheet best), colours as "
     "#RRGGBB, or a .hex, .gpl or .pal file: every PNG file holds only these colours and is written indexed",
     SettingKind::Text, 0, 0},
    {Setting::Dither, {"Dither"}, "none", "ordered: with a palette, a pattern of its colours for smooth ramps",
     SettingKind::Choice, 0, 0},
    {Setting::Cells, {"Cells"}, "none",
     "index:state pairs from an atlas file, separated by commas: those cells painted from those states, every "
     "other cell as the seed paints it; sheet/index:state for one of the seed's sheets alone",
     SettingKind::List, 0, 0},
    {Setting::Tilt, {"Tilt"}, "0-60",
     "degrees, low-high: how far the discs of the Hubble sequence's galaxies are tilted, 0 face-on to 90 "
     "edge-on", SettingKind::Text, 0, 0},
};

// The longest line kept: a longer one is skipped, so a hostile file costs little memory.
constexpr size_t kMaxLineBytes = 64 * 1024;

// Whether the bytes are well-formed UTF-8 of characters up to U+FFFF, the ones a String holds.
bool IsUtf8(const std::string& bytes) {
    // Steps from character to character, not byte to byte. C3 A9, for example, has a lead byte of
    // length 2 and one continuation byte, so i moves on by 2.
    for (size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<uint8_t>(bytes[i]);
        // Length 0 means no acceptable lead byte: a stray continuation byte (80 to BF), C0 and C1,
        // which could only spell ASCII in two bytes, and F0 upwards, which starts characters
        // beyond U+FFFF. One such character makes LineText read the whole line byte by byte.
        const size_t length = byte < 0x80 ? 1 : byte >= 0xC2 && byte < 0xE0 ? 2 : byte >= 0xE0 && byte < 0xF0 ? 3 : 0;
        // The length is checked before the continuation bytes are read, so a character cut off at
        // the end of the line is refused without reading past it.
        if (length == 0 || i + length > bytes.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            // Continuation bytes have the form 10xxxxxx, so the top two bits must be exactly 10.
            if ((static_cast<uint8_t>(bytes[i + k]) & 0xC0) != 0x80) return false;
        }
        // Three bytes that say in three what fits in two, or a surrogate half.
        if (length == 3) {
            const auto second = static_cast<uint8_t>(bytes[i + 1]);
            // E0 followed by 80 to 9F would encode something below U+0800, which two bytes can
            // hold. ED followed by A0 or more would encode U+D800 to U+DFFF.
            if ((byte == 0xE0 && second < 0xA0) || (byte == 0xED && second >= 0xA0)) return false;
        }
        i += length;
    }
    return true;
}

// A line as UTF-8 where it is that, else one character per byte.
String LineText(const std::string& bytes) {
    // Passing only c_str() loses nothing, because LineReader ends a line at a zero byte and the
    // text can hold none.
    return IsUtf8(bytes) ? String::FromUtf8Buffer(bytes.c_str()) : String::FromCharArray(bytes.data(), static_cast<int>(bytes.size()));
}

// A settings file line by line: text with a UTF-16 byte-order mark (as
// Notepad saves "Unicode") as its UTF-16 units, any other text as bytes.
class LineReader {
public:
    // Reads at most two bytes, one at a time, so an empty file or one of a single byte simply
    // leaves got at 0 or 1.
    explicit LineReader(const Ref<TStream>& stream) : stream_(stream) {
        uint8_t mark[2];
        int got = 0;
        while (got < 2 && stream_->Read(mark + got, 1) == 1) ++got;
        if (got == 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
            wide_ = Wide::Little;
        } else if (got == 2 && mark[0] == 0xFE && mark[1] == 0xFF) {
            wide_ = Wide::Big;
        } else {
            // These bytes belong to the text and are handed out again by Byte. The start of a
            // UTF-8 mark comes this way too and is removed later, in Next.
            pending_.assign(mark, mark + got);
        }
    }

    // The next line without its end (a line feed or a zero; carriage returns
    // are dropped), kept only up to kMaxLineBytes bytes of the file: tooLong
    // when there were more. False at the end of the file.
    bool Next(String& line, bool& tooLong) {
        // Holds whole UTF-16 units, or one byte in each unit when the text is read as bytes.
        std::u16string units;
        tooLong = false;
        bool any = false;
        // A UTF-16 unit takes two bytes of the file, so the limit is 32768 units there and 65536
        // otherwise.
        const size_t most = wide_ == Wide::No ? kMaxLineBytes : kMaxLineBytes / 2;
        // An overlong line is still read to its end, only not stored. Stopping early would make
        // its tail look like a line of its own.
        for (char16_t unit; Unit(unit);) {
            // Set even for a bare line end, so an empty line returns true and only the real end of
            // the file returns false. A last line without a line feed is returned as well.
            any = true;
            if (unit == u'\n' || unit == 0) break;
            if (unit == u'\r') continue;
            if (units.size() < most) {
                units += unit;
            } else {
                tooLong = true;
            }
        }
        if (wide_ != Wide::No) {
            line = String::FromCodeUnits(units.data(), static_cast<int>(units.size()));
        } else {
            // Each unit came from a single byte here, so narrowing it back to a char loses
            // nothing.
            std::string bytes(units.begin(), units.end());
            if (first_ && bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);   // a UTF-8 byte-order mark
            line = LineText(bytes);
        }
        // Cleared after the first line in either mode, so the same three bytes further down the
        // file stay part of the text.
        first_ = false;
        return any;
    }

private:
    enum class Wide { No, Little, Big };

    // The bytes put back by the constructor come first, then the stream, which keeps them in file
    // order.
    bool Byte(uint8_t& byte) {
        if (pending_.empty()) return stream_->Read(&byte, 1) == 1;
        byte = pending_.front();
        pending_.erase(pending_.begin());
        return true;
    }
    // A lone byte at the end of UTF-16 text ends it.
    bool Unit(char16_t& unit) {
        uint8_t a = 0, b = 0;
        if (!Byte(a)) return false;
        if (wide_ == Wide::No) {
            unit = a;
            return true;
        }
        if (!Byte(b)) return false;
        // The bytes 41 00 give 0x0041 in little-endian text, and 00 41 gives the same in
        // big-endian text. The shift binds tighter than the |, so no brackets are needed.
        unit = static_cast<char16_t>(wide_ == Wide::Little ? a | b << 8 : a << 8 | b);
        // A String holds characters up to U+FFFF, as UTF-8 lines are read: no surrogate halves.
        if (unit >= 0xD800 && unit < 0xE000) unit = 0xFFFD;
        return true;
    }

    // The reader does not close the stream; ReadSettings closes the one it opened.
    Ref<TStream> stream_;
    Wide wide_ = Wide::No;
    std::vector<uint8_t> pending_;   // bytes read while looking for the mark
    bool first_ = true;
};

// Spaces and case do not count in a key: "Sheet Width" and "SHEETWIDTH" both become "sheetwidth".
// NormaliseKey must bring keys from lines to this same form, or LastMatch would find nothing.
String NormaliseAlias(const String& alias) { return ToLower(Trim(Replace(alias, " ", ""))); }

// The key as the table stores it.
String NormaliseKey(const String& line) { return ToLower(Replace(Trim(SettingKey(line)), " ", "")); }

// The value of the last pair whose key equals one of the aliases; null when none does.
const String* LastMatch(const String* const (&aliases)[7]) {
    // Normalised once, ahead of the search, since each alias is compared with every stored key.
    String normalised[7];
    for (int a = 0; a < 7; ++a) normalised[a] = NormaliseAlias(*aliases[a]);
    const String* match = nullptr;
    // Goes on after a hit, so a later pair replaces an earlier one. The order of the aliases
    // carries no weight: with "Width = 32" followed by "Size = 64", the sprite width is 64.
    const auto search = [&](const String& key, const String& value) {
        for (const String& alias : normalised) {
            if (Compare(alias, key) == 0) match = &value;
        }
    };
    for (int32_t i = 1; i <= settingsState.count; ++i) {
        search(settingsState.keys[static_cast<size_t>(i)], settingsState.values[static_cast<size_t>(i)]);
    }
    // Searching the overrides second is what lets the command line win over the file.
    for (size_t i = 0; i < settingsState.overrideKeys.size(); ++i) {
        search(settingsState.overrideKeys[i], settingsState.overrideValues[i]);
    }
    return match;
}

// The index is not checked; it holds as long as settingTable has a row for every Setting, in enum
// order.
const SettingInfo& InfoOf(Setting setting) { return SettingTable()[static_cast<size_t>(setting)]; }

// A setting's keys as seven aliases, the last key repeated, or, for the run's
// six lookups, the filler key "-1" (a "-1" line reaches those settings only).
std::array<String, 7> Aliases(Setting setting, const char* filler) {
    const std::vector<const char*>& keys = InfoOf(setting).keys;
    std::array<String, 7> aliases;
    // Window has one key, so it becomes "Window" seven times without a filler, and "Window"
    // followed by six "-1" with one. More than seven keys in a row of the table would be cut off
    // here.
    for (size_t a = 0; a < aliases.size(); ++a) aliases[a] = a < keys.size() ? keys[a] : filler ? filler : keys.back();
    return aliases;
}

// The fallback stands only when no key matches. A key written with an empty value counts as a
// match and gives the empty string.
String StringSetting(Setting setting, const String& fallback) {
    const auto a = Aliases(setting, "-1");
    return GetStringSetting(fallback, a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
}

// The value of the last pair that uses one of the setting's keys; null when none does.
const String* FindSetting(Setting setting) {
    const auto a = Aliases(setting, nullptr);
    // The aliases are local and needed only during the search; the result points into
    // settingsState, so it outlives this call.
    return LastMatch({&a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6]});
}

void ReportUnusable(const char* settingName, const String& value, const char* instead) {
    // A value can be a whole hostile line long: enough of it to find it again.
    constexpr int kShown = 60;
    // Only the message is shortened; the stored value stays whole.
    const String shown = value.Length() > kShown ? value.Slice(0, kShown) + "..." : value;
    std::fprintf(stderr, "settings.ini: %s = %s cannot be used; %s\n", settingName, shown.ToUtf8Buffer().c_str(),
                 instead);
}

// The value as an integer; nothing, with one line on standard error, when it
// does not fit 32 bits (read on, it would wrap into a number nobody wrote).
std::optional<int32_t> NumberOf(Setting setting, const String& value) {
    if (const std::optional<int32_t> number = value.ToIntInRange()) return number;
    const SettingInfo& info = InfoOf(setting);
    // Names the setting by its first key, whichever alias the user wrote. The default is quoted
    // from the table, while the number itself is supplied by the caller.
    ReportUnusable(info.keys[0], value, (std::string("it is beyond 32 bits; using the default, ") + info.defaultValue).c_str());
    return std::nullopt;
}

int32_t IntSetting(Setting setting, int32_t fallback) {
    const auto a = Aliases(setting, "-1");
    const String* match = LastMatch({&a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6]});
    // The fallback serves two cases: no matching pair, and a value that NumberOf has already
    // reported.
    return match ? NumberOf(setting, *match).value_or(fallback) : fallback;
}

// A run of decimal digits at text[pos], at most 2^31 - 1; false when there is none or it is larger.
bool ReadNumber(const String& text, int& pos, int32_t& number) {
    // 64 bits leave room for one digit too many: the limit is tested after every digit, so the
    // value never exceeds 2147483647 * 10 + 9.
    int64_t value = 0;
    const int start = pos;
    while (pos < text.Length() && text[pos] >= u'0' && text[pos] <= u'9') {
        value = value * 10 + (text[pos] - u'0');
        // On this exit number is left untouched and pos stands on the digit that went over, so
        // callers must give up rather than read on.
        if (value > 0x7FFFFFFF) return false;
        ++pos;
    }
    number = static_cast<int32_t>(value);
    // Without a digit number has been set to 0, but the result is false. A sign is not a digit, so
    // "-5" fails here.
    return pos > start;
}

// Stops at the end of the text, so callers must compare pos with the length before reading a
// character.
void SkipSpaces(const String& text, int& pos) {
    while (pos < text.Length() && (text[pos] == u' ' || text[pos] == u'\t')) ++pos;
}

// The "2" of "2/5:99": a sheet number, 1 or above.
bool ReadSheetNumber(const String& text, int32_t& sheet) {
    const String t = Trim(text);
    int pos = 0;
    // Comparing pos with the length refuses trailing text such as "2x". Sheet 0 is refused because
    // ListedState uses 0 as the key for cells that apply to any sheet.
    return ReadNumber(t, pos, sheet) && pos == t.Length() && sheet > 0;
}

// Whether a value FindSetting gave came from the command line.
bool IsOverride(const String* value) {
    const std::vector<String>& overrides = settingsState.overrideValues;
    // Compares addresses, not text, so it needs the very pointer that FindSetting returned; a copy
    // of the string would count as coming from the file.
    return !overrides.empty() && value >= overrides.data() && value < overrides.data() + overrides.size();
}

// Where a relative path in the value is taken from.
String FolderOf(const String* value) {
    // A path typed on the command line is relative to where the program was launched, one in the
    // file to the folder of that file.
    return IsOverride(value) ? LaunchDirectory : DirectoryOf(AbsolutePath(settingsFile));
}

// The words of a list: separated by commas, spaces or tabs.
std::vector<String> ListWords(const String& text) {
    std::vector<String> words;
    int start = 0;
    // Runs one step past the last character so that the end of the text closes the last word. In
    // "Sa, Sb" the comma closes "Sa", the space finds nothing open and the end closes "Sb".
    for (int i = 0; i <= text.Length(); ++i) {
        if (i < text.Length() && text[i] != u',' && text[i] != u' ' && text[i] != u'\t') continue;
        if (i > start) words.push_back(text.Slice(start, i));
        start = i + 1;
    }
    return words;
}

// A whole number of degrees from 0 to 360, digits only.
std::optional<int32_t> Degrees(const String& text) {
    int pos = 0;
    int32_t value = 0;
    // Empty text, signs and inner spaces all fail, so callers remove spaces first.
    if (!ReadNumber(text, pos, value) || pos != text.Length() || value > 360) return std::nullopt;
    return value;
}

// "a, b, c": words for a message.
String ChoiceList(const std::vector<const char*>& words) {
    String list;
    // The separator depends on the list being empty so far, which spares the first word a leading
    // comma.
    for (const char* word : words) list = list + (list.IsEmpty() ? "" : ", ") + word;
    return list;
}

// A setting that stops the run: reported, and nothing is painted.
void ReportStopping(const char* settingName, const String& value, const String& why, BatchSettings& batch) {
    // Does not end the reading: GetBatchSettings goes on, so one run reports every setting of this
    // kind that is wrong.
    ReportUnusable(settingName, value, (why.ToUtf8Buffer() + "; nothing was painted").c_str());
    batch.unusable = true;
}

}  // namespace

std::optional<std::vector<int32_t>> ParseStyles(const String& text, String& why) {
    std::vector<int32_t> styles;
    for (const String& word : ListWords(text)) {
        const String lower = ToLower(word);
        // "hubble" starts just after the last classic style, "classic" ends with it, and "all"
        // keeps both outer limits. For a single style these two values are not used.
        const int32_t first = lower == "hubble" ? kLastClassicStyle + 1 : 1;
        const int32_t last = lower == "classic" ? kLastClassicStyle : kLastStyle;
        if (lower == "classic" || lower == "hubble" || lower == "all") {
            for (int32_t k = first; k <= last; ++k) styles.push_back(k);
            continue;
        }
        int32_t style = 0;
        for (int32_t k = 1; k <= kLastStyle; ++k) {
            // Names match in any case, numbers only as plainly written: "7" is Sa, "07" is
            // nothing. The index k - 1 needs kLastStyle to be no more than the 15 names.
            if (lower == ToLower(styleNames[static_cast<size_t>(k - 1)]) || word == String::FromInt(k)) style = k;
        }
        if (style == 0) {
            // One unknown word refuses the whole list, so a typing error cannot quietly narrow the
            // choice of styles.
            why = word + " is not a style (" + ChoiceList(styleNames) + ", 1 to 15, or " + ChoiceList(styleGroups) +
                  ")";
            return std::nullopt;
        }
        styles.push_back(style);
    }
    // Reached by text made of separators only, such as ",".
    if (styles.empty()) {
        why = "it names no style";
        return std::nullopt;
    }
    // std::unique drops only neighbours that are equal, so the sort must come first. "Sb, 7, Sa"
    // gives 8, 7, 7 and ends as 7, 8: naming a style twice does not make it count twice.
    std::sort(styles.begin(), styles.end());
    styles.erase(std::unique(styles.begin(), styles.end()), styles.end());
    return styles;
}

std::optional<std::pair<int32_t, int32_t>> ParseTilt(const String& text, String& why) {
    const String t = Replace(Trim(text), " ", "");
    const int dash = t.Find("-");
    // Without a dash the whole text is the low end and the high end copies it, so "30" gives 30 to
    // 30. "20 - 45" has lost its spaces and splits into 20 and 45. "-5" has nothing before the
    // dash and fails.
    const std::optional<int32_t> low = Degrees(dash < 0 ? t : t.Slice(0, dash));
    const std::optional<int32_t> high = dash < 0 ? low : Degrees(t.Slice(dash + 1, t.Length()));
    // Degrees allows up to 360, so the limit of 90 is set here. Testing high alone is enough,
    // since low may not be above it.
    if (!low || !high || *high > 90 || *low > *high) {
        why = "write low-high in degrees from 0 (face-on) to 90 (edge-on), low not above high, or one angle";
        return std::nullopt;
    }
    return std::pair{*low, *high};
}

std::optional<std::pair<int32_t, int32_t>> ParseHues(const String& text, String& why) {
    const String t = ToLower(Replace(Trim(text), " ", ""));
    for (const auto& [name, centre] : hueNames) {
        // Adding 330 is going back 30 degrees without passing below zero. Green gives (120 + 330)
        // % 360 = 90, so 90 to 150; red gives 330 to 390.
        if (t == name) return std::pair{(centre + 330) % 360, (centre + 330) % 360 + 60};
    }
    const int dash = t.Find("-");
    const std::optional<int32_t> low = Degrees(dash < 0 ? t : t.Slice(0, dash));
    const std::optional<int32_t> high = dash < 0 ? low : Degrees(t.Slice(dash + 1, t.Length()));
    if (!low || !high) {
        why = "write low-high in degrees from 0 to 360 (330-30 wraps round), one hue, or red, yellow, green, cyan, "
              "blue or magenta";
        return std::nullopt;
    }
    // Only a written range is refused: "120" alone has no dash and gives 120 to 120.
    if (dash >= 0 && *low == *high) {
        why = "the range is empty (write " + String::FromInt(*low) + " alone for that one hue)";
        return std::nullopt;
    }
    // Keeps high from being below low, so a range that wraps round ends above 360: "330-30"
    // becomes 330 to 390. Users of the pair must reduce a hue modulo 360 themselves.
    return std::pair{*low, *high >= *low ? *high : *high + 360};
}

void ReadSettings() {
    // Done before the file is looked for, so when it is missing or cannot be opened no pairs from
    // an earlier read remain. The overrides are not touched.
    settingsState.count = 0;
    if (PathKind(settingsFile) != 1) return;
    LogDebugMessage("Found ini file");
    Ref<TStream> stream = OpenFileRead(settingsFile);
    if (!stream) {
        std::fputs("settings.ini could not be opened; using the built-in settings\n", stderr);
        return;
    }
    ReadSettingsStream(stream);
    // ReadSettingsStream leaves its stream open, so the one opened here is closed here.
    CloseFileStream(stream);
}

const std::vector<SettingInfo>& SettingTable() { return settingTable; }

std::string KindText(const SettingInfo& info) {
    switch (info.kind) {
        case SettingKind::Number:
            // The open ends are tested first, so that the extreme 32-bit values do not appear in
            // the text. Pause reads "a whole number from 0", Spin Frames "a whole number from 0 to
            // 64".
            if (info.least == INT32_MIN) return "a whole number";
            if (info.most == INT32_MAX) return "a whole number from " + std::to_string(info.least);
            return "a whole number from " + std::to_string(info.least) + " to " + std::to_string(info.most);
        case SettingKind::Switch: return "on or off";
        case SettingKind::Choice: {
            std::string words;
            // The loop refers to a member of the returned object, which keeps that temporary alive
            // until the loop ends.
            for (const char* word : ChoicesOf(info.setting).words) {
                words += (words.empty() ? "" : ", ") + std::string(word);
            }
            return "one of " + words;
        }
        case SettingKind::List: return "a list";
        case SettingKind::Text: return "text";
    }
    // Reached only for a kind that has no case above.
    return "";
}

SettingChoices ChoicesOf(Setting setting) {
    switch (setting) {
        case Setting::Styles: {
            SettingChoices choices{styleNames, true};
            // The groups follow the single styles, so the first 15 words keep the order of the
            // style numbers.
            choices.words.insert(choices.words.end(), styleGroups.begin(), styleGroups.end());
            return choices;
        }
        case Setting::Hues: {
            SettingChoices choices;
            for (const auto& [name, centre] : hueNames) choices.words.push_back(name);
            return choices;
        }
        case Setting::Palette: return {BuiltInPaletteList(), false};
        case Setting::Dither: return {{"ordered"}, false};
        // Lists the main words only; RescaleModeOf also accepts true, larger, bigger and smaller.
        case Setting::Rescale: return {{"grow", "shrink"}, false};
        case Setting::Atlas: return {{"json"}, false};
        case Setting::Renderer: return {{"software", "opengl"}, false};
        // An empty list stands for a setting without fixed words.
        default: return {};
    }
}

bool IsSettingKey(const String& key) {
    const String normalised = NormaliseAlias(key);
    for (const SettingInfo& info : settingTable) {
        for (const char* k : info.keys) {
            // Both sides go through NormaliseAlias, so a key is known here in just the spellings
            // that LastMatch would find.
            if (NormaliseAlias(k) == normalised) return true;
        }
    }
    return false;
}

// Reads nothing by itself: the path is used by the next ReadSettings, and by FolderOf whenever a
// value from the file holds a relative path.
void UseSettingsFile(const String& path) { settingsFile = path; }

// Replaces the earlier overrides instead of adding to them. MaxSettingPairs does not apply to
// these lines.
void UseSettingOverrides(const std::vector<String>& lines) {
    settingsState.overrideKeys.clear();
    settingsState.overrideValues.clear();
    for (const String& line : lines) {
        // Key and value are pushed together, which keeps the two vectors the same length, as
        // LastMatch requires.
        settingsState.overrideKeys.push_back(NormaliseKey(line));
        settingsState.overrideValues.push_back(Trim(SettingValue(line)));
    }
}

void ReadSettingsStream(const Ref<TStream>& stream) {
    SettingsState& state = settingsState;
    // Needed here as well as in ReadSettings, since a stream can be read without going through
    // that method.
    state.count = 0;
    LineReader reader(stream);
    String line;
    bool tooLong = false;
    int32_t lineNumber = 0, unread = 0;
    while (reader.Next(line, tooLong)) {
        // Counted before any line is skipped, so the number in a message is the line's place in
        // the file.
        ++lineNumber;
        if (tooLong) {
            std::fprintf(stderr, "settings.ini: line %d is longer than %zu bytes and was skipped\n", lineNumber,
                         kMaxLineBytes);
            continue;
        }
        // PositionOf counts from 1 and gives 0 for no match, so blank lines and headings are
        // passed over here. They do not use up a slot.
        if (PositionOf(line, "=", 1) == 0) continue;
        // Stored settings may rely on the limit; it is kept, but not in silence.
        if (state.count >= MaxSettingPairs) {
            ++unread;
            continue;
        }
        // Raised before the pair is stored, because the first pair belongs in slot 1.
        ++state.count;
        state.keys[static_cast<size_t>(state.count)] = NormaliseKey(line);
        state.values[static_cast<size_t>(state.count)] = Trim(SettingValue(line));
    }
    if (unread > 0) {
        std::fprintf(stderr, "settings.ini: only the first %d settings are read; %d more lines with settings were not\n",
                     MaxSettingPairs, unread);
    }
}

// Counts the pairs kept from the file; the overrides are not included.
int32_t SettingCount() { return settingsState.count; }

String SettingKey(const String& line) {
    const String t = Trim(line);
    const int p = PositionOf(t, "=", 1);
    // Positions count from 1, so p - 1 is the length before the sign: in "Pause = 50" p is 7 and
    // the first 6 characters give "PAUSE".
    return ToUpper(Trim(SubstringAt(t, 1, p - 1)));
}

String SettingValue(const String& line) {
    const String t = Trim(line);
    const int p = PositionOf(t, "=", 1);
    const int q = PositionOf(t, "=", p + 1);
    // The value ends at a second equals sign, if there is one. In "Output = a=b" the signs are at
    // 8 and 11, so two characters from position 9 are taken and the value is "a".
    return Trim(q == 0 ? SubstringAt(t, p + 1) : SubstringAt(t, p + 1, q - p - 1));
}

int32_t GetIntSetting(int32_t fallback, const String& alias1, const String& alias2, const String& alias3,
                      const String& alias4, const String& alias5, const String& alias6, const String& alias7) {
    const String* match = LastMatch({&alias1, &alias2, &alias3, &alias4, &alias5, &alias6, &alias7});
    // Converts with ToInt and gives no message, unlike IntSetting, which goes through NumberOf.
    return match ? match->ToInt() : fallback;
}

String GetStringSetting(const String& fallback, const String& alias1, const String& alias2, const String& alias3,
                        const String& alias4, const String& alias5, const String& alias6, const String& alias7) {
    const String* match = LastMatch({&alias1, &alias2, &alias3, &alias4, &alias5, &alias6, &alias7});
    // Returns a copy, so unlike the pointer from FindSetting it stays valid when the settings are
    // read again.
    return match ? *match : fallback;
}

int32_t RescaleModeOf(const String& word) {
    const String upper = ToUpper(word);
    // Any word not listed below, the empty string included, leaves this value and is not reported.
    int32_t mode = RescaleNone;
    for (const char* grow : {"TRUE", "LARGER", "BIGGER", "GROW"}) {
        if (upper == grow) mode = RescaleGrow;
    }
    for (const char* shrink : {"SMALLER", "SHRINK"}) {
        if (upper == shrink) mode = RescaleShrink;
    }
    return mode;
}

String SanitiseOutputName(const String& name) {
    String sanitised = name;
    // Each character is replaced by its own underscore, so "a/b:c" becomes "a_b_c". With both
    // slashes gone the name cannot lead into another folder.
    for (const char* unsafe : {"/", "\\", ";", ":", "*", "?", "!"}) sanitised = Replace(sanitised, unsafe, "_");
    return Replace(sanitised, "\"", "");
}

int32_t UsableSize(int32_t value, int32_t defaultValue, const char* settingName) {
    // Zero and negative numbers fit 32 bits and so get past NumberOf; this is the check that turns
    // them down. GetRunSettings does not apply it.
    if (value > 0) return value;
    const std::string instead = "it is not a size; using the default, " + std::to_string(defaultValue);
    ReportUnusable(settingName, String::FromInt(value), instead.c_str());
    return defaultValue;
}

RunSettings GetRunSettings() {
    RunSettings run;
    // Each member starts with its default and is passed in as its own fallback, so the defaults
    // are kept in RunSettings alone.
    run.sheetWidth = IntSetting(Setting::SheetWidth, run.sheetWidth);
    run.sheetHeight = IntSetting(Setting::SheetHeight, run.sheetHeight);
    run.spriteWidth = IntSetting(Setting::SpriteWidth, run.spriteWidth);
    run.spriteHeight = IntSetting(Setting::SpriteHeight, run.spriteHeight);
    run.rescaleMode = RescaleModeOf(StringSetting(Setting::Rescale, ""));
    run.outputName = SanitiseOutputName(StringSetting(Setting::Output, run.outputName));
    return run;
}

std::optional<int32_t> ListedState(const CellStates& cells, int32_t sheet, int32_t index) {
    // The entry for this very sheet is tried before the one under sheet 0, so with "2/5:99, 5:7"
    // cell 5 gets state 99 on sheet 2 and 7 elsewhere.
    for (const CellKey key : {CellKey{sheet, index}, CellKey{0, index}}) {
        if (const auto listed = cells.find(key); listed != cells.end()) return listed->second;
    }
    return std::nullopt;
}

String CellsText(const CellStates& cells) {
    std::vector<String> pairs;
    for (const auto& [key, state] : cells) {
        const String pair = String::FromInt(key.index) + ":" + String::FromInt(state);
        // Leaves out the prefix for sheet 0, which gives the form ParseCells reads: "2/5:99" or
        // "5:99".
        pairs.push_back(key.sheet > 0 ? String::FromInt(key.sheet) + "/" + pair : pair);
    }
    return String::Join(", ", pairs);
}

std::optional<CellStates> ParseCells(const String& text, String& why) {
    CellStates cells;
    int start = 0;
    for (int i = 0; i <= text.Length(); ++i) {
        // Only commas separate the pairs, because spaces are allowed round the colon inside one.
        // The step past the end closes the last pair.
        if (i < text.Length() && text[i] != u',') continue;
        const String pair = Trim(text.Slice(start, i));
        start = i + 1;
        if (pair.IsEmpty()) continue;   // "3:5, 7:9," as pasted
        CellKey key;
        int32_t state = 0;
        // Without a slash this is negative, here taken as -1, so slash + 1 below is 0 and the
        // whole pair goes to ParseCellSeed.
        const int slash = pair.Find("/");
        if ((slash >= 0 && !ReadSheetNumber(pair.Slice(0, slash), key.sheet)) || pair.Find(":") < 0 ||
            !ParseCellSeed(pair.Slice(slash + 1, pair.Length()), key.index, state)) {
            why = "\"" + pair + "\" is not index:state or sheet/index:state (a state from 1 to 2147483646)";
            return std::nullopt;
        }
        // emplace leaves an existing entry alone and says so, which is how "5:1, 5:2" is caught.
        // "2/5:1, 5:2" passes, since the sheet is part of the key.
        if (!cells.emplace(key, state).second) {
            why = "cell " + String::FromInt(key.index) + " is listed twice" +
                  (key.sheet > 0 ? " for sheet " + String::FromInt(key.sheet) : String());
            return std::nullopt;
        }
    }
    return cells;
}

bool ParseCellSeed(const String& text, int32_t& index, int32_t& state) {
    const String t = Trim(text);
    int pos = 0;
    // Parsed into locals first, so index and state keep their old values whenever the result is
    // false.
    int32_t first = 0, second = 0;
    if (!ReadNumber(t, pos, first)) return false;
    SkipSpaces(t, pos);
    // Takes a colon or a comma, with spaces or tabs on either side: "5:99", "5 : 99" and "5, 99"
    // mean the same. ParseCells has already split at commas, so only the colon can occur there.
    if (pos >= t.Length() || (t[pos] != u':' && t[pos] != u',')) return false;
    ++pos;
    SkipSpaces(t, pos);
    if (!ReadNumber(t, pos, second) || pos != t.Length()) return false;
    // Only states the generator can be in; 0 and 2^31 - 1 never occur.
    if (second < 1 || second > 0x7FFFFFFE) return false;
    index = first;
    state = second;
    return true;
}

BatchSettings GetBatchSettings() {
    BatchSettings batch;
    // An empty value counts as not set. Number settings below without this test hand an empty
    // value on to NumberOf.
    if (const String* text = FindSetting(Setting::Seed); text && !text->IsEmpty()) {
        const std::optional<int32_t> seed = NumberOf(Setting::Seed, *text);
        // A seed beyond 32 bits has been reported by NumberOf and then counts as no seed; the 0
        // below is only a filler.
        batch.hasSeed = seed.has_value();
        batch.seed = seed.value_or(0);
    }
    if (const String* window = FindSetting(Setting::Window)) {
        const String word = ToUpper(*window);
        for (const char* off : {"OFF", "NO", "FALSE", "NONE", "0"}) {
            // Only these words turn the window off; anything else keeps the default without a
            // message.
            if (word == off) batch.window = false;
        }
    }
    if (const String* text = FindSetting(Setting::Pause)) {
        if (const std::optional<int32_t> pause = NumberOf(Setting::Pause, *text)) {
            batch.pause = *pause;
            // NumberOf checks only that the number fits 32 bits, so the lower limit from the table
            // is applied here.
            if (batch.pause < InfoOf(Setting::Pause).least) {
                ReportUnusable("Pause", *text, "no pause is made");
                batch.pause = 0;
            }
        }
    }
    if (const String* text = FindSetting(Setting::Sheets)) {
        batch.sheets = NumberOf(Setting::Sheets, *text).value_or(batch.sheets);
        // Tests the result, not the text: a number beyond 32 bits has already been reported and
        // replaced by the default.
        if (batch.sheets < InfoOf(Setting::Sheets).least) {
            ReportUnusable("Sheets", *text, "painting one sheet");
            batch.sheets = 1;
        }
    }
    if (const String* atlas = FindSetting(Setting::Atlas); atlas && !atlas->IsEmpty()) {
        if (ToUpper(*atlas) == "JSON") {
            batch.atlasJson = true;
        } else {
            ReportUnusable("Atlas", *atlas, "writing no atlas data (the one kind known is json)");
        }
    }
    if (const String* cell = FindSetting(Setting::CellSeed); cell && !cell->IsEmpty()) {
        batch.hasCellSeed = ParseCellSeed(*cell, batch.cellIndex, batch.cellState);
        // A whole new sheet would replace the one whose cell was asked for.
        if (!batch.hasCellSeed) {
            ReportUnusable("Cell Seed", *cell, "nothing was painted (write it as index:state)");
            batch.unusable = true;
        }
    }
    if (const String* spin = FindSetting(Setting::SpinFrames); spin && !spin->IsEmpty()) {
        // Read as digits to the very end, so "-8" and "8 frames" are reported and the default
        // stays in place.
        const String text = Trim(*spin);
        int pos = 0;
        int32_t frames = 0;
        // One turn is no animation: 0 (none) or 2 and more.
        if (ReadNumber(text, pos, frames) && pos == text.Length() && frames != 1 &&
            frames <= InfoOf(Setting::SpinFrames).most) {
            batch.spinFrames = frames;
        } else {
            ReportUnusable("Spin Frames", *spin, "writing no spin strip (use 2 to 64, or 0 for none)");
        }
    }
    // Shared by the parsers below; each fills it when it fails, and it is read only then.
    String why;
    if (const String* text = FindSetting(Setting::Styles); text && !text->IsEmpty()) {
        if (const auto styles = ParseStyles(*text, why)) {
            batch.looks.styles = *styles;
        } else {
            ReportStopping("Styles", *text, why, batch);
        }
    }
    if (const String* text = FindSetting(Setting::Hues); text && !text->IsEmpty()) {
        if (const auto hues = ParseHues(*text, why)) {
            // Unpacks the pair in the order low, high. The high end may be above 360, see
            // ParseHues.
            std::tie(batch.looks.hueLow, batch.looks.hueHigh) = *hues;
        } else {
            ReportStopping("Hues", *text, why, batch);
        }
    }
    if (const String* text = FindSetting(Setting::Tilt); text && !text->IsEmpty()) {
        if (const auto tilt = ParseTilt(*text, why)) {
            std::tie(batch.looks.tiltLow, batch.looks.tiltHigh) = *tilt;
        } else {
            ReportStopping("Tilt", *text, why, batch);
        }
    }
    if (const String* text = FindSetting(Setting::Palette)) {
        // FolderOf needs the pointer itself to tell the command line from the file. An empty value
        // is passed on too, unlike for most settings here.
        if (auto palette = ReadPaletteSetting(*text, FolderOf(text), why)) {
            batch.palette = std::move(*palette);
        } else {
            ReportStopping("Palette", *text, why, batch);
        }
    }
    // Trimmed before the test, so a value of blanks counts as not set. A lone comma passes the
    // test and gives an empty list.
    if (const String* text = FindSetting(Setting::Cells); text && !Trim(*text).IsEmpty()) {
        if (auto cells = ParseCells(*text, why)) {
            batch.cells = std::move(*cells);
        } else {
            ReportStopping("Cells", *text, why, batch);
        }
    }
    if (const String* text = FindSetting(Setting::Dither); text && !text->IsEmpty()) {
        const String word = ToLower(Trim(*text));
        // Accepting "none" lets a command line switch off a dither that the file asks for.
        if (word == "ordered" || word == "none") {
            batch.orderedDither = word == "ordered";
        } else {
            ReportStopping("Dither", *text, "it is none or ordered", batch);
        }
    }
    // Comes back filled in even when a setting was refused, so the caller must look at unusable
    // before painting.
    return batch;
}

Renderer GetRendererSetting() {
    const String* value = FindSetting(Setting::Renderer);
    if (!value || value->IsEmpty()) return Renderer::Software;
    const String word = ToUpper(*value);
    if (word == "OPENGL") return Renderer::OpenGL;
    // An unknown word is reported but does not stop the run; the software renderer takes over.
    if (word != "SOFTWARE") ReportUnusable("Renderer", *value, "using software (the other one is opengl)");
    return Renderer::Software;
}

}  // namespace kestrel
