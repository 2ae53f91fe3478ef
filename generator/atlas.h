// Atlas data for a painted sheet: the "JSON hash" sprite-sheet layout that
// game engines and sprite tools read to cut a sheet into sprites. One file per
// PNG file, describing that file's pixels (a sheet and its scaled copies get
// one each).
//
// Besides the rectangles, every frame records the galaxy's style (and, for
// the Hubble sequence's kinds, its type: "SBb"), its base hue and the
// generator state at the start of its cell, so that one cell can be painted
// again on its own. Building the text writes no file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/string.h"

namespace kestrel {

// One painted cell: its place in the file's grid and what painted it.
struct AtlasCell {
    int32_t index = 0;   // row-major index in the sheet it was painted in
    int32_t column = 0;
    int32_t row = 0;
    int32_t style = 0;   // 1 to 15
    int32_t state = 0;   // the generator state when the cell began
    int32_t hue = 0;     // the base hue, 0 to 359 degrees
    std::string kind;    // the Hubble type ("E3", "SBb"); empty for a classic style
};

// The cell size and the painted cells in painting order.
struct AtlasSheet {
    int32_t spriteWidth = 0;
    int32_t spriteHeight = 0;
    std::vector<AtlasCell> cells;
    // 0: a sheet, every cell at its column and row. N: a spin strip, where the
    // k-th cell painted fills row k with its galaxy at N turns, one per column.
    int32_t spinFrames = 0;
};

// A file's scale relative to the sheet: numerator / denominator (2/1, 1/4, ...).
struct AtlasScale {
    int32_t numerator = 1;
    int32_t denominator = 1;
};

// The name of a cell's frame: the sheet's base file name, "/galaxy-" and the
// cell's row-major index ("Out-2/galaxy-5"). Engines keep the frames of every
// file loaded in one table, so two sheets must not share a name, while the
// scaled copies of one sheet share all of theirs (a game loads one of them).
String AtlasFrameName(const String& sheetName, int32_t index);
// The name of turn k of a cell's galaxy in a spin strip: the cell's frame name, "-" and k.
String AtlasSpinFrameName(const String& sheetName, int32_t index, int32_t turn);

// A sheet coordinate in the pixels of a file at the scale: rounded down, the
// way the copies are sized (a half of 125 pixels is 62).
int32_t ScaleCoordinate(int32_t value, AtlasScale scale);

// The JSON text for one PNG file of the sheet whose base file name is
// sheetName (without "-hd" or "-hd2"), the file named imageName, of
// imageWidth x imageHeight pixels at the scale. Frames list the cells in
// row-major order; a frame's rectangle runs from the scaled position of its
// cell's top-left corner to the scaled position of the next cell's, so the
// frames of a file never overlap and leave no gap between cells. A spin strip
// lists the turns of each galaxy in order and adds "animations", mapping each
// cell's frame name to the names of its turns. Identical input gives
// identical text.
std::string BuildAtlasJson(const AtlasSheet& sheet, const String& sheetName, const String& imageName,
                           int32_t imageWidth, int32_t imageHeight, AtlasScale scale);

// "<index>:<state>", the value of the Cell Seed setting that paints a cell again.
String CellSeedText(int32_t index, int32_t state);

}  // namespace kestrel
