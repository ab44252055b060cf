#pragma once

#include "Inline.h"
#include "PhaseSine.h"
#include "ReadTaps.h"
#include "StereoPair.h"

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
        bool modulationOnLeft;
        bool modulationOnRight;
    };

    // Sizes the lines for two seconds and clears them. Allocates; never call on the audio path.
    void prepare(double sampleRate);

    // Processes n samples in place. Requires prepare() to have been called.
    void process(float* left, float* right, int n, const Settings& s) noexcept;

    int lineLength() const noexcept { return modLineLength; }
    int writePosition() const noexcept { return modWritePos; }
    float phase() const noexcept { return modPhase; }
    const std::vector<float>& leftLine() const noexcept { return modLineLeft; }
    const std::vector<float>& rightLine() const noexcept { return modLineRight; }

    // Where a delay of `delay` samples reads from a line of n samples written at w.
    static Tap tapFor(int w, float delay, int n) noexcept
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

    // Delay in samples for a sine value: exposed so tests can check the resting delays.
    static float delaySamples(float depth, float sine, bool chorusMode, double sampleRate) noexcept
    {
        const float span = chorusMode ? 0.03f - 0.005f : 0.005f - 0.001f;
        const float base = chorusMode ? 0.005f : 0.001f;
        const float tau = (depth * sine + 1.0f) * span * 0.5f + base;
        return (float)((double)tau * sampleRate);
    }

    // One block's worth of the section, with its state in locals, so a caller can interleave it
    // sample by sample with another section. store() writes the state back.
    class Kernel
    {
    public:
        Kernel(ModulationSection& section, const Settings& s) noexcept
            : owner(section), lineL(section.modLineLeft.data()), lineR(section.modLineRight.data()),
              n(section.modLineLength), w(section.modWritePos), phase(section.modPhase),
              fb(StereoPair::of(section.modFeedbackLeft, section.modFeedbackRight)), fs(section.sampleRate),
              phaseStep((double)s.rate / section.sampleRate), guess(nextPhase(phase, phaseStep) - phase),
              depth(s.depth), span(s.chorusMode ? 0.03f - 0.005f : 0.005f - 0.001f),
              base(s.chorusMode ? 0.005f : 0.001f), feedbackGain(StereoPair::both(s.feedback)),
              wetGain(StereoPair::of(s.modulationOnRight && !s.modulationOnLeft ? 0.1f : s.mix,
                                     s.modulationOnLeft ? 0.1f : s.mix)),
              wetScale(StereoPair::of(s.modulationOnLeft ? 2.0f : 1.0f,
                                      !s.modulationOnLeft && s.modulationOnRight ? 2.0f : 1.0f)),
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
            alignas(16) float phases[ReadTaps::maxRun];
            alignas(16) float sines[ReadTaps::maxRun];
            advance(phases, count);
            owner.sineOfPhases(phases, sines, count);
            int i = 0, at = w;
#if NIMBRALE_SSE2
            // Four at a time, each lane doing the scalar operations below (both lines sweep
            // together, so one delay serves both sides), as tapFor() does.
            if (n >= 4)
            {
                const __m128 depth4 = _mm_set1_ps(depth), span4 = _mm_set1_ps(span),
                             base4 = _mm_set1_ps(base);
                const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps();
                const __m128d fs2 = _mm_set1_pd(fs);
                const __m128 nf = _mm_set1_ps((float)n);
                const __m128i last = _mm_set1_epi32(n - 1);
                WritePositions4 at4(w, n);
                for (; i + 4 <= count; i += 4, at4.advance())
                {
                    const __m128 sine = _mm_load_ps(sines + i);
                    const __m128 tau = _mm_add_ps(
                        _mm_mul_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(depth4, sine), one), span4), half),
                        base4);
                    const __m128 delayLo = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(tau), fs2));
                    const __m128 delayHi =
                        _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(tau, tau)), fs2));
                    const __m128 delay = _mm_movelh_ps(delayLo, delayHi);
                    __m128 r = _mm_sub_ps(_mm_cvtepi32_ps(at4.get()), delay);
                    const __m128 below = _mm_cmplt_ps(r, zero);
                    r = _mm_or_ps(_mm_and_ps(below, _mm_add_ps(r, nf)), _mm_andnot_ps(below, r));
                    const __m128i k = _mm_cvttps_epi32(r);
                    const __m128 f = _mm_sub_ps(r, _mm_cvtepi32_ps(k));
                    taps.set4(i, _mm_andnot_si128(_mm_cmpgt_epi32(k, last), k), f, n);
                }
                at = at4.first();
            }
#endif
            for (; i < count; ++i)
            {
                const float tau = (depth * sines[i] + 1.0f) * span * 0.5f + base;
                taps.set(i, tapFor(at, (float)((double)tau * fs), n));
                if (++at == n)
                    at = 0;
            }
        }

        // The phase one sample after p.
        static NIMBRALE_ALWAYS_INLINE float nextPhase(float p, double step) noexcept
        {
            p = (float)((double)p + step);
            return p > 1.0f ? p - 1.0f : p;
        }

        // Writes the phase of each of the next `count` samples and moves past them. One sample's
        // phase depends on the one before through a conversion, an addition and a conversion
        // back, a chain far slower than the work around it. Within one power of two the phase
        // grows by the same float step each sample, so eight phases at a time are guessed as
        // p, p + d, ..., p + 7d and checked, all eight at once, against nextPhase of each guess.
        // Every checked step is a step of the chain, so a run that passes holds exactly the
        // chain's values; a run that fails (a wrap, a new power of two) is done one at a time.
        NIMBRALE_ALWAYS_INLINE void advance(float* phases, int count) noexcept
        {
            int i = 0;
#if NIMBRALE_SSE2
            const __m128d stepPair = _mm_set1_pd(phaseStep);
            const __m128 one = _mm_set1_ps(1.0f);
            // Offsets 0d .. 7d of the eight guesses and 1d .. 8d of their successors (p + -0 is p
            // for every p, including -0).
            __m128 guessLo, guessHi, guessNextLo, guessNextHi;
            const auto aim = [&](float d) noexcept
            {
                guessLo = _mm_setr_ps(-0.0f, d, 2.0f * d, 3.0f * d);
                guessHi = _mm_setr_ps(4.0f * d, 5.0f * d, 6.0f * d, 7.0f * d);
                guessNextLo = _mm_setr_ps(d, 2.0f * d, 3.0f * d, 4.0f * d);
                guessNextHi = _mm_setr_ps(5.0f * d, 6.0f * d, 7.0f * d, 8.0f * d);
            };
            aim(guess);
            const auto next4 = [&](__m128 p) noexcept
            {
                const __m128 lo = _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(p), stepPair));
                const __m128 hi = _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(p, p)), stepPair));
                const __m128 q = _mm_movelh_ps(lo, hi);
                const __m128 over = _mm_cmpgt_ps(q, one);
                return _mm_or_ps(_mm_and_ps(over, _mm_sub_ps(q, one)), _mm_andnot_ps(over, q));
            };
            const auto same = [](__m128 a, __m128 b) noexcept {
                return _mm_movemask_ps(
                    _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(a), _mm_castps_si128(b))));
            };
            for (; i + 8 <= count; i += 8)
            {
                const __m128 p = _mm_set1_ps(phase);
                const __m128 lo = _mm_add_ps(p, guessLo), hi = _mm_add_ps(p, guessHi);
                const __m128 nextLo = _mm_add_ps(p, guessNextLo), nextHi = _mm_add_ps(p, guessNextHi);
                if ((same(next4(lo), nextLo) & same(next4(hi), nextHi)) == 0xf)
                {
                    _mm_storeu_ps(phases + i, lo);
                    _mm_storeu_ps(phases + i + 4, hi);
                    phase = _mm_cvtss_f32(_mm_shuffle_ps(nextHi, nextHi, 3));
                    continue;
                }
                for (int j = 0; j < 8; ++j)
                {
                    phases[i + j] = phase;
                    phase = nextPhase(phase, phaseStep);
                }
                guess = nextPhase(phase, phaseStep) - phase;
                aim(guess);
            }
#endif
            for (; i < count; ++i)
            {
                phases[i] = phase;
                phase = nextPhase(phase, phaseStep);
            }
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

            // The weighted side takes twice the mixed wet signal, the other a tenth of it; without
            // weighting both take the mix (times one, which changes nothing).
            const StereoPair out = (wet * wetGain) * wetScale + x * dryGain;
            left = out.left();
            right = out.right();
        }

        void store() noexcept
        {
            owner.modWritePos = w;
            owner.modPhase = phase;
            owner.modFeedbackLeft = fb.left();
            owner.modFeedbackRight = fb.right();
        }

    private:
        ModulationSection& owner;
        float* lineL;
        float* lineR;
        int n, w;
        float phase;
        StereoPair fb;
        double fs, phaseStep;
        float guess; // the phase's step in advance()'s guesses
        float depth, span, base;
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
