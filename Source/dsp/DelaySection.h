#pragma once

#include "BandPass.h"
#include "Voicing.h"
#include "lanes/Inline.h"
#include "lanes/ReadTaps.h"

#include <cmath>

#include <array>
#include <vector>

namespace nimbrale
{
// Balanced stereo delay with crossed feedback: the left line is fed from the right output and
// the right line from the left, so repeats alternate between the sides.
class DelaySection
{
public:
    struct Settings
    {
        float balance;
        float delaySeconds;
        float feedback;
        float mix;
        ModulationSide side;
    };

    // Sizes the line for five seconds (plus one sample) and clears it. Allocates.
    void prepare(double sampleRate);

    // Clears the line and the filters, as a preparation does, without allocating.
    void reset() noexcept;

    void process(float* left, float* right, int n, const Settings& s) noexcept;

    int lineLength() const noexcept { return delayLineLength; }
    int writePosition() const noexcept { return delayWritePos; }
    // The stereo line, left and right of each position side by side.
    const std::vector<float>& lines() const noexcept { return delayLine; }
    float sample(int side, int position) const noexcept { return delayLine[(size_t)(2 * position + side)]; }
    const BandPass& filter(int side) const noexcept { return bandPassFilters[(size_t)side]; }

    static int lengthFor(double sampleRate) noexcept;

    // fmodf(x, n) for the read position: x lies in [0, 2n) for every delay shorter than the
    // line, where one exact subtraction (both lie within a factor of two) gives the same result.
    static float wrapPosition(float x, float n) noexcept
    {
        if (x >= 0.0f && x < n + n)
            return x >= n ? x - n : x;
        return std::fmod(x, n);
    }

    // One block's worth of the section with its state in locals (see ModulationSection::Kernel).
    class Kernel
    {
    public:
        Kernel(DelaySection& section, const Settings& s) noexcept
            : owner(section), lines(section.delayLine.data()),
              filters(section.bandPassFilters[0], section.bandPassFilters[1]), n(section.delayLineLength),
              w(section.delayWritePos), d(s.delaySeconds * (float)section.sampleRate),
              balanceGains(StereoPair::of(1.0f - s.balance, s.balance)), mixGain(StereoPair::both(s.mix)),
              feedbackGain(StereoPair::both(s.feedback)),
              gainsInto(StereoPair::of(sideGain(roleOf(s.side, 0)), sideGain(roleOf(s.side, 1))))
        {
        }

        bool ready() const noexcept { return n > 0; }

        // True when every write position of the line reads within [0, 2n) before the wrap, as
        // any finite delay from 0 to the line's length does: the read position then needs no
        // fmod and its floor is its truncation. The position grows with w (float subtraction
        // and addition are monotonic), so its two ends decide.
        bool readsInRange() const noexcept
        {
            const float nf = (float)n;
            const float first = (0.0f - d) + nf, last = ((float)(n - 1) - d) + nf;
            return first >= 0.0f && last < nf + nf;
        }

        // One sample. With inRange (see readsInRange()) the read position takes the short way;
        // the result is the same.
        template <bool inRange = false> NIMBRALE_ALWAYS_INLINE void step(float& left, float& right) noexcept
        {
            const StereoPair dry = StereoPair::of(left, right) * balanceGains;

            int k;
            float f;
            if constexpr (inRange)
            {
                const TapLanes<int> tap = shortTap(w);
                k = tap.k;
                f = tap.f;
                if (k == w)
                {
                    if (++w == n)
                        w = 0;
                    return;
                }
            }
            else
            {
                const float r = wrapPosition((float)w - d + (float)n, (float)n);
                const float position = std::floor(r);
                // A read on the write position (or, with a non-finite delay, nowhere on the
                // line) leaves the sample as it came in and the lines untouched.
                if (!(position >= 0.0f && position < (float)n) || (int)position == w)
                {
                    if (++w == n)
                        w = 0;
                    return;
                }
                k = (int)position;
                f = r - (float)k;
            }
            readAndWrite(left, right, dry, {k, k + 1 == n ? 0 : k + 1, f});
        }

        // The read positions of the next `count` (at most ReadTaps::maxRun) samples, for a delay
        // that reads in range (see readsInRange()). False when one of them reads on its own write
        // position: those samples take step<true>().
        bool positions(ReadTaps& taps, int count) const noexcept
        {
            return fillTaps<true>(taps, count, w, n, [this](auto at, int) noexcept { return shortTap(at); });
        }

        // One sample, with its read position from positions().
        NIMBRALE_ALWAYS_INLINE void step(float& left, float& right, const Tap& tap) noexcept
        {
            readAndWrite(left, right, StereoPair::of(left, right) * balanceGains, tap);
        }

        void store() noexcept
        {
            owner.delayWritePos = w;
            filters.store(owner.bandPassFilters[0], owner.bandPassFilters[1]);
        }

    private:
        // The read position of write position `at` the short way (see readsInRange()), for one
        // sample or four.
        template <class I> NIMBRALE_ALWAYS_INLINE TapLanes<I> shortTap(I at) const noexcept
        {
            const float nf = (float)n;
            const auto x = (toFloat(at) - d) + nf;
            const auto r = select(x >= nf, x - nf, x);
            const I k = truncated(r);
            return {k, r - toFloat(k)};
        }

        // Reads the lines at the tap, filters, writes the output over the input and feeds the
        // lines, then moves on.
        NIMBRALE_ALWAYS_INLINE void readAndWrite(float& left, float& right, StereoPair dry, Tap tap) noexcept
        {
            const int k = tap.k, k1 = tap.k1;
            const float f = tap.f;
            const StereoPair yk = StereoPair::load(lines + 2 * k);
            const StereoPair y = yk + (StereoPair::load(lines + 2 * k1) - yk) * StereoPair::both(f);
            const StereoPair o = dry + (y - dry) * mixGain;
            const StereoPair p = o + (filters.process(o) - o) * StereoPair::both(voicing::filterBlend);
            const StereoPair out = StereoPair::both(voicing::delayOutputGain) * p;
            left = out.left();
            right = out.right();

            // Each line is fed from the other side's output.
            const StereoPair fed = dry + gainsInto * (feedbackGain * p.swapped());
            fed.store(lines + 2 * w);

            if (++w == n)
                w = 0;
        }

        DelaySection& owner;
        float* lines;
        BandPassPair filters; // a copy, so its state can live in registers
        int n, w;
        float d;
        StereoPair balanceGains, mixGain, feedbackGain, gainsInto;
    };

private:
    std::vector<float> delayLine; // both lines as frames: left, right, left, right, ...
    int delayLineLength = 0;
    int delayWritePos = 0;
    std::array<BandPass, 2> bandPassFilters;
    double sampleRate = 0.0;
};
} // namespace nimbrale
