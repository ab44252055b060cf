#pragma once

#include "Lanes.h"

namespace nimbrale
{
// The oscillator's phase one sample after p, advancing by `step` cycles a sample: in one lane or
// four.
template <class F> NIMBRALE_ALWAYS_INLINE F nextPhase(F p, double step) noexcept
{
    p = plusInDouble(p, step);
    return select(p > 1.0f, p - 1.0f, p);
}

// Writes the phase of each of a run of samples, exactly as nextPhase() one after another would.
// One sample's phase depends on the one before through a conversion, an addition and a
// conversion back, a chain far slower than the work around it. Within one power of two the phase
// grows by the same float step each sample, so eight phases at a time are guessed as p, p + d,
// ..., p + 7d and checked, all eight at once, against nextPhase of each guess. Every checked step
// is a step of the chain, so a run that passes holds exactly the chain's values; a run that fails
// (a wrap, a new power of two) is done one at a time.
class PhasePredictor
{
public:
    PhasePredictor(float startPhase, double phaseStep) noexcept
        : phase(startPhase), step(phaseStep), guess(nextPhase(startPhase, phaseStep) - startPhase)
    {
        aim();
    }

    float current() const noexcept { return phase; }

    // The phases of the next `count` samples, moving past them.
    NIMBRALE_ALWAYS_INLINE void advance(float* phases, int count) noexcept
    {
        int i = 0;
        for (; i + 8 <= count; i += 8)
        {
            const Float4 lo = Float4(phase) + guessLo, hi = Float4(phase) + guessHi;
            const Float4 nextLo = Float4(phase) + guessNextLo, nextHi = Float4(phase) + guessNextHi;
            if ((sameBits(nextPhase(lo, step), nextLo) & sameBits(nextPhase(hi, step), nextHi)).all())
            {
                lo.store(phases + i);
                hi.store(phases + i + 4);
                phase = nextHi.last();
                continue;
            }
            for (int j = 0; j < 8; ++j)
            {
                phases[i + j] = phase;
                phase = nextPhase(phase, step);
            }
            guess = nextPhase(phase, step) - phase;
            aim();
        }
        for (; i < count; ++i)
        {
            phases[i] = phase;
            phase = nextPhase(phase, step);
        }
    }

private:
    // Offsets 0d .. 7d of the eight guesses and 1d .. 8d of their successors (p + -0 is p for
    // every p, including -0).
    void aim() noexcept
    {
        const float d = guess;
        guessLo = Float4::of(-0.0f, d, 2.0f * d, 3.0f * d);
        guessHi = Float4::of(4.0f * d, 5.0f * d, 6.0f * d, 7.0f * d);
        guessNextLo = Float4::of(d, 2.0f * d, 3.0f * d, 4.0f * d);
        guessNextHi = Float4::of(5.0f * d, 6.0f * d, 7.0f * d, 8.0f * d);
    }

    float phase;
    double step;
    float guess;
    Float4 guessLo = 0.0f, guessHi = 0.0f, guessNextLo = 0.0f, guessNextHi = 0.0f;
};
} // namespace nimbrale
