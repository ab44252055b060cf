#pragma once

#include "Voicing.h"
#include "lanes/Inline.h"
#include "lanes/PhasePredictor.h"
#include "lanes/PhaseSine.h"
#include "lanes/ReadTaps.h"
#include "lanes/StereoPair.h"

#include <cmath>
#include <vector>

namespace nimbrale
{
// Stereo modulated delay: a chorus or a flanger depending on the delay range. One sine sweeps
// both lines together; each line feeds back into itself.
class ModulationSection
{
public:
    struct Settings
    {
        float depth;
        float rate; // Hz
        float feedback;
        float mix;
        bool chorusMode;
        ModulationSide side;
    };

    // Sizes the lines for two seconds and clears them. Allocates; never call on the audio path.
    void prepare(double sampleRate);

    // Clears the lines, the oscillator's phase and the feedback, as a preparation does, without
    // allocating.
    void reset() noexcept;

    // Processes n samples in place. Requires prepare() to have been called.
    void process(float* left, float* right, int n, const Settings& s) noexcept;

    int lineLength() const noexcept { return modLineLength; }
    int writePosition() const noexcept { return modWritePos; }
    float phase() const noexcept { return modPhase; }
    const std::vector<float>& leftLine() const noexcept { return modLineLeft; }
    const std::vector<float>& rightLine() const noexcept { return modLineRight; }

    // Where a delay of `delay` samples reads from a line of n samples written at w: one sample
    // (int, float) or four (Int4, Float4).
    template <class I, class F>
    static NIMBRALE_ALWAYS_INLINE TapLanes<I> readPosition(I w, F delay, int n) noexcept
    {
        F r = toFloat(w) - delay;
        r = select(r < 0.0f, r + (float)n, r);
        const I k = truncated(r);
        const F f = r - toFloat(k);
        // A tiny negative position plus the length can round up to exactly the length: that is
        // position 0, not one past the end of the line.
        return {zeroWhere(k > n - 1, k), f};
    }

    static Tap tapFor(int w, float delay, int n) noexcept
    {
        const TapLanes<int> tap = readPosition(w, delay, n);
        return {tap.k, nextOnLine(tap.k, n), tap.f};
    }

    // The sweep's shape: the delay of a sine value is (depth * sine + 1) * span / 2 + base seconds.
    struct Sweep
    {
        float depth, span, base;
        double sampleRate;

        Sweep(float depthValue, bool chorusMode, double fs) noexcept
            : depth(depthValue), span(chorusMode ? voicing::chorusLongest - voicing::chorusShortest
                                                 : voicing::flangerLongest - voicing::flangerShortest),
              base(chorusMode ? voicing::chorusShortest : voicing::flangerShortest), sampleRate(fs)
        {
        }

        // The delay in samples for a sine value, in one lane or four.
        template <class F> NIMBRALE_ALWAYS_INLINE F delayOf(F sine) const noexcept
        {
            return timesInDouble((F(depth) * sine + 1.0f) * span * 0.5f + base, sampleRate);
        }
    };

    // Delay in samples for a sine value: exposed so tests can check the resting delays.
    static float delaySamples(float depth, float sine, bool chorusMode, double sampleRate) noexcept
    {
        return Sweep(depth, chorusMode, sampleRate).delayOf(sine);
    }

    // One block's worth of the section, with its state in locals, so a caller can interleave it
    // sample by sample with another section. store() writes the state back.
    class Kernel
    {
    public:
        Kernel(ModulationSection& section, const Settings& s) noexcept
            : owner(section), lineL(section.modLineLeft.data()), lineR(section.modLineRight.data()),
              n(section.modLineLength), w(section.modWritePos),
              fb(StereoPair::of(section.modFeedbackLeft, section.modFeedbackRight)),
              phases(section.modPhase, (double)s.rate / section.sampleRate),
              sweepShape(s.depth, s.chorusMode, section.sampleRate),
              feedbackGain(StereoPair::both(s.feedback)),
              wetGain(
                  StereoPair::of(wetGainOf(roleOf(s.side, 0), s.mix), wetGainOf(roleOf(s.side, 1), s.mix))),
              wetScale(StereoPair::of(wetScaleOf(roleOf(s.side, 0)), wetScaleOf(roleOf(s.side, 1)))),
              dryGain(StereoPair::both(1.0f - s.mix))
        {
        }

        bool ready() const noexcept { return n > 0; }

        // The oscillator for the next `count` (at most ReadTaps::maxRun) samples: where the delay
        // that its sine gives reads the lines at each (from the current write position on), with
        // the phase advanced past them. Kept apart from step() so that the per-sample loop holds no
        // call (a call would push all of the kernel's state through memory on every sample).
        NIMBRALE_ALWAYS_INLINE void sweep(ReadTaps& taps, int count) noexcept
        {
            alignas(16) float phaseRun[ReadTaps::maxRun];
            alignas(16) float sines[ReadTaps::maxRun];
            phases.advance(phaseRun, count);
            owner.sineOfPhases(phaseRun, sines, count);
            // Both lines sweep together, so one delay serves both sides.
            fillTaps<false>(taps, count, w, n,
                            [this, &sines](auto at, int i) noexcept
                            {
                                using Floats = FloatsOf<decltype(at)>;
                                return readPosition(at, sweepShape.delayOf(Floats::load(sines + i)), n);
                            });
        }

        // One sample, with its read position from sweep().
        NIMBRALE_ALWAYS_INLINE void step(float& left, float& right, const Tap& tap) noexcept
        {
            const StereoPair x = StereoPair::of(left, right);
            const StereoPair written = x + fb;
            lineL[w] = written.left();
            lineR[w] = written.right();

            const StereoPair wet =
                StereoPair::both(tap.f) * StereoPair::of(lineL[tap.k1], lineR[tap.k1]) +
                StereoPair::both(1.0f - tap.f) * StereoPair::of(lineL[tap.k], lineR[tap.k]);

            fb = feedbackGain * wet;
            if (++w == n)
                w = 0;

            // Times one where the side is not weighted, which changes nothing.
            const StereoPair out = (wet * wetGain) * wetScale + x * dryGain;
            left = out.left();
            right = out.right();
        }

        void store() noexcept
        {
            owner.modWritePos = w;
            owner.modPhase = phases.current();
            owner.modFeedbackLeft = fb.left();
            owner.modFeedbackRight = fb.right();
        }

    private:
        // The weighted side takes twice the mixed wet signal, the other a tenth of the wet signal
        // whatever the mix; without weighting both take the mix.
        static float wetGainOf(SideRole role, float mix) noexcept
        {
            return role == SideRole::other ? sideGain(role) : mix;
        }
        static float wetScaleOf(SideRole role) noexcept
        {
            return role == SideRole::weighted ? sideGain(role) : 1.0f;
        }

        ModulationSection& owner;
        float* lineL;
        float* lineR;
        int n, w;
        StereoPair fb;
        PhasePredictor phases;
        Sweep sweepShape;
        StereoPair feedbackGain, wetGain, wetScale, dryGain;
    };

private:
    std::vector<float> modLineLeft, modLineRight;
    int modLineLength = 0;
    int modWritePos = 0;
    float modPhase = 0.0f;
    float modFeedbackLeft = 0.0f, modFeedbackRight = 0.0f;
    double sampleRate = 0.0;
    PhaseSine::Run sineOfPhases = PhaseSine::oneAtATime;
};
} // namespace nimbrale
