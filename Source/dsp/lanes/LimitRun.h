#pragma once

#include "Lanes.h"

#include <limits>

namespace nimbrale
{
// One sample made safe for the sections: 0 for anything not finite, the rest limited to
// +-limit. In one lane or four.
template <class F> NIMBRALE_ALWAYS_INLINE F limitedSample(F x, float limit) noexcept
{
    x = select(magnitude(x) <= std::numeric_limits<float>::max(), x, F(0.0f));
    return minOf(maxOf(x, -limit), limit);
}

// Limits samples[0 .. count) in place (see limitedSample()) and answers the larger of `peak`
// and the largest magnitude among them, four at a time, then one at a time. (After the limit
// there is no NaN, so the order in which the magnitudes are compared does not matter.)
NIMBRALE_ALWAYS_INLINE float limitRun(float* samples, int count, float limit, float peak) noexcept
{
    int i = 0;
    Float4 peaks = 0.0f;
    for (; i + 4 <= count; i += 4)
    {
        const Float4 x = limitedSample(Float4::load(samples + i), limit);
        x.store(samples + i);
        peaks = maxOf(magnitude(x), peaks);
    }
    alignas(16) float lanes[4];
    peaks.store(lanes);
    for (const float a : lanes)
        peak = maxOf(a, peak);
    for (; i < count; ++i)
    {
        const float x = limitedSample(samples[i], limit);
        samples[i] = x;
        peak = maxOf(magnitude(x), peak);
    }
    return peak;
}
} // namespace nimbrale
