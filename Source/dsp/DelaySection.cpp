#include "DelaySection.h"

#include <cmath>

namespace nimbrale
{
int DelaySection::lengthFor(double fs) noexcept
{
    const float samples = 5.0f * (float)fs;
    if (!(samples >= 0.0f))
        return 1;
    return (int)samples + 1;
}

void DelaySection::prepare(double fs)
{
    sampleRate = fs;
    delayLineLength = lengthFor(fs);
    lineLeft.assign((size_t)delayLineLength, 0.0f);
    lineRight.assign((size_t)delayLineLength, 0.0f);
    delayWritePos = 0;
    for (auto& f : bandPassFilters)
        f.setup(fs);
}

void DelaySection::process(float* left, float* right, int numSamples, const Settings& s) noexcept
{
    Kernel kernel(*this, s);
    if (!kernel.ready())
        return;
    if (kernel.readsInRange())
        for (int i = 0; i < numSamples; ++i)
            kernel.step<true>(left[i], right[i]);
    else
        for (int i = 0; i < numSamples; ++i)
            kernel.step(left[i], right[i]);
    kernel.store();
}
} // namespace nimbrale
