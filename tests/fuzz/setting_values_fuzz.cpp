// Feeds arbitrary bytes to the readers of setting values: the first byte
// picks a setting of the table, the rest is its value, given as on the
// command line and read as the run reads it; then the same bytes go to the
// parsers of Styles, Hues, Tilt, Cells and Palette, whose results must keep
// their promises (Cells written out reads back as the same cells).
#include <cstddef>
#include <cstdint>

#include "generator/painter.h"
#include "generator/palette_file.h"
#include "generator/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrel;
    if (size < 1 || size > 4096) return 0;
    const std::vector<SettingInfo>& table = SettingTable();
    const SettingInfo& setting = table[data[0] % table.size()];
    const String value = String::FromCharArray(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    UseSettingOverrides({String::FromUtf8Buffer(setting.keys.front()) + "=" + value});
    GetRunSettings();
    GetBatchSettings();
    GetRendererSetting();

    String why;
    if (const auto styles = ParseStyles(value, why)) {
        if (styles->empty()) __builtin_trap();
        for (size_t i = 0; i < styles->size(); ++i) {
            if ((*styles)[i] < 1 || (*styles)[i] > kLastStyle || (i > 0 && (*styles)[i] <= (*styles)[i - 1])) {
                __builtin_trap();
            }
        }
    }
    if (const auto hues = ParseHues(value, why)) {
        if (hues->first < 0 || hues->first > 360 || hues->second < hues->first || hues->second > hues->first + 360) {
            __builtin_trap();
        }
    }
    if (const auto tilt = ParseTilt(value, why)) {
        if (tilt->first < 0 || tilt->first > tilt->second || tilt->second > 90) __builtin_trap();
    }
    if (const auto cells = ParseCells(value, why)) {
        const auto again = ParseCells(CellsText(*cells), why);
        if (!again || *again != *cells) __builtin_trap();
    }
    if (const auto palette = ReadPaletteSetting(value, String(), why, PaletteFiles::Refused)) {
        if (palette->colours.size() > kMaxPaletteColours || palette->autoColours < 0 ||
            palette->autoColours > kMaxPaletteColours) {
            __builtin_trap();
        }
    }
    return 0;
}
