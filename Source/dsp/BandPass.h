#pragma once

#include "SmallAngles.h"
#include "lanes/Inline.h"
#include "lanes/StereoPair.h"

#include <cmath>

namespace nimbrale
{
// Constant-peak-gain band-pass at 2 Hz, Q 10, in transposed direct form II. Coefficients and
// state are held in double: the filter is too narrow for float, whose rounding puts a pole on
// or outside the unit circle at many common sample rates. The coefficients are the same bits on
// every system: their tan and cos are the engine's own (SmallAngles.h), not the library's.
class BandPass
{
public:
    void setup(double sampleRate) noexcept
    {
        constexpr double pi = 3.141592653589793;
        const double omega = 2.0 * pi * 2.0 / sampleRate;
        const double bandwidth = std::fmin(omega / 10.0, 0.99 * pi);
        const double k = tanOfSmall(bandwidth / 2.0);
        b0 = k / (1.0 + k);
        b1 = 0.0;
        b2 = -k / (1.0 + k);
        a1 = -2.0 * cosOfSmall(omega) / (1.0 + k);
        a2 = (1.0 - k) / (1.0 + k);
        reset();
    }

    void reset() noexcept { s1 = s2 = 0.0; }

    // One step of the filter, for one channel (double) or both (DoublePair).
    template <class D>
    static NIMBRALE_ALWAYS_INLINE D step(D x, D b0, D b1, D b2, D a1, D a2, D& s1, D& s2) noexcept
    {
        const D y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    NIMBRALE_ALWAYS_INLINE float process(float input) noexcept
    {
        return (float)step((double)input, b0, b1, b2, a1, a2, s1, s2);
    }

    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

private:
    friend class BandPassPair;
    double s1 = 0, s2 = 0;
};

// The left and right filters of a stereo pair run side by side (one register each for the state
// and the coefficients where the lanes are vectors): the same operations in the same order as
// two BandPass objects, so the output is identical, while the pair's dependency chains overlap.
class BandPassPair
{
public:
    BandPassPair(const BandPass& left, const BandPass& right) noexcept
        : b0(DoublePair::of(left.b0, right.b0)), b1(DoublePair::of(left.b1, right.b1)),
          b2(DoublePair::of(left.b2, right.b2)), a1(DoublePair::of(left.a1, right.a1)),
          a2(DoublePair::of(left.a2, right.a2)), s1(DoublePair::of(left.s1, right.s1)),
          s2(DoublePair::of(left.s2, right.s2))
    {
    }

    NIMBRALE_ALWAYS_INLINE StereoPair process(StereoPair in) noexcept
    {
        return BandPass::step(DoublePair::widened(in), b0, b1, b2, a1, a2, s1, s2).narrowed();
    }

    void store(BandPass& left, BandPass& right) const noexcept
    {
        left.s1 = s1.left();
        right.s1 = s1.right();
        left.s2 = s2.left();
        right.s2 = s2.right();
    }

private:
    DoublePair b0, b1, b2, a1, a2, s1, s2;
};
} // namespace nimbrale
