/*
 * Runs stereo blocks through the delay line, writing the result over the input. A Kernel copies
 * the write position and filter state at the start of a block, and store() puts them back at the
 * end. prepare() has to come first, since an empty line makes process() return at once.
 */
#include "DelaySection.h"

#include <algorithm>

#include <cmath>

namespace nimbrale
{
int DelaySection::lengthFor(double fs) noexcept
{
    const float samples = 5.0f * (float)fs;
    // Written as a negation so that NaN also ends up here; 44100 Hz gives 220501 positions.
    if (!(samples >= 0.0f))
        return 1;
    return (int)samples + 1;
}

void DelaySection::prepare(double fs)
{
    sampleRate = fs;
    delayLineLength = lengthFor(fs);
    delayLine.assign(2 * (size_t)delayLineLength, 0.0f);
    delayWritePos = 0;
    for (auto& f : bandPassFilters)
        f.setup(fs);
}

void DelaySection::reset() noexcept
{
    std::fill(delayLine.begin(), delayLine.end(), 0.0f);
    delayWritePos = 0;
    for (auto& f : bandPassFilters)
        f.reset();
}

void DelaySection::process(float* left, float* right, int numSamples, const Settings& s) noexcept
{
    Kernel kernel(*this, s);
    if (!kernel.ready())
        return;
    if (kernel.readsInRange())
    {
        ReadTaps taps;
        for (int start = 0; start < numSamples; start += ReadTaps::maxRun)
        {
            const int count = numSamples - start < ReadTaps::maxRun ? numSamples - start : ReadTaps::maxRun;
            // If any sample of the run would read its own write position, the whole run uses
            // step<true>(), which passes that sample through.
            if (kernel.positions(taps, count))
                for (int i = 0; i < count; ++i)
                    kernel.step(left[start + i], right[start + i], taps[i]);
            else
                for (int i = start; i < start + count; ++i)
                    kernel.step<true>(left[i], right[i]);
        }
    }
    else
        for (int i = 0; i < numSamples; ++i)
            kernel.step(left[i], right[i]);
    kernel.store();
}
} // namespace nimbrale
