/*
 * Turns the list of painted cells into the JSON text that goes with one PNG file. BuildAtlasJson
 * walks the cells once, names every frame and has Frame work out its rectangle in that file's
 * pixels: a plain sheet gives one frame per cell, a spin strip one per turn plus a list of turn
 * names. Nothing is kept between calls, so the text depends on the arguments and the build's
 * version alone.
 */
#include "generator/atlas.h"

#include <nlohmann/json.hpp>

namespace kestrel {
namespace {

// Insertion order kept, so frames read in painting order and the text is the same every time.
using Json = nlohmann::ordered_json;

constexpr const char* kAppName = "Kestrel Galaxy Sheets";

Json Size(int32_t w, int32_t h) { return Json{{"w", w}, {"h", h}}; }

// "2", "0.5", "0.25": the scale as engines expect it, a decimal in a string.
std::string ScaleText(AtlasScale scale) {
    const double value = static_cast<double>(scale.numerator) / scale.denominator;
    // The JSON library writes a whole double with ".0", which is cut off below: 2/1 becomes "2.0",
    // then "2", while 1/4 stays "0.25".
    std::string text = Json(value).dump();
    if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
    return text;
}

Json Frame(const AtlasSheet& sheet, const AtlasCell& cell, int32_t column, int32_t row, AtlasScale scale) {
    const int32_t left = ScaleCoordinate(column * sheet.spriteWidth, scale);
    const int32_t top = ScaleCoordinate(row * sheet.spriteHeight, scale);
    // The width is the distance between two scaled edges, not a scaled width. Sprites 125 wide at
    // 1/2 have edges at 0, 62, 125 and 187, so the widths are 62, 63 and 62; scaling 125 alone
    // would give 62 each time and leave a gap.
    const int32_t w = ScaleCoordinate((column + 1) * sheet.spriteWidth, scale) - left;
    const int32_t h = ScaleCoordinate((row + 1) * sheet.spriteHeight, scale) - top;
    Json frame{
        {"frame", Json{{"x", left}, {"y", top}, {"w", w}, {"h", h}}},
        {"rotated", false},
        {"trimmed", false},
        {"spriteSourceSize", Json{{"x", 0}, {"y", 0}, {"w", w}, {"h", h}}},
        {"sourceSize", Size(w, h)},
        {"cell", cell.index},
        {"style", cell.style},
    };
    if (!cell.kind.empty()) frame["kind"] = cell.kind;
    frame["hue"] = cell.hue;
    frame["state"] = cell.state;
    frame["cellSeed"] = CellSeedText(cell.index, cell.state).ToUtf8Buffer();
    return frame;
}

}  // namespace

String AtlasFrameName(const String& sheetName, int32_t index) {
    return sheetName + "/galaxy-" + String::FromInt(index);
}

String AtlasSpinFrameName(const String& sheetName, int32_t index, int32_t turn) {
    return AtlasFrameName(sheetName, index) + "-" + String::FromInt(turn);
}

int32_t ScaleCoordinate(int32_t value, AtlasScale scale) {
    // Multiplying before dividing keeps the fraction: 125 * 1 / 2 is 62, while 1 / 2 taken first
    // would be 0. The product is 64 bits wide so that scaling up cannot overflow it.
    return static_cast<int32_t>(static_cast<int64_t>(value) * scale.numerator / scale.denominator);
}

String CellSeedText(int32_t index, int32_t state) {
    return String::FromInt(index) + ":" + String::FromInt(state);
}

std::string BuildAtlasJson(const AtlasSheet& sheet, const String& sheetName, const String& imageName,
                           int32_t imageWidth, int32_t imageHeight, AtlasScale scale) {
    Json frames = Json::object();
    Json animations = Json::object();
    for (size_t row = 0; row < sheet.cells.size(); ++row) {
        const AtlasCell& cell = sheet.cells[row];
        if (sheet.spinFrames == 0) {
            frames[AtlasFrameName(sheetName, cell.index).ToUtf8Buffer()] = Frame(sheet, cell, cell.column, cell.row, scale);
            continue;
        }
        // The reference points into animations, so nothing may be added there until this cell's
        // turns are all listed.
        Json& turns = animations[AtlasFrameName(sheetName, cell.index).ToUtf8Buffer()] = Json::array();
        for (int32_t turn = 0; turn < sheet.spinFrames; ++turn) {
            const std::string name = AtlasSpinFrameName(sheetName, cell.index, turn).ToUtf8Buffer();
            // In a strip the cell's own column and row are ignored: with 64 x 64 sprites at scale
            // 1, turn 5 of the third cell lies at x 320, y 128.
            frames[name] = Frame(sheet, cell, turn, static_cast<int32_t>(row), scale);
            turns.push_back(name);
        }
    }
    Json atlas{
        {"frames", frames},
        {"meta",
         Json{
             {"app", kAppName},
             {"version", KGS_VERSION},
             {"image", imageName.ToUtf8Buffer()},
             {"format", "RGBA8888"},
             {"size", Size(imageWidth, imageHeight)},
             {"scale", ScaleText(scale)},
         }},
    };
    if (sheet.spinFrames > 0) atlas["animations"] = animations;
    return atlas.dump(2) + "\n";
}

}  // namespace kestrel
