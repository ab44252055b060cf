#pragma once

#include "Simd.h"

#include <atomic>
#include <cmath>
#include <limits>

namespace nimbrale
{
// Peak meter over windows of 256 consecutive sample reads, whichever channel they come from.
// Publishes the peak of each completed window with one atomic store.
class InputMeter
{
public:
    static constexpr int levelWindow = 256;

    // No real signal comes near +60 dBFS; beyond it the sections' sums could overflow.
    static constexpr float inputLimit = 1000.0f;

    // Meters one channel's samples in order, replacing any non-finite sample with 0 and limiting
    // the rest to +-inputLimit first.
    void meterAndSanitise(float* samples, int numSamples) noexcept
    {
        // The window's state in locals: stores through `samples` could otherwise alias it.
        float peak = levelPeak;
        int count = levelCount;
        for (int i = 0; i < numSamples;)
        {
            const int end = i + (numSamples - i < levelWindow - count ? numSamples - i : levelWindow - count);
            count += end - i;
#if NIMBRALE_SSE2
            // Four at a time, with the same result: the finite test, the limits and the peak
            // compare exactly as the scalar steps below do (NaN is gone before the limits).
            const __m128 magnitudeMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
            const __m128 largest = _mm_set1_ps(std::numeric_limits<float>::max());
            const __m128 upper = _mm_set1_ps(inputLimit), lower = _mm_set1_ps(-inputLimit);
            __m128 peaks = _mm_setzero_ps();
            for (; i + 4 <= end; i += 4)
            {
                __m128 x = _mm_loadu_ps(samples + i);
                x = _mm_and_ps(x, _mm_cmple_ps(_mm_and_ps(x, magnitudeMask), largest));
                x = _mm_min_ps(_mm_max_ps(x, lower), upper);
                _mm_storeu_ps(samples + i, x);
                peaks = _mm_max_ps(_mm_and_ps(x, magnitudeMask), peaks);
            }
            alignas(16) float lanes[4];
            _mm_store_ps(lanes, peaks);
            for (const float a : lanes)
                peak = a > peak ? a : peak;
#endif
            for (; i < end; ++i)
            {
                float x = samples[i];
                if (!std::isfinite(x))
                    x = 0.0f;
                x = x > inputLimit ? inputLimit : (x < -inputLimit ? -inputLimit : x);
                samples[i] = x;
                const float a = std::fabs(x);
                peak = a > peak ? a : peak;
            }
            if (count == levelWindow)
            {
                inputLevel.store(peak, std::memory_order_relaxed);
                peak = 0.0f;
                count = 0;
            }
        }
        levelPeak = peak;
        levelCount = count;
    }

    // While bypassed the level reads 0; the window in progress is kept.
    void silence() noexcept
    {
        inputLevel.store(0.0f, std::memory_order_relaxed);
    }

    float level() const noexcept
    {
        return inputLevel.load(std::memory_order_relaxed);
    }
    int count() const noexcept
    {
        return levelCount;
    }
    float peak() const noexcept
    {
        return levelPeak;
    }

    std::atomic<float> inputLevel{0.0f};

private:
    float levelPeak = 0.0f;
    int levelCount = 0;
};
} // namespace nimbrale
