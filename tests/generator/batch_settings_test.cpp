/*
 * Feeds settings text through ReadSettingsStream and checks what the getters make of it, both the
 * values and the exact messages on stderr. What was read is kept between calls: the stream comes
 * first, and GetBatchSettings or GetRendererSetting then works from it, so each case reads its own
 * text before asking. ParseCellSeed is called directly on a piece of text, with no stream
 * involved.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "generator/settings.h"
#include "runtime/stream.h"

namespace kestrel {
namespace {

// The text is taken by value because the stream is made over a writable buffer. That copy lives
// until the settings have been fetched.
BatchSettings BatchFrom(std::string text) {
    ReadSettingsStream(TRamStream::Create(text.data(), static_cast<int>(text.size()), 1, 0));
    return GetBatchSettings();
}

// One settings text with the settings and messages it must lead to. An empty err means that the
// value is accepted or passed over without a word.
struct BatchCase {
    const char* name;
    std::string file;
    BatchSettings expected;
    const char* err = "";
};

// Applies one change to a default BatchSettings, so a case names just what differs and the
// comparison also shows that the other fields kept their defaults. The parameter is a plain
// function pointer, so the lambdas passed in cannot capture anything.
BatchSettings With(void (*change)(BatchSettings&)) {
    BatchSettings b;
    change(b);
    return b;
}

TEST(BatchSettings, ReadFromTheTable) {
    // This string must outlive the cases, because one of them keeps a pointer to its characters.
    // Of a value of 5000 characters the message shows the first 60.
    const std::string cutMessage = "settings.ini: Atlas = " + std::string(60, 'x') +
                                   "... cannot be used; writing no atlas data (the one kind known is json)\n";
    // Keys match whatever their case and spacing, as "cellseed" and "random seed" show. An
    // unusable value is reported and replaced by a fallback, but an unusable cell seed sets
    // unusable instead, since nothing is to be painted then. hasSeed is what tells "Seed = 0" from
    // no seed at all. Numbers beyond 32 bits are refused, not cut: 4294967297 is 2^32 + 1 and
    // would otherwise pass as seed 1, and -4294967286 would pass as a pause of 10.
    const std::vector<BatchCase> cases = {
        {"nothing set: clock seed, window, one sheet, no atlas", "Sheet Width = 100\n", BatchSettings()},
        {"'Seed'", "Seed = 1234\n", With([](BatchSettings& b) { b.hasSeed = true, b.seed = 1234; })},
        {"'Random Seed', read like other integers", "random seed = 77abc\n",
         With([](BatchSettings& b) { b.hasSeed = true, b.seed = 77; })},
        {"'Seed = 0' is a seed", "Seed = 0\n", With([](BatchSettings& b) { b.hasSeed = true; })},
        {"an empty seed leaves the clock", "Seed =\n", BatchSettings()},
        {"the later seed line wins", "Seed = 1\nRandom Seed = 2\n",
         With([](BatchSettings& b) { b.hasSeed = true, b.seed = 2; })},
        {"'Window = off'", "Window = off\n", With([](BatchSettings& b) { b.window = false; })},
        {"'Window = No'", "Window = No\n", With([](BatchSettings& b) { b.window = false; })},
        {"'Window = 0'", "Window = 0\n", With([](BatchSettings& b) { b.window = false; })},
        {"'Window = on'", "Window = on\n", BatchSettings()},
        {"'Pause = 10'", "Pause = 10\n", With([](BatchSettings& b) { b.pause = 10; })},
        {"'Pause = 0'", "Pause = 0\n", With([](BatchSettings& b) { b.pause = 0; })},
        {"a negative pause is none", "Pause = -5\n", With([](BatchSettings& b) { b.pause = 0; }),
         "settings.ini: Pause = -5 cannot be used; no pause is made\n"},
        {"'Sheets = 3'", "Sheets = 3\n", With([](BatchSettings& b) { b.sheets = 3; })},
        {"'Sheets = 0' paints one", "Sheets = 0\n", BatchSettings(),
         "settings.ini: Sheets = 0 cannot be used; painting one sheet\n"},
        {"'Atlas = JSON'", "Atlas = JSON\n", With([](BatchSettings& b) { b.atlasJson = true; })},
        {"an unknown atlas kind", "Atlas = xml\n", BatchSettings(),
         "settings.ini: Atlas = xml cannot be used; writing no atlas data (the one kind known is json)\n"},
        {"a long value is cut in the message", "Atlas = " + std::string(5000, 'x') + "\n", BatchSettings(),
         cutMessage.c_str()},
        {"'Cell Seed = 12:345'", "Cell Seed = 12:345\n",
         With([](BatchSettings& b) { b.hasCellSeed = true, b.cellIndex = 12, b.cellState = 345; })},
        {"'Cell Seed = 0 , 2147483646'", "cellseed = 0 , 2147483646\n",
         With([](BatchSettings& b) { b.hasCellSeed = true, b.cellState = 2147483646; })},
        {"a cell seed without a state stops the run", "Cell Seed = 12\n",
         With([](BatchSettings& b) { b.unusable = true; }),
         "settings.ini: Cell Seed = 12 cannot be used; nothing was painted (write it as index:state)\n"},
        {"'Spin Frames = 16'", "Spin Frames = 16\n", With([](BatchSettings& b) { b.spinFrames = 16; })},
        {"'spinframes = 2', the fewest", "spinframes = 2\n", With([](BatchSettings& b) { b.spinFrames = 2; })},
        {"'Spin Frames = 64', the most", "Spin Frames = 64\n", With([](BatchSettings& b) { b.spinFrames = 64; })},
        {"'Spin Frames = 0' is off without a word", "Spin Frames = 0\n", BatchSettings()},
        {"one spin frame is no turn", "Spin Frames = 1\n", BatchSettings(),
         "settings.ini: Spin Frames = 1 cannot be used; writing no spin strip (use 2 to 64, or 0 for none)\n"},
        {"too many spin frames", "Spin Frames = 65\n", BatchSettings(),
         "settings.ini: Spin Frames = 65 cannot be used; writing no spin strip (use 2 to 64, or 0 for none)\n"},
        {"spin frames that are not a number", "Spin Frames = lots\n", BatchSettings(),
         "settings.ini: Spin Frames = lots cannot be used; writing no spin strip (use 2 to 64, or 0 for none)\n"},
        {"the filler key of the size lookups reaches none of these", "-1 = 100\n", BatchSettings()},
        {"a seed beyond 32 bits leaves the clock", "Seed = 4294967297\n", BatchSettings(),
         "settings.ini: Seed = 4294967297 cannot be used; it is beyond 32 bits; using the default, the clock\n"},
        {"a pause beyond 32 bits is chosen as if unset", "Pause = -4294967286\n", BatchSettings(),
         "settings.ini: Pause = -4294967286 cannot be used; it is beyond 32 bits; using the default, 50 in a "
         "window, 0 without\n"},
        {"sheets beyond 32 bits: one", "Sheets = %100000000000000000000000000000011\n", BatchSettings(),
         "settings.ini: Sheets = %100000000000000000000000000000011 cannot be used; it is beyond 32 bits; using "
         "the default, 1\n"},
    };
    for (const BatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        // The capture is already running while the text is read, so messages from reading and from
        // fetching the settings both count. The text must match exactly, so an unexpected message
        // fails a case whose err is empty.
        const BatchSettings b = BatchFrom(c.file);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err);
        EXPECT_EQ(b.hasSeed, c.expected.hasSeed);
        EXPECT_EQ(b.seed, c.expected.seed);
        EXPECT_EQ(b.window, c.expected.window);
        EXPECT_EQ(b.pause, c.expected.pause);
        EXPECT_EQ(b.sheets, c.expected.sheets);
        EXPECT_EQ(b.atlasJson, c.expected.atlasJson);
        EXPECT_EQ(b.hasCellSeed, c.expected.hasCellSeed);
        EXPECT_EQ(b.cellIndex, c.expected.cellIndex);
        EXPECT_EQ(b.cellState, c.expected.cellState);
        EXPECT_EQ(b.unusable, c.expected.unusable);
        EXPECT_EQ(b.spinFrames, c.expected.spinFrames);
    }
}

// A missing or empty value means software without a message, and an unknown word means software
// with one. Of two lines for the same setting the later wins, even when the keys differ in case.
TEST(RendererSetting, SoftwareUnlessOpenGLIsAskedForAndAnUnknownOneIsReported) {
    const struct {
        std::string file;
        Renderer expected;
        const char* err;
    } cases[] = {
        {"", Renderer::Software, ""},
        {"Renderer =\n", Renderer::Software, ""},
        {"Renderer = software\n", Renderer::Software, ""},
        {"renderer = OpenGL\n", Renderer::OpenGL, ""},
        {"RENDERER = opengl\nRenderer = Software\n", Renderer::Software, ""},
        {"Renderer = gl\n", Renderer::Software,
         "settings.ini: Renderer = gl cannot be used; using software (the other one is opengl)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The cast is needed because the stream takes a writable pointer and the cases are const.
        // Reading comes before the capture starts, so err covers just what GetRendererSetting
        // prints.
        ReadSettingsStream(TRamStream::Create(const_cast<char*>(c.file.data()), static_cast<int>(c.file.size()), 1, 0));
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(GetRendererSetting(), c.expected);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err);
    }
}

// An accepted state lies between 1 and 2147483646. Both 0 and 2147483647 are refused, and the
// latter still fits into int32_t, so a check for overflow alone would let it through. A colon or a
// comma may separate the numbers, with blanks around them, but nothing may follow the state and
// the index may not be negative.
TEST(ParseCellSeed, OnlyIndexAndAStateTheGeneratorCanBeIn) {
    struct Case {
        const char* text;
        bool ok;
        int32_t index, state;
    };
    const Case cases[] = {
        {"3:99", true, 3, 99},         {" 3 , 99 ", true, 3, 99},  {"3:1", true, 3, 1},
        {"3:0", false, 0, 0},          {"3:2147483647", false, 0, 0}, {"3:99999999999", false, 0, 0},
        {"-3:99", false, 0, 0},        {"3:99x", false, 0, 0},     {":99", false, 0, 0},
        {"3;99", false, 0, 0},         {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No accepted case expects -1, so a parse that reports success without setting both
        // numbers is noticed.
        int32_t index = -1, state = -1;
        EXPECT_EQ(ParseCellSeed(c.text, index, state), c.ok);
        // After a refusal the two numbers are not compared, so this test promises nothing about
        // what they hold then.
        if (c.ok) {
            EXPECT_EQ(index, c.index);
            EXPECT_EQ(state, c.state);
        }
    }
}

}  // namespace
}  // namespace kestrel
