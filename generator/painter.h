// The galaxy painter: draws one random galaxy into the current sprite cell
// through the 2D renderer, made only of points and lines from the cell centre.
//
// Every random decision is a draw from the shared generator in a fixed order,
// so the same generator state and cell size always give the same galaxy. The
// painter keeps nothing between calls. It does not set the viewport, origin,
// blend mode or alpha: the run points them at the cell first.
#pragma once

#include <cstdint>

namespace kestrel {

// The four galaxy styles; RandomInt (1, 4) picks one.
enum : int32_t {
    GalaxyPaleArms = 1,     // many pale arms, warm core
    GalaxyGreyCore = 2,     // few arms, grey core
    GalaxyTwoArmSets = 3,   // two sets of arms, coloured core
    GalaxySpiral = 4,       // chain of shrinking, rotating fans
};

// The cell the painter draws into (coordinates are relative to its top-left
// corner; its centre is (width div 2, height div 2)) and the pause after every
// galaxy in milliseconds. The run sets both; they start at 64 x 64 and 50 ms.
void SetGalaxyCell(int32_t cellWidth, int32_t cellHeight);
void SetGalaxyPause(int32_t milliseconds);
// Turns every galaxy drawn from now on about the cell centre by that many
// degrees (clockwise on screen): every arm angle and every angle of the core
// disc gets it added. 0, the start value, draws exactly the unturned galaxy.
void SetGalaxyTurn(double degrees);

// Draws one galaxy into the cell and returns its style; no pause.
int32_t DrawGalaxy();
// DrawGalaxy, then the pause; returns the style.
int32_t PaintGalaxy();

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
