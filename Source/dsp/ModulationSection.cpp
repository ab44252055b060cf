#include "ModulationSection.h"

#include <cmath>

namespace nimbrale
{
namespace
{
constexpr float twoPi = 6.2831855f;
constexpr float chorusBase = 0.005f, chorusSpan = 0.03f - 0.005f;
constexpr float flangerBase = 0.001f, flangerSpan = 0.005f - 0.001f;

using Tap = ModulationSection::Tap;

inline Tap readTap(int w, float delay, int n) noexcept
{
    float r = (float)w - delay;
    if (r < 0.0f)
        r += (float)n;
    int k = (int)r;
    const float f = r - (float)k;
    // A tiny negative position plus the length can round up to exactly the length: that is
    // position 0, not one past the end of the line.
    if (k >= n)
        k = 0;
    const int k1 = (k + 1 == n) ? 0 : k + 1;
    return {k, k1, f};
}

inline float interpolate(const float* line, const Tap& t) noexcept
{
    return t.f * line[t.k1] + (1.0f - t.f) * line[t.k];
}
} // namespace

ModulationSection::Tap ModulationSection::tapFor(int w, float delay, int n) noexcept { return readTap(w, delay, n); }

void ModulationSection::prepare(double fs)
{
    sampleRate = fs;
    modLineLength = (int)(2.0 * fs);
    if (modLineLength < 1)
        modLineLength = 1;
    modPhase = 0.0f;
    modLineLeft.assign((size_t)modLineLength, 0.0f);
    modLineRight.assign((size_t)modLineLength, 0.0f);
    modWritePos = 0;
    // A non-finite sample that once reached the feedback must not outlive a preparation.
    modFeedbackLeft = modFeedbackRight = 0.0f;
}

float ModulationSection::delaySamples(float depth, float sine, bool chorusMode, double fs) noexcept
{
    const float span = chorusMode ? chorusSpan : flangerSpan;
    const float base = chorusMode ? chorusBase : flangerBase;
    const float tau = (depth * sine + 1.0f) * span * 0.5f + base;
    return (float)((double)tau * fs);
}

void ModulationSection::process(float* left, float* right, int numSamples, const Settings& s) noexcept
{
    const int n = modLineLength;
    if (n <= 0)
        return;
    float* lineL = modLineLeft.data();
    float* lineR = modLineRight.data();
    const double phaseStep = (double)s.rate / sampleRate;
    const float dryGain = 1.0f - s.mix;
    int w = modWritePos;
    float phase = modPhase;
    float fbL = modFeedbackLeft, fbR = modFeedbackRight;

    for (int i = 0; i < numSamples; ++i)
    {
        const float xL = left[i], xR = right[i];
        lineL[w] = xL + fbL;
        lineR[w] = xR + fbR;

        const float sine = std::sin(twoPi * phase);
        phase = (float)((double)phase + phaseStep);
        if (phase > 1.0f)
            phase -= 1.0f;

        // Both lines sweep together, so one delay serves both sides.
        const float delay = delaySamples(s.depth, sine, s.chorusMode, sampleRate);
        const Tap tap = readTap(w, delay, n);
        const float wetL = interpolate(lineL, tap);
        const float wetR = interpolate(lineR, tap);

        fbL = s.feedback * wetL;
        fbR = s.feedback * wetR;

        if (++w == n)
            w = 0;

        if (s.modulationOnLeft)
        {
            left[i] = (wetL * s.mix) * 2.0f + xL * dryGain;
            right[i] = wetR * 0.1f + xR * dryGain;
        }
        else if (s.modulationOnRight)
        {
            left[i] = wetL * 0.1f + xL * dryGain;
            right[i] = (wetR * s.mix) * 2.0f + xR * dryGain;
        }
        else
        {
            left[i] = wetL * s.mix + xL * dryGain;
            right[i] = wetR * s.mix + xR * dryGain;
        }
    }

    modWritePos = w;
    modPhase = phase;
    modFeedbackLeft = fbL;
    modFeedbackRight = fbR;
}
} // namespace nimbrale
