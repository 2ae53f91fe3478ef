#include "generator/settings.h"

#include <array>
#include <cstdio>
#include <string>

#include "runtime/app.h"
#include "runtime/filesystem.h"

namespace kestrel {

namespace {

struct SettingsState {
    // Slot 0 is never used; pairs sit in slots 1 .. count in file order.
    std::array<String, 512> keys;
    std::array<String, 512> values;
    int32_t count = 0;
};
SettingsState settingsState;

const String settingsFile = "settings.ini";

// The longest line kept: a longer one is skipped, so a hostile file costs little memory.
constexpr size_t kMaxLineBytes = 64 * 1024;

// The next line's bytes without its end (a line feed or a zero byte; carriage
// returns are dropped), at most kMaxLineBytes of them; tooLong when there were
// more. False at the end of the stream.
bool ReadLineBytes(const Ref<TStream>& stream, std::string& line, bool& tooLong) {
    line.clear();
    tooLong = false;
    bool any = false;
    for (uint8_t byte; stream->Read(&byte, 1) == 1;) {
        any = true;
        if (byte == '\n' || byte == 0) return true;
        if (byte == '\r') continue;
        if (line.size() < kMaxLineBytes) {
            line += static_cast<char>(byte);
        } else {
            tooLong = true;
        }
    }
    return any;
}

// Whether the bytes are well-formed UTF-8 of characters up to U+FFFF, the ones a String holds.
bool IsUtf8(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<uint8_t>(bytes[i]);
        const size_t length = byte < 0x80 ? 1 : byte >= 0xC2 && byte < 0xE0 ? 2 : byte >= 0xE0 && byte < 0xF0 ? 3 : 0;
        if (length == 0 || i + length > bytes.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<uint8_t>(bytes[i + k]) & 0xC0) != 0x80) return false;
        }
        // Three bytes that say in three what fits in two, or a surrogate half.
        if (length == 3) {
            const auto second = static_cast<uint8_t>(bytes[i + 1]);
            if ((byte == 0xE0 && second < 0xA0) || (byte == 0xED && second >= 0xA0)) return false;
        }
        i += length;
    }
    return true;
}

// A line as UTF-8 where it is that, else one character per byte.
String LineText(const std::string& bytes) {
    return IsUtf8(bytes) ? String::FromUtf8Buffer(bytes.c_str()) : String::FromCharArray(bytes.data(), static_cast<int>(bytes.size()));
}

String NormaliseAlias(const String& alias) { return ToLower(Trim(Replace(alias, " ", ""))); }

// The value of the last pair whose key equals one of the aliases; null when none does.
const String* LastMatch(const String* const (&aliases)[7]) {
    String normalised[7];
    for (int a = 0; a < 7; ++a) normalised[a] = NormaliseAlias(*aliases[a]);
    const String* match = nullptr;
    for (int32_t i = 1; i <= settingsState.count; ++i) {
        for (const String& alias : normalised) {
            if (Compare(alias, settingsState.keys[static_cast<size_t>(i)]) == 0) {
                match = &settingsState.values[static_cast<size_t>(i)];
            }
        }
    }
    return match;
}

// The value of the last pair that uses one of the two names; null when none does.
// No filler key: a "-1" line does not reach these settings.
const String* FindSetting(const String& alias1, const String& alias2) {
    return LastMatch({&alias1, &alias2, &alias2, &alias2, &alias2, &alias2, &alias2});
}
const String* FindSetting(const String& alias) { return FindSetting(alias, alias); }

void ReportUnusable(const char* settingName, const String& value, const char* instead) {
    // A value can be a whole hostile line long: enough of it to find it again.
    constexpr int kShown = 60;
    const String shown = value.Length() > kShown ? value.Slice(0, kShown) + "..." : value;
    std::fprintf(stderr, "settings.ini: %s = %s cannot be used; %s\n", settingName, shown.ToUtf8Buffer().c_str(),
                 instead);
}

// A run of decimal digits at text[pos], at most 2^31 - 1; false when there is none or it is larger.
bool ReadNumber(const String& text, int& pos, int32_t& number) {
    int64_t value = 0;
    const int start = pos;
    while (pos < text.Length() && text[pos] >= u'0' && text[pos] <= u'9') {
        value = value * 10 + (text[pos] - u'0');
        if (value > 0x7FFFFFFF) return false;
        ++pos;
    }
    number = static_cast<int32_t>(value);
    return pos > start;
}

void SkipSpaces(const String& text, int& pos) {
    while (pos < text.Length() && (text[pos] == u' ' || text[pos] == u'\t')) ++pos;
}

}  // namespace

void ReadSettings() {
    settingsState.count = 0;
    if (PathKind(settingsFile) != 1) return;
    LogDebugMessage("Found ini file");
    Ref<TStream> stream = OpenFileRead(settingsFile);
    if (!stream) {
        std::fputs("settings.ini could not be opened; using the built-in settings\n", stderr);
        return;
    }
    ReadSettingsStream(stream);
    CloseFileStream(stream);
}

void ReadSettingsStream(const Ref<TStream>& stream) {
    SettingsState& state = settingsState;
    state.count = 0;
    std::string bytes;
    bool tooLong = false;
    int32_t lineNumber = 0, unread = 0;
    while (ReadLineBytes(stream, bytes, tooLong)) {
        if (++lineNumber == 1) {
            if (bytes.rfind("\xFF\xFE", 0) == 0 || bytes.rfind("\xFE\xFF", 0) == 0) {
                std::fputs("settings.ini is UTF-16 text, which is not read; save it as UTF-8 (using the built-in "
                           "settings)\n",
                           stderr);
                return;
            }
            if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);   // a UTF-8 byte-order mark
        }
        if (tooLong) {
            std::fprintf(stderr, "settings.ini: line %d is longer than %zu bytes and was skipped\n", lineNumber,
                         kMaxLineBytes);
            continue;
        }
        const String line = LineText(bytes);
        if (PositionOf(line, "=", 1) == 0) continue;
        // Stored settings may rely on the limit; it is kept, but not in silence.
        if (state.count >= MaxSettingPairs) {
            ++unread;
            continue;
        }
        ++state.count;
        state.keys[static_cast<size_t>(state.count)] = ToLower(Replace(Trim(SettingKey(line)), " ", ""));
        state.values[static_cast<size_t>(state.count)] = Trim(SettingValue(line));
    }
    if (unread > 0) {
        std::fprintf(stderr, "settings.ini: only the first %d settings are read; %d more lines with settings were not\n",
                     MaxSettingPairs, unread);
    }
}

int32_t SettingCount() { return settingsState.count; }

String SettingKey(const String& line) {
    const String t = Trim(line);
    const int p = PositionOf(t, "=", 1);
    return ToUpper(Trim(SubstringAt(t, 1, p - 1)));
}

String SettingValue(const String& line) {
    const String t = Trim(line);
    const int p = PositionOf(t, "=", 1);
    const int q = PositionOf(t, "=", p + 1);
    return Trim(q == 0 ? SubstringAt(t, p + 1) : SubstringAt(t, p + 1, q - p - 1));
}

int32_t GetIntSetting(int32_t fallback, const String& alias1, const String& alias2, const String& alias3,
                      const String& alias4, const String& alias5, const String& alias6, const String& alias7) {
    const String* match = LastMatch({&alias1, &alias2, &alias3, &alias4, &alias5, &alias6, &alias7});
    return match ? match->ToInt() : fallback;
}

String GetStringSetting(const String& fallback, const String& alias1, const String& alias2, const String& alias3,
                        const String& alias4, const String& alias5, const String& alias6, const String& alias7) {
    const String* match = LastMatch({&alias1, &alias2, &alias3, &alias4, &alias5, &alias6, &alias7});
    return match ? *match : fallback;
}

int32_t RescaleModeOf(const String& word) {
    const String upper = ToUpper(word);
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
    for (const char* unsafe : {"/", "\\", ";", ":", "*", "?", "!"}) sanitised = Replace(sanitised, unsafe, "_");
    return Replace(sanitised, "\"", "");
}

RunSettings GetRunSettings() {
    RunSettings run;
    run.sheetWidth = GetIntSetting(run.sheetWidth, "Screen Width", "Sheet Width", "-1", "-1", "-1", "-1", "-1");
    run.sheetHeight = GetIntSetting(run.sheetHeight, "Screen Height", "Sheet Height", "-1", "-1", "-1", "-1", "-1");
    run.spriteWidth = GetIntSetting(run.spriteWidth, "Sprite Size", "Size", "Sprite Width", "Width", "-1", "-1", "-1");
    run.spriteHeight =
        GetIntSetting(run.spriteHeight, "Sprite Size", "Size", "Sprite Height", "Height", "-1", "-1", "-1");
    run.rescaleMode = RescaleModeOf(GetStringSetting("", "Rescale", "Make", "-1", "-1", "-1", "-1", "-1"));
    run.outputName =
        SanitiseOutputName(GetStringSetting(run.outputName, "Filename", "Save As", "Output", "-1", "-1", "-1", "-1"));
    return run;
}

bool ParseCellSeed(const String& text, int32_t& index, int32_t& state) {
    const String t = Trim(text);
    int pos = 0;
    int32_t first = 0, second = 0;
    if (!ReadNumber(t, pos, first)) return false;
    SkipSpaces(t, pos);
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
    if (const String* seed = FindSetting("Seed", "Random Seed"); seed && !seed->IsEmpty()) {
        batch.hasSeed = true;
        batch.seed = seed->ToInt();
    }
    if (const String* window = FindSetting("Window")) {
        const String word = ToUpper(*window);
        for (const char* off : {"OFF", "NO", "FALSE", "NONE", "0"}) {
            if (word == off) batch.window = false;
        }
    }
    if (const String* pause = FindSetting("Pause")) {
        batch.pause = pause->ToInt();
        if (batch.pause < 0) {
            ReportUnusable("Pause", *pause, "no pause is made");
            batch.pause = 0;
        }
    }
    if (const String* sheets = FindSetting("Sheets")) {
        batch.sheets = sheets->ToInt();
        if (batch.sheets < 1) {
            ReportUnusable("Sheets", *sheets, "painting one sheet");
            batch.sheets = 1;
        }
    }
    if (const String* atlas = FindSetting("Atlas"); atlas && !atlas->IsEmpty()) {
        if (ToUpper(*atlas) == "JSON") {
            batch.atlasJson = true;
        } else {
            ReportUnusable("Atlas", *atlas, "writing no atlas data (the one kind known is json)");
        }
    }
    if (const String* cell = FindSetting("Cell Seed"); cell && !cell->IsEmpty()) {
        batch.hasCellSeed = ParseCellSeed(*cell, batch.cellIndex, batch.cellState);
        // A whole new sheet would replace the one whose cell was asked for.
        batch.cellSeedUnreadable = !batch.hasCellSeed;
        if (!batch.hasCellSeed) ReportUnusable("Cell Seed", *cell, "nothing was painted (write it as index:state)");
    }
    return batch;
}

}  // namespace kestrel
