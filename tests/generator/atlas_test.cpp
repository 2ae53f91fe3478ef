/*
 * Checks the JSON that BuildAtlasJson makes for a painted sheet, comparing frames and meta with
 * the cells that went in. Input sheets are built by hand or by Grid, with no image painted or
 * read. The results are parsed with nlohmann::json and looked up by key, except where the order of
 * the keys matters: the parsed object sorts them, so that test searches the raw text instead.
 */
#include "generator/atlas.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kestrel {
namespace {

// Lays out whole cells only: the integer divisions drop a partial column or row, so a 200 x 130
// sheet with 64 pixel sprites gives 3 columns and 2 rows. A sprite larger than the sheet gives no
// cells, and sprite must not be 0.
AtlasSheet Grid(int32_t sheetWidth, int32_t sheetHeight, int32_t sprite) {
    AtlasSheet sheet;
    sheet.spriteWidth = sheet.spriteHeight = sprite;
    const int32_t columns = sheetWidth / sprite;
    for (int32_t row = 0; row < sheetHeight / sprite; ++row) {
        for (int32_t column = 0; column < columns; ++column) {
            const int32_t index = row * columns + column;
            // Neighbouring cells differ in style and every cell has its own state, so a frame
            // filled from the wrong cell is noticed. In a grid of 3 columns, cell 5 is at column
            // 2, row 1, with style 4 and state 1035.
            sheet.cells.push_back({index, column, row, 1 + (row + column) % 4, 1000 + 7 * index, 0, {}});
        }
    }
    return sheet;
}

TEST(Atlas, FramesCutTheCellsOfEachScaledFile) {
    struct Case {
        const char* name;
        int32_t sheetWidth, sheetHeight, sprite;
        AtlasScale scale;
        int32_t imageWidth, imageHeight;
        const char* scaleText;
    };
    // Two sheets are not a multiple of their sprite size, so their files keep a margin that no
    // frame covers. In the last case a 30 pixel cell becomes 7.5 pixels, so its frames must be 7
    // or 8 pixels wide.
    const Case cases[] = {
        {"the sheet", 512, 512, 64, {1, 1}, 512, 512, "1"},
        {"doubled", 512, 512, 64, {2, 1}, 1024, 1024, "2"},
        {"quadrupled", 200, 130, 64, {4, 1}, 800, 520, "4"},
        {"half", 512, 512, 64, {1, 2}, 256, 256, "0.5"},
        {"quarter of odd cells", 500, 300, 30, {1, 4}, 125, 75, "0.25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AtlasSheet sheet = Grid(c.sheetWidth, c.sheetHeight, c.sprite);
        const auto json = nlohmann::json::parse(BuildAtlasJson(sheet, "Out-x", "Out-x.png", c.imageWidth, c.imageHeight, c.scale));
        const auto& meta = json.at("meta");
        EXPECT_EQ(meta.at("image"), "Out-x.png");
        EXPECT_EQ(meta.at("size").at("w"), c.imageWidth);
        EXPECT_EQ(meta.at("size").at("h"), c.imageHeight);
        EXPECT_EQ(meta.at("scale"), c.scaleText);
        EXPECT_EQ(meta.at("app"), "Kestrel Galaxy Sheets");
        EXPECT_FALSE(meta.at("version").get<std::string>().empty());

        const auto& frames = json.at("frames");
        ASSERT_EQ(frames.size(), sheet.cells.size());
        // Frames tile the painted grid: each starts where its left and upper neighbours end.
        std::vector<int> right(sheet.cells.size()), bottom(sheet.cells.size());
        int covered = 0;
        for (size_t i = 0; i < sheet.cells.size(); ++i) {
            const AtlasCell& cell = sheet.cells[i];
            const auto& frame = frames.at("Out-x/galaxy-" + std::to_string(i));
            const auto& r = frame.at("frame");
            const int x = r.at("x"), y = r.at("y"), w = r.at("w"), h = r.at("h");
            // Cells are stored row by row, so the left neighbour is one entry back and the upper
            // one a whole row of columns back.
            EXPECT_EQ(x, cell.column == 0 ? 0 : right[i - 1]);
            EXPECT_EQ(y, cell.row == 0 ? 0 : bottom[i - static_cast<size_t>(c.sheetWidth / c.sprite)]);
            // Within one pixel of the exact scaled cell, never outside the file.
            const double exactW = static_cast<double>(c.sprite) * c.scale.numerator / c.scale.denominator;
            EXPECT_LE(std::abs(w - exactW), 1.0);
            // Grid makes square cells, so exactW serves for the height as well.
            EXPECT_LE(std::abs(h - exactW), 1.0);
            EXPECT_LE(x + w, c.imageWidth);
            EXPECT_LE(y + h, c.imageHeight);
            right[i] = x + w;
            bottom[i] = y + h;
            covered += w * h;
            EXPECT_EQ(frame.at("rotated"), false);
            EXPECT_EQ(frame.at("trimmed"), false);
            // Nothing is trimmed, so the source rectangle starts at 0, 0 and has the size of the
            // scaled frame, not of the original sprite.
            EXPECT_EQ(frame.at("spriteSourceSize"), (nlohmann::json{{"x", 0}, {"y", 0}, {"w", w}, {"h", h}}));
            EXPECT_EQ(frame.at("sourceSize"), (nlohmann::json{{"w", w}, {"h", h}}));
            EXPECT_EQ(frame.at("style"), cell.style);
            EXPECT_EQ(frame.at("state"), cell.state);
            EXPECT_EQ(frame.at("cellSeed"), std::to_string(i) + ":" + std::to_string(cell.state));
        }
        // Dividing and multiplying again cuts off the partial cell: 500 / 30 * 30 is 480, a
        // quarter of which is 120. With a height of 75 the frames must then add up to 9000 pixels,
        // which rules out gaps and overlaps between frames that already abut.
        const int gridW = ScaleCoordinate(c.sheetWidth / c.sprite * c.sprite, c.scale);
        const int gridH = ScaleCoordinate(c.sheetHeight / c.sprite * c.sprite, c.scale);
        EXPECT_EQ(covered, gridW * gridH);
    }
}

TEST(Atlas, FramesInPaintingOrderAndTheSameTextEveryTime) {
    const AtlasSheet sheet = Grid(704, 64, 64);   // 11 cells: "galaxy-10" must follow "galaxy-9"
    const std::string text = BuildAtlasJson(sheet, "Out", "Out.png", 704, 64, {1, 1});
    EXPECT_EQ(text, BuildAtlasJson(sheet, "Out", "Out.png", 704, 64, {1, 1}));
    // Sorted by key, "galaxy-10" would come first, because '1' sorts before '9'.
    EXPECT_LT(text.find("\"Out/galaxy-9\""), text.find("\"Out/galaxy-10\""));
    EXPECT_LT(text.find("\"frames\""), text.find("\"meta\""));
}

TEST(Atlas, AOneCellFileKeepsTheCellsIndexInTheSheet) {
    AtlasSheet cell;
    cell.spriteWidth = 48;
    cell.spriteHeight = 32;
    // The index 13 differs from the cell's place in the list, which is 0, so the frame name and
    // cellSeed must come from the index. The unequal sprite sides would expose a swap of width and
    // height.
    cell.cells.push_back({13, 0, 0, 4, 424242, 0, {}});
    const auto json = nlohmann::json::parse(BuildAtlasJson(cell, "Out-cell-13", "Out-cell-13.png", 48, 32, {1, 1}));
    ASSERT_EQ(json.at("frames").size(), 1u);
    const auto& frame = json.at("frames").at("Out-cell-13/galaxy-13");
    EXPECT_EQ(frame.at("frame"), (nlohmann::json{{"x", 0}, {"y", 0}, {"w", 48}, {"h", 32}}));
    EXPECT_EQ(frame.at("cellSeed"), "13:424242");
}

TEST(Atlas, FrameNamesArePrefixedWithTheSheetNameWhateverTheScale) {
    const AtlasSheet sheet = Grid(128, 64, 64);
    // Only the keys are looked at, so the image size of 1 x 1 has no bearing on the result.
    const auto names = [&](const String& sheetName, const String& image, AtlasScale scale) {
        const auto json = nlohmann::json::parse(BuildAtlasJson(sheet, sheetName, image, 1, 1, scale));
        std::vector<std::string> keys;
        for (const auto& [key, frame] : json.at("frames").items()) keys.push_back(key);
        return keys;
    };
    const std::vector<std::string> expected = {"Out-2/galaxy-0", "Out-2/galaxy-1"};
    EXPECT_EQ(names("Out-2", "Out-2.png", {1, 1}), expected);
    EXPECT_EQ(names("Out-2", "Out-2-hd2.png", {4, 1}), expected);
    EXPECT_EQ(names("Out-2", "Out-2-hd.png", {1, 2}), expected);
    EXPECT_EQ(names("Out-1", "Out-1.png", {1, 1}), (std::vector<std::string>{"Out-1/galaxy-0", "Out-1/galaxy-1"}));
}

TEST(Atlas, ASheetWithoutCellsHasAnEmptyFramesObject) {
    // A 64 pixel sprite does not fit into 32 pixels, so Grid returns no cells. The result must
    // still hold an object, not null or an array.
    const AtlasSheet sheet = Grid(32, 32, 64);
    const auto json = nlohmann::json::parse(BuildAtlasJson(sheet, "Out", "Out.png", 32, 32, {1, 1}));
    EXPECT_TRUE(json.at("frames").is_object());
    EXPECT_TRUE(json.at("frames").empty());
}

}  // namespace
}  // namespace kestrel
