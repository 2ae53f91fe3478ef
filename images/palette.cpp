#include "images/palette.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>

#include "runtime/errors.h"
#include "runtime/string.h"

namespace kestrel {

namespace {

struct Linear {
    double r, g, b;
};

struct Lab {
    double L, a, b;
};

// The N-th root of x in [0, 1] (or a rounding above 1) by Newton's method. x
// is first scaled by powers of 2^N (exactly) into [2^-N, 1], where the root
// lies in [1/2, 1] and eight steps from 1 settle it to the last bit or two; the
// scale comes back as a power of two.
template <int N>
double Root(double x) {
    if (x <= 0) {
        return 0;
    }
    double scale = 1;
    for (; x < 1.0 / (1 << N); x *= 1 << N) scale *= 0.5;
    double y = 1;
    for (int step = 0; step < 8; ++step) {
        double power = y;
        for (int k = 2; k < N; ++k) power *= y;
        y = ((N - 1) * y + x / power) / N;
    }
    return y * scale;
}

// sRGB byte to linear light; the 2.4th power is u^2 times the square of u's fifth root.
const std::array<double, 256>& LinearOfByte() {
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const double v = i / 255.0;
            const double u = (v + 0.055) / 1.055;
            const double fifth = Root<5>(u);
            t[static_cast<size_t>(i)] = v <= 0.04045 ? v / 12.92 : u * u * (fifth * fifth);
        }
        return t;
    }();
    return table;
}

Linear LinearOf(uint32_t rgb) {
    const auto& table = LinearOfByte();
    return {table[rgb >> 16 & 0xFF], table[rgb >> 8 & 0xFF], table[rgb & 0xFF]};
}

// Björn Ottosson's matrices, linear sRGB to LMS and LMS' cube roots to Lab.
Lab LabOf(const Linear& c) {
    const double l = Root<3>(0.4122214708 * c.r + 0.5363325363 * c.g + 0.0514459929 * c.b);
    const double m = Root<3>(0.2119034982 * c.r + 0.6806995451 * c.g + 0.1073969566 * c.b);
    const double s = Root<3>(0.0883024619 * c.r + 0.2817188376 * c.g + 0.6299787005 * c.b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

double Distance(const Lab& p, const Lab& q) {
    const double dL = p.L - q.L, da = p.a - q.a, db = p.b - q.b;
    return dL * dL + da * da + db * db;
}

double Distance(const Linear& p, const Linear& q) {
    const double dr = p.r - q.r, dg = p.g - q.g, db = p.b - q.b;
    return dr * dr + dg * dg + db * db;
}

// Bayer's 4 x 4 thresholds, row by row.
constexpr uint8_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Palette indices for one colour, picked by the Bayer threshold.
using Plan = std::array<uint8_t, 16>;

class PaletteSpace {
public:
    explicit PaletteSpace(const std::vector<PackedColor>& palette) {
        if (palette.empty() || palette.size() > 256) {
            RaiseRuntimeError("A palette holds 1 to 256 colours");
        }
        for (PackedColor colour : palette) {
            linear_.push_back(LinearOf(colour));
            lab_.push_back(LabOf(linear_.back()));
        }
    }

    // The first of the colours at the least distance from colour: ties go to the lower index.
    template <class Space>
    static int Nearest(const Space& colour, const std::vector<Space>& palette) {
        int best = 0;
        double bestDistance = Distance(colour, palette[0]);
        for (size_t i = 1; i < palette.size(); ++i) {
            const double d = Distance(colour, palette[i]);
            if (d < bestDistance) {
                best = static_cast<int>(i);
                bestDistance = d;
            }
        }
        return best;
    }

    int Nearest(const Lab& colour) const { return Nearest(colour, lab_); }

    Plan NearestPlan(uint32_t rgb) const {
        Plan plan;
        plan.fill(static_cast<uint8_t>(Nearest(LabOf(LinearOf(rgb)))));
        return plan;
    }

    // Thomas Knoll's pattern dithering: each pick is the nearest colour to the
    // one that would make the picks' running sum exact, so the plan's mean follows
    // the colour. The sum is of linear light, which is what the eye averages over
    // the pattern, and so is the nearness of a pick: in OKLab, which bends dark
    // colours apart, a dark attempt would already pick a far brighter colour and
    // overshoot. An attempt may leave the gamut: for a colour outside the
    // palette's hull the growing error pulls in the colours on its far side.
    Plan DitherPlan(uint32_t rgb) const {
        const Linear colour = LinearOf(rgb);
        Linear error{0, 0, 0};
        Plan plan;
        for (uint8_t& entry : plan) {
            const Linear attempt{colour.r + error.r, colour.g + error.g, colour.b + error.b};
            entry = static_cast<uint8_t>(Nearest(attempt, linear_));
            const Linear& chosen = linear_[entry];
            error = {error.r + (colour.r - chosen.r), error.g + (colour.g - chosen.g), error.b + (colour.b - chosen.b)};
        }
        // Index breaks ties so that the order is the same with every sort implementation.
        std::sort(plan.begin(), plan.end(), [this](uint8_t p, uint8_t q) {
            return lab_[p].L != lab_[q].L ? lab_[p].L < lab_[q].L : p < q;
        });
        return plan;
    }

private:
    std::vector<Linear> linear_;
    std::vector<Lab> lab_;
};

const TPixmap& AsRgba(const Ref<TPixmap>& image, Ref<TPixmap>& converted) {
    if (!image) {
        throw TNullObjectException();
    }
    if (image->format != PIXEL_RGBA8888) {
        converted = image->Convert(PIXEL_RGBA8888);
        return *converted;
    }
    return *image;
}

uint32_t RgbAt(const uint8_t* p) { return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]; }

}  // namespace

Ref<TPixmap> MapToPalette(const Ref<TPixmap>& image, const std::vector<PackedColor>& palette, Dither dither) {
    Ref<TPixmap> converted;
    const TPixmap& source = AsRgba(image, converted);
    const PaletteSpace space(palette);
    std::vector<std::array<uint8_t, 4>> bytes;
    for (PackedColor colour : palette) {
        bytes.push_back({uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), 255});
    }
    // A sheet repeats its colours: each distinct one is worked out once.
    std::unordered_map<uint32_t, Plan> plans;
    auto result = TPixmap::Create(source.width, source.height, PIXEL_RGBA8888, 4);
    for (int y = 0; y < source.height; ++y) {
        const uint8_t* from = source.PixelPtr(0, y);
        uint8_t* to = result->PixelPtr(0, y);
        for (int x = 0; x < source.width; ++x, from += 4, to += 4) {
            if (from[3] < 128) {
                to[0] = to[1] = to[2] = to[3] = 0;
                continue;
            }
            const uint32_t rgb = RgbAt(from);
            auto [at, added] = plans.try_emplace(rgb);
            if (added) {
                at->second = dither == Dither::Ordered ? space.DitherPlan(rgb) : space.NearestPlan(rgb);
            }
            const auto& colour = bytes[at->second[kBayer[y & 3][x & 3]]];
            to[0] = colour[0], to[1] = colour[1], to[2] = colour[2], to[3] = colour[3];
        }
    }
    return result;
}

int NearestPaletteIndex(PackedColor colour, const std::vector<PackedColor>& palette) {
    return PaletteSpace(palette).Nearest(LabOf(LinearOf(colour)));
}

std::vector<PackedColor> RepresentativeColours(const Ref<TPixmap>& image, int count) {
    Ref<TPixmap> converted;
    const TPixmap& source = AsRgba(image, converted);
    const size_t wanted = static_cast<size_t>(std::clamp(count, 1, 256));
    std::unordered_map<uint32_t, int64_t> histogram;
    for (int y = 0; y < source.height; ++y) {
        const uint8_t* p = source.PixelPtr(0, y);
        for (int x = 0; x < source.width; ++x, p += 4) {
            if (p[3] >= 128) ++histogram[RgbAt(p)];
        }
    }
    if (histogram.empty()) {
        return {0xFF000000};
    }
    struct Entry {
        uint32_t rgb;
        int64_t weight;
    };
    std::vector<Entry> entries;
    for (auto [rgb, weight] : histogram) entries.push_back({rgb, weight});
    // Every ordering here is total, and the sums are integers; the errors are
    // doubles from + - * / alone: the same colours with any library, anywhere.
    std::sort(entries.begin(), entries.end(), [](const Entry& p, const Entry& q) { return p.rgb < q.rgb; });

    // Pixel count, sum and sum of squares of one channel over a run of entries.
    struct Sums {
        int64_t w = 0, s1 = 0, s2 = 0;
    };
    const auto sums = [&entries](size_t begin, size_t end, int shift) {
        Sums t;
        for (size_t i = begin; i < end; ++i) {
            const int64_t v = entries[i].rgb >> shift & 0xFF;
            t.w += entries[i].weight, t.s1 += entries[i].weight * v, t.s2 += entries[i].weight * v * v;
        }
        return t;
    };
    const auto squares = [](double s, int64_t w) { return s * s / static_cast<double>(w); };

    // A box is a run of entries. Its error is its pixels' squared distance from
    // their mean, summed over the channels, and shift (16 red, 8 green, 0 blue)
    // names the channel with most of it. A single colour cannot be cut: error -1.
    struct Box {
        size_t begin, end;
        int shift = 16;
        double error = -1;
    };
    const auto measure = [&sums, &squares](Box& box) {
        box.error = -1;
        if (box.end - box.begin < 2) {
            return;
        }
        double most = -1;
        box.error = 0;
        for (int shift : {16, 8, 0}) {
            const Sums t = sums(box.begin, box.end, shift);
            const double error = static_cast<double>(t.s2) - squares(static_cast<double>(t.s1), t.w);
            if (error > most) {
                most = error;
                box.shift = shift;
            }
            box.error += error;
        }
    };
    std::vector<Box> boxes{{0, entries.size()}};
    measure(boxes[0]);
    while (boxes.size() < wanted) {
        const auto byError = [](const Box& p, const Box& q) { return p.error < q.error; };
        Box& box = *std::max_element(boxes.begin(), boxes.end(), byError);   // the first of equals
        if (box.error < 0) {
            break;
        }
        const int shift = box.shift;
        const auto value = [shift](const Entry& e) { return e.rgb >> shift & 0xFF; };
        std::sort(entries.begin() + static_cast<ptrdiff_t>(box.begin), entries.begin() + static_cast<ptrdiff_t>(box.end),
                  [&value](const Entry& p, const Entry& q) {
                      return value(p) != value(q) ? value(p) < value(q) : p.rgb < q.rgb;
                  });
        // Cut between two values of the channel where the two sides keep the least
        // squared error (the most of it is between them): a dense cluster stays
        // whole where a median would split it, and a sparse one is not merged into
        // it as a cut at the mean or the middle of the extent can do.
        const Sums all = sums(box.begin, box.end, shift);
        Sums below;
        double best = -1;
        size_t cut = box.begin + 1;
        for (size_t i = box.begin; i + 1 < box.end; ++i) {
            below.w += entries[i].weight, below.s1 += entries[i].weight * value(entries[i]);
            const double apart = squares(static_cast<double>(below.s1), below.w) +
                                 squares(static_cast<double>(all.s1 - below.s1), all.w - below.w);
            if (value(entries[i]) != value(entries[i + 1]) && apart > best) {
                best = apart;
                cut = i + 1;
            }
        }
        Box upper{cut, box.end};
        box.end = cut;
        measure(box);
        measure(upper);
        boxes.push_back(upper);
    }

    std::vector<PackedColor> colours;
    for (const Box& box : boxes) {
        PackedColor colour = 0xFF000000;
        for (int shift : {16, 8, 0}) {
            const Sums t = sums(box.begin, box.end, shift);
            colour |= static_cast<PackedColor>((t.s1 + t.w / 2) / t.w) << shift;
        }
        colours.push_back(colour);
    }
    const auto luma = [](PackedColor c) { return 2126 * (c >> 16 & 0xFF) + 7152 * (c >> 8 & 0xFF) + 722 * (c & 0xFF); };
    std::sort(colours.begin(), colours.end(),
              [&luma](PackedColor p, PackedColor q) { return luma(p) != luma(q) ? luma(p) < luma(q) : p < q; });
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());   // two boxes may share a mean
    return colours;
}

}  // namespace kestrel
