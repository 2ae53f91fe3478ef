#include "generator/painter.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "generator/hubble_painter.h"
#include "graphics/vela2d.h"
#include "runtime/app.h"
#include "runtime/maths.h"
#include "runtime/string.h"

namespace kestrel {
namespace {

// Constants written with a decimal point are single-precision values: they
// enter the double arithmetic widened (0.4f is 0.4000000059604645), which
// decides where a galaxy's edges fall.
constexpr double F(float value) { return static_cast<double>(value); }

// Per-line values of one arm that do not change from pass to pass.
struct ArmLine {
    float u;       // 0 on the fan's centre line, 1 at its edges
    float length;  // the line's full length
    double sine;   // of the line's angle
    double cosine;
};

static struct PainterState {
    int32_t cellWidth = 64;
    int32_t cellHeight = 64;
    int32_t pause = 50;
    Cadence cadence;
    int32_t frame = 0;   // of the spin
    int32_t frames = 1;
    double turn = 0;   // degrees added to every classic angle; 0 leaves every angle exactly as it was
    AllowedLooks looks;
    // Reused by every arm, so drawing an arm allocates nothing.
    std::vector<ArmLine> armLines;
    // Of one pass: where each line ends, relative to the centre, and which lines are drawn.
    std::vector<std::pair<int32_t, int32_t>> lineEnds;
    std::vector<uint32_t> drawnLines;
} painterState;

// The ramp's three channels at brightness 1: base + amplitude x cos (hue + shift).
struct HueRamp {
    double red;
    double green;
    double blue;
};

constexpr double kHueBase = 80, kHueAmplitude = 200;
constexpr double kPastelBase = 180, kPastelAmplitude = 100;

HueRamp MakeRamp(float hue, double base, double amplitude) {
    return {base + amplitude * CosDeg(hue), base + amplitude * CosDeg(F(hue) + 240),
            base + amplitude * CosDeg(F(hue) + 120)};
}

int32_t ClampChannel(double value) {
    if (!(value >= 0)) return 0;  // below 0, or not a number
    if (value > 255) return 255;
    return TruncateToInt(value);
}

struct Rgb {
    int32_t red;
    int32_t green;
    int32_t blue;
};

Rgb RampColor(const HueRamp& ramp, float brightness) {
    const float red = static_cast<float>(ramp.red * brightness);
    const float green = static_cast<float>(ramp.green * brightness);
    const double blue = ramp.blue * brightness;
    return {ClampChannel(red), ClampChannel(green), ClampChannel(blue)};
}

void SetRampColor(const HueRamp& ramp, float brightness) {
    const Rgb c = RampColor(ramp, brightness);
    SetColor(c.red, c.green, c.blue);
}

void DrawFan(float spread, float angle, float length, const HueRamp& ramp, float brightness) {
    const int32_t hi = TruncateToInt(F(spread) * 10);
    const int32_t lo = TruncateToInt(-(F(spread) * 10));
    const float cx = static_cast<float>(painterState.cellWidth / 2);
    const float cy = static_cast<float>(painterState.cellHeight / 2);

    // Angle, shortening and fade depend on the line only; compute them once, not per pass.
    std::vector<ArmLine>& lines = painterState.armLines;
    lines.clear();
    for (int32_t i = lo; i <= hi; ++i) {
        ArmLine line;
        line.u = static_cast<float>(AbsInt(i) / 10.0 / spread);
        line.length = static_cast<float>(length - Abs(line.u) * 8);
        const double theta = i / 10.0 + angle + painterState.turn;
        line.sine = SinDeg(theta);
        line.cosine = CosDeg(theta);
        lines.push_back(line);
    }
    if (lines.empty()) return;   // a negative spread

    // Neighbouring lines, a tenth of a degree apart, mostly end on the same
    // pixel and so cover exactly the same pixels. When drawing replaces what it
    // covers, the earlier of two such lines leaves no trace: only the last of
    // a row of them is drawn (with its own colour, so nothing else changes).
    const bool overwrites = DrawingOverwrites();
    std::vector<std::pair<int32_t, int32_t>>& ends = painterState.lineEnds;
    ends.resize(lines.size());
    std::vector<uint32_t>& drawn = painterState.drawnLines;
    drawn.resize(lines.size());
    for (int32_t pass = 10; pass >= 1; --pass) {
        for (size_t k = 0; k < lines.size(); ++k) {
            const double reach = lines[k].length * (pass / 10.0);
            ends[k] = {TruncateToInt(lines[k].sine * reach), TruncateToInt(-lines[k].cosine * reach)};
        }
        // Without a branch per line: how long a row of equal ends runs is
        // too irregular for the processor to predict.
        size_t count = 0;
        for (size_t k = 0; k + 1 < lines.size(); ++k) {
            drawn[count] = static_cast<uint32_t>(k);
            count += !overwrites || ends[k + 1] != ends[k];
        }
        drawn[count++] = static_cast<uint32_t>(lines.size() - 1);
        for (size_t n = 0; n < count; ++n) {
            const size_t k = drawn[n];
            SetRampColor(ramp, static_cast<float>(pass * F(0.1f) * (brightness - lines[k].u / 5.0)));
            const auto [dx, dy] = ends[k];
            DrawLine(cx, cy, cx + static_cast<float>(dx), cy + static_cast<float>(dy), 1);
        }
    }
}

using ArmOrder = std::array<float, 256>;

// Every position is swapped with a uniformly chosen position of the whole range.
void ShuffleArms(ArmOrder& order, int32_t n) {
    for (int32_t k = 0; k <= n; ++k) order[k] = static_cast<float>(k);
    for (int32_t k = 0; k <= n; ++k) {
        const int32_t j = RandomInt(0, n);
        std::swap(order[k], order[j]);
    }
}

// Arms 0 .. n in shuffled order, each with its own jitter of the length.
void DrawArmSet(ArmOrder& order, int32_t n, float armCount, float armStep, float armRotation, float radius,
                float hue, float brightness, bool pastel) {
    ShuffleArms(order, n);
    const float spread = static_cast<float>(300.0 / armCount);
    for (int32_t k = 0; k <= n; ++k) {
        const float length = static_cast<float>(radius + RandomReal(-1, 1));
        const float angle = static_cast<float>(order[k] * F(armStep) + armRotation);
        if (pastel) {
            DrawPastelArm(spread, angle, length, hue, brightness);
        } else {
            DrawArm(spread, angle, length, hue, brightness);
        }
    }
}

enum class CoreVariant { Warm, Grey, Coloured };

// A filled disc of points: 3601 angles, radial steps of a tenth of a pixel.
void DrawCoreDisc(float coreRadius, CoreVariant variant, float coreHue) {
    const double cx = painterState.cellWidth / 2;
    const double cy = painterState.cellHeight / 2;
    const int32_t m = TruncateToInt(F(coreRadius) * 10);
    // The coloured core's points take one of 101 colours, so each is worked out once.
    constexpr int32_t kColouredLow = 150, kColouredHigh = 250;
    std::array<Rgb, kColouredHigh - kColouredLow + 1> coloured;
    if (variant == CoreVariant::Coloured) {
        const HueRamp ramp = MakeRamp(coreHue, kHueBase, kHueAmplitude);
        for (int32_t v = kColouredLow; v <= kColouredHigh; ++v) {
            coloured[v - kColouredLow] = RampColor(ramp, static_cast<float>(v / 270.0));
        }
    }
    for (int32_t a = 0; a <= 3600; ++a) {
        const double sine = SinDeg(a / 10.0 + painterState.turn);
        const double cosine = CosDeg(a / 10.0 + painterState.turn);
        for (int32_t j = 0; j <= m; ++j) {
            switch (variant) {
                case CoreVariant::Warm: {
                    const int32_t c = std::clamp(TruncateToInt(255 - j / 4.0), 150, 255);
                    const int32_t b = RandomInt(0, c - 100);
                    const int32_t g = RandomInt(c - 50, c - 100);
                    SetColor(c, g, b);
                    break;
                }
                case CoreVariant::Grey: {
                    const int32_t v = std::clamp(RandomInt(60, 80) - j, 2, 80);
                    SetColor(v, v, v);
                    break;
                }
                case CoreVariant::Coloured: {
                    const int32_t v = std::clamp(RandomInt(250, 1) - j, kColouredLow, kColouredHigh);
                    const Rgb& c = coloured[v - kColouredLow];
                    SetColor(c.red, c.green, c.blue);
                    break;
                }
            }
            const double distance = j / 10.0;
            Plot(static_cast<float>(cx + sine * distance), static_cast<float>(cy - cosine * distance));
        }
    }
}

// The look's draws, the hue as drawn: past 360 where the range wraps, as
// the classic styles take it.
GalaxyLook DrawLookAsDrawn() {
    const AllowedLooks& looks = painterState.looks;
    const int32_t style = looks.styles[static_cast<size_t>(RandomInt(1, static_cast<int32_t>(looks.styles.size())) - 1)];
    const int32_t baseHue = RandomInt(looks.hueLow, looks.hueHigh);
    return {style, baseHue, DrawFlattening(style)};
}

}  // namespace

void SetGalaxyCell(int32_t cellWidth, int32_t cellHeight) {
    painterState.cellWidth = cellWidth;
    painterState.cellHeight = cellHeight;
}

void SetGalaxyPause(int32_t milliseconds) { painterState.pause = milliseconds; }

void SetGalaxySpin(int32_t frame, int32_t frames) {
    painterState.frame = frame;
    painterState.frames = frames;
    painterState.turn = frame * 360.0 / frames;
}

const char* KindName(const GalaxyLook& look) {
    static const char* const ellipticals[] = {"E0", "E1", "E2", "E3", "E4", "E5", "E6", "E7"};
    static const char* const kinds[] = {"S0", "Sa", "Sb", "Sc", "Sd", "SBa", "SBb", "SBc", "SBd", "Irr"};
    if (look.style == GalaxyElliptical) return ellipticals[std::clamp(look.flattening, 0, 7)];
    if (IsLightStyle(look.style)) return kinds[look.style - GalaxyLenticular];
    return "";
}

void SetAllowedLooks(const AllowedLooks& looks) { painterState.looks = looks; }

void SetHueColor(float hue, float brightness) {
    SetRampColor(MakeRamp(hue, kHueBase, kHueAmplitude), brightness);
}

void SetPastelHueColor(float hue, float brightness) {
    SetRampColor(MakeRamp(hue, kPastelBase, kPastelAmplitude), brightness);
}

void DrawArm(float spread, float angle, float length, float hue, float brightness) {
    DrawFan(spread, angle, length, MakeRamp(hue, kHueBase, kHueAmplitude), brightness);
}

void DrawPastelArm(float spread, float angle, float length, float hue, float brightness) {
    DrawFan(spread, angle, length, MakeRamp(hue, kPastelBase, kPastelAmplitude), brightness);
}

GalaxyLook DrawLook() {
    GalaxyLook look = DrawLookAsDrawn();
    look.hue %= 360;
    return look;
}

GalaxyLook DrawGalaxy() {
    const int32_t cellWidth = painterState.cellWidth;
    const AllowedLooks& looks = painterState.looks;

    GalaxyLook look = DrawLookAsDrawn();
    const int32_t style = look.style, baseHue = look.hue;
    look.hue %= 360;
    if (IsLightStyle(style)) {
        DrawHubbleGalaxy(look, {cellWidth, painterState.cellHeight, painterState.frame, painterState.frames,
                                looks.tiltLow, looks.tiltHigh});
        return look;
    }
    const int32_t coreHue = RandomReal(0, 10) >= 5 ? baseHue + 120 : baseHue - 120;
    float radius = static_cast<float>(RandomReal(cellWidth / 4, cellWidth / 2 - 6));
    const float coreRadius = static_cast<float>(RandomReal(cellWidth / 8, radius * F(0.4f)));
    float brightness = static_cast<float>(RandomReal(F(0.9f), F(1.1f)));
    ArmOrder order{};
    const float hue = static_cast<float>(baseHue);

    switch (style) {
        case GalaxyPaleArms:
        case GalaxyGreyCore: {
            // Many pale arms around a warm core, or a few arms around a grey one.
            const bool pale = style == GalaxyPaleArms;
            const float armCount = static_cast<float>(pale ? RandomReal(16, 48) : RandomReal(5, 10));
            const float armStep = 360.0f / armCount;
            const float armRotation = static_cast<float>(RandomReal(0, 360));
            DrawArmSet(order, TruncateToInt(armCount), armCount, armStep, armRotation, radius, hue, brightness, pale);
            DrawCoreDisc(coreRadius, pale ? CoreVariant::Warm : CoreVariant::Grey, static_cast<float>(coreHue));
            break;
        }
        case GalaxyTwoArmSets: {
            const float armCount = static_cast<float>(RandomReal(5, 10));
            const float armStep = 360.0f / armCount;
            brightness = static_cast<float>(RandomReal(F(0.85f), 1.0));
            const int32_t n = TruncateToInt(armCount);
            float armRotation = static_cast<float>(RandomReal(0, 360));
            DrawArmSet(order, n, armCount, armStep, armRotation, radius, hue, brightness, false);
            // The inner set: new rotation, shorter arms, the same count, hue and brightness.
            armRotation = static_cast<float>(RandomReal(0, 360));
            radius = static_cast<float>(radius * RandomReal(F(0.7f), F(0.9f)));
            DrawArmSet(order, n, armCount, armStep, armRotation, radius, hue, brightness, false);
            DrawCoreDisc(coreRadius, CoreVariant::Coloured, static_cast<float>(coreHue));
            break;
        }
        case GalaxySpiral: {
            const int32_t half = cellWidth / 2;
            float r = static_cast<float>(RandomReal(half * 0.5, half * F(0.95f)));
            float a = static_cast<float>(RandomReal(0, 360));
            do {
                const float spread = static_cast<float>(RandomReal(90, 120));
                DrawArm(spread, a, r, hue, brightness);
                a = static_cast<float>(a + RandomReal(70, 120));
                // The full cell width here, not half: small cells end the spiral sooner.
                r = static_cast<float>(r - RandomReal(cellWidth * F(0.01f), cellWidth * F(0.025f)));
            } while (r >= 6);
            break;
        }
        default:
            break;
    }
    return look;
}

void PauseAfterGalaxy() { painterState.cadence.Pause(painterState.pause); }

void RestartGalaxyPauses() { painterState.cadence.Restart(); }

}  // namespace kestrel
