#include "generator/painter.h"

#include <gtest/gtest.h>

#include <set>

#include "graphics/software/soft_vela2d.h"
#include "recording_driver.h"
#include "runtime/maths.h"

namespace kestrel {
namespace {

using testing::Call;
using testing::MakeRecordingGraphicsCurrent;
using testing::Op;
using testing::RecordingDriver;

// A seed whose first galaxy has the given style (the style is the first draw).
int32_t SeedForStyle(int32_t style) {
    for (int32_t seed = 1;; ++seed) {
        SeedRandom(seed);
        if (RandomInt(1, 4) == style) return seed;
    }
}

class Painter : public ::testing::Test {
protected:
    void SetUp() override {
        driver = MakeRecordingGraphicsCurrent(64, 64);
        SetGalaxyCell(64, 64);
        // A blend that never overwrites: the painter then leaves no line out.
        SetBlend(BlendMode::Additive);
        driver->Reset();
    }
    Ref<RecordingDriver> driver;
};

TEST_F(Painter, TheSameGeneratorStateGivesTheSameCallsAndLeavesTheSameState) {
    for (int32_t style = 1; style <= 4; ++style) {
        const int32_t seed = SeedForStyle(style);
        SeedRandom(seed);
        driver->Reset();
        EXPECT_EQ(DrawGalaxy().style, style);
        const uint64_t firstHash = driver->hash;
        const int64_t firstLines = driver->Count(Op::DrawLine);
        const int32_t firstState = RandomState();

        SeedRandom(seed);
        driver->Reset();
        EXPECT_EQ(DrawGalaxy().style, style);
        EXPECT_EQ(driver->hash, firstHash) << "style " << style;
        EXPECT_EQ(driver->Count(Op::DrawLine), firstLines) << "style " << style;
        EXPECT_EQ(RandomState(), firstState) << "style " << style;

        // A different state gives a different galaxy.
        SeedRandom(seed + 1000);
        driver->Reset();
        DrawGalaxy();
        EXPECT_NE(driver->hash, firstHash) << "style " << style;
    }
}

TEST_F(Painter, EveryStyleIsReachedAndChosenByTheFirstDraw) {
    std::set<int32_t> styles;
    // Seeds far apart: the first draws after neighbouring small seeds are alike.
    for (int32_t seed = 1000003; seed < 1000003 * 17; seed += 1000003) {
        SeedRandom(seed);
        const int32_t expected = RandomInt(1, 4);
        SeedRandom(seed);
        const int32_t style = DrawGalaxy().style;
        EXPECT_EQ(style, expected) << "seed " << seed;
        styles.insert(style);
    }
    EXPECT_EQ(styles, (std::set<int32_t>{1, 2, 3, 4}));
}

TEST_F(Painter, AnArmDrawsTenPassesOfOneLinePerTenthOfADegree) {
    struct Case {
        float spread;
        int64_t lines;
    };
    for (const Case c : {Case{6.25f, 10 * 125}, Case{120.0f, 10 * 2401}, Case{0.05f, 10 * 1}, Case{9.99f, 10 * 199},
                         Case{-1.0f, 0}}) {
        driver->Reset();
        DrawArm(c.spread, 30, 20, 0, 1);
        EXPECT_EQ(driver->Count(Op::DrawLine), c.lines) << c.spread;
        // Each line also plots its far end, and each has its own colour.
        EXPECT_EQ(driver->Count(Op::Plot), c.lines) << c.spread;
        EXPECT_EQ(driver->Count(Op::SetColor), c.lines) << c.spread;
        driver->Reset();
        DrawPastelArm(c.spread, 30, 20, 0, 1);
        EXPECT_EQ(driver->Count(Op::DrawLine), c.lines) << c.spread;
    }
}

TEST_F(Painter, AnArmStartsAtTheCellCentreAndItsFirstPassReachesItsLength) {
    driver->keepLog = true;
    DrawArm(0.05f, 90, 20, 0, 1);  // one line per pass, pointing right
    ASSERT_EQ(driver->log.size(), 30u);
    // Pass 10: the full length at (2 x 0.1 x 10 x 1 =) full brightness: red clamps at 255.
    EXPECT_EQ(driver->log[0], (Call{Op::SetColor, {255, 0, 0}}));
    EXPECT_EQ(driver->log[1], (Call{Op::DrawLine, {0, 0, 20, 0, 32, 32}}));
    EXPECT_EQ(driver->log[2], (Call{Op::Plot, {52, 32}}));
    // Pass 1: a tenth of the length at a tenth of the brightness: (280, -20, -20) x 0.1.
    EXPECT_EQ(driver->log[27], (Call{Op::SetColor, {28, 0, 0}}));
    EXPECT_EQ(driver->log[28], (Call{Op::DrawLine, {0, 0, 2, 0, 32, 32}}));
}

TEST_F(Painter, ArmLineEndsAreRoundedTowardZeroInEveryQuadrant) {
    // Reach 15 at pass 10 and 4.5 at pass 3: sine and cosine of these angles
    // are 0.5 and 0.866 in size, so every end falls between two pixels.
    struct Case {
        float angle;
        float pass10[2], pass3[2];
    };
    const Case cases[] = {
        {30, {7, -12}, {2, -3}},    // right and up: 7.5, -12.99 and 2.25, -3.90
        {120, {12, 7}, {3, 2}},     // right and down
        {210, {-7, 12}, {-2, 3}},   // left and down
        {300, {-12, -7}, {-3, -2}}, // left and up
    };
    for (const Case& c : cases) {
        driver->Reset();
        driver->logMask = 1u << int(Op::DrawLine);
        DrawArm(0.05f, c.angle, 15, 0, 1);  // one line per pass, passes 10 down to 1
        ASSERT_EQ(driver->log.size(), 10u);
        EXPECT_EQ(driver->log[0], (Call{Op::DrawLine, {0, 0, c.pass10[0], c.pass10[1], 32, 32}}))
            << c.angle << " degrees: " << driver->log[0].v[2] << ", " << driver->log[0].v[3];
        EXPECT_EQ(driver->log[7], (Call{Op::DrawLine, {0, 0, c.pass3[0], c.pass3[1], 32, 32}}))
            << c.angle << " degrees: " << driver->log[7].v[2] << ", " << driver->log[7].v[3];
    }
}

TEST_F(Painter, HueRampsGiveTheirEndColours) {
    struct Case {
        bool pastel;
        float hue, brightness;
        float r, g, b;
    };
    const Case cases[] = {
        {false, 0, 1, 255, 0, 0},        // 280 clamps to 255; -20 and -20 clamp to 0
        {true, 0, 1, 255, 130, 130},     // 280, 130, 130
        {false, 0, 0.5f, 140, 0, 0},     // 140, -10, -10
        {false, 120, 1, 0, 255, 0},      // -20, 280, -20
        {true, 240, 0.5f, 65, 65, 140},  // 65, 65, 140
    };
    for (const Case& c : cases) {
        driver->Reset();
        driver->keepLog = true;
        if (c.pastel) {
            SetPastelHueColor(c.hue, c.brightness);
        } else {
            SetHueColor(c.hue, c.brightness);
        }
        ASSERT_EQ(driver->log.size(), 1u);
        EXPECT_EQ(driver->log[0], (Call{Op::SetColor, {c.r, c.g, c.b}}))
            << (c.pastel ? "pastel " : "") << c.hue << ", " << c.brightness << " gave " << driver->log[0].v[0]
            << ", " << driver->log[0].v[1] << ", " << driver->log[0].v[2];
    }
}

// The head of a galaxy, drawn here again from the same generator state.
struct Head {
    int32_t style;
    float radius, coreRadius;
};

Head DrawHead(int32_t cellWidth) {
    Head h;
    h.style = RandomInt(1, 4);
    RandomInt(0, 360);
    RandomReal(0, 10);
    h.radius = static_cast<float>(RandomReal(cellWidth / 4, cellWidth / 2 - 6));
    h.coreRadius = static_cast<float>(RandomReal(cellWidth / 8, h.radius * static_cast<double>(0.4f)));
    RandomReal(static_cast<double>(0.9f), static_cast<double>(1.1f));
    return h;
}

TEST_F(Painter, CoreDiscAndArmCountsFollowFromTheDrawnParameters) {
    for (int32_t style = 1; style <= 3; ++style) {
        const int32_t seed = SeedForStyle(style);
        SeedRandom(seed);
        const Head head = DrawHead(64);
        const float armCount = static_cast<float>(style == 1 ? RandomReal(16, 48) : RandomReal(5, 10));
        const int64_t arms = (TruncateToInt(armCount) + 1) * (style == 3 ? 2 : 1);
        const int64_t linesPerArm = 10 * (2 * TruncateToInt(static_cast<float>(300.0 / armCount) * 10.0) + 1);
        const int64_t corePoints = 3601 * (TruncateToInt(head.coreRadius * 10.0) + 1);

        EXPECT_GE(head.radius, 16);
        EXPECT_LE(head.radius, 26);
        SeedRandom(seed);
        driver->Reset();
        ASSERT_EQ(DrawGalaxy().style, style);
        EXPECT_EQ(driver->Count(Op::DrawLine), arms * linesPerArm) << "style " << style;
        // Every line plots its end point too; the rest of the points are the core.
        EXPECT_EQ(driver->Count(Op::Plot) - driver->Count(Op::DrawLine), corePoints) << "style " << style;
    }
}

TEST_F(Painter, TheWarmCoreFadesFromRedWithGreenAndBlueInTheirRanges) {
    SeedRandom(SeedForStyle(1));
    driver->keepLog = true;
    ASSERT_EQ(DrawGalaxy().style, 1);
    // Core points are the plots that do not end a line; each follows its colour.
    int corePoints = 0;
    bool first = true;
    for (size_t i = 1; i < driver->log.size(); ++i) {
        const Call& call = driver->log[i];
        if (call.op != Op::Plot || driver->log[i - 1].op != Op::SetColor) continue;
        const float c = driver->log[i - 1].v[0], g = driver->log[i - 1].v[1], b = driver->log[i - 1].v[2];
        if (first) {
            EXPECT_EQ(c, 255);  // the centre
            EXPECT_EQ(call.v[0], 32);
            EXPECT_EQ(call.v[1], 32);
            first = false;
        }
        ASSERT_GE(c, 150);
        ASSERT_LE(c, 255);
        ASSERT_GE(g, c - 100);
        ASSERT_LE(g, c - 50);
        ASSERT_GE(b, 0);
        ASSERT_LE(b, c - 100);
        ++corePoints;
    }
    EXPECT_GT(corePoints, 3601 * 64);  // the core radius is at least 6.4 pixels in 64-pixel cells
}

TEST_F(Painter, TheSpiralDrawsWideFansAndNoCore) {
    SeedRandom(SeedForStyle(4));
    ASSERT_EQ(DrawGalaxy().style, 4);
    const int64_t lines = driver->Count(Op::DrawLine);
    // Every fan is 90 to 120 degrees wide: between 1801 and 2401 lines per pass.
    EXPECT_EQ(driver->Count(Op::Plot), lines);
    EXPECT_GE(lines, 10 * 1801);
    EXPECT_EQ(lines % 10, 0);
}

TEST_F(Painter, TinyCellsDrawWithoutFailing) {
    for (int32_t width : {1, 8, 11, 20}) {
        SetGalaxyCell(width, width);
        for (int32_t style = 1; style <= 4; ++style) {
            SeedRandom(SeedForStyle(style));
            driver->Reset();
            EXPECT_EQ(DrawGalaxy().style, style);
            EXPECT_GT(driver->Count(Op::Plot), 0) << width << " " << style;
        }
    }
}

// Under a blend that overwrites, the painter leaves out lines that the next
// line draws again; that must change no pixel. Every style is painted on the
// software renderer in such a blend and compared with the painter's full set
// of calls (recorded under Additive blending) replayed in the same blend.
TEST(PainterOverwriting, LinesLeftOutChangeNoPixel) {
    struct Blend {
        int32_t mode;
        float alpha;
    };
    const Blend blends[] = {{BlendMode::Solid, 0.25f}, {BlendMode::Alpha, 1}, {BlendMode::Mask, 1}};
    std::vector<Call> full[5];
    int64_t fullLines[5] = {}, keptLines[5][3] = {};
    const Ref<RecordingDriver> recorder = MakeRecordingGraphicsCurrent(64, 64);
    SetGalaxyCell(64, 64);
    recorder->keepLog = true;
    for (int32_t style = 1; style <= 4; ++style) {
        SetBlend(BlendMode::Additive);
        recorder->Reset();
        SeedRandom(SeedForStyle(style));
        DrawGalaxy();
        full[style] = std::move(recorder->log);
        fullLines[style] = recorder->Count(Op::DrawLine);
        for (int b = 0; b < 3; ++b) {
            SetBlend(blends[b].mode);
            SetAlpha(blends[b].alpha);
            recorder->Reset();
            SeedRandom(SeedForStyle(style));
            DrawGalaxy();
            keptLines[style][b] = recorder->Count(Op::DrawLine);
        }
        SetAlpha(1);
    }
    CloseOpenedGraphics();

    StartSoftVela2DModule();
    SoftVela2DDriverInstance()->UseWindows(false);
    SelectGraphicsDriver(SoftVela2DDriverInstance(), GRAPHICS_BACKBUFFER);
    ASSERT_NE(OpenGraphics(64, 64, 0, 0, 0), nullptr);
    TVela2DDriver& driver = *TVela2DGraphics::CurrentDriver();
    for (int32_t style = 1; style <= 4; ++style) {
        for (int b = 0; b < 3; ++b) {
            // Most lines end where their neighbour does: a spiral is nearly all such lines.
            EXPECT_LT(keptLines[style][b] * 2, fullLines[style]) << "style " << style << ", blend " << b;
            SetBlend(blends[b].mode);
            SetAlpha(blends[b].alpha);
            Cls();
            SeedRandom(SeedForStyle(style));
            DrawGalaxy();
            const Ref<TPixmap> painted = GrabPixmap(0, 0, 64, 64);
            Cls();
            for (const Call& call : full[style]) {
                switch (call.op) {
                    case Op::SetColor: driver.SetColor(int32_t(call.v[0]), int32_t(call.v[1]), int32_t(call.v[2])); break;
                    case Op::DrawLine:
                        driver.DrawLine(call.v[0], call.v[1], call.v[2], call.v[3], call.v[4], call.v[5]);
                        break;
                    case Op::Plot: driver.Plot(call.v[0], call.v[1]); break;
                    default: FAIL() << "a galaxy made a call other than SetColor, DrawLine and Plot";
                }
            }
            const Ref<TPixmap> replayed = GrabPixmap(0, 0, 64, 64);
            int differing = 0, lit = 0;
            for (int y = 0; y < 64; ++y) {
                for (int x = 0; x < 64; ++x) {
                    differing += painted->ReadPixel(x, y) != replayed->ReadPixel(x, y);
                    lit += (replayed->ReadPixel(x, y) & 0xFFFFFF) != 0;
                }
            }
            EXPECT_EQ(differing, 0) << "style " << style << ", blend " << b;
            EXPECT_GT(lit, 200) << "style " << style << ", blend " << b;
        }
    }
    SetAlpha(1);
    CloseOpenedGraphics();
}

// A turn of a whole revolution is the unturned galaxy again, up to the rounding
// of the angles, and a quarter turn is the unturned galaxy turned a quarter in
// pixels: painted on the software renderer, every style, pixel by pixel.
TEST(PainterTurn, AWholeRevolutionGivesTheUnturnedGalaxyAndAQuarterTurnTurnsItsPixels) {
    StartSoftVela2DModule();
    SoftVela2DDriverInstance()->UseWindows(false);
    SelectGraphicsDriver(SoftVela2DDriverInstance(), GRAPHICS_BACKBUFFER);
    ASSERT_NE(OpenGraphics(64, 64, 0, 0, 0), nullptr);
    SetGalaxyCell(64, 64);
    // A frame of four: a quarter turn, and frame 4 a whole revolution.
    const auto paint = [](int32_t seed, int32_t frame) {
        SetGalaxySpin(frame, 4);
        Cls();
        SetBlend(BlendMode::Alpha);
        SeedRandom(seed);
        DrawGalaxy();
        SetGalaxySpin(0, 1);
        return GrabPixmap(0, 0, 64, 64);
    };
    for (int32_t style = 1; style <= 4; ++style) {
        const int32_t seed = SeedForStyle(style);
        const Ref<TPixmap> unturned = paint(seed, 0), revolution = paint(seed, 4), quarter = paint(seed, 1);
        // Clockwise about the cell centre (32, 32): pixel (x, y) goes to (64 - y, x).
        int differing = 0, differingFromTurned = 0, lit = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                differing += unturned->ReadPixel(x, y) != revolution->ReadPixel(x, y);
                if (y > 0) differingFromTurned += unturned->ReadPixel(x, y) != quarter->ReadPixel(64 - y, x);
                lit += (unturned->ReadPixel(x, y) & 0xFFFFFF) != 0;
            }
        }
        // Measured: 0 pixels for a revolution; 11 to 58 where a quarter turn
        // meets the pixel grid differently, of 731 to 1939 lit; 666 to 1992
        // when the arms stay unturned.
        EXPECT_LE(differing, 8) << "style " << style;
        EXPECT_GT(lit, 500) << "style " << style;
        EXPECT_LT(differingFromTurned, lit / 8) << "style " << style;
    }
    CloseOpenedGraphics();
}

TEST_F(Painter, EveryGalaxyTakesAnAllowedStyleAndABaseHueInTheAllowedRange) {
    struct Case {
        std::vector<int32_t> styles;
        int32_t hueLow, hueHigh;   // as the Hues setting gives them: past 360 wraps
    };
    const Case cases[] = {
        {{1, 2, 3, 4}, 0, 360}, {{4}, 0, 360}, {{1, 3}, 210, 270}, {{2, 3, 4}, 330, 390}, {{1}, 120, 120},
    };
    SetGalaxyCell(16, 16);   // small galaxies: the looks are the first draws anyway
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.styles) + " " + std::to_string(c.hueLow) + "-" + std::to_string(c.hueHigh));
        SetAllowedLooks({c.styles, c.hueLow, c.hueHigh});
        std::set<int32_t> seen;
        SeedRandom(7);
        for (int32_t galaxy = 0; galaxy < 60; ++galaxy) {
            const GalaxyLook look = DrawGalaxy();
            seen.insert(look.style);
            ASSERT_GE(look.hue, 0);
            ASSERT_LT(look.hue, 360);
            // Degrees past the range's start, going round once.
            EXPECT_LE((look.hue - c.hueLow % 360 + 360) % 360, c.hueHigh - c.hueLow) << "hue " << look.hue;
        }
        EXPECT_EQ(seen, std::set<int32_t>(c.styles.begin(), c.styles.end()));
        driver->Reset();
    }
    SetAllowedLooks({});
}

}  // namespace
}  // namespace kestrel
