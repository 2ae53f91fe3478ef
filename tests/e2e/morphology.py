#!/usr/bin/python3
"""Galaxy morphology measured on painted pixels, as astronomers measure images.

The measures are written from the astronomical definitions alone and know
nothing of how the painter works: they read PNG pixels and nothing else.

Light. A sprite pixel is RGBA, not premultiplied. Its light is
    brightness * alpha,  brightness = (R + G + B) / 3 / 255,  alpha = A / 255
(the plain mean of the channels rather than a luma, so that a blue arm and a
yellow bulge of the same painted intensity weigh the same).  Every measure is
taken about the light-weighted centre.  Angles are in image coordinates:
x to the right, y downwards, an angle turns from +x towards +y.

Measures (one function each below):
  C        concentration 5 log10(r80 / r20) in circles about the centre
  A        rotational asymmetry sum|I - I180| / sum I, least over nearby centres
  S        clumpiness sum(I - I_box)+ / sum I outside the core
  eps, pa  ellipticity and major-axis angle from the light's second moments
  arms     arm count, pitch angle: 2D Fourier transform in (ln r, theta)
           on the deprojected disc
  bar      m = 2 amplitude over inner rings whose m = 2 phase stays put

Choices, each explained where it is made:
  - A's centre: the half-pixel grid within +-1 pixel (exact turns), refined
    in 1/8-pixel steps by moving the image by the fraction first.
  - S leaves out the core, r < r80 / 4, with a box of about r80 / 5.
  - Deprojection: the disc's tilt is read from its outline (the moments of
    the lit footprint), not from the light, which two arms make look flat.
    Arms and bars are measured on the deprojected disc; a tilted disc's
    round bulge becomes an oval along the minor axis there, so bars along
    the minor axis of a tilted disc are not counted.
  - Arms: annulus from 1.5 r20 (or past a bar's end) to r90, radii taken on
    ellipses of the disc's tilt; each ring divided by its mean; arm count
    from m = 2..6 (m = 1 is reported as lopsidedness, not as an arm count).

Modes:
  morphology.py --self-test
      paints synthetic 128 x 128 galaxies with numpy whose truth is known
      and checks that the measures recover it.
  morphology.py /path/to/galaxy-sheet [--seed N] [--table] [--kinds a,b]
      paints one 1024 x 512 sheet of 128 x 128 cells for each kind, measures
      every cell, prints a summary per kind and checks the claims of CLAIMS
      below (only when all the Hubble kinds were painted).  --table also prints
      one row per galaxy; --kinds paints the named styles instead (for
      example --kinds pale,spiral runs the pipeline on the classic styles).
Exit codes: 0 all good, 1 a claim or self-test check failed, 2 the tool does
not know the styles (or could not be run).

Needs numpy and PIL (Debian: python3-numpy, python3-pil).
"""
import argparse
import io
import json
import math
import os
import subprocess
import sys
import tempfile

try:
    import numpy as np
    from PIL import Image
except ImportError as error:  # pragma: no cover - a missing package is a setup fault
    sys.exit("morphology.py needs numpy and PIL (python3-numpy, python3-pil): %s" % error)


# --------------------------------------------------------------------------
# Thresholds for the tool's galaxies, tied to what it paints: the figures in
# the comments are seed 1's (seeds 2 to 4 gave figures within a few hundredths
# and a degree or two of them). A sheet and seed always give the same pixels,
# so a threshold near its figure cannot fail now and then; it fails when the
# painter changes what it paints.
# --------------------------------------------------------------------------
CLAIMS = {
    # E<n>: Pearson correlation between measured eps and drawn flattening n/10.
    # Measured: r = 1.000.
    "elliptical_eps_correlation_min": 0.95,
    # E<n>: median |eps - n/10| over the ellipticals. Measured: 0.001.
    "elliptical_eps_error_median_max": 0.03,
    # Spirals: share of galaxies of a spiral kind whose arm count is 2, 3 or 4.
    # Measured: Sa 0.84, Sb 0.97, Sc to Sd 1.00, SBa 0.72, SBb 0.94, SBc and
    # SBd 1.00 (the tight arms of an SBa beyond a bright bar are the faintest).
    "spiral_arms_2_to_4_share_min": 0.6,
    # Spirals: a pattern counts as arms only when its peak |A(m, p)| reaches
    # this (smooth synthetic discs give below 0.01, synthetic spirals 0.3 to
    # 0.5).  Also used by the self-test.
    "arm_amplitude_min": 0.08,
    # Pitch: each kind's median pitch must exceed the previous letter's by
    # at least this many degrees (Sa < Sb < Sc < Sd, SBa < ... < SBd).
    # Measured: Sa 7.7, Sb 14.0, Sc 21.8, Sd 33.7; SBa 10.1, SBb 15.4, SBc 20.0,
    # SBd 36.0 (steps of 4.6 degrees and more).
    "pitch_step_min_deg": 2.0,
    # Bars: median bar strength of SBx minus that of Sx, at least. Measured:
    # SBa 0.12, SBb 0.14, SBc 0.16, SBd 0.13 against 0.00 for every Sx.
    "bar_strength_margin_min": 0.1,
}

# The Hubble kinds, in the order of the tables, with the tool's style names.
KINDS = ["elliptical", "lenticular", "Sa", "Sb", "Sc", "Sd",
         "SBa", "SBb", "SBc", "SBd", "irregular"]
SPIRAL_LETTERS = ["a", "b", "c", "d"]

# Measuring choices, with why.
BAR_PHASE_SPREAD_MAX_DEG = 12.0   # a bar's m=2 phase stays within +-12 degrees
BAR_MIN_RADIUS_FACTOR = 2.0       # ... over rings spanning a factor 2 in radius
BAR_TILT_Q = 0.85                 # below this axis ratio a disc counts as tilted
BAR_MINOR_AXIS_GUARD_DEG = 20.0   # tilted: no bar within this of the minor axis
BAR_PRESENT = 0.2                 # a bar this strong moves the arms' annulus out
PITCH_P_RANGE = np.arange(-50.0, 50.0 + 1e-9, 0.25)  # log-radius frequencies p
ARM_M_RANGE = range(2, 7)         # m = 1 is lopsidedness, reported apart


# --------------------------------------------------------------------------
# Reading pixels
# --------------------------------------------------------------------------
def light_from_rgba(rgba):
    """Light of RGBA pixels (uint8, not premultiplied): mean(R,G,B)/255 * A/255.

    A transparent pixel has no light whatever its colour; a black opaque pixel
    has none either, which is what a sprite of light over black means."""
    rgba = np.asarray(rgba, dtype=np.float64)
    brightness = rgba[..., :3].mean(axis=-1) / 255.0
    return brightness * (rgba[..., 3] / 255.0)


def read_rgba(path):
    """The PNG at path as an (H, W, 4) uint8 array."""
    with Image.open(path) as image:
        return np.asarray(image.convert("RGBA"))


# --------------------------------------------------------------------------
# Helpers: centre, radii, sampling
# --------------------------------------------------------------------------
def centre_of_light(light):
    """Light-weighted centre (x, y) in pixels, pixel (row i, column j) being
    the point (x = j, y = i)."""
    total = light.sum()
    ys, xs = np.indices(light.shape)
    return (xs * light).sum() / total, (ys * light).sum() / total


def growth_radii(light, centre, fractions, q=1.0, angle=0.0, core=6, sub=8):
    """Radii of the circles (or ellipses of axis ratio q, major axis at angle)
    about centre that hold the given fractions of all the light.

    The enclosed light is accumulated in bins of 0.05 pixel and
    interpolated.  Pixels within core pixels of the centre are split into
    sub x sub parts, so that a small bright core (r20 of a de Vaucouleurs
    sprite is 2 pixels) is not read in whole-pixel steps; further out a
    pixel is taken at its centre, whose radius is then close enough.  For
    an ellipse the radius is the semi-major axis."""
    c, s = math.cos(angle), math.sin(angle)

    def radius(xs, ys):
        along = xs * c + ys * s
        across = -xs * s + ys * c
        return np.hypot(along, across / q)

    ys, xs = np.indices(light.shape)
    near = (np.abs(xs - centre[0]) <= core) & (np.abs(ys - centre[1]) <= core)
    radii = [radius(xs[~near] - centre[0], ys[~near] - centre[1])]
    weights = [light[~near]]
    offsets = (np.arange(sub) + 0.5) / sub - 0.5
    part_x = (xs[near][:, None, None] + offsets[None, None, :]) - centre[0]
    part_y = (ys[near][:, None, None] + offsets[None, :, None]) - centre[1]
    radii.append(radius(part_x, part_y).ravel())
    weights.append(np.repeat(light[near] / (sub * sub), sub * sub))
    step = 0.05
    bins = (np.concatenate(radii) / step).astype(np.int64)
    enclosed = np.cumsum(np.bincount(bins, weights=np.concatenate(weights)))
    enclosed /= enclosed[-1]
    edges = (np.arange(len(enclosed)) + 1) * step
    return [float(np.interp(f, enclosed, edges)) for f in fractions]


def sample_bilinear(image, xs, ys):
    """Image values at real positions (xs, ys) by bilinear interpolation;
    zero outside the image."""
    h, w = image.shape
    padded = np.pad(image, 1)
    x = np.clip(np.asarray(xs, dtype=np.float64) + 1.0, 0.0, w + 1.0)
    y = np.clip(np.asarray(ys, dtype=np.float64) + 1.0, 0.0, h + 1.0)
    x0 = np.floor(x).astype(np.int64)
    y0 = np.floor(y).astype(np.int64)
    fx, fy = x - x0, y - y0
    x1, y1 = np.minimum(x0 + 1, w + 1), np.minimum(y0 + 1, h + 1)
    return ((1 - fy) * ((1 - fx) * padded[y0, x0] + fx * padded[y0, x1])
            + fy * ((1 - fx) * padded[y1, x0] + fx * padded[y1, x1]))


def polar_samples(light, centre, radii, n_theta, q=1.0, angle=0.0):
    """Light on rings of the disc plane: array [len(radii), n_theta].

    A disc seen tilted is an ellipse of axis ratio q with its major axis at
    angle; the point (r, theta) of the face-on disc lies in the image at
    r cos(theta) along the major axis and q r sin(theta) along the minor one.
    Sampling there deprojects the disc (theta = 0 is the major axis)."""
    theta = np.arange(n_theta) * (2.0 * math.pi / n_theta)
    r = np.asarray(radii, dtype=np.float64)[:, None]
    along = r * np.cos(theta)[None, :]
    across = q * r * np.sin(theta)[None, :]
    c, s = math.cos(angle), math.sin(angle)
    xs = centre[0] + along * c - across * s
    ys = centre[1] + along * s + across * c
    return sample_bilinear(light, xs, ys)


def box_smooth(image, size):
    """Mean over a size x size box (size odd) about each pixel, zero outside."""
    half = size // 2
    padded = np.pad(image, ((half + 1, half), (half + 1, half)))
    table = padded.cumsum(axis=0).cumsum(axis=1)
    h, w = image.shape
    total = (table[size:size + h, size:size + w] - table[:h, size:size + w]
             - table[size:size + h, :w] + table[:h, :w])
    return total / (size * size)


def shifted(image, dy, dx):
    """image moved by (dy, dx) whole pixels, zero where nothing moved in."""
    h, w = image.shape
    out = np.zeros_like(image)
    if abs(dy) >= h or abs(dx) >= w:
        return out
    out[max(dy, 0):h + min(dy, 0), max(dx, 0):w + min(dx, 0)] = \
        image[max(-dy, 0):h + min(-dy, 0), max(-dx, 0):w + min(-dx, 0)]
    return out


# --------------------------------------------------------------------------
# The measures
# --------------------------------------------------------------------------
def concentration(light, centre):
    """C = 5 log10(r80 / r20) with r20, r80 the circles about the centre that
    hold 20 % and 80 % of all the sprite's light (a sprite is alone on a
    transparent cell, so all its light is the galaxy's).  Returns
    (C, r20, r50, r80, r90)."""
    r20, r50, r80, r90 = growth_radii(light, centre, (0.2, 0.5, 0.8, 0.9))
    return 5.0 * math.log10(r80 / r20), r20, r50, r80, r90


def turned_difference(light, centre):
    """sum|I - I180| / sum I for a turn by 180 degrees about centre.

    About a point of the half-pixel grid the turn maps pixels onto pixels
    exactly (x -> 2 xc - x with 2 xc whole): I180 is the image flipped and
    moved by whole pixels.  For a centre between grid points, the image is
    first moved by the fraction (bilinear interpolation) so that the centre
    lands on the grid, and that moved image is compared with its own exact
    turn: both sides share the interpolation's smoothing, which therefore
    adds no asymmetry of its own.  Light turned out of the cell counts as
    unmatched."""
    h, w = light.shape
    gx, gy = round(2 * centre[0]) / 2.0, round(2 * centre[1]) / 2.0
    fx, fy = centre[0] - gx, centre[1] - gy
    if fx or fy:
        ys, xs = np.indices(light.shape)
        light = sample_bilinear(light, xs + fx, ys + fy)
    total = light.sum()
    # I180[y, x] = I[2 gy - y, 2 gx - x] = flipped[y - (2 gy - h + 1), x - (2 gx - w + 1)]
    turned = shifted(light[::-1, ::-1], int(2 * gy) - h + 1, int(2 * gx) - w + 1)
    return (np.abs(light - turned).sum() + (total - turned.sum())) / total


def asymmetry(light, centre):
    """Rotational asymmetry A = sum|I - I180| / sum I, the least over centres
    near the light's centre: first the half-pixel grid within +-1 pixel
    (exact turns), then steps of 1/8 pixel within +-1/4 pixel of the best of
    those (a cuspy core is asymmetric under a turn about a point even 0.2
    pixel off its centre).  Returns (A, best centre)."""
    x0, y0 = round(2 * centre[0]) / 2.0, round(2 * centre[1]) / 2.0
    grid = [(x0 + 0.5 * i, y0 + 0.5 * j) for j in range(-2, 3) for i in range(-2, 3)]
    best = min(grid, key=lambda c: turned_difference(light, c))
    fine = [(best[0] + 0.125 * i, best[1] + 0.125 * j) for j in range(-2, 3) for i in range(-2, 3)]
    best = min(fine, key=lambda c: turned_difference(light, c))
    return turned_difference(light, best), best


def clumpiness(light, centre, r80):
    """Clumpiness S = sum(I - I_box)+ / sum I: the share of light in
    structure smaller than a box of about a fifth of the galaxy's radius
    (r80 stands for the radius; the box is odd, at least 3 pixels).

    As astronomers do, the core (r < r80 / 4) is left out of both sums: any
    smooth peak stands above its own box mean there, clumpy or not."""
    size = max(3, 2 * int(round(r80 / 10.0)) + 1)
    residual = np.clip(light - box_smooth(light, size), 0.0, None)
    ys, xs = np.indices(light.shape)
    outside = np.hypot(xs - centre[0], ys - centre[1]) >= r80 / 4.0
    return residual[outside].sum() / light[outside].sum()


def moments_shape(weights, centre):
    """Ellipticity and major-axis angle from the second moments of weights
    about centre: b/a = sqrt(l2 / l1), eps = 1 - b/a, angle = 1/2 atan2(2 mxy,
    mxx - myy) in radians.  Returns (eps, angle)."""
    ys, xs = np.indices(weights.shape)
    dx, dy = xs - centre[0], ys - centre[1]
    total = weights.sum()
    mxx = (weights * dx * dx).sum() / total
    myy = (weights * dy * dy).sum() / total
    mxy = (weights * dx * dy).sum() / total
    half_sum, half_diff = (mxx + myy) / 2.0, math.hypot((mxx - myy) / 2.0, mxy)
    l1, l2 = half_sum + half_diff, max(half_sum - half_diff, 0.0)
    return 1.0 - math.sqrt(l2 / l1), 0.5 * math.atan2(2.0 * mxy, mxx - myy)


def ellipticity(light, centre):
    """Ellipticity and angle of the light's own second moments (the whole
    sprite, light-weighted): for concentric similar ellipses this is their
    flattening exactly."""
    return moments_shape(light, centre)


def outer_shape(light, centre):
    """Ellipticity and angle of the disc's outline: the unweighted moments of
    the sprite's footprint, every pixel that holds any light.  A filled
    ellipse's moments give its axis ratio exactly.  The outline is used
    rather than the light because two bright arms are an m = 2 pattern that
    the light's moments read as flattening (a face-on two-arm spiral of pitch
    30 degrees has light moments of eps 0.3 to 0.4), and a round bulge
    dilutes the light's flattening; the disc's edge, round in the disc plane,
    is neither.  This is the tilt used for deprojection."""
    return moments_shape((light > 0).astype(np.float64), centre)


def arms_and_pitch(light, centre, q, angle, r_in, r_out, n_u=64, n_theta=128):
    """Arm count and pitch angle by the two-dimensional Fourier method.

    The disc is deprojected (axis ratio q, major axis at angle) and resampled
    on u = ln r from r_in to r_out (an annulus without the bulge) and theta.
    Each ring is divided by its own mean so that the steep fall of disc light
    does not let the innermost ring decide; then
        A(m, p) = sum I(u, theta) exp(-i (m theta + p u)) / sum I
    for m = 1..6 and p in PITCH_P_RANGE.  A logarithmic spiral with m arms
    of pitch phi has a sharp peak at p = -m / tan(phi).

    The arm count is the m of 2..6 with the strongest peak: m = 1 is a
    lopsided disc or an off-centre bulge far more often than a one-armed
    spiral, so it is returned apart as the lopsidedness |A(1)|.  Pitch is
    |atan(-m / p_peak)| in degrees.  Returns a dict: arms, arm_amplitude,
    pitch, lopsidedness."""
    u = np.linspace(math.log(r_in), math.log(r_out), n_u)
    rings = polar_samples(light, centre, np.exp(u), n_theta, q, angle)
    means = rings.mean(axis=1, keepdims=True)
    rings = rings / np.where(means > 0, means, 1.0)
    # Sum over theta first (a discrete Fourier transform), then over u.
    ring_coefficients = np.fft.fft(rings, axis=1)[:, 1:7] / n_theta   # [n_u, m]
    phase_u = np.exp(-1j * np.outer(u, PITCH_P_RANGE))               # [n_u, p]
    spectrum = np.abs(ring_coefficients.T @ phase_u) / n_u            # [m, p]
    peaks = spectrum.max(axis=1)
    m = max(ARM_M_RANGE, key=lambda k: peaks[k - 1])
    p_peak = PITCH_P_RANGE[int(np.argmax(spectrum[m - 1]))]
    pitch = 90.0 if p_peak == 0 else abs(math.degrees(math.atan(-m / p_peak)))
    return {"arms": m, "arm_amplitude": float(peaks[m - 1]), "pitch": pitch,
            "lopsidedness": float(peaks[0])}


def bar_signal(light, centre, q, angle, r_lo, r_hi, n_rings=24, n_theta=128):
    """Bar strength from the m = 2 Fourier term of rings of the deprojected
    disc between r_lo and r_hi (log-spaced).

    A bar is straight: its m = 2 phase stays put with radius, while spiral
    arms wind (their phase turns by 1/tan(pitch) radians per e-fold of r).
    Over every run of rings spanning a factor BAR_MIN_RADIUS_FACTOR in radius
    whose m = 2 phase stays within +-BAR_PHASE_SPREAD_MAX_DEG, the run's mean
    m = 2 amplitude is a candidate; the bar strength is the largest
    candidate (0 when no run qualifies).  The bar's end is where the phase
    first leaves the best run's, going outwards.

    A round bulge in a tilted disc is stretched by the deprojection into an
    oval along the disc's minor axis, which looks just like a bar there; so
    when the disc is tilted (q below BAR_TILT_Q) a run whose phase lies within
    BAR_MINOR_AXIS_GUARD_DEG of the minor axis does not count.
    Returns a dict: strength; spread, the least phase spread in degrees of
    any run; angle, the bar's angle in the disc plane in degrees from the
    major axis (None without a bar); end, the bar's outer radius (0 without)."""
    radii = np.geomspace(r_lo, r_hi, n_rings)
    rings = polar_samples(light, centre, radii, n_theta, q, angle)
    theta = np.arange(n_theta) * (2.0 * math.pi / n_theta)
    sums = rings.sum(axis=1)
    term = (rings * np.exp(-2j * theta)[None, :]).sum(axis=1) / np.where(sums > 0, sums, 1.0)
    amplitude = np.abs(term)
    direction = np.exp(1j * np.angle(term))   # unit vector at minus twice the bar's angle
    strength, least_spread, best = 0.0, 180.0, None
    for i in range(n_rings):
        for j in range(i + 1, n_rings):
            if radii[j] < BAR_MIN_RADIUS_FACTOR * radii[i]:
                continue
            mean = direction[i:j + 1].sum()
            deviation = np.abs(np.angle(direction[i:j + 1] * np.conj(mean)))
            spread = math.degrees(deviation.max()) / 2.0
            least_spread = min(least_spread, spread)
            run_angle = (-math.degrees(np.angle(mean)) / 2.0) % 180.0
            along_minor = abs(run_angle - 90.0) < BAR_MINOR_AXIS_GUARD_DEG
            candidate = float(amplitude[i:j + 1].mean())
            if (spread <= BAR_PHASE_SPREAD_MAX_DEG and candidate > strength
                    and not (q < BAR_TILT_Q and along_minor)):
                strength, best = candidate, (j, mean, run_angle)
            break   # the shortest run from ring i spanning the factor is judged
    if best is None:
        return {"strength": 0.0, "spread": least_spread, "angle": None, "end": 0.0}
    # The bar goes on outwards as long as the phase stays with the run.
    j, mean, run_angle = best
    while (j + 1 < n_rings and math.degrees(abs(np.angle(direction[j + 1] * np.conj(mean)))) / 2.0
           <= BAR_PHASE_SPREAD_MAX_DEG):
        j += 1
    return {"strength": strength, "spread": least_spread, "angle": run_angle, "end": float(radii[j])}


def measure(light):
    """Every measure of one sprite's light (a 2D array) as a dict."""
    if light.sum() <= 0:
        raise ValueError("the cell holds no light")
    centre = centre_of_light(light)
    c, r20, r50, r80, r90 = concentration(light, centre)
    a, _ = asymmetry(light, centre)
    s = clumpiness(light, centre, r80)
    eps, pa = ellipticity(light, centre)
    eps_outer, pa_outer = outer_shape(light, centre)
    q = 1.0 - eps_outer
    # The deprojected disc's own radii: ellipses of the disc's axis ratio.
    d20, d90 = growth_radii(light, centre, (0.2, 0.9), q, pa_outer)
    bar = bar_signal(light, centre, q, pa_outer, max(2.0, 0.5 * d20), 0.6 * d90)
    # Arms from outside the bulge (and outside a bar: the arms start at its
    # ends) out to the radius holding 90 % of the light.
    r_in = max(1.5 * d20, 3.0)
    if bar["strength"] >= BAR_PRESENT:
        r_in = max(r_in, 1.1 * bar["end"])
    r_out = max(d90, 1.5 * r_in)
    arms = arms_and_pitch(light, centre, q, pa_outer, r_in, r_out)
    return {"C": c, "A": a, "S": s, "eps": eps, "pa": math.degrees(pa) % 180.0,
            "eps_outer": eps_outer, "r20": r20, "r80": r80,
            "arms": arms["arms"], "arm_amplitude": arms["arm_amplitude"],
            "pitch": arms["pitch"], "lopsidedness": arms["lopsidedness"],
            "bar": bar["strength"], "bar_spread": bar["spread"]}


# --------------------------------------------------------------------------
# Synthetic galaxies whose truth is known
# --------------------------------------------------------------------------
SIZE = 128


def sky_grid(sub=4, shift=(0.0, 0.0)):
    """Pixel-part positions (x, y) of a SIZE x SIZE cell split sub x sub,
    relative to the galaxy's centre, which is the cell's centre moved by
    shift pixels."""
    offsets = (np.arange(SIZE * sub) + 0.5) / sub - 0.5 - (SIZE - 1) / 2.0
    return offsets[None, :] - shift[0], offsets[:, None] - shift[1]


def to_disc(x, y, q, angle):
    """Disc-plane radius and angle of sky offsets (x, y) for a disc seen as an
    ellipse of axis ratio q with its major axis at angle (radians)."""
    c, s = math.cos(angle), math.sin(angle)
    along = x * c + y * s
    across = (-x * s + y * c) / q
    return np.hypot(along, across), np.arctan2(across, along)


def sersic(r, n, r_e):
    """Sersic profile exp(-b_n ((r / r_e)^(1/n) - 1)), b_n by Ciotti & Bertin."""
    b_n = 2.0 * n - 1.0 / 3.0 + 4.0 / (405.0 * n)
    return np.exp(-b_n * ((r / r_e) ** (1.0 / n) - 1.0))


def taper(r, r_max):
    """1 inside 0.8 r_max falling linearly to 0 at r_max: a sprite's edge."""
    return np.clip((r_max - r) / (0.2 * r_max), 0.0, 1.0)


def to_sprite(parts, sub=4, colour=(255, 214, 170)):
    """Average pixel parts into pixels and write them as a sprite would be:
    colour times sqrt(v) in RGB and sqrt(v) in alpha (v the light scaled to
    a peak of 1), through an 8-bit PNG and back, so the synthetic galaxies
    meet the same reading and rounding as the painted ones."""
    light = parts.reshape(SIZE, sub, SIZE, sub).mean(axis=(1, 3))
    level = np.sqrt(light / light.max())
    rgba = np.zeros((SIZE, SIZE, 4))
    rgba[..., :3] = level[..., None] * np.asarray(colour, dtype=np.float64)
    rgba[..., 3] = level * 255.0
    buffer = io.BytesIO()
    Image.fromarray(np.round(rgba).astype(np.uint8), "RGBA").save(buffer, "PNG")
    buffer.seek(0)
    with Image.open(buffer) as image:
        return light_from_rgba(np.asarray(image))


def synthetic_elliptical(n=4.0, r_e=10.0, q=0.6, angle_deg=30.0, shift=(0.0, 0.0)):
    """A Sersic spheroid (n = 4: de Vaucouleurs) on ellipses of axis ratio q,
    its centre shift pixels from the cell's."""
    x, y = sky_grid(shift=shift)
    r, _ = to_disc(x, y, q, math.radians(angle_deg))
    return to_sprite(sersic(r, n, r_e) * taper(r, 60.0))


def synthetic_disc(h=10.0, q=1.0, angle_deg=0.0):
    """An exponential disc exp(-r / h), no bulge and no arms."""
    x, y = sky_grid()
    r, _ = to_disc(x, y, q, math.radians(angle_deg))
    return to_sprite(np.exp(-r / h) * taper(r, 60.0))


def synthetic_spiral(arms=2, pitch_deg=20.0, q=1.0, angle_deg=0.0, bar=0.0,
                     bar_angle_deg=0.0, h=14.0, bulge=1.0):
    """A disc with logarithmic spiral arms r = r0 exp(theta tan(pitch)),
    a round bulge (a spheroid looks round whatever the tilt) and, when bar
    is above 0, a bar of that weight whose ends the arms start from, at
    bar_angle_deg in the disc plane from the line where the disc's plane
    meets the sky (the major axis of its outline).  The arms
    are m-fold: light exp(-r/h) (0.15 + ((1 + cos psi) / 2)^4) with
    psi = m (theta - ln(r / r_bar) / tan(pitch)), so psi = 0 at the bar's
    ends (theta = 0 is the bar's axis)."""
    x, y = sky_grid()
    angle = math.radians(angle_deg)
    r, theta = to_disc(x, y, q, angle)
    theta = theta - math.radians(bar_angle_deg)
    r_bar = 14.0
    psi = arms * (theta - np.log(np.maximum(r, 1e-3) / r_bar) / math.tan(math.radians(pitch_deg)))
    arm_light = ((1.0 + np.cos(psi)) / 2.0) ** 4
    # Arms grow in from the bar's end (or the bulge's edge) over a few pixels.
    arm_light *= np.clip((r - 0.6 * r_bar) / (0.4 * r_bar), 0.0, 1.0)
    disc = np.exp(-r / h) * (0.15 + arm_light)
    sky_r = np.hypot(x, y)
    spheroid = bulge * 0.6 * sersic(sky_r, 2.0, 3.0)
    along, across = r * np.cos(theta), r * np.sin(theta)
    bar_light = bar * np.exp(-(along / r_bar) ** 4 - (across / (0.22 * r_bar)) ** 2)
    return to_sprite((disc + spheroid + bar_light) * taper(r, 60.0))


def synthetic_lopsided(seed=20240611):
    """A lopsided, clumpy blob: a faint exponential body, a second body off to
    one side, and bright knots scattered mostly on that side."""
    rng = np.random.default_rng(seed)
    x, y = sky_grid()
    parts = np.exp(-np.hypot(x, y) / 9.0) + 0.8 * np.exp(-np.hypot(x - 18, y + 8) / 6.0)
    for _ in range(20):
        kx, ky = rng.normal(12.0, 12.0), rng.normal(0.0, 14.0)
        parts = parts + rng.uniform(1.0, 3.0) * np.exp(-((x - kx) ** 2 + (y - ky) ** 2) / (2 * 1.6 ** 2))
    return to_sprite(parts * taper(np.hypot(x, y), 60.0))


# --------------------------------------------------------------------------
# Self-test: the measures recover what the synthetic galaxies were made with
# --------------------------------------------------------------------------
def self_test():
    """Measures the synthetic galaxies and checks each known truth; prints
    every case's figures and every check.  Returns the number of failures."""
    galaxies = {
        "E4": ("Sersic n=4, q 0.6, major axis at 30 deg",
               lambda: synthetic_elliptical(q=0.6, angle_deg=30.0)),
        "E7": ("Sersic n=4, q 0.3, major axis at 120 deg",
               lambda: synthetic_elliptical(q=0.3, angle_deg=120.0)),
        "E0 off": ("Sersic n=4 round, centre moved (-3.3, +2.7) px",
                   lambda: synthetic_elliptical(q=1.0, shift=(-3.3, 2.7))),
        "disc": ("exponential disc h 10, face-on",
                 lambda: synthetic_disc(h=10.0)),
        "disc tilted": ("exponential disc h 10, q 0.5 at 70 deg",
                        lambda: synthetic_disc(h=10.0, q=0.5, angle_deg=70.0)),
        "2 arms 12": ("2 arms, pitch 12, face-on",
                      lambda: synthetic_spiral(2, 12.0)),
        "2 arms 12 tilted": ("2 arms, pitch 12, q 0.5 at 20 deg",
                             lambda: synthetic_spiral(2, 12.0, q=0.5, angle_deg=20.0)),
        "2 arms 30": ("2 arms, pitch 30, face-on",
                      lambda: synthetic_spiral(2, 30.0)),
        "2 arms 30 tilted": ("2 arms, pitch 30, q 0.55 at -40 deg",
                             lambda: synthetic_spiral(2, 30.0, q=0.55, angle_deg=-40.0)),
        "3 arms 20 tilted": ("3 arms, pitch 20, q 0.6 at 20 deg",
                             lambda: synthetic_spiral(3, 20.0, q=0.6, angle_deg=20.0)),
        "barred": ("2 arms, pitch 20, bar, face-on",
                   lambda: synthetic_spiral(2, 20.0, bar=1.0)),
        "unbarred": ("the same without the bar",
                     lambda: synthetic_spiral(2, 20.0)),
        "barred tilted": ("2 arms, pitch 20, bar at 45 deg to the tilt axis, q 0.6 at 60 deg",
                          lambda: synthetic_spiral(2, 20.0, bar=1.0, q=0.6, angle_deg=60.0,
                                                   bar_angle_deg=45.0)),
        "unbarred tilted": ("the same without the bar (its round bulge is stretched by deprojection)",
                            lambda: synthetic_spiral(2, 20.0, q=0.6, angle_deg=60.0)),
        "blob": ("lopsided clumpy blob (seeded)", synthetic_lopsided),
    }
    shown = CLAIMS["arm_amplitude_min"]

    def arms(m):
        return m["arms"] if m["arm_amplitude"] >= shown else 0

    def angle_off(a, b):
        return abs((a - b + 90.0) % 180.0 - 90.0)

    # (what is checked, the check on the measured dict r of every case)
    checks = [
        ("E4: eps = 0.40 +- 0.03", lambda r: abs(r["E4"]["eps"] - 0.40) <= 0.03),
        ("E4: major axis at 30 +- 3 deg", lambda r: angle_off(r["E4"]["pa"], 30.0) <= 3.0),
        ("E7: eps = 0.70 +- 0.03", lambda r: abs(r["E7"]["eps"] - 0.70) <= 0.03),
        ("E7: major axis at 120 +- 3 deg", lambda r: angle_off(r["E7"]["pa"], 120.0) <= 3.0),
        ("E4, E7: C >= 4.0 (n=4 is highly concentrated)",
         lambda r: min(r["E4"]["C"], r["E7"]["C"]) >= 4.0),
        ("E4, E7, E0 off: A <= 0.05 (point-symmetric, even off the pixel grid)",
         lambda r: max(r["E4"]["A"], r["E7"]["A"], r["E0 off"]["A"]) <= 0.05),
        ("E4: S <= 0.02 (smooth)", lambda r: r["E4"]["S"] <= 0.02),
        ("disc: C = 2.7 +- 0.3 (exponential)", lambda r: abs(r["disc"]["C"] - 2.7) <= 0.3),
        ("disc: C at least 1.0 below E4's", lambda r: r["disc"]["C"] <= r["E4"]["C"] - 1.0),
        ("disc tilted: eps = 0.50 +- 0.03", lambda r: abs(r["disc tilted"]["eps"] - 0.50) <= 0.03),
        ("E4, disc, disc tilted: no arms (|A(m,p)| below the arm threshold)",
         lambda r: max(r[k]["arm_amplitude"] for k in ("E4", "disc", "disc tilted")) < shown),
        ("2 arms 12 (face-on and tilted): 2 arms, pitch 12 +- 2",
         lambda r: all(arms(r[k]) == 2 and abs(r[k]["pitch"] - 12.0) <= 2.0
                       for k in ("2 arms 12", "2 arms 12 tilted"))),
        ("2 arms 30 (face-on and tilted): 2 arms, pitch 30 +- 3",
         lambda r: all(arms(r[k]) == 2 and abs(r[k]["pitch"] - 30.0) <= 3.0
                       for k in ("2 arms 30", "2 arms 30 tilted"))),
        ("2 arms 30 face-on: disc tilt eps_outer <= 0.05 (arms do not read as tilt)",
         lambda r: r["2 arms 30"]["eps_outer"] <= 0.05),
        ("2 arms 30 tilted: disc tilt eps_outer = 0.45 +- 0.03",
         lambda r: abs(r["2 arms 30 tilted"]["eps_outer"] - 0.45) <= 0.03),
        ("3 arms 20 tilted: 3 arms, pitch 20 +- 3",
         lambda r: arms(r["3 arms 20 tilted"]) == 3 and abs(r["3 arms 20 tilted"]["pitch"] - 20.0) <= 3.0),
        ("barred, barred tilted: bar strength >= 0.3",
         lambda r: min(r["barred"]["bar"], r["barred tilted"]["bar"]) >= 0.3),
        ("unbarred, unbarred tilted: bar strength <= 0.1",
         lambda r: max(r["unbarred"]["bar"], r["unbarred tilted"]["bar"]) <= 0.1),
        ("barred, barred tilted: 2 arms, pitch 20 +- 3 (arms measured from the bar's end)",
         lambda r: all(arms(r[k]) == 2 and abs(r[k]["pitch"] - 20.0) <= 3.0
                       for k in ("barred", "barred tilted"))),
        ("blob: A >= 0.3 and at least 10 x E4's", lambda r: r["blob"]["A"] >= max(0.3, 10 * r["E4"]["A"])),
        ("blob: S >= 0.05 and at least 5 x E4's", lambda r: r["blob"]["S"] >= max(0.05, 5 * r["E4"]["S"])),
    ]

    results = {}
    for name, (about, make) in galaxies.items():
        results[name] = measure(make())
        m = results[name]
        print("%-17s C %.2f  A %.3f  S %.3f  eps %.3f  pa %5.1f  eps_outer %.3f  arms %d (|A| %.2f)"
              "  pitch %5.1f  bar %.2f   %s"
              % (name, m["C"], m["A"], m["S"], m["eps"], m["pa"], m["eps_outer"], m["arms"],
                 m["arm_amplitude"], m["pitch"], m["bar"], about))
    failures = 0
    for what, check in checks:
        passed = bool(check(results))
        failures += not passed
        print("%s  %s" % ("ok    " if passed else "FAILED", what))
    return failures


# --------------------------------------------------------------------------
# Measuring the tool's galaxies
# --------------------------------------------------------------------------
class UnknownStyle(Exception):
    """The tool does not know a style it was asked to paint."""


def paint_sheet(tool, style, seed, directory, name):
    """Runs the tool for one 1024 x 512 sheet of 128 x 128 cells of style,
    windowless, into directory; returns (RGBA array, atlas dict)."""
    command = [tool, "Window=off", "SheetWidth=1024", "SheetHeight=512", "SpriteSize=128",
               "Styles=%s" % style, "Atlas=json", "Seed=%d" % seed, "Output=%s" % name,
               "-o", directory]
    run = subprocess.run(command, capture_output=True, text=True, timeout=120, cwd=directory)
    said = (run.stderr + run.stdout).strip()
    if run.returncode != 0:
        if "not a style" in said:
            raise UnknownStyle(said)
        raise RuntimeError("%s ended with exit code %d: %s" % (" ".join(command), run.returncode, said))
    with open(os.path.join(directory, name + ".json"), encoding="utf-8") as f:
        atlas = json.load(f)
    return read_rgba(os.path.join(directory, name + ".png")), atlas


def measure_sheet(rgba, atlas, group):
    """Measures every cell the atlas names; returns a list of dicts with the
    measures and group (the style painted), kind (the cell's own kind from
    the atlas, else the group) and cell."""
    rows = []
    for frame in atlas["frames"].values():
        if "cell" not in frame:
            continue
        box = frame["frame"]
        cell = rgba[box["y"]:box["y"] + box["h"], box["x"]:box["x"] + box["w"]]
        light = light_from_rgba(cell)
        row = {"group": group, "kind": frame.get("kind", group), "cell": frame["cell"]}
        if light.sum() <= 0:
            row["empty"] = True
        else:
            row.update(measure(light))
        rows.append(row)
    return rows


def arms_shown(row):
    """The arm count of a galaxy, 0 when its strongest pattern is too weak to
    count as arms."""
    return row["arms"] if row["arm_amplitude"] >= CLAIMS["arm_amplitude_min"] else 0


def quartiles(values):
    """(median, lower quartile, upper quartile) of values, NaNs without any."""
    if len(values) == 0:
        return float("nan"), float("nan"), float("nan")
    q1, med, q3 = np.percentile(np.asarray(values, dtype=np.float64), [25, 50, 75])
    return float(med), float(q1), float(q3)


def summarise(rows):
    """Per group: n and quartiles of C, A, S, eps, pitch (galaxies with arms),
    bar strength, and the arm count histogram."""
    summary = {}
    for group in dict.fromkeys(row["group"] for row in rows):
        mine = [row for row in rows if row["group"] == group and not row.get("empty")]
        entry = {"n": len(mine), "empty": sum(1 for row in rows if row["group"] == group and row.get("empty"))}
        for key in ("C", "A", "S", "eps", "bar"):
            entry[key] = quartiles([row[key] for row in mine])
        entry["pitch"] = quartiles([row["pitch"] for row in mine if arms_shown(row)])
        histogram = {}
        for row in mine:
            histogram[arms_shown(row)] = histogram.get(arms_shown(row), 0) + 1
        entry["arms"] = dict(sorted(histogram.items()))
        summary[group] = entry
    return summary


def print_summary(summary):
    """One line per group: median [lower quartile, upper quartile]."""
    def q(t, digits=2):
        if math.isnan(t[0]):
            return "-"
        return "%.*f [%.*f %.*f]" % (digits, t[0], digits, t[1], digits, t[2])
    print("%-11s %3s  %-17s %-17s %-17s %-17s %-20s %-17s %s"
          % ("kind", "n", "C", "A", "S", "eps", "pitch (with arms)", "bar", "arms (0: none)"))
    for group, e in summary.items():
        arms = " ".join("%d:%d" % (k, v) for k, v in e["arms"].items())
        print("%-11s %3d  %-17s %-17s %-17s %-17s %-20s %-17s %s%s"
              % (group, e["n"], q(e["C"]), q(e["A"]), q(e["S"], 3), q(e["eps"]),
                 q(e["pitch"], 1), q(e["bar"]), arms,
                 "  (%d empty cells)" % e["empty"] if e["empty"] else ""))


def print_rows(rows):
    """One line per galaxy: tilt is the outline's eps used for deprojection,
    |A| the arm pattern's strength, |A1| the lopsidedness (m = 1)."""
    print("%-11s %-5s %4s %5s %6s %6s %5s %5s %5s %4s %5s %6s %5s %5s"
          % ("group", "kind", "cell", "C", "A", "S", "eps", "pa", "tilt", "arms", "|A|", "pitch", "bar",
             "|A1|"))
    for row in rows:
        if row.get("empty"):
            print("%-11s %-5s %4d  (no light)" % (row["group"], row["kind"], row["cell"]))
            continue
        arms = arms_shown(row)
        print("%-11s %-5s %4d %5.2f %6.3f %6.3f %5.2f %5.0f %5.2f %4d %5.2f %6s %5.2f %5.2f"
              % (row["group"], row["kind"], row["cell"], row["C"], row["A"], row["S"], row["eps"],
                 row["pa"], row["eps_outer"], arms, row["arm_amplitude"],
                 "%.1f" % row["pitch"] if arms else "-", row["bar"], row["lopsidedness"]))


def check_claims(summary, rows):
    """Checks the acceptance claims on the Hubble kinds; prints each with its
    figures and returns the number that failed."""
    checks = []   # (passed, claim, figures)
    medians = {group: {key: e[key][0] for key in ("C", "A", "pitch", "bar")}
               for group, e in summary.items()}

    def extreme(key, group, highest):
        others = {g: m[key] for g, m in medians.items() if g != group}
        mine = medians[group][key]
        passed = all(mine > v if highest else mine < v for v in others.values())
        figures = "%s %.3f; others %s" % (group, mine, ", ".join("%s %.3f" % kv for kv in others.items()))
        return passed, figures

    checks.append(("ellipticals are the most concentrated (highest median C)",) + extreme("C", "elliptical", True))
    checks.append(("ellipticals are the most symmetric (lowest median A)",) + extreme("A", "elliptical", False))
    checks.append(("irregulars are the most asymmetric (highest median A)",) + extreme("A", "irregular", True))

    pairs = []
    for row in rows:
        if row["group"] == "elliptical" and not row.get("empty"):
            kind = str(row["kind"])
            if len(kind) == 2 and kind[0] == "E" and kind[1].isdigit():
                pairs.append((row["eps"], int(kind[1]) / 10.0))
    if len(pairs) < 8 or len(set(p[1] for p in pairs)) < 2:
        checks.append(("ellipticals' eps follows the drawn flattening E<n>", False,
                       "only %d cells carry an E<n> kind, with %d different n"
                       % (len(pairs), len(set(p[1] for p in pairs)))))
    else:
        eps, drawn = np.array(pairs).T
        r = float(np.corrcoef(eps, drawn)[0, 1])
        error = float(np.median(np.abs(eps - drawn)))
        checks.append(("ellipticals' eps correlates with the drawn flattening n/10 (r >= %.2f)"
                       % CLAIMS["elliptical_eps_correlation_min"],
                       r >= CLAIMS["elliptical_eps_correlation_min"], "r = %.3f over %d" % (r, len(pairs))))
        checks.append(("ellipticals' median |eps - n/10| <= %.2f" % CLAIMS["elliptical_eps_error_median_max"],
                       error <= CLAIMS["elliptical_eps_error_median_max"], "median %.3f" % error))

    for prefix in ("S", "SB"):
        series = [prefix + letter for letter in SPIRAL_LETTERS]
        for group in series:
            e = summary[group]
            share = sum(v for k, v in e["arms"].items() if 2 <= k <= 4) / max(e["n"], 1)
            checks.append(("%s: most galaxies show 2 to 4 arms (share >= %.2f)"
                           % (group, CLAIMS["spiral_arms_2_to_4_share_min"]),
                           share >= CLAIMS["spiral_arms_2_to_4_share_min"],
                           "share %.2f, arm counts %s" % (share, e["arms"])))
        pitches = [medians[g]["pitch"] for g in series]
        steps_ok = all(b - a >= CLAIMS["pitch_step_min_deg"] for a, b in zip(pitches, pitches[1:]))
        checks.append(("median pitch grows from %s to %s (steps >= %.1f deg)"
                       % (series[0], series[-1], CLAIMS["pitch_step_min_deg"]), steps_ok,
                       ", ".join("%s %.1f" % (g, p) for g, p in zip(series, pitches))))
    for letter in SPIRAL_LETTERS:
        barred, plain = medians["SB" + letter]["bar"], medians["S" + letter]["bar"]
        checks.append(("SB%s shows a bar: median bar strength above S%s's by >= %.2f"
                       % (letter, letter, CLAIMS["bar_strength_margin_min"]),
                       barred - plain >= CLAIMS["bar_strength_margin_min"],
                       "SB%s %.3f, S%s %.3f" % (letter, barred, letter, plain)))

    failed = 0
    for claim, passed, figures in checks:
        failed += not passed
        print("%s  %s: %s" % ("ok    " if passed else "FAILED", claim, figures))
    return failed


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("tool", nargs="?", help="the galaxy-sheet executable")
    parser.add_argument("--self-test", action="store_true",
                        help="check the measures on synthetic galaxies and end")
    parser.add_argument("--seed", type=int, default=1, help="the sheets' seed (default 1)")
    parser.add_argument("--table", action="store_true", help="also print one row per galaxy")
    parser.add_argument("--kinds", help="comma-separated styles to paint instead of the Hubble kinds "
                        "(claims are then not checked), e.g. pale,spiral")
    args = parser.parse_args(argv)

    if args.self_test:
        failures = self_test()
        print("self-test: %d check(s) failed" % failures if failures else "self-test: every check passed")
        return 1 if failures else 0
    if not args.tool:
        parser.error("name the galaxy-sheet executable, or give --self-test")

    styles = [s.strip() for s in args.kinds.split(",") if s.strip()] if args.kinds else KINDS
    rows = []
    with tempfile.TemporaryDirectory(prefix="morphology-") as directory:
        tool = os.path.abspath(args.tool)
        for index, style in enumerate(styles):
            try:
                rgba, atlas = paint_sheet(tool, style, args.seed, directory, "sheet-%d" % index)
            except UnknownStyle as error:
                print("morphology: the tool does not paint the style %r yet, so its galaxies cannot be "
                      "measured (%s)" % (style, error), file=sys.stderr)
                return 2
            except (OSError, RuntimeError, subprocess.TimeoutExpired) as error:
                print("morphology: could not paint %r: %s" % (style, error), file=sys.stderr)
                return 2
            rows.extend(measure_sheet(rgba, atlas, style))

    summary = summarise(rows)
    print("seed %d, %d galaxies of %d kinds, 128 x 128 each (median [quartiles])"
          % (args.seed, len(rows), len(styles)))
    print_summary(summary)
    if args.table:
        print()
        print_rows(rows)
    if args.kinds:
        print("claims not checked: --kinds painted other styles than the Hubble kinds")
        return 0
    print()
    failed = check_claims(summary, rows)
    print("morphology: %d claim(s) failed" % failed if failed else "morphology: every claim holds")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
