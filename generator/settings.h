// The settings file: settings.ini in the working directory, read once at start into a
// table of normalised key/value pairs, and the lookups that take a default and seven
// alias keys ("-1" fills the positions a caller does not need).
//
// Format: 8-bit text, one "key = value" per line; every line with "=" is a pair, any
// other line is ignored; no sections, comments or quoting. Keys ignore case and
// spaces; values are trimmed and keep their case. The last matching line wins. At most
// 501 pairs are read. A missing file, key or number never stops the program: the
// defaults apply. A number beyond 32 bits is reported and gives the default; others
// pass through unchecked (a size of 0 or below included): what the run does with
// them is the run's business.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "generator/painter.h"
#include "generator/palette_file.h"
#include "runtime/stream.h"
#include "runtime/string.h"

namespace kestrel {

// What the export does besides the sheet itself.
constexpr int32_t RescaleNone = 0;    // the sheet only, ".png"
constexpr int32_t RescaleShrink = 1;  // the sheet as "-hd2.png", half and quarter size
constexpr int32_t RescaleGrow = 2;    // the sheet, double and quadruple size

// Pairs stored at most; reading stops after the last of them.
constexpr int32_t MaxSettingPairs = 501;

// Every setting the tool reads, in the order the help lists them.
enum class Setting { SheetWidth, SheetHeight, SpriteWidth, SpriteHeight, Rescale, Output,
                     Seed, Window, Pause, Sheets, Atlas, CellSeed, Renderer, SpinFrames,
                     Styles, Hues, Palette, Dither, Cells, Tilt };

// What kind of value a setting takes, which the help, the man page and the
// web page's form show (a number field, a switch, a menu, ...).
enum class SettingKind {
    Number,   // a whole number from least to most
    Switch,   // on or off
    Choice,   // one word of ChoicesOf
    List,     // items separated by commas
    Text,     // anything else: a name, a range, a palette, index:state
};

// A setting's keys (the first is the name it goes by), its default, its
// values as the help text words them, and the kind of its value (with a
// number's range). The lookups take their keys from here, so the help cannot
// name a key that the reader ignores, and the reader takes a number's range.
struct SettingInfo {
    Setting setting;
    std::vector<const char*> keys;
    const char* defaultValue;
    const char* values;
    SettingKind kind;
    int32_t least;   // a Number's range; 0 for the other kinds
    int32_t most;
};
// "a whole number from 1", "on or off", "one of: grow, shrink", ...: the kind
// as the help text names it.
std::string KindText(const SettingInfo& info);
// In the order of Setting.
const std::vector<SettingInfo>& SettingTable();
// The words a setting's value may be made of besides its default, where it
// has such, for forms that offer them to pick from: any of them in a list
// when several, else one (the value may still be something else, a number or
// a file).
struct SettingChoices {
    std::vector<const char*> words;
    bool several = false;
};
SettingChoices ChoicesOf(Setting setting);
// Whether a key, compared as the file's keys are (case and spaces ignored), is one of the table's.
bool IsSettingKey(const String& key);

// Fills the table from "settings.ini", or from the file that UseSettingsFile
// named. No file (or a directory of that name) leaves it empty; a file that
// exists but cannot be opened does too, with one line on standard error.
void ReadSettings();
void UseSettingsFile(const String& path);
// "key = value" lines, split like the file's, that win over every line of the
// file as if they followed its last one. They are kept apart from the table
// (SettingCount leaves them out) and last until replaced.
void UseSettingOverrides(const std::vector<String>& lines);
// Fills the table from an open stream, line by line; the stream is left open.
void ReadSettingsStream(const Ref<TStream>& stream);
// The number of pairs in the table, 0 to MaxSettingPairs.
int32_t SettingCount();

// The halves of a line: the text before the first "=", trimmed and upper-cased, and the
// text between the first and a second "=" (or to the end), trimmed.
String SettingKey(const String& line);
String SettingValue(const String& line);

// The value of the last pair whose key equals any alias (normalised like the keys),
// read as an integer, or the default when no pair matches.
int32_t GetIntSetting(int32_t fallback, const String& alias1, const String& alias2, const String& alias3,
                      const String& alias4, const String& alias5, const String& alias6, const String& alias7);
String GetStringSetting(const String& fallback, const String& alias1, const String& alias2, const String& alias3,
                        const String& alias4, const String& alias5, const String& alias6, const String& alias7);

// "TRUE", "LARGER", "BIGGER", "GROW" give RescaleGrow; "SMALLER", "SHRINK" RescaleShrink;
// anything else RescaleNone. The word is upper-cased first, nothing else.
int32_t RescaleModeOf(const String& word);
// "/", "\", ";", ":", "*", "?" and "!" become "_" and double quotes go, so the files
// land in the working directory. Nothing else changes.
String SanitiseOutputName(const String& name);

// The run's six settings with their defaults and aliases.
struct RunSettings {
    int32_t sheetWidth = 512;
    int32_t sheetHeight = 512;
    int32_t spriteWidth = 64;
    int32_t spriteHeight = 64;
    int32_t rescaleMode = RescaleNone;
    String outputName = "Out";
};

// A size setting of 0 or below gives way to its default, with one line on
// standard error naming the setting and the value ignored, in the format of
// every settings warning.
int32_t UsableSize(int32_t value, int32_t defaultValue, const char* settingName);

// Looks the six settings up in the table, in the order the run needs them.
RunSettings GetRunSettings();

// A cell that Cells names: on every sheet of the run (sheet 0), or on one of
// the seed's sheets only (1 its first), as "sheet/index:state" names it.
struct CellKey {
    int32_t sheet = 0;
    int32_t index = 0;
    auto operator<=>(const CellKey&) const = default;
};
using CellStates = std::map<CellKey, int32_t>;

// The state Cells gives that cell of the seed's sheet: one named for that
// sheet wins over one named for every sheet. Nothing when it names neither.
std::optional<int32_t> ListedState(const CellStates& cells, int32_t sheet, int32_t index);
// The Cells setting's text: "12:715807858, 2/40:99".
String CellsText(const CellStates& cells);

// Settings for batch use: a fixed seed, runs without a window, several sheets,
// atlas data and painting one recorded cell again. Without them the run keeps
// its usual behaviour (clock seed, window, one sheet, PNG files only).
struct BatchSettings {
    bool hasSeed = false;       // "Seed", "Random Seed": a value that is not empty
    int32_t seed = 0;
    bool window = true;         // "Window": off, no, false, none or 0 turn it off
    int32_t pause = -1;         // "Pause": ms per galaxy, 0 or above; -1 when not set
    int32_t sheets = 1;         // "Sheets": 1 or more
    bool atlasJson = false;     // "Atlas = json"
    bool hasCellSeed = false;   // "Cell Seed = index:state"
    int32_t cellIndex = 0;      // row-major index of the cell, 0 or above
    int32_t cellState = 0;      // the generator state recorded for it
    int32_t spinFrames = 0;     // "Spin Frames": turns per galaxy in a spin strip, 2 to 64; 0: none
    AllowedLooks looks;         // "Styles", "Hues" and "Tilt": what a galaxy may look like
    PaletteChoice palette;      // "Palette": the colours every written image keeps to
    bool orderedDither = false; // "Dither = ordered": the palette's colours spread in a pattern
    CellStates cells;           // "Cells": the state each listed cell is painted from
    bool unusable = false;      // a Cell Seed, Styles, Hues, Tilt, Palette, Dither or Cells that cannot be used: nothing may be painted
};

// Looks the batch settings up in the table. A value that cannot be used is
// reported on standard error (one line naming the setting) and left at its
// default; a Cell Seed, Styles, Hues, Tilt, Palette, Dither or Cells that cannot be used is
// reported and stops the run, as it would paint something else than asked.
// A relative palette file is taken from the settings file's folder, or, named
// on the command line, from the directory the tool was started in.
BatchSettings GetBatchSettings();

// The 2D driver that paints the sheet.
enum class Renderer { Software, OpenGL };

// "Renderer": software (the default) or opengl, in any case. Any other value is
// reported on standard error (one line) and gives the default.
Renderer GetRendererSetting();

// "Styles": style names (pale, grey, double, spiral, elliptical, lenticular,
// Sa to Sd, SBa to SBd, irregular), numbers 1 to 15 or the groups classic,
// hubble and all, separated by commas or spaces, in any case and order; the
// styles in increasing order, once each. Nothing, with the reason, when a
// word is none.
std::optional<std::vector<int32_t>> ParseStyles(const String& text, String& why);
// "Hues": "low-high" in whole degrees from 0 to 360, wrapping past 360 when
// low > high ("330-30"), one hue alone ("240"), or a named range (red,
// yellow, green, cyan, blue, magenta: 60 degrees about it). The range as the
// painter draws it: high up to low + 360. Nothing, with the reason, else.
std::optional<std::pair<int32_t, int32_t>> ParseHues(const String& text, String& why);
// "Tilt": "low-high" in whole degrees from 0 to 90, low not above high, or
// one angle alone. Nothing, with the reason, else.
std::optional<std::pair<int32_t, int32_t>> ParseTilt(const String& text, String& why);

// "Cells": "index:state" pairs separated by commas, as the atlas records
// them, each for every sheet of the run, or "sheet/index:state" for one of
// the seed's sheets; each cell once. Nothing, with the reason, else. Whether
// each index is a cell of the sheet is the run's to check.
std::optional<CellStates> ParseCells(const String& text, String& why);

// "index:state" (":" or "," between, spaces allowed) into its two numbers,
// both 0 or above; false when the text is not of that form.
bool ParseCellSeed(const String& text, int32_t& index, int32_t& state);

}  // namespace kestrel
