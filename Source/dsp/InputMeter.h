#pragma once

#include "lanes/LimitRun.h"

#include <atomic>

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
            peak = limitRun(samples + i, end - i, inputLimit, peak);
            i = end;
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

    // A new start: no window in progress, the level at 0.
    void reset() noexcept
    {
        levelPeak = 0.0f;
        levelCount = 0;
        silence();
    }

    // While bypassed the level reads 0; the window in progress is kept.
    void silence() noexcept { inputLevel.store(0.0f, std::memory_order_relaxed); }

    float level() const noexcept { return inputLevel.load(std::memory_order_relaxed); }
    int count() const noexcept { return levelCount; }
    float peak() const noexcept { return levelPeak; }

    std::atomic<float> inputLevel{0.0f};

private:
    float levelPeak = 0.0f;
    int levelCount = 0;
};
} // namespace nimbrale
