// The blend lanes of graphics/software/blend_lanes.h in an SSE2 register, for
// processors that have it. Included from there only.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace kestrel::raster {

struct Sse2Lanes {
    using Lanes = __m128i;

    static Lanes Zero() { return _mm_setzero_si128(); }
    static Lanes Spread(uint32_t px) {
        return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(px)), _mm_setzero_si128());
    }
    static uint32_t Pack(Lanes lanes) {
        return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(lanes, lanes)));
    }
    static Lanes MulNorm4(Lanes lanes, uint32_t factor) {
        const Lanes ab = _mm_mullo_epi16(lanes, _mm_set1_epi16(static_cast<int16_t>(factor)));
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(ab, _mm_srli_epi16(ab, 8)), _mm_set1_epi16(128)), 8);
    }
    static Lanes Add(Lanes a, Lanes b) { return _mm_add_epi16(a, b); }
};

}  // namespace kestrel::raster
