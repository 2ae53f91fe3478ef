/*
 * Checks the random generator and the number helpers against worked values, modular products and
 * the C library. The generator keeps one state for the whole program, so the fixture reseeds it
 * before each of its tests and the seeding test sets its own. A unit, real or integer draw moves
 * that state two steps, which is why the state is checked after draws as well as the value.
 */
#include "runtime/maths.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace kestrel {
namespace {

constexpr int32_t kStartState = 4660;

class Random : public testing::Test {
protected:
    void SetUp() override { SeedRandom(kStartState); }
};

TEST_F(Random, StepsFollowTheLehmerSequence) {
    for (int32_t expected : {224942860, 539475828, 650989866, 1951098782}) {
        EXPECT_EQ(detail::StepRandom(), expected);
        EXPECT_EQ(RandomState(), expected);
    }
}

TEST_F(Random, StepAndUnitEqualTheModularProductsAcrossTheRange) {
    auto check = [](int64_t state) {
        SeedRandom(static_cast<int32_t>(state));
        const int64_t next = state * 48271 % 2147483647;
        ASSERT_EQ(detail::StepRandom(), next) << state;
        // A unit takes two steps at once.
        SeedRandom(static_cast<int32_t>(state));
        RandomUnit();
        ASSERT_EQ(RandomState(), next * 48271 % 2147483647) << state;
    };
    // 44488 is the last state whose product with 48271, 2147480248, is below the modulus; 44489
    // gives 2147528519, which reduces to 44872. The other values lie at the ends and in the middle
    // of the range.
    for (int64_t state : {1, 2, 44487, 44488, 44489, 1073741823, 2147483645, 2147483646}) check(state);
    for (int64_t state = 1; state < 2147483647; state += 104729) check(state);
}

TEST_F(Random, UnitAndRealDrawsFromTheStartState) {
    EXPECT_DOUBLE_EQ(RandomUnit(), 0.4189887270692887);
    EXPECT_EQ(RandomState(), 539475828);
    SeedRandom(kStartState);
    EXPECT_DOUBLE_EQ(RandomReal(0, 10), 4.189887270692887);
    EXPECT_EQ(RandomState(), 539475828);
}

TEST_F(Random, UnitIsExactAndUsesTwoSteps) {
    // The unit is a multiple of 2^-53 built from bits 2-28 and 3-28 of the two steps.
    const double u = RandomUnit();
    const double scaled = std::ldexp(u, 53);
    EXPECT_EQ(scaled, std::floor(scaled));
    // The first step gives 27 bits, moved up to places 26-52, and the second gives 26 bits for
    // places 0-25, so the two fields fill 53 bits without overlapping.
    EXPECT_EQ(static_cast<int64_t>(scaled), (int64_t{224942860 & 0x1FFFFFFC} << 24) + ((539475828 & 0x1FFFFFF8) >> 3));
}

TEST_F(Random, IntDrawsFromTheStartState) {
    EXPECT_EQ(RandomInt(1, 4), 2);
    EXPECT_EQ(RandomInt(0, 360), 76);
    EXPECT_EQ(RandomState(), 1951098782);
}

TEST_F(Random, ReversedBoundsGiveTheSameRange) {
    EXPECT_EQ(RandomInt(5, 1), 3);
    SeedRandom(kStartState);
    EXPECT_EQ(RandomInt(1, 5), 3);
    SeedRandom(kStartState);
    // 2 plus 0.41899 times 10 is 6.19. Running from 12 down to 2 would give 7.81 instead, so the
    // bounds have to be put in order first.
    const double forward = RandomReal(2, 12);
    SeedRandom(kStartState);
    EXPECT_EQ(RandomReal(12, 2), forward);
}

TEST_F(Random, EqualBoundsStillConsumeTwoSteps) {
    EXPECT_EQ(RandomInt(7, 7), 7);
    EXPECT_EQ(RandomState(), 539475828);
    EXPECT_EQ(RandomReal(3, 3), 3.0);
    EXPECT_EQ(RandomState(), 1951098782);
}

TEST_F(Random, IntDrawsStayWithinBothEnds) {
    struct Case {
        int32_t a, b, low, high;
    } cases[] = {{1, 4, 1, 4}, {-50, -100, -100, -50}, {0, 1, 0, 1}, {-3, 3, -3, 3}};
    for (const auto& c : cases) {
        bool seenLow = false, seenHigh = false;
        for (int i = 0; i < 2000; ++i) {
            const int32_t v = RandomInt(c.a, c.b);
            ASSERT_GE(v, c.low) << c.a << ".." << c.b;
            ASSERT_LE(v, c.high) << c.a << ".." << c.b;
            seenLow |= v == c.low;
            seenHigh |= v == c.high;
        }
        EXPECT_TRUE(seenLow && seenHigh) << c.a << ".." << c.b;
    }
}

TEST(SeedRandom, KeepsTheStateOutOfTheStallingValues) {
    // 0 times the multiplier stays 0, and 2147483647 is 0 modulo itself, so both are replaced by
    // the start state. The sign bit is dropped first: -1 becomes 2147483647 and is replaced, while
    // -2 becomes 2147483646 and is kept.
    const std::pair<int32_t, int32_t> cases[] = {
        {0, 4660}, {INT32_MIN, 4660}, {INT32_MAX, 4660}, {-1, 4660}, {1, 1}, {-2, 2147483646}, {123456, 123456},
    };
    for (const auto& [seed, state] : cases) {
        SeedRandom(seed);
        EXPECT_EQ(RandomState(), state) << seed;
    }
    SeedRandom(1);
    detail::StepRandom();
    EXPECT_EQ(RandomState(), 48271);
}

TEST(DegreeMaths, SineAndCosine) {
    EXPECT_DOUBLE_EQ(SinDeg(90), 1.0);
    EXPECT_NE(CosDeg(90), 0.0);
    EXPECT_LT(std::fabs(CosDeg(90)), 1e-16);
    EXPECT_DOUBLE_EQ(CosDeg(180), -1.0);
    EXPECT_NEAR(SinDeg(30), 0.5, 1e-15);
    EXPECT_NEAR(SinDeg(3600 + 30), 0.5, 1e-12);
}

TEST(DegreeMaths, RoundingAndAbsoluteValues) {
    EXPECT_EQ(Floor(-2.5), -3.0);
    EXPECT_EQ(Floor(7), 7.0);
    EXPECT_TRUE(std::isnan(Floor(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_FALSE(std::signbit(Abs(-0.0)));
    EXPECT_EQ(Abs(-2.5), 2.5);
    EXPECT_EQ(AbsInt(-5), 5);
    // 2^31 does not fit in an int32_t, so the lowest value comes back unchanged and a caller can
    // still get a negative result.
    EXPECT_EQ(AbsInt(INT32_MIN), INT32_MIN);
    EXPECT_EQ(MinInt(3, -4), -4);
    EXPECT_EQ(MaxInt(3, -4), 3);
}

// Our own logarithm, exponential, sine and cosine agree with the C
// library's to within a few units in the last place over the ranges the
// painter uses: what must be the same on every platform is their
// arithmetic, not their last bit.
TEST(Maths, PortableFunctionsFollowTheCLibrarysToTheirLastBits) {
    for (const double x : {1e-300, 1e-9, 0.001, 0.1, 0.5, 0.7071067811865476, 1.0, 1.5, 2.0, 10.0, 12345.678, 1e300}) {
        // The allowance is relative for logarithms larger than 1 in size and absolute below that,
        // where the result nears 0.
        EXPECT_NEAR(PortableLn(x), std::log(x), 4e-16 * std::max(1.0, std::abs(std::log(x)))) << x;
    }
    EXPECT_EQ(PortableLn(1.0), 0.0);
    for (const double x : {-699.0, -300.0, -20.0, -1.0, -0.25, 0.0, 0.3, 1.0, 7.67, 50.0, 700.0}) {
        EXPECT_NEAR(PortableExp(x), std::exp(x), 1e-15 * std::exp(x)) << x;
    }
    EXPECT_EQ(PortableExp(0.0), 1.0);
    EXPECT_EQ(PortableExp(-1000.0), 0.0);
    EXPECT_EQ(PortableExp(std::numeric_limits<double>::quiet_NaN()), 0.0);
    // Whole turns are taken off first, exactly, as they are here.
    for (double degrees = -1000.25; degrees < 5000; degrees += 7.37) {
        const double radians = std::fmod(degrees, 360.0) * kRadiansPerDegree;
        EXPECT_NEAR(PortableSinDeg(degrees), std::sin(radians), 1e-15) << degrees;
        EXPECT_NEAR(PortableCosDeg(degrees), std::cos(radians), 1e-15) << degrees;
    }
    for (const double degrees : {0.0, 90.0, 180.0, 270.0, 360.0, -90.0, 450.0}) {
        // The C library's sine of 180 degrees is about 1.2e-16, so the reference is rounded to a
        // whole number. An allowance of 1e-300 then in effect demands exactly 0, 1 or -1 at
        // quarter turns.
        EXPECT_NEAR(PortableSinDeg(degrees), std::round(std::sin(degrees * kRadiansPerDegree)), 1e-300) << degrees;
        EXPECT_NEAR(PortableCosDeg(degrees), std::round(std::cos(degrees * kRadiansPerDegree)), 1e-300) << degrees;
    }
}

}  // namespace
}  // namespace kestrel
