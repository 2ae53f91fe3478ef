// Both implementations of the blend lanes against the rule, for every source
// byte, destination byte and alpha: the alpha blend and the additive one.
#include "graphics/software/blend_lanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace kestrel::raster {
namespace {

template <class L>
class BlendLanesTest : public ::testing::Test {};
// BlendLanes is SSE2's where the machine has it, else the plain lanes again.
using Implementations = ::testing::Types<PlainLanes, BlendLanes>;
TYPED_TEST_SUITE(BlendLanesTest, Implementations);

TYPED_TEST(BlendLanesTest, AlphaAndAdditiveGiveTheRuleForEveryByte) {
    using L = TypeParam;
    const auto mul = [](int p, int q) { return (p * q + ((p * q) >> 8) + 128) >> 8; };
    // Four different bytes per word, so that a lane mixed up with another shows.
    const auto word = [](int v) {
        return uint32_t(v) | uint32_t(255 - v) << 8 | uint32_t(v ^ 0x5A) << 16 | uint32_t((v * 7) & 255) << 24;
    };
    const auto byte = [](uint32_t w, int i) { return int((w >> (8 * i)) & 255); };
    uint64_t wrong = 0;
    for (int a = 0; a < 256; ++a) {
        for (int s = 0; s < 256; ++s) {
            const uint32_t source = word(s);
            const auto pre = L::MulNorm4(L::Spread(source), a);
            for (int d = 0; d < 256; ++d) {
                const uint32_t dest = word(d);
                const uint32_t alpha = L::Pack(L::Add(pre, L::MulNorm4(L::Spread(dest), 255 - a)));
                const uint32_t additive = L::Pack(L::Add(pre, L::Spread(dest)));
                for (int i = 0; i < 4; ++i) {
                    const int product = mul(byte(source, i), a);
                    wrong += byte(alpha, i) != product + mul(byte(dest, i), 255 - a);
                    wrong += byte(additive, i) != std::min(255, product + byte(dest, i));
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace kestrel::raster
