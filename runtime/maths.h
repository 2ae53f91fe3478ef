// Degree trigonometry, rounding, absolute values and integer minimum/maximum,
// and the one process-wide pseudo-random generator (Lehmer, multiplier 48271,
// modulus 2^31 - 1) with its real and integer draws.
//
// Everything is inline: the galaxy painter makes several draws and sine or
// cosine calls per plotted point. No function here allocates, locks or calls
// into the operating system. The generator is for one thread only; its draws
// are reproducible from a seed, and each RandomReal or RandomInt consumes
// exactly one RandomUnit, which consumes exactly two steps.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "runtime/string.h"

namespace kestrel {

inline constexpr double kRadiansPerDegree = 0.017453292519943295;

inline double SinDeg(double degrees) noexcept { return std::sin(degrees * kRadiansPerDegree); }
inline double CosDeg(double degrees) noexcept { return std::cos(degrees * kRadiansPerDegree); }
inline double Floor(double x) noexcept { return std::floor(x); }
inline double Abs(double x) noexcept { return std::fabs(x); }  // -0 gives +0

// The natural logarithm (x > 0), exponential, sine and cosine from + - * /
// and exact reductions alone: C libraries (glibc on x86-64 and on arm64,
// mingw, emscripten's) differ in the last bit of log, exp, sin and cos now
// and then, and a painter that used theirs would move a pixel from one
// platform to the next. (The classic styles keep the C library's sine and
// cosine, which their files were always painted with.)
inline double PortableLn(double x) noexcept {
    int exponent = 0;
    double m = std::frexp(x, &exponent);   // x = m 2^exponent, m in [0.5, 1)
    if (m < 0.7071067811865476) {
        m *= 2;
        --exponent;
    }
    // ln m = 2 atanh s with |s| < 0.172: twelve odd powers reach the last bit.
    const double s = (m - 1) / (m + 1), s2 = s * s;
    double sum = 0, power = s;
    for (int k = 1; k <= 23; k += 2) {
        sum += power / k;
        power *= s2;
    }
    return 2 * sum + exponent * 0.6931471805599453;
}
inline double PortableExp(double x) noexcept {
    if (!(x > -700)) return 0;   // below the smallest double's logarithm, or not a number
    if (x > 700) x = 700;
    // x = k ln 2 + r with |r| <= ln 2 / 2, ln 2 in two parts whose first
    // times k is exact; a Taylor series of 18 terms settles e^r.
    const int k = static_cast<int>(std::floor(x / 0.6931471805599453 + 0.5));
    const double r = (x - k * 6.93147180369123816490e-01) - k * 1.90821492927058770002e-10;
    double sum = 1, term = 1;
    for (int n = 1; n <= 17; ++n) {
        term = term * r / n;
        sum += term;
    }
    return std::ldexp(sum, k);
}

namespace detail {

// Taylor series of sine and cosine by Horner's rule, good to the last bit or
// two for |x| <= pi / 4: coefficients from the highest power down.
inline double SeriesNearZero(double x2, std::initializer_list<double> coefficients) noexcept {
    double sum = 0;
    for (const double c : coefficients) sum = sum * x2 + c;
    return sum;
}
inline double SinNearZero(double x) noexcept {
    return x * SeriesNearZero(x * x, {1.0 / 355687428096000.0, -1.0 / 1307674368000.0, 1.0 / 6227020800.0,
                                      -1.0 / 39916800.0, 1.0 / 362880.0, -1.0 / 5040.0, 1.0 / 120.0, -1.0 / 6.0, 1.0});
}
inline double CosNearZero(double x) noexcept {
    return SeriesNearZero(x * x, {-1.0 / 6402373705728000.0, 1.0 / 20922789888000.0, -1.0 / 87178291200.0,
                                  1.0 / 479001600.0, -1.0 / 3628800.0, 1.0 / 40320.0, -1.0 / 720.0, 1.0 / 24.0,
                                  -1.0 / 2.0, 1.0});
}

// Degrees as a quarter turn (0 to 3) and radians within 45 degrees of it:
// fmod is exact, and so is taking whole quarters off what it leaves.
inline int QuarterTurn(double degrees, double& radians) noexcept {
    double d = std::fmod(degrees, 360.0);
    if (d < 0) d += 360;
    const int quarter = static_cast<int>(std::floor((d + 45) / 90));
    radians = (d - 90.0 * quarter) * kRadiansPerDegree;
    return quarter & 3;
}

}  // namespace detail

inline double PortableSinDeg(double degrees) noexcept {
    double x = 0;
    switch (detail::QuarterTurn(degrees, x)) {
        case 0: return detail::SinNearZero(x);
        case 1: return detail::CosNearZero(x);
        case 2: return -detail::SinNearZero(x);
        default: return -detail::CosNearZero(x);
    }
}
inline double PortableCosDeg(double degrees) noexcept {
    double x = 0;
    switch (detail::QuarterTurn(degrees, x)) {
        case 0: return detail::CosNearZero(x);
        case 1: return -detail::SinNearZero(x);
        case 2: return -detail::CosNearZero(x);
        default: return detail::SinNearZero(x);
    }
}

// Wraps like two's-complement negation: AbsInt(-2147483648) is -2147483648.
inline int32_t AbsInt(int32_t n) noexcept {
    return n < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(n)) : n;
}
inline int32_t MinInt(int32_t a, int32_t b) noexcept { return b <= a ? b : a; }
inline int32_t MaxInt(int32_t a, int32_t b) noexcept { return b >= a ? b : a; }

namespace detail {

struct RandomModuleState {
    int32_t randomState = 4660;  // always within 1 .. 2147483646
};
inline RandomModuleState randomModule;

// (multiplier * state) mod (2^31 - 1), both below 2^31 and the state not 0:
// one 64-bit product folded at bit 31 (2^31 is 1 modulo 2^31 - 1), which needs
// no division. The fold is below 2 (2^31 - 1) and, the modulus being prime,
// never a multiple of it, so one subtraction is enough and the result is never 0.
inline int32_t LehmerProduct(uint64_t multiplier, int32_t state) noexcept {
    const uint64_t product = multiplier * static_cast<uint32_t>(state);
    uint32_t folded = static_cast<uint32_t>(product & 0x7FFFFFFF) + static_cast<uint32_t>(product >> 31);
    if (folded >= 0x7FFFFFFFu) folded -= 0x7FFFFFFFu;
    return static_cast<int32_t>(folded);
}

inline constexpr uint64_t kLehmerMultiplier = 48271;
// 48271^2 mod (2^31 - 1): two steps in one product.
inline constexpr uint64_t kLehmerMultiplierSquared = 182605794;

// One Lehmer step: (48271 * state) mod (2^31 - 1), the same value as the
// 32-bit Schrage formulation.
inline int32_t StepRandom() noexcept {
    randomModule.randomState = LehmerProduct(kLehmerMultiplier, randomModule.randomState);
    return randomModule.randomState;
}

}  // namespace detail

// Drops the sign bit; seeds that would stall the generator (0 and 2^31 - 1)
// give the start state 4660.
void SeedRandom(int32_t seed) noexcept;
// The current state, for tests and diagnostics.
inline int32_t RandomState() noexcept { return detail::randomModule.randomState; }

// 53 random bits in [0, 1): bits 2-28 of one step and bits 3-28 of the next.
// Every intermediate is exact in a double.
inline double RandomUnit() noexcept {
    // Both steps from the same state, side by side rather than one after the
    // other: the painter draws several units per point, and the chain of steps
    // would otherwise set its pace.
    const int32_t state = detail::randomModule.randomState;
    const int32_t s1 = detail::LehmerProduct(detail::kLehmerMultiplier, state);
    const int32_t s2 = detail::LehmerProduct(detail::kLehmerMultiplierSquared, state);
    detail::randomModule.randomState = s2;
    return ((s1 & 0x1FFFFFFC) + (s2 & 0x1FFFFFF8) / 134217728.0) / 536870912.0;
}

// Uniform between the bounds, in either order; equal bounds give that bound.
inline double RandomReal(double a, double b) noexcept {
    const double u = RandomUnit();
    return b > a ? a + u * (b - a) : b + u * (a - b);
}

// Uniform over the integers between the bounds, both included, in either order.
// Spans of more than 2^31 - 1 integers wrap (no caller comes near them).
inline int32_t RandomInt(int32_t a, int32_t b) noexcept {
    const double u = RandomUnit();
    const int32_t d = static_cast<int32_t>(static_cast<uint32_t>(b) - static_cast<uint32_t>(a));
    const int32_t low = d > 0 ? a : b;
    const int32_t offset = TruncateToInt(d > 0 ? u * (d + 1.0) : u * (1.0 - d));
    return static_cast<int32_t>(static_cast<uint32_t>(low) + static_cast<uint32_t>(offset));
}

}  // namespace kestrel
