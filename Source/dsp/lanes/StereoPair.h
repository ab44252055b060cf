#pragma once

#include "Inline.h"
#include "Simd.h"

#include <cstring>

namespace nimbrale
{
// A left and a right sample that go through the same arithmetic: one SSE register where the
// platform has it (each lane rounds exactly as the scalar operation would, so the results are
// the same bits), two floats elsewhere.
struct StereoPair
{
#if NIMBRALE_SSE2
    __m128 v;

    static NIMBRALE_ALWAYS_INLINE StereoPair of(float left, float right) noexcept
    {
        // Two single loads and one unpack, with the upper lanes zero.
        return {_mm_unpacklo_ps(_mm_set_ss(left), _mm_set_ss(right))};
    }
    static NIMBRALE_ALWAYS_INLINE StereoPair both(float x) noexcept
    {
        return {_mm_set1_ps(x)};
    }
    // The pair at p[0], p[1] (a stereo line's frame), in one load, and back in one store.
    static NIMBRALE_ALWAYS_INLINE StereoPair load(const float* p) noexcept
    {
        double frame;
        std::memcpy(&frame, p, sizeof frame);
        return {_mm_castpd_ps(_mm_set_sd(frame))};
    }
    NIMBRALE_ALWAYS_INLINE void store(float* p) const noexcept
    {
        const double frame = _mm_cvtsd_f64(_mm_castps_pd(v));
        std::memcpy(p, &frame, sizeof frame);
    }
    NIMBRALE_ALWAYS_INLINE float left() const noexcept
    {
        return _mm_cvtss_f32(v);
    }
    NIMBRALE_ALWAYS_INLINE float right() const noexcept
    {
        return _mm_cvtss_f32(_mm_shuffle_ps(v, v, 1));
    }
    // Right and left exchanged.
    NIMBRALE_ALWAYS_INLINE StereoPair swapped() const noexcept
    {
        return {_mm_shuffle_ps(v, v, 0xe1)};
    }

    friend NIMBRALE_ALWAYS_INLINE StereoPair operator+(StereoPair a, StereoPair b) noexcept
    {
        return {_mm_add_ps(a.v, b.v)};
    }
    friend NIMBRALE_ALWAYS_INLINE StereoPair operator-(StereoPair a, StereoPair b) noexcept
    {
        return {_mm_sub_ps(a.v, b.v)};
    }
    friend NIMBRALE_ALWAYS_INLINE StereoPair operator*(StereoPair a, StereoPair b) noexcept
    {
        return {_mm_mul_ps(a.v, b.v)};
    }
#else
    float l, r;

    static NIMBRALE_ALWAYS_INLINE StereoPair of(float left, float right) noexcept
    {
        return {left, right};
    }
    static NIMBRALE_ALWAYS_INLINE StereoPair both(float x) noexcept
    {
        return {x, x};
    }
    static NIMBRALE_ALWAYS_INLINE StereoPair load(const float* p) noexcept
    {
        return {p[0], p[1]};
    }
    NIMBRALE_ALWAYS_INLINE void store(float* p) const noexcept
    {
        p[0] = l;
        p[1] = r;
    }
    NIMBRALE_ALWAYS_INLINE float left() const noexcept
    {
        return l;
    }
    NIMBRALE_ALWAYS_INLINE float right() const noexcept
    {
        return r;
    }
    NIMBRALE_ALWAYS_INLINE StereoPair swapped() const noexcept
    {
        return {r, l};
    }

    friend NIMBRALE_ALWAYS_INLINE StereoPair operator+(StereoPair a, StereoPair b) noexcept
    {
        return {a.l + b.l, a.r + b.r};
    }
    friend NIMBRALE_ALWAYS_INLINE StereoPair operator-(StereoPair a, StereoPair b) noexcept
    {
        return {a.l - b.l, a.r - b.r};
    }
    friend NIMBRALE_ALWAYS_INLINE StereoPair operator*(StereoPair a, StereoPair b) noexcept
    {
        return {a.l * b.l, a.r * b.r};
    }
#endif
};

// A left and a right value in double, for the arithmetic that float cannot hold: one SSE2
// register or two doubles, with the same roundings.
struct DoublePair
{
#if NIMBRALE_SSE2
    __m128d v;

    static NIMBRALE_ALWAYS_INLINE DoublePair of(double left, double right) noexcept
    {
        return {_mm_set_pd(right, left)};
    }
    static NIMBRALE_ALWAYS_INLINE DoublePair widened(StereoPair x) noexcept
    {
        return {_mm_cvtps_pd(x.v)};
    }
    NIMBRALE_ALWAYS_INLINE StereoPair narrowed() const noexcept
    {
        return {_mm_cvtpd_ps(v)};
    }
    NIMBRALE_ALWAYS_INLINE double left() const noexcept
    {
        return _mm_cvtsd_f64(v);
    }
    NIMBRALE_ALWAYS_INLINE double right() const noexcept
    {
        return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v));
    }

    friend NIMBRALE_ALWAYS_INLINE DoublePair operator+(DoublePair a, DoublePair b) noexcept
    {
        return {_mm_add_pd(a.v, b.v)};
    }
    friend NIMBRALE_ALWAYS_INLINE DoublePair operator-(DoublePair a, DoublePair b) noexcept
    {
        return {_mm_sub_pd(a.v, b.v)};
    }
    friend NIMBRALE_ALWAYS_INLINE DoublePair operator*(DoublePair a, DoublePair b) noexcept
    {
        return {_mm_mul_pd(a.v, b.v)};
    }
#else
    double l, r;

    static NIMBRALE_ALWAYS_INLINE DoublePair of(double left, double right) noexcept
    {
        return {left, right};
    }
    static NIMBRALE_ALWAYS_INLINE DoublePair widened(StereoPair x) noexcept
    {
        return {x.left(), x.right()};
    }
    NIMBRALE_ALWAYS_INLINE StereoPair narrowed() const noexcept
    {
        return StereoPair::of((float)l, (float)r);
    }
    NIMBRALE_ALWAYS_INLINE double left() const noexcept
    {
        return l;
    }
    NIMBRALE_ALWAYS_INLINE double right() const noexcept
    {
        return r;
    }

    friend NIMBRALE_ALWAYS_INLINE DoublePair operator+(DoublePair a, DoublePair b) noexcept
    {
        return {a.l + b.l, a.r + b.r};
    }
    friend NIMBRALE_ALWAYS_INLINE DoublePair operator-(DoublePair a, DoublePair b) noexcept
    {
        return {a.l - b.l, a.r - b.r};
    }
    friend NIMBRALE_ALWAYS_INLINE DoublePair operator*(DoublePair a, DoublePair b) noexcept
    {
        return {a.l * b.l, a.r * b.r};
    }
#endif
};
} // namespace nimbrale
