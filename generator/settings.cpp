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
};
SettingsState settingsState;

const String settingsFile = "settings.ini";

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

void ReadSettingsStream(const Ref<TStream>& stream) {
    SettingsState& state = settingsState;
    state.count = 0;
    for (;;) {
        const int before = Pos(stream);
        const String line = ReadLine(stream);
        if (PositionOf(line, "=", 1) != 0) {
            ++state.count;
            state.keys[static_cast<size_t>(state.count)] = ToLower(Replace(Trim(SettingKey(line)), " ", ""));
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
        if (!batch.hasCellSeed) ReportUnusable("Cell Seed", *cell, "painting whole sheets (write it as index:state)");
    }
    if (const String* spin = FindSetting("Spin Frames"); spin && !spin->IsEmpty()) {
        const String text = Trim(*spin);
        int pos = 0;
        int32_t frames = 0;
        if (ReadNumber(text, pos, frames) && pos == text.Length() && (frames == 0 || (frames >= 2 && frames <= 64))) {
            batch.spinFrames = frames;
        } else {
            ReportUnusable("Spin Frames", *spin, "writing no spin strip (use 2 to 64, or 0 for none)");
        }
    }
    return batch;
}

}  // namespace kestrel
