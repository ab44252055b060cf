#pragma once

#include "Inline.h"
#include "StereoPair.h"

#include <cmath>

namespace nimbrale
{
// Constant-peak-gain band-pass at 2 Hz, Q 10, in transposed direct form II. Coefficients and
// state are held in double: the filter is too narrow for float, whose rounding puts a pole on
// or outside the unit circle at many common sample rates.
class BandPass
{
public:
    void setup(double sampleRate) noexcept
    {
        constexpr double pi = 3.141592653589793;
        const double omega = 2.0 * pi * 2.0 / sampleRate;
        const double bandwidth = std::fmin(omega / 10.0, 0.99 * pi);
        const double k = std::tan(bandwidth / 2.0);
        b0 = k / (1.0 + k);
        b1 = 0.0;
        b2 = -k / (1.0 + k);
        a1 = -2.0 * std::cos(omega) / (1.0 + k);
        a2 = (1.0 - k) / (1.0 + k);
        reset();
    }

    void reset() noexcept { s1 = s2 = 0.0; }

    NIMBRALE_ALWAYS_INLINE float process(float input) noexcept
    {
        const double x = input;
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return (float)y;
    }

    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

private:
    friend class BandPassPair;
    double s1 = 0, s2 = 0;
};

// The left and right filters of a stereo pair run side by side, in one register each for the
// state and the coefficients where SSE2 is available: the same operations in the same order as
// two BandPass objects (packed and scalar double arithmetic round alike), so the output is
// identical, while the pair's dependency chains overlap.
class BandPassPair
{
public:
    BandPassPair(const BandPass& left, const BandPass& right) noexcept
#if NIMBRALE_SSE2
        : b0(_mm_set_pd(right.b0, left.b0)), b1(_mm_set_pd(right.b1, left.b1)),
          b2(_mm_set_pd(right.b2, left.b2)), a1(_mm_set_pd(right.a1, left.a1)),
          a2(_mm_set_pd(right.a2, left.a2)), s1(_mm_set_pd(right.s1, left.s1)),
          s2(_mm_set_pd(right.s2, left.s2))
#else
        : l(left), r(right)
#endif
    {
    }

    NIMBRALE_ALWAYS_INLINE StereoPair process(StereoPair in) noexcept
    {
#if NIMBRALE_SSE2
        const __m128d x = _mm_cvtps_pd(in.v);
        const __m128d y = _mm_add_pd(_mm_mul_pd(b0, x), s1);
        s1 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(b1, x), _mm_mul_pd(a1, y)), s2);
        s2 = _mm_sub_pd(_mm_mul_pd(b2, x), _mm_mul_pd(a2, y));
        return {_mm_cvtpd_ps(y)};
#else
        return StereoPair::of(l.process(in.left()), r.process(in.right()));
#endif
    }

    void store(BandPass& left, BandPass& right) const noexcept
    {
#if NIMBRALE_SSE2
        _mm_storel_pd(&left.s1, s1);
        _mm_storeh_pd(&right.s1, s1);
        _mm_storel_pd(&left.s2, s2);
        _mm_storeh_pd(&right.s2, s2);
#else
        left = l;
        right = r;
#endif
    }

private:
#if NIMBRALE_SSE2
    __m128d b0, b1, b2, a1, a2, s1, s2;
#else
    BandPass l, r;
#endif
};
} // namespace nimbrale
