// The galaxy painter: draws one random galaxy into the current sprite cell
// through the 2D renderer, made only of points and lines from the cell centre.
//
// Every random decision is a draw from the shared generator in a fixed order,
// so the same generator state and cell size always give the same galaxy. The
// painter keeps nothing between calls. It does not set the viewport, origin,
// blend mode or alpha: the run points them at the cell first.
#pragma once

#include <cstdint>
#include <vector>

namespace kestrel {

// The galaxy styles, numbered as settings and atlas data number them: the
// four classic ones, painted as lines and points over the magenta key, then
// the kinds of the Hubble sequence, painted as light over black.
enum : int32_t {
    GalaxyPaleArms = 1,     // many pale arms, warm core
    GalaxyGreyCore = 2,     // few arms, grey core
    GalaxyTwoArmSets = 3,   // two sets of arms, coloured core
    GalaxySpiral = 4,       // chain of shrinking, rotating fans
    GalaxyElliptical = 5,   // E0-E7: a smooth, concentrated glow
    GalaxyLenticular = 6,   // S0: bulge and smooth disc
    GalaxySa = 7,           // spirals, tight arms and a large bulge (Sa) to open, clumpy arms (Sd)
    GalaxySb = 8,
    GalaxySc = 9,
    GalaxySd = 10,
    GalaxySBa = 11,         // the same with a bar, the arms starting at its ends
    GalaxySBb = 12,
    GalaxySBc = 13,
    GalaxySBd = 14,
    GalaxyIrregular = 15,   // Irr: no symmetry, knots of young stars
    kLastClassicStyle = GalaxySpiral,
    kLastStyle = GalaxyIrregular,
};

// Whether a style is painted as light over black, to be written as colour
// and alpha, rather than over the magenta key.
constexpr bool IsLightStyle(int32_t style) { return style > kLastClassicStyle && style <= kLastStyle; }

// What a galaxy may look like: the styles it may take and the range its base
// hue (in degrees: 0 red, 120 green, 240 blue) is drawn from. The style is
// the k-th of the list for k = RandomInt (1, n), the hue RandomInt (hueLow,
// hueHigh), where hueHigh may pass 360 to wrap (330 to 390 are the reds).
// The defaults draw exactly as RandomInt (1, 4) and RandomInt (0, 360), so
// they paint the same galaxies as a painter that knows no choice. The tilt
// range (degrees, 0 face-on, 90 edge-on) bounds the inclination of the
// Hubble kinds' discs; the default lets most of them show their arms.
struct AllowedLooks {
    std::vector<int32_t> styles{GalaxyPaleArms, GalaxyGreyCore, GalaxyTwoArmSets, GalaxySpiral};   // increasing
    int32_t hueLow = 0;
    int32_t hueHigh = 360;
    int32_t tiltLow = 0;
    int32_t tiltHigh = 60;
    bool operator==(const AllowedLooks&) const = default;
};

// A painted galaxy's style and its base hue, 0 to 359; an elliptical's
// flattening class n of En (10 (1 - b/a), 0 to 7), -1 for other styles.
struct GalaxyLook {
    int32_t style = 0;
    int32_t hue = 0;
    int32_t flattening = -1;
};

// The Hubble type of a galaxy of the new kinds ("E3", "S0", "SBb", "Irr"),
// "" for a classic style.
const char* KindName(const GalaxyLook& look);

// The cell the painter draws into (coordinates are relative to its top-left
// corner; its centre is (width div 2, height div 2)) and the pause after every
// galaxy in milliseconds. The run sets both; they start at 64 x 64 and 50 ms.
void SetGalaxyCell(int32_t cellWidth, int32_t cellHeight);
void SetGalaxyPause(int32_t milliseconds);
// Every galaxy drawn from now on is frame (0 to frames - 1) of its spin. A
// classic galaxy is turned about the cell centre by frame * 360 / frames
// degrees (clockwise on screen): every arm angle and every angle of the core
// disc gets it added. A Hubble kind's stars move on their orbits, the inner
// ones faster, while its pattern of arms turns once in the frames; frame
// frames would equal frame 0. Frame 0, the start value, is the galaxy unturned.
void SetGalaxySpin(int32_t frame, int32_t frames);
// The looks every galaxy drawn from now on may take; the defaults at start.
void SetAllowedLooks(const AllowedLooks& looks);

// Draws one galaxy into the cell and returns its look; no pause. A light
// style first fills the cell with black, then adds its light.
GalaxyLook DrawGalaxy();
// The look of the galaxy that DrawGalaxy would draw now, from the draws that
// choose it, which it consumes; nothing is drawn.
GalaxyLook DrawLook();
// The pause after a galaxy. The pauses keep a cadence: each ends the pause's
// length after the previous one ended, so that drawing the next galaxy (and
// showing it) takes place inside them; work slower than the pause is followed
// by no pause.
void PauseAfterGalaxy();
// The next pause is a whole one, the first of a new cadence (a sheet starts).
void RestartGalaxyPauses();

// One fan-shaped arm of lines from the cell centre: ten passes, each shorter
// and dimmer than the one before, one line per tenth of a degree of the fan.
void DrawArm(float spread, float angle, float length, float hue, float brightness);
// The same with the pale colour ramp.
void DrawPastelArm(float spread, float angle, float length, float hue, float brightness);

// Drawing colours from a hue in degrees and a brightness factor: a cosine ramp
// per channel, clamped to 0..255. The pastel ramp is paler and less saturated.
void SetHueColor(float hue, float brightness);
void SetPastelHueColor(float hue, float brightness);

}  // namespace kestrel
