/*
 * Puts the shared generator into a valid start state.
 */
#include "runtime/maths.h"

namespace kestrel {

void SeedRandom(int32_t seed) noexcept {
    const int32_t state = seed & 0x7FFFFFFF;
    // Seed -2147483648 masks to 0, so it gives 4660.
    detail::randomModule.randomState = state == 0 || state == 0x7FFFFFFF ? 4660 : state;
}

}  // namespace kestrel
