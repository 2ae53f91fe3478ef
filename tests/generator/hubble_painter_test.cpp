// The Hubble sequence's kinds: drawn from their state alone, looping when
// they turn, and written as colour and alpha that give the light back.
#include "generator/hubble_painter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

#include "generator/run.h"
#include "graphics/software/soft_vela2d.h"
#include "recording_driver.h"
#include "runtime/maths.h"

namespace kestrel {
namespace {

using testing::MakeRecordingGraphicsCurrent;
using testing::Op;

const std::vector<int32_t> kHubble{5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// A software canvas of that size, current, with the painter's cell its size.
void OpenCanvas(int32_t width, int32_t height) {
    StartSoftVela2DModule();
    SoftVela2DDriverInstance()->UseWindows(false);
    SelectGraphicsDriver(SoftVela2DDriverInstance(), GRAPHICS_BACKBUFFER);
    ASSERT_NE(OpenGraphics(width, height, 0, 0, 0), nullptr);
}

// Frame `frame` of `frames` of the galaxy of that state, on the canvas.
Ref<TPixmap> PaintFrame(int32_t state, int32_t frame, int32_t frames, GalaxyLook* look = nullptr) {
    SetGalaxySpin(frame, frames);
    Cls();
    ResetDrawState();
    SeedRandom(state);
    const GalaxyLook drawn = DrawGalaxy();
    if (look) *look = drawn;
    SetGalaxySpin(0, 1);
    return GrabPixmap(0, 0, 96, 96);
}

int Differing(const Ref<TPixmap>& a, const Ref<TPixmap>& b) {
    int count = 0;
    for (int y = 0; y < a->height; ++y) {
        for (int x = 0; x < a->width; ++x) count += a->ReadPixel(x, y) != b->ReadPixel(x, y);
    }
    return count;
}

// Every kind, painted: the same state gives the same pixels and another
// state others; the turning galaxy changes from frame to frame and the
// frame after the last is the first again, to the bit.
TEST(HubblePainter, EveryKindIsItsStatesAloneAndItsSpinLoops) {
    OpenCanvas(96, 96);
    SetGalaxyCell(96, 96);
    for (const int32_t style : kHubble) {
        SCOPED_TRACE("style " + std::to_string(style));
        SetAllowedLooks({{style}, 0, 360});
        GalaxyLook look;
        const Ref<TPixmap> first = PaintFrame(1234567, 0, 1, &look);
        EXPECT_EQ(look.style, style);
        EXPECT_EQ(std::string(KindName(look)).empty(), false);
        EXPECT_EQ(look.flattening >= 0, style == GalaxyElliptical);
        EXPECT_EQ(Differing(first, PaintFrame(1234567, 0, 1)), 0);
        EXPECT_GT(Differing(first, PaintFrame(7654321, 0, 1)), 500);

        constexpr int32_t kFrames = 6;
        EXPECT_EQ(Differing(first, PaintFrame(1234567, kFrames, kFrames)), 0) << "frame 6 of 6 is not frame 0";
        EXPECT_GT(Differing(first, PaintFrame(1234567, 1, kFrames)), 200) << "frame 1 looks like frame 0";
    }
    SetAllowedLooks({});
    CloseOpenedGraphics();
}

// Between two frames each star moves along its orbit: the stars near the
// centre go round further than those far out (by angle about the centre).
TEST(HubblePainter, InnerStarsMoveFurtherPerFrameThanOuterOnes) {
    for (const int32_t style : {GalaxySa, GalaxySc, GalaxySBb}) {
        SCOPED_TRACE("style " + std::to_string(style));
        const auto plots = [style](int32_t frame) {
            auto driver = MakeRecordingGraphicsCurrent(128, 128);
            driver->logMask = 1u << static_cast<int>(Op::Plot);
            SetGalaxyCell(128, 128);
            SetAllowedLooks({{style}, 0, 360});
            SetGalaxySpin(frame, 8);
            SeedRandom(99);
            DrawGalaxy();
            SetGalaxySpin(0, 1);
            SetAllowedLooks({});
            return driver->log;
        };
        const auto before = plots(0), after = plots(1);
        ASSERT_EQ(before.size(), after.size());
        double inner = 0, outer = 0;
        int innerCount = 0, outerCount = 0;
        for (size_t k = 0; k < before.size(); ++k) {
            const double x0 = before[k].v[0] - 64, y0 = before[k].v[1] - 64;
            const double x1 = after[k].v[0] - 64, y1 = after[k].v[1] - 64;
            const double r = std::hypot(x0, y0);
            // The glow never moves; the angle of the very centre says little.
            if ((x0 == x1 && y0 == y1) || r < 2) continue;
            double turned = std::abs(std::atan2(y1, x1) - std::atan2(y0, x0));
            turned = std::min(turned, 2 * std::numbers::pi - turned);
            if (r < 12) inner += turned, ++innerCount;
            if (r > 30) outer += turned, ++outerCount;
        }
        ASSERT_GT(innerCount, 100);
        ASSERT_GT(outerCount, 100);
        EXPECT_GT(inner / innerCount, 1.4 * (outer / outerCount));
    }
}

// A sheet of every style: each Hubble cell, drawn over black, gives back the
// light painted (within rounding) and is transparent where none was; no
// pixel of it is the key colour; the classic cells are keyed as ever.
TEST(LightToAlpha, ACellOfAHubbleKindOverBlackIsTheLightPaintedAndTheClassicOnesAreKeyed) {
    OpenCanvas(256, 192);
    RunValues values;
    values.sheetWidth = 256;
    values.sheetHeight = 192;
    values.spriteWidth = values.spriteHeight = 64;
    values.windowless = values.quiet = true;
    UseRunValues(values);
    SetGalaxyPause(0);
    AllowedLooks all;
    all.styles = {1, 2, 3, 4};
    all.styles.insert(all.styles.end(), kHubble.begin(), kHubble.end());
    SetAllowedLooks(all);
    SeedRandom(2024);
    const Ref<TPixmap> sheet = PaintSheet();
    const Ref<TPixmap> painted = GrabPixmap(0, 0, 256, 192);   // what the canvas holds: light, and the key
    std::set<int32_t> kinds;
    for (const AtlasCell& cell : PaintedCells().cells) {
        kinds.insert(IsLightStyle(cell.style));
        int transparent = 0, lit = 0;
        for (int y = cell.row * 64; y < cell.row * 64 + 64; ++y) {
            for (int x = cell.column * 64; x < cell.column * 64 + 64; ++x) {
                const PackedColor file = sheet->ReadPixel(x, y), light = painted->ReadPixel(x, y);
                if (!IsLightStyle(cell.style)) {
                    ASSERT_EQ(file, (light & 0xFFFFFF) == kMaskColor ? 0 : light) << x << "," << y;
                    continue;
                }
                ASSERT_NE(file & 0xFFFFFF, kMaskColor) << x << "," << y;
                const uint32_t alpha = file >> 24;
                transparent += alpha == 0;
                lit += alpha > 0;
                for (const int shift : {16, 8, 0}) {
                    const double over = (file >> shift & 0xFF) * alpha / 255.0;
                    ASSERT_NEAR(over, light >> shift & 0xFF, 1.0) << x << "," << y << " " << std::hex << file
                                                                    << " over black against " << light;
                }
            }
        }
        if (IsLightStyle(cell.style)) {
            EXPECT_GT(transparent, 0) << "cell " << cell.index;
            EXPECT_GT(lit, 300) << "cell " << cell.index;
        }
    }
    EXPECT_EQ(kinds, (std::set<int32_t>{0, 1})) << "the sheet needs cells of both sorts";
    SetAllowedLooks({});
    CloseOpenedGraphics();
}

}  // namespace
}  // namespace kestrel
