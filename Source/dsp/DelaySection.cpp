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
    const int n = delayLineLength;
    if (n <= 0)
        return;
    const float b = s.balance, g = s.feedback, m = s.mix;
    const float d = s.delaySeconds * (float)sampleRate;
    const float gainIntoLeft = s.modulationOnLeft ? 2.0f : (s.modulationOnRight ? 0.1f : 1.0f);
    const float gainIntoRight = s.modulationOnLeft ? 0.1f : (s.modulationOnRight ? 2.0f : 1.0f);
    float* lineL = lineLeft.data();
    float* lineR = lineRight.data();
    BandPass& filterL = bandPassFilters[0];
    BandPass& filterR = bandPassFilters[1];
    int w = delayWritePos;

    for (int i = 0; i < numSamples; ++i)
    {
        const float dL = left[i] * (1.0f - b);
        const float dR = right[i] * b;

        const float r = std::fmod((float)w - d + (float)n, (float)n);
        const float position = std::floor(r);
        // A read on the write position (or, with a non-finite delay, nowhere on the line)
        // leaves the sample as it came in and the lines untouched.
        if (!(position >= 0.0f && position < (float)n) || (int)position == w)
        {
            if (++w == n)
                w = 0;
            continue;
        }
        const int k = (int)position;
        const float f = r - (float)k;
        const int k1 = (k + 1) % n;

        const float yL = lineL[k] + (lineL[k1] - lineL[k]) * f;
        const float yR = lineR[k] + (lineR[k1] - lineR[k]) * f;

        const float oL = dL + (yL - dL) * m;
        const float oR = dR + (yR - dR) * m;

        const float hL = filterL.process(oL);
        const float hR = filterR.process(oR);
        const float pL = oL + (hL - oL) * 0.5f;
        const float pR = oR + (hR - oR) * 0.5f;

        left[i] = 6.0f * pL;
        right[i] = 6.0f * pR;

        lineL[w] = dL + gainIntoLeft * (g * pR);
        lineR[w] = dR + gainIntoRight * (g * pL);

        if (++w == n)
            w = 0;
    }
    delayWritePos = w;
}
} // namespace nimbrale
