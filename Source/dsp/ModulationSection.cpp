/*
 * Works through a block in runs of at most ReadTaps::maxRun samples: the oscillator fills in a
 * run's read positions, then each sample is written, read back and mixed. The kernel writes
 * straight into the lines but keeps position, phase and feedback to itself until store().
 */
#include "ModulationSection.h"

#include <algorithm>

namespace nimbrale
{
void ModulationSection::prepare(double fs)
{
    sampleRate = fs;
    sineOfPhases = PhaseSine::run();
    modLineLength = (int)(2.0 * fs);
    // With a length of 0, ready() would turn down every block.
    if (modLineLength < 1)
        modLineLength = 1;
    modPhase = 0.0f;
    modLineLeft.assign((size_t)modLineLength, 0.0f);
    modLineRight.assign((size_t)modLineLength, 0.0f);
    modWritePos = 0;
    // A non-finite sample that once reached the feedback must not outlive a preparation.
    modFeedbackLeft = modFeedbackRight = 0.0f;
}

void ModulationSection::reset() noexcept
{
    std::fill(modLineLeft.begin(), modLineLeft.end(), 0.0f);
    std::fill(modLineRight.begin(), modLineRight.end(), 0.0f);
    modPhase = 0.0f;
    modWritePos = 0;
    // The feedback is held outside the lines and would otherwise add old sound to the next sample.
    modFeedbackLeft = modFeedbackRight = 0.0f;
}

void ModulationSection::process(float* left, float* right, int numSamples, const Settings& s) noexcept
{
    Kernel kernel(*this, s);
    if (!kernel.ready())
        return;
    constexpr int chunk = ReadTaps::maxRun;
    ReadTaps taps;
    for (int start = 0; start < numSamples; start += chunk)
    {
        const int count = numSamples - start < chunk ? numSamples - start : chunk;
        // Has to precede the steps, as it counts from the write position that they move on.
        kernel.sweep(taps, count);
        for (int i = 0; i < count; ++i)
            kernel.step(left[start + i], right[start + i], taps[i]);
    }
    kernel.store();
}
} // namespace nimbrale
