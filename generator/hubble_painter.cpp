#include "generator/hubble_painter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/vela2d.h"
#include "runtime/maths.h"
#include "runtime/string.h"

namespace kestrel {
namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
// De Vaucouleurs' law: I(r) = I_e exp(-b (r / r_e)^(1/4) - 1)).
constexpr double kDeVaucouleursB = 7.669;
// The light of a bulge's brightest pixel, where 255 is white: de
// Vaucouleurs' centre is thousands of times brighter than its half-light
// radius, and lit by the light budget alone it would be a white disc whose
// profile is lost; limited, only its innermost pixels reach white. A bulge
// inside a disc is kept fainter, so that a bar shows through it.
constexpr double kEllipticalPeak = 1200, kBulgePeak = 600;

// What sets the kinds apart.
struct Shape {
    double bulgeLight;             // the bulge's share of the light
    double bulgeRadius;            // its half-light radius, a share of the galaxy's radius
    double pitchLow, pitchHigh;    // the arms' pitch in degrees; 0: no arms
    int32_t armsLow, armsHigh;
    double barLength;              // a share of the galaxy's radius; 0: no bar
    double young;                  // the share of disc stars that are young, blue and in the arms
    int32_t knotsLow, knotsHigh;   // star-forming knots
    double dust;                   // dust motes per disc star
    double discGlow;               // the share of the disc's light in its smooth glow, the rest in stars
};

Shape ShapeOf(int32_t style) {
    switch (style) {
        case GalaxyElliptical: return {1.0, 0.45, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        case GalaxyLenticular: return {0.50, 0.13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.85};
        case GalaxySa: return {0.40, 0.12, 5, 10, 2, 2, 0, 0.30, 1, 3, 0.10, 0.4};
        case GalaxySb: return {0.25, 0.10, 11, 17, 2, 2, 0, 0.45, 3, 7, 0.12, 0.35};
        case GalaxySc: return {0.12, 0.08, 18, 27, 2, 3, 0, 0.60, 6, 12, 0.10, 0.3};
        case GalaxySd: return {0.05, 0.06, 28, 40, 2, 4, 0, 0.70, 8, 16, 0.04, 0.25};
        case GalaxySBa: return {0.30, 0.11, 8, 12, 2, 2, 0.25, 0.50, 1, 3, 0.10, 0.4};
        case GalaxySBb: return {0.20, 0.09, 13, 18, 2, 2, 0.34, 0.50, 3, 7, 0.12, 0.35};
        case GalaxySBc: return {0.10, 0.07, 18, 27, 2, 2, 0.36, 0.60, 6, 12, 0.10, 0.3};
        case GalaxySBd: return {0.05, 0.06, 28, 40, 2, 2, 0.32, 0.70, 8, 16, 0.04, 0.25};
        default: return {0.0, 0.0, 0, 0, 0, 0, 0, 0.75, 8, 16, 0, 0.3};   // irregular
    }
}

struct Light {
    double red, green, blue;
};

constexpr Light kBulgeColour{255, 192, 128};
constexpr Light kOldDiscColour{255, 222, 180};
constexpr Light kKnotColour{255, 105, 160};
constexpr Light kBlueWhite{150, 185, 255};
// Multiplied into what lies behind a dust mote.
constexpr Light kDustColour{226, 212, 198};

// Young stars are blue-white with a touch of the galaxy's hue.
Light YoungColour(int32_t hue) {
    const auto tint = [hue](double shift) { return 255 * (0.5 + 0.5 * PortableCosDeg(hue + shift)); };
    return {0.6 * kBlueWhite.red + 0.4 * tint(0), 0.6 * kBlueWhite.green + 0.4 * tint(240),
            0.6 * kBlueWhite.blue + 0.4 * tint(120)};
}

int32_t Channel(double value) { return value >= 255 ? 255 : value > 0 ? TruncateToInt(value + 0.5) : 0; }

// 1 - u for a unit draw: in (0, 1], safe for a logarithm.
double OpenUnit() { return 1 - RandomUnit(); }

// A radius from the exponential disc of that scale: its stars' distances
// follow r exp(-r / scale), a sum of two exponential draws.
double DiscRadius(double scale) {
    const double u = OpenUnit();
    return -scale * PortableLn(u * OpenUnit());
}

// A radius from de Vaucouleurs' law: with x = b (r / r_e)^(1/4), the stars'
// x follow x^7 exp(-x), a sum of eight exponential draws.
double BulgeRadius(double halfLight) {
    double product = 1;
    for (int k = 0; k < 8; ++k) product *= OpenUnit();
    const double x = -PortableLn(product) / kDeVaucouleursB, squared = x * x;
    return halfLight * squared * squared;
}

// A draw near 0 from -1 to 1, most often small (the sum of three units).
double Spread() {
    // One draw a statement: the order in which a compiler evaluates the
    // operands of one expression is its own, and the sum would round apart.
    double sum = RandomUnit();
    sum += RandomUnit();
    sum += RandomUnit();
    return sum / 1.5 - 1;
}

class HubblePainter {
public:
    HubblePainter(const GalaxyLook& look, const HubbleCanvas& canvas)
        : look_(look), canvas_(canvas), shape_(ShapeOf(look.style)) {}

    void Paint() {
        const int32_t size = std::min(canvas_.width, canvas_.height);
        // The draws every kind makes, in this order.
        const double positionAngle = RandomReal(0, 360);
        const double tilt = RandomReal(canvas_.tiltLow, canvas_.tiltHigh);
        radius_ = size * 0.5 * RandomReal(0.78, 0.94);
        const double brightness = RandomReal(0.85, 1.1);
        const double pitch = RandomReal(shape_.pitchLow, shape_.pitchHigh);
        arms_ = RandomInt(shape_.armsLow, shape_.armsHigh);
        winding_ = RandomReal(0, 10) >= 5 ? 1 : -1;
        pattern_ = RandomReal(0, 360) + Turn(1);

        tanPitch_ = PortableSinDeg(pitch) / PortableCosDeg(pitch);
        cosPa_ = PortableCosDeg(positionAngle);
        sinPa_ = PortableSinDeg(positionAngle);
        // Irregulars are thick: they show less of their tilt.
        const double seen = look_.style == GalaxyIrregular ? tilt * 0.5 : tilt;
        cosTilt_ = PortableCosDeg(seen);
        sinTilt_ = PortableSinDeg(seen);
        discScale_ = radius_ / 3.4;
        thickness_ = radius_ * 0.07;
        bulgeRadius_ = shape_.bulgeRadius * radius_;
        // A bulge is a flattened spheroid; an elliptical's flattening is its class.
        bulgeAxes_ = look_.style == GalaxyElliptical
                         ? 1 - look_.flattening / 10.0
                         : std::sqrt(cosTilt_ * cosTilt_ + 0.75 * 0.75 * sinTilt_ * sinTilt_);
        discAxes_ = std::sqrt(cosTilt_ * cosTilt_ + 0.12 * 0.12 * sinTilt_ * sinTilt_);
        armStart_ = shape_.barLength > 0 ? shape_.barLength * radius_ : std::max(1.5 * bulgeRadius_, 0.12 * radius_);
        young_ = YoungColour(look_.hue);

        // The light: a budget per pixel of the cell. The bulge's is mostly a
        // smooth glow, the disc's mostly its stars, which draw the arms.
        const double light = 22.0 * size * size * brightness;
        const int32_t stars = std::max(64, size * size / 2);
        const int32_t bulgeStars = TruncateToInt(stars * shape_.bulgeLight), discStars = stars - bulgeStars;
        const double bulgeLight = light * shape_.bulgeLight, discLight = light - bulgeLight;
        starLight_ = discStars > 0 ? discLight * (1 - shape_.discGlow) / discStars : 0;

        SetBlend(BlendMode::Solid);
        SetColor(0, 0, 0);
        DrawRect(0, 0, static_cast<float>(canvas_.width), static_cast<float>(canvas_.height));
        SetBlend(BlendMode::Additive);
        SetAlpha(1);
        if (look_.style == GalaxyIrregular) {
            PaintIrregular(discLight, stars);
        } else {
            PaintSpheroidAndDisc(bulgeLight, discLight, bulgeStars, discStars);
        }
        // What is drawn next (the finishing message) in the young stars' colour, readable.
        SetBlend(BlendMode::Alpha);
        SetColor(Channel(young_.red), Channel(young_.green), Channel(young_.blue));
    }

private:
    void PaintSpheroidAndDisc(double bulgeLight, double discLight, int32_t bulgeStars, int32_t discStars) {
        // The bulge's stars sparkle on its glow, an elliptical's faintly: it is smooth.
        const double bulgeGlow = PaintGlow(bulgeLight, discLight * shape_.discGlow);
        const double sparkle = look_.style == GalaxyElliptical ? 0.1 : 0.25;
        bulgeStarLight_ = bulgeStars > 0 ? bulgeGlow * sparkle / bulgeStars : 0;
        for (int32_t k = 0; k < bulgeStars; ++k) BulgeStar();
        const int32_t barStars = shape_.barLength > 0 ? discStars / 6 : 0;
        for (int32_t k = 0; k < barStars; ++k) BarStar();
        for (int32_t k = barStars; k < discStars; ++k) DiscStar();
        const int32_t motes = TruncateToInt(discStars * shape_.dust * 4);
        if (motes > 0) {
            SetBlend(BlendMode::Multiply);
            for (int32_t k = 0; k < motes; ++k) DustMote();
            SetBlend(BlendMode::Additive);
        }
        const int32_t knots = RandomInt(shape_.knotsLow, shape_.knotsHigh);
        for (int32_t k = 0; k < knots; ++k) {
            const double a = std::max(DiscRadius(discScale_), armStart_), t = ArmAngle(a);
            Knot(a * PortableCosDeg(t), a * PortableSinDeg(t));
        }
    }

    // Degrees that an orbit of n turns a loop moves the stars by at this
    // frame: whole turns in the loop, so that frame "frames" is frame 0 again.
    double Turn(int32_t turns) const {
        const int64_t step = (int64_t{turns} * canvas_.frame) % canvas_.frames;
        return 360.0 * static_cast<double>(step) / canvas_.frames;
    }

    // Turns of the loop of an orbit of that radius: the inner orbits faster.
    int32_t TurnsAt(double r) const { return r < 0.6 * discScale_ ? 3 : r < 1.5 * discScale_ ? 2 : 1; }

    // Adds light at (x, y) of the sky about the centre.
    void Shine(double x, double y, const Light& colour, double amount) {
        SetColor(Channel(colour.red * amount / 255), Channel(colour.green * amount / 255),
                 Channel(colour.blue * amount / 255));
        Plot(static_cast<float>(canvas_.width / 2 + x), static_cast<float>(canvas_.height / 2 + y));
    }

    // A point of the disc's plane (x, y) at height z, as seen on the sky.
    void SkyOfDisc(double x, double y, double z, double& skyX, double& skyY) const {
        const double v = y * cosTilt_ + z * sinTilt_;
        skyX = x * cosPa_ - v * sinPa_;
        skyY = x * sinPa_ + v * cosPa_;
    }

    void ShineInDisc(double x, double y, double z, const Light& colour, double amount) {
        double sx = 0, sy = 0;
        SkyOfDisc(x, y, z, sx, sy);
        Shine(sx, sy, colour, amount);
    }

    // The orientation of the orbit of that radius, in degrees: each turned a
    // little more than the one inside it, so that at the arms' start the arms
    // leave from the pattern's angle (the bar's ends).
    double OrbitTurn(double r) const {
        return pattern_ + 90.0 * winding_ / arms_ +
               winding_ * kDegreesPerRadian * PortableLn(r / armStart_) / tanPitch_;
    }

    // How far the orbit of that radius is distorted: nothing inside the arms'
    // start, and enough outside it for the orbits to crowd into arms
    // (contrast near 1 / (1 - crowding) where they do).
    double Distortion(double r, double crowding) const {
        if (arms_ == 0) return 0;
        const double ramp = std::clamp((r - 0.6 * armStart_) / (0.4 * armStart_), 0.0, 1.0);
        return crowding * tanPitch_ / arms_ * ramp;
    }

    // A point on the orbit of radius a at angle t, with that crowding.
    void OnOrbit(double a, double t, double crowding, double& x, double& y) const {
        const double distortion = Distortion(a, crowding);
        const double r = distortion > 0 ? a * (1 + distortion * PortableCosDeg(arms_ * (t - OrbitTurn(a)))) : a;
        x = r * PortableCosDeg(t);
        y = r * PortableSinDeg(t);
    }

    // Where one of the arms, drawn at random, crosses the orbit of radius a,
    // a little off its crest: the angle.
    double ArmAngle(double a) const {
        const int32_t arm = RandomInt(0, arms_ - 1);
        return OrbitTurn(a) - 90.0 * winding_ / arms_ + 360.0 * arm / arms_ + RandomReal(-20, 20) / arms_;
    }

    // The smooth light: the bulge's de Vaucouleurs glow and the disc's
    // exponential glow, each sharing out its light over the pixels.
    // Returns the light the bulge's glow was given.
    double PaintGlow(double bulgeLight, double discLight) {
        const int32_t w = canvas_.width, h = canvas_.height;
        const double edge = radius_ * 1.08;
        bulgeGlow_.assign(static_cast<size_t>(w) * h, 0.0);
        discGlow_.assign(static_cast<size_t>(w) * h, 0.0);
        double bulgeSum = 0, discSum = 0;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const double dx = x + 0.5 - w / 2, dy = y + 0.5 - h / 2;
                const double u = dx * cosPa_ + dy * sinPa_, v = -dx * sinPa_ + dy * cosPa_;
                const size_t i = static_cast<size_t>(y) * w + x;
                if (shape_.bulgeLight > 0) {
                    const double r = std::sqrt(u * u + (v / bulgeAxes_) * (v / bulgeAxes_));
                    bulgeGlow_[i] = Taper(r, edge) * PortableExp(-kDeVaucouleursB * (std::sqrt(std::sqrt(r / bulgeRadius_)) - 1));
                    bulgeSum += bulgeGlow_[i];
                }
                if (shape_.bulgeLight < 1) {
                    const double r = std::sqrt(u * u + (v / discAxes_) * (v / discAxes_));
                    discGlow_[i] = Taper(r, edge) * PortableExp(-r / discScale_);
                    discSum += discGlow_[i];
                }
            }
        }
        const double bulgePeak = *std::max_element(bulgeGlow_.begin(), bulgeGlow_.end());
        const double peak = look_.style == GalaxyElliptical ? kEllipticalPeak : kBulgePeak;
        const double bulgeScale = bulgeSum > 0 ? std::min(bulgeLight / bulgeSum, peak / bulgePeak) : 0;
        const Light disc{(1 - shape_.young) * kOldDiscColour.red + shape_.young * young_.red,
                         (1 - shape_.young) * kOldDiscColour.green + shape_.young * young_.green,
                         (1 - shape_.young) * kOldDiscColour.blue + shape_.young * young_.blue};
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const size_t i = static_cast<size_t>(y) * w + x;
                const double b = bulgeScale * bulgeGlow_[i];
                const double d = discSum > 0 ? discLight * discGlow_[i] / discSum : 0;
                const int32_t red = Channel((kBulgeColour.red * b + disc.red * d) / 255);
                const int32_t green = Channel((kBulgeColour.green * b + disc.green * d) / 255);
                const int32_t blue = Channel((kBulgeColour.blue * b + disc.blue * d) / 255);
                if (red + green + blue == 0) continue;
                SetColor(red, green, blue);
                Plot(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            }
        }
        return bulgeScale * bulgeSum;
    }

    // Light fades to nothing at the edge, without a rim.
    static double Taper(double r, double edge) {
        if (r >= edge) return 0;
        const double f = 1 - (r / edge) * (r / edge);
        return f * f;
    }

    // A star's brightness: most are faint, a few bright.
    double StarAmount() {
        const double u = RandomUnit();
        return 3 * u * u;
    }

    void BulgeStar() {
        const double r = BulgeRadius(bulgeRadius_);
        const double t = RandomReal(0, 360) + Turn(TurnsAt(r));
        const double amount = bulgeStarLight_ * StarAmount();
        if (r > radius_) return;
        const double x = r * PortableCosDeg(t), y = r * PortableSinDeg(t) * bulgeAxes_;
        Shine(x * cosPa_ - y * sinPa_, x * sinPa_ + y * cosPa_, kBulgeColour, amount);
    }

    // The bar turns with the pattern, as one body.
    void BarStar() {
        const double length = shape_.barLength * radius_;
        const double along = length * Spread(), across = length * 0.22 * Spread(), z = thickness_ * Spread();
        const double amount = starLight_ * StarAmount();
        const double c = PortableCosDeg(pattern_), s = PortableSinDeg(pattern_);
        ShineInDisc(along * c - across * s, along * s + across * c, z, kOldDiscColour, amount);
    }

    void DiscStar() {
        const double a = DiscRadius(discScale_);
        const double t = RandomReal(0, 360) + Turn(TurnsAt(a));
        const bool young = RandomUnit() < shape_.young;
        const double z = thickness_ * Spread() * (young ? 0.5 : 1);
        const double amount = starLight_ * StarAmount();
        if (a > radius_) return;
        double x = 0, y = 0;
        OnOrbit(a, t, young ? 0.92 : 0.75, x, y);
        ShineInDisc(x, y, z, young ? young_ : kOldDiscColour, amount);
    }

    // Dust lies along the arms' inner edges, in the disc's midplane.
    void DustMote() {
        const double a = DiscRadius(discScale_), t = ArmAngle(a) - 30.0 * winding_ / arms_;
        const double z = thickness_ * 0.3 * Spread();
        if (a > radius_ || a < armStart_ * 0.8) return;
        double x = 0, y = 0, sx = 0, sy = 0;
        OnOrbit(a, t, 0.92, x, y);
        SkyOfDisc(x, y, z, sx, sy);
        SetColor(TruncateToInt(kDustColour.red), TruncateToInt(kDustColour.green), TruncateToInt(kDustColour.blue));
        Plot(static_cast<float>(canvas_.width / 2 + sx), static_cast<float>(canvas_.height / 2 + sy));
    }

    // A knot of star formation about (x, y) of the disc: pink gas and young stars.
    void Knot(double x, double y) {
        const int32_t points = RandomInt(5, 12);
        const double amount = starLight_ * RandomReal(1.5, 3.5);
        for (int32_t k = 0; k < points; ++k) {
            const double dx = Spread() * 1.2, dy = Spread() * 1.2;
            const bool gas = RandomUnit() < 0.7;
            ShineInDisc(x + dx, y + dy, 0, gas ? kKnotColour : young_, amount);
        }
    }

    // Clumps of young stars scattered about the centre, with no symmetry;
    // each clump turns about the centre as a body, the inner ones faster.
    void PaintIrregular(double light, int32_t stars) {
        struct Clump {
            double x, y, size;
        };
        std::vector<Clump> clumps(static_cast<size_t>(RandomInt(3, 6)));
        for (Clump& clump : clumps) {
            const double r = radius_ * 0.5 * std::sqrt(RandomUnit());
            const double t = RandomReal(0, 360) + Turn(r < radius_ * 0.25 ? 2 : 1);
            clump = {r * PortableCosDeg(t), r * PortableSinDeg(t), radius_ * RandomReal(0.15, 0.32)};
        }
        // The glow: a soft patch under each clump.
        const int32_t w = canvas_.width, h = canvas_.height;
        std::vector<double>& glow = discGlow_;
        glow.assign(static_cast<size_t>(w) * h, 0.0);
        double sum = 0;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const double dx = x + 0.5 - w / 2, dy = y + 0.5 - h / 2;
                double& g = glow[static_cast<size_t>(y) * w + x];
                for (const Clump& clump : clumps) {
                    double cx = 0, cy = 0;
                    SkyOfDisc(clump.x, clump.y, 0, cx, cy);
                    const double d2 = (dx - cx) * (dx - cx) + (dy - cy) * (dy - cy);
                    g += PortableExp(-d2 / (2 * clump.size * clump.size));
                }
                sum += g;
            }
        }
        const double glowLight = light * 0.3;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const double amount = glowLight * glow[static_cast<size_t>(y) * w + x] / sum;
                const int32_t red = Channel(young_.red * amount / 255), green = Channel(young_.green * amount / 255),
                              blue = Channel(young_.blue * amount / 255);
                if (red + green + blue == 0) continue;
                SetColor(red, green, blue);
                Plot(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            }
        }
        for (int32_t k = 0; k < stars; ++k) {
            const Clump& clump = clumps[static_cast<size_t>(RandomInt(0, static_cast<int32_t>(clumps.size()) - 1))];
            const double dx = clump.size * 1.4 * Spread(), dy = clump.size * 1.4 * Spread();
            const bool young = RandomUnit() < shape_.young;
            const double amount = starLight_ * StarAmount();
            ShineInDisc(clump.x + dx, clump.y + dy, thickness_ * Spread(), young ? young_ : kOldDiscColour, amount);
        }
        const int32_t knots = RandomInt(shape_.knotsLow, shape_.knotsHigh);
        for (int32_t k = 0; k < knots; ++k) {
            const Clump& clump = clumps[static_cast<size_t>(RandomInt(0, static_cast<int32_t>(clumps.size()) - 1))];
            const double dx = clump.size * Spread(), dy = clump.size * Spread();
            Knot(clump.x + dx, clump.y + dy);
        }
    }

    GalaxyLook look_;
    HubbleCanvas canvas_;
    Shape shape_;
    double radius_ = 0, tanPitch_ = 1, pattern_ = 0;   // the pitch's tangent, worked out once
    int32_t arms_ = 2;
    double winding_ = 1;
    double cosPa_ = 1, sinPa_ = 0, cosTilt_ = 1, sinTilt_ = 0;
    double discScale_ = 1, thickness_ = 1, bulgeRadius_ = 1, bulgeAxes_ = 1, discAxes_ = 1, armStart_ = 1;
    double starLight_ = 0, bulgeStarLight_ = 0;   // a star's mean light
    Light young_{};
    std::vector<double> bulgeGlow_, discGlow_;
};

}  // namespace

int32_t DrawFlattening(int32_t style) { return style == GalaxyElliptical ? RandomInt(0, 7) : -1; }

void DrawHubbleGalaxy(const GalaxyLook& look, const HubbleCanvas& canvas) { HubblePainter(look, canvas).Paint(); }

}  // namespace kestrel
