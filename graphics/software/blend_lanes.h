// The four bytes of a pixel word blended at once: each byte in a 16-bit lane,
// multiplied by a normalised byte (a * b / 255 rounded, as llvmpipe does) and
// added, then packed back into a word with every lane saturated at 255.
//
// Two implementations with the same results: plain 64-bit integer arithmetic
// for every processor, and SSE2 where the compiler targets it (every x86-64),
// which draws blended primitives about a fifth faster. BlendLanes is the one
// the rasteriser uses. Pure functions; no state.
#pragma once

#include <cstdint>

namespace kestrel::raster {

// Lanes in a 64-bit word. A lane's product and rounding stay below 2^16
// (255 * 255 + 254 + 128), so no carry crosses into the next lane; a sum of
// two lanes stays below 2^9.
struct PlainLanes {
    using Lanes = uint64_t;
    static constexpr Lanes kLow = 0x00FF00FF00FF00FFull;   // the low byte of every lane

    static Lanes Zero() { return 0; }
    static Lanes Spread(uint32_t px) {
        Lanes x = px;
        x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
        return (x | (x << 8)) & kLow;
    }
    static uint32_t Pack(Lanes lanes) {
        lanes |= ((lanes >> 8) & 0x0001000100010001ull) * 0xFF;   // a lane above 255 becomes 255
        lanes &= kLow;
        lanes = (lanes | (lanes >> 8)) & 0x0000FFFF0000FFFFull;
        return static_cast<uint32_t>(lanes | (lanes >> 16));
    }
    // a * factor / 255 rounded on every lane; factor at most 255.
    static Lanes MulNorm4(Lanes lanes, uint32_t factor) {
        const Lanes ab = lanes * factor;
        return ((ab + ((ab >> 8) & kLow) + 0x0080008000800080ull) >> 8) & kLow;
    }
    static Lanes Add(Lanes a, Lanes b) { return a + b; }
};

}  // namespace kestrel::raster

// KGS_PLAIN_BLEND_LANES (a CMake option) takes the plain lanes everywhere, to compare.
#if defined(__SSE2__) && !defined(KGS_PLAIN_BLEND_LANES)
#include "graphics/software/blend_lanes_sse2.h"
namespace kestrel::raster {
using BlendLanes = Sse2Lanes;
}
#else
namespace kestrel::raster {
using BlendLanes = PlainLanes;
}
#endif
