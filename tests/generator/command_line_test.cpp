/*
 * Checks that the table of settings, the help text, the settings reader and the command line agree
 * with each other. The settings read from a text and the overrides given to UseSettingOverrides
 * both stay in force after the call, so a test reads its text first and then asks GetRunSettings
 * or GetBatchSettings. ParseCommandLine is judged by the result it returns.
 */
#include "generator/command_line.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <regex>

#include "generator/settings.h"
#include "runtime/stream.h"

namespace kestrel {
namespace {

// The buffer is gone when this returns, while the getters are called later, so the stream has to
// be read completely within the call.
void ReadText(std::string text) {
    ReadSettingsStream(TRamStream::Create(text.data(), static_cast<int>(text.size()), 1, 0));
}

// Using the enum value as an index works only while the table's rows stand in the order of the
// enum, which the first test checks row by row.
const SettingInfo& Info(Setting setting) { return SettingTable()[static_cast<size_t>(setting)]; }

TEST(SettingTable, HelpListsEverySettingWithItsKindAndTheDefaultsTheReaderUses) {
    const std::string help = HelpText();
    for (size_t i = 0; i < SettingTable().size(); ++i) {
        const SettingInfo& info = SettingTable()[i];
        EXPECT_EQ(static_cast<size_t>(info.setting), i);
        std::string keys;
        for (const char* key : info.keys) keys += (keys.empty() ? "" : ", ") + std::string(key);
        // Keys and defaults are literal text, so characters with a meaning in a regular expression
        // get a backslash first. The one group left to capture is the kind, which runs up to the
        // semicolon.
        const std::regex line("\n  " + std::regex_replace(keys, std::regex(R"([.?*+()\[\]])"), R"(\$&)") +
                              R"( \(([^;]+); default: )" + std::regex_replace(info.defaultValue, std::regex(R"([.?*+()])"), R"(\$&)") +
                              R"(\)\n)");
        std::smatch kind;
        // The match refers to characters inside help, so help has to stay alive and unchanged
        // while kind is used.
        ASSERT_TRUE(std::regex_search(help, kind, line)) << keys;
        EXPECT_EQ(kind[1].str(), KindText(info)) << keys;
        // A choice names its words; a number its range, which the reader keeps to.
        if (info.kind == SettingKind::Choice) {
            EXPECT_FALSE(ChoicesOf(info.setting).words.empty()) << keys;
        }
        if (info.kind == SettingKind::Number) {
            EXPECT_LT(info.least, info.most) << keys;
        }
    }
    const std::pair<Setting, const char*> kinds[] = {
        {Setting::SheetWidth, "a whole number from 1"},  {Setting::Seed, "a whole number"},
        {Setting::SpinFrames, "a whole number from 0 to 64"}, {Setting::Window, "on or off"},
        {Setting::Rescale, "one of grow, shrink"},       {Setting::Renderer, "one of software, opengl"},
        {Setting::Styles, "a list"},                     {Setting::Output, "text"},
    };
    for (const auto& [setting, text] : kinds) EXPECT_EQ(KindText(Info(setting)), text);
    // With an empty text the getters return their defaults, which are what the table has to state.
    ReadText("");
    const RunSettings run = GetRunSettings();
    EXPECT_EQ(Info(Setting::SheetWidth).defaultValue, std::to_string(run.sheetWidth));
    EXPECT_EQ(Info(Setting::SheetHeight).defaultValue, std::to_string(run.sheetHeight));
    EXPECT_EQ(Info(Setting::SpriteWidth).defaultValue, std::to_string(run.spriteWidth));
    EXPECT_EQ(Info(Setting::SpriteHeight).defaultValue, std::to_string(run.spriteHeight));
    EXPECT_EQ(Info(Setting::Output).defaultValue, run.outputName.ToUtf8Buffer());
    EXPECT_EQ(Info(Setting::Sheets).defaultValue, std::to_string(GetBatchSettings().sheets));
}

TEST(SettingTable, EveryKeyReachesItsSettingAndOnlyTableKeysAreKeys) {
    for (const char* key : Info(Setting::SpriteHeight).keys) {
        ReadText(std::string(key) + " = 7\n");
        EXPECT_EQ(GetRunSettings().spriteHeight, 7) << key;
    }
    for (const char* key : Info(Setting::Seed).keys) {
        ReadText(std::string(key) + " = 7\n");
        EXPECT_EQ(GetBatchSettings().seed, 7) << key;
    }
    // Case and blanks do not matter in a key. An empty key, or a name outside the table, is not a
    // setting.
    EXPECT_TRUE(IsSettingKey(" SAVE as"));
    EXPECT_TRUE(IsSettingKey("cellseed"));
    EXPECT_FALSE(IsSettingKey("-1"));
    EXPECT_FALSE(IsSettingKey("Frame Rate"));
    EXPECT_FALSE(IsSettingKey(""));
}

TEST(SettingOverrides, WinOverTheWholeFileInTheirOwnOrderUntilReplaced) {
    // Among the overrides the later seed wins, so 3 beats 2, and both beat the file's 1. The
    // output becomes "a_b": the slash turns into an underscore and the text from the second equals
    // sign on is not part of the name.
    UseSettingOverrides({"sheet width=200", "Random Seed = 2", "Seed = 3", "Output = a/b = c"});
    ReadText("Sheet Width = 100\nSheet Height = 50\nSeed = 1\n" + std::string(600, '\n'));
    // Just the three pairs of the file are counted, neither the overrides nor the 600 empty lines.
    EXPECT_EQ(SettingCount(), 3);
    EXPECT_EQ(GetRunSettings().sheetWidth, 200);
    EXPECT_EQ(GetRunSettings().sheetHeight, 50);
    EXPECT_EQ(GetRunSettings().outputName, String("a_b"));
    EXPECT_EQ(GetBatchSettings().seed, 3);

    std::string full;
    for (int i = 0; i < 600; ++i) full += "Sheet Width = 100\n";
    ReadText(full);
    // The 600 lines fill the table up to its limit, and the override still wins, so it cannot
    // depend on a free place there.
    EXPECT_EQ(SettingCount(), MaxSettingPairs);
    EXPECT_EQ(GetRunSettings().sheetWidth, 200);

    // Without overrides the file's value shows again with no second read. This also keeps the
    // overrides from reaching later tests in the same process.
    UseSettingOverrides({});
    EXPECT_EQ(GetRunSettings().sheetWidth, 100);
}

TEST(ParseCommandLine, PathsAreMadeAbsoluteFromTheCurrentDirectorySettingsKeptInOrder) {
    const std::filesystem::path here = std::filesystem::current_path();
    // Both paths are normalized as well: "a/.." cancels out, "./" disappears and so does the
    // trailing slash.
    const ParsedCommandLine parsed = ParseCommandLine({"-c", "a/../s.ini", "Size=1", "Seed=2", "-o", "out/./x/"});
    ASSERT_FALSE(parsed.exitCode);
    EXPECT_EQ(parsed.line.settingsFile, (here / "s.ini").generic_string());
    EXPECT_EQ(parsed.line.outputDirectory, (here / "out/x").generic_string());
    EXPECT_EQ(parsed.line.settings, (std::vector<std::string>{"Size=1", "Seed=2"}));
    // A path that was not given stays empty and does not turn into the current directory.
    const ParsedCommandLine none = ParseCommandLine({});
    ASSERT_FALSE(none.exitCode);
    EXPECT_TRUE(none.line.settingsFile.empty());
    EXPECT_TRUE(none.line.outputDirectory.empty());
    EXPECT_TRUE(none.line.settings.empty());
}

}  // namespace
}  // namespace kestrel
