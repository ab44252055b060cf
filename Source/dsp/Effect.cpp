/*
 * Meters and limits the input, then runs both sections over it in place, in the order the settings
 * give. Limiting comes first because both sections feed back, so a NaN let in would keep
 * circulating. One-channel audio takes the same path through two scratch buffers.
 */
#include "Effect.h"

#include <algorithm>

namespace nimbrale
{
void Effect::prepare(double rate)
{
    modulationSection.prepare(rate);
    delaySection.prepare(rate);
    scratchLeft.assign((size_t)scratchSize, 0.0f);
    scratchRight.assign((size_t)scratchSize, 0.0f);
}

void Effect::reset() noexcept
{
    modulationSection.reset();
    delaySection.reset();
    meter.reset();
}

void Effect::runSections(float* left, float* right, int n, const Settings& s) noexcept
{
    if (s.modulationFirst)
    {
        modulationSection.process(left, right, n, s.modulation);
        delaySection.process(left, right, n, s.delay);
    }
    else
    {
        delaySection.process(left, right, n, s.delay);
        modulationSection.process(left, right, n, s.modulation);
    }
}

void Effect::process(float* left, float* right, int n, const Settings& s) noexcept
{
    // The sections stand still during bypass, so their lines keep the old sound and can replay it
    // afterwards.
    if (s.bypassed)
    {
        meter.silence();
        return;
    }
    if (n > 0)
    {
        meter.meterAndSanitise(left, n);
        // The meter's window runs on from left to right: starting empty, a 256-sample block
        // completes one window per channel and leaves the right's peak showing.
        meter.meterAndSanitise(right, n);
    }
    runSections(left, right, n, s);
}

void Effect::processMono(float* mono, int n, const Settings& s) noexcept
{
    if (s.bypassed)
    {
        meter.silence();
        return;
    }
    meter.meterAndSanitise(mono, n);
    // A block of 2500 runs as 1024, 1024 and 452, the sections' state carrying over between
    // chunks.
    for (int start = 0; start < n; start += scratchSize)
    {
        const int count = std::min(scratchSize, n - start);
        std::copy(mono + start, mono + start + count, scratchLeft.data());
        std::copy(mono + start, mono + start + count, scratchRight.data());
        runSections(scratchLeft.data(), scratchRight.data(), count, s);
        for (int i = 0; i < count; ++i)
            mono[start + i] = 0.5f * (scratchLeft[(size_t)i] + scratchRight[(size_t)i]);
    }
}
} // namespace nimbrale
