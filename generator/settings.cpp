#include "generator/settings.h"

#include <array>
#include <cstdio>

#include "runtime/app.h"
#include "runtime/filesystem.h"

namespace kestrel {

namespace {

struct SettingsState {
    // Slot 0 is never used; pairs sit in slots 1 .. count in file order.
    std::array<String, 512> keys;
    std::array<String, 512> values;
    int32_t count = 0;
    // From the command line; searched after the file's pairs.
    std::vector<String> overrideKeys;
    std::vector<String> overrideValues;
};
SettingsState settingsState;

String settingsFile = "settings.ini";

const std::vector<SettingInfo> settingTable = {
    {Setting::SheetWidth, {"Sheet Width", "Screen Width"}, "512", "pixels, the width of the window and of the sheet"},
    {Setting::SheetHeight, {"Sheet Height", "Screen Height"}, "512",
     "pixels, the height of the window and of the sheet"},
    {Setting::SpriteWidth, {"Sprite Width", "Width", "Sprite Size", "Size"}, "64", "pixels, the width of one cell"},
    {Setting::SpriteHeight, {"Sprite Height", "Height", "Sprite Size", "Size"}, "64", "pixels, the height of one cell"},
    {Setting::Rescale, {"Rescale", "Make"}, "none",
     "grow (also true, larger, bigger): also copies twice and four times the size; shrink (also smaller): "
     "the sheet as -hd2.png and copies at half and a quarter of the size"},
    {Setting::Output, {"Output", "Filename", "Save As"}, "Out",
     "the base name of the files; / \\ ; : * ? ! become _ and double quotes are removed"},
    {Setting::Seed, {"Seed", "Random Seed"}, "the clock", "an integer: the same seed and settings give the same files"},
    {Setting::Window, {"Window"}, "on", "off (also no, false, none, 0): paint without a window"},
    {Setting::Pause, {"Pause"}, "50 in a window, 0 without", "milliseconds after every galaxy"},
    {Setting::Sheets, {"Sheets"}, "1", "sheets painted in one run; above 1 the files are numbered Out-1, Out-2, ..."},
    {Setting::Atlas, {"Atlas"}, "none", "json: a JSON atlas file beside every PNG file"},
    {Setting::CellSeed, {"Cell Seed"}, "none", "index:state from an atlas file: paint that one cell again"},
};

String NormaliseAlias(const String& alias) { return ToLower(Trim(Replace(alias, " ", ""))); }

// The key as the table stores it.
String NormaliseKey(const String& line) { return ToLower(Replace(Trim(SettingKey(line)), " ", "")); }

// The value of the last pair whose key equals one of the aliases; null when none does.
const String* LastMatch(const String* const (&aliases)[7]) {
    String normalised[7];
    for (int a = 0; a < 7; ++a) normalised[a] = NormaliseAlias(*aliases[a]);
    const String* match = nullptr;
    const auto search = [&](const String& key, const String& value) {
        for (const String& alias : normalised) {
            if (Compare(alias, key) == 0) match = &value;
        }
    };
    for (int32_t i = 1; i <= settingsState.count; ++i) {
        search(settingsState.keys[static_cast<size_t>(i)], settingsState.values[static_cast<size_t>(i)]);
    }
    for (size_t i = 0; i < settingsState.overrideKeys.size(); ++i) {
        search(settingsState.overrideKeys[i], settingsState.overrideValues[i]);
    }
    return match;
}

// A setting's keys as seven aliases, the last key repeated, or, for the run's
// six lookups, the filler key "-1" (a "-1" line reaches those settings only).
std::array<String, 7> Aliases(Setting setting, const char* filler) {
    const std::vector<const char*>& keys = SettingTable()[static_cast<size_t>(setting)].keys;
    std::array<String, 7> aliases;
    for (size_t a = 0; a < aliases.size(); ++a) aliases[a] = a < keys.size() ? keys[a] : filler ? filler : keys.back();
    return aliases;
}

int32_t IntSetting(Setting setting, int32_t fallback) {
    const auto a = Aliases(setting, "-1");
    return GetIntSetting(fallback, a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
}

String StringSetting(Setting setting, const String& fallback) {
    const auto a = Aliases(setting, "-1");
    return GetStringSetting(fallback, a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
}

// The value of the last pair that uses one of the setting's keys; null when none does.
const String* FindSetting(Setting setting) {
    const auto a = Aliases(setting, nullptr);
    return LastMatch({&a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6]});
}

void ReportUnusable(const char* settingName, const String& value, const char* instead) {
    std::fprintf(stderr, "settings.ini: %s = %s cannot be used; %s\n", settingName, value.ToUtf8Buffer().c_str(),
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

const std::vector<SettingInfo>& SettingTable() { return settingTable; }

bool IsSettingKey(const String& key) {
    const String normalised = NormaliseAlias(key);
    for (const SettingInfo& info : settingTable) {
        for (const char* k : info.keys) {
            if (NormaliseAlias(k) == normalised) return true;
        }
    }
    return false;
}

void UseSettingsFile(const String& path) { settingsFile = path; }

void UseSettingOverrides(const std::vector<String>& lines) {
    settingsState.overrideKeys.clear();
    settingsState.overrideValues.clear();
    for (const String& line : lines) {
        settingsState.overrideKeys.push_back(NormaliseKey(line));
        settingsState.overrideValues.push_back(Trim(SettingValue(line)));
    }
}

void ReadSettingsStream(const Ref<TStream>& stream) {
    SettingsState& state = settingsState;
    state.count = 0;
    for (;;) {
        const int before = Pos(stream);
        const String line = ReadLine(stream);
        if (PositionOf(line, "=", 1) != 0) {
            ++state.count;
            state.keys[static_cast<size_t>(state.count)] = NormaliseKey(line);
            state.values[static_cast<size_t>(state.count)] = Trim(SettingValue(line));
        }
        if (state.count >= MaxSettingPairs || Eof(stream)) break;
        // A file that shrank while being read ends before its measured size: without
        // this the empty lines past its real end would never stop coming.
        if (before >= 0 && Pos(stream) == before) break;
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
    run.sheetWidth = IntSetting(Setting::SheetWidth, run.sheetWidth);
    run.sheetHeight = IntSetting(Setting::SheetHeight, run.sheetHeight);
    run.spriteWidth = IntSetting(Setting::SpriteWidth, run.spriteWidth);
    run.spriteHeight = IntSetting(Setting::SpriteHeight, run.spriteHeight);
    run.rescaleMode = RescaleModeOf(StringSetting(Setting::Rescale, ""));
    run.outputName = SanitiseOutputName(StringSetting(Setting::Output, run.outputName));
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
    if (const String* seed = FindSetting(Setting::Seed); seed && !seed->IsEmpty()) {
        batch.hasSeed = true;
        batch.seed = seed->ToInt();
    }
    if (const String* window = FindSetting(Setting::Window)) {
        const String word = ToUpper(*window);
        for (const char* off : {"OFF", "NO", "FALSE", "NONE", "0"}) {
            if (word == off) batch.window = false;
        }
    }
    if (const String* pause = FindSetting(Setting::Pause)) {
        batch.pause = pause->ToInt();
        if (batch.pause < 0) {
            ReportUnusable("Pause", *pause, "no pause is made");
            batch.pause = 0;
        }
    }
    if (const String* sheets = FindSetting(Setting::Sheets)) {
        batch.sheets = sheets->ToInt();
        if (batch.sheets < 1) {
            ReportUnusable("Sheets", *sheets, "painting one sheet");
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
        if (!batch.hasCellSeed) ReportUnusable("Cell Seed", *cell, "painting whole sheets (write it as index:state)");
    }
    return batch;
}

}  // namespace kestrel
