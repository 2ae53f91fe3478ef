// The painter of the Hubble sequence's kinds: ellipticals, lenticulars,
// spirals with and without a bar, irregulars, painted as light over black
// from points alone.
//
// A disc's stars move on nested orbits, each a little distorted with m-fold
// symmetry and turned a little more than the one inside it; where the orbits
// crowd, the stars draw m spiral arms (the kinematic density-wave picture).
// Moving the stars along their orbits, the inner ones faster, turns the
// galaxy while the arms keep their shape. Bulges and ellipticals are a smooth
// glow of de Vaucouleurs' profile with stars sprinkled over it, discs an
// exponential glow under their stars, dust a scatter of darkening motes.
//
// Every decision is a draw from the shared generator in a fixed order, and
// the arithmetic is + - * /, square roots and the project's own logarithm
// and exponential, so that a state and a cell give the same pixels on every
// platform. Main thread only, as the renderer.
#pragma once

#include <cstdint>

#include "generator/painter.h"

namespace kestrel {

// Where a Hubble kind is painted and how: the cell's size (its top-left
// corner at the drawing origin), the frame of its spin, the tilt range.
struct HubbleCanvas {
    int32_t width = 64;
    int32_t height = 64;
    int32_t frame = 0;
    int32_t frames = 1;
    int32_t tiltLow = 0;
    int32_t tiltHigh = 60;
};

// The draw that follows the style and hue: an elliptical's flattening class
// (0 to 7); no draw and -1 for the other kinds.
int32_t DrawFlattening(int32_t style);

// Fills the cell with black and adds the light of a galaxy of that look
// (a light style). Leaves the blend mode Alpha and the colour of its young
// stars for whatever is drawn next.
void DrawHubbleGalaxy(const GalaxyLook& look, const HubbleCanvas& canvas);

}  // namespace kestrel
