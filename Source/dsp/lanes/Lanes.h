/*
 * Supplies the arithmetic that the lane templates are written in, under the same names for one
 * sample and for four, so overload resolution on the argument type picks the width. A comparison
 * gives a mask, and the mask goes to select(), onlyWhere() or zeroWhere(), which takes the place
 * of a branch that four lanes could not share. NIMBRALE_SSE2 decides at build time which body of
 * the four-lane types exists; the one-sample overloads are there in both cases. Everything works
 * on values and keeps no state, so only load() and store() touch the caller's memory. A change to
 * one form has to be made in the other two as well, or their results part.
 */
#pragma once

#include "Inline.h"
#include "Simd.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

namespace nimbrale
{
// Four floats, four ints and the masks their comparisons give, so that one formula, written
// once as a template, runs on one sample (float, int, bool) or on four (Float4, Int4, Mask4).
// Each operation rounds every lane exactly as the same operation on one float does: the vector
// body (SSE2) and the plain body (four of each) give the same bits, and so does the formula on
// one sample.
//
// A formula uses only what both forms offer: + - * and the comparisons, select(), onlyWhere(),
// zeroWhere(), toFloat(), truncated(), timesInDouble(), plusInDouble(), magnitude(), minOf(),
// maxOf().

#if NIMBRALE_SSE2
struct Mask4
{
    // Each lane is all ones or all zeros, as the comparisons leave it. select() mixes bit by bit,
    // so a partly set lane would blend two values into a third.
    __m128i m;
    NIMBRALE_ALWAYS_INLINE bool any() const noexcept { return _mm_movemask_epi8(m) != 0; }
    // The byte mask has four bits per lane: with only lane 0 set it is 0x000f, so any() holds and
    // all() does not; four set lanes give 0xffff.
    NIMBRALE_ALWAYS_INLINE bool all() const noexcept { return _mm_movemask_epi8(m) == 0xffff; }
    friend NIMBRALE_ALWAYS_INLINE Mask4 operator|(Mask4 a, Mask4 b) noexcept
    {
        return {_mm_or_si128(a.m, b.m)};
    }
    friend NIMBRALE_ALWAYS_INLINE Mask4 operator&(Mask4 a, Mask4 b) noexcept
    {
        return {_mm_and_si128(a.m, b.m)};
    }
    static NIMBRALE_ALWAYS_INLINE Mask4 none() noexcept { return {_mm_setzero_si128()}; }
};

// The constructors are deliberately implicit: an intrinsic's result can be returned directly, and
// a plain int in a formula spreads to all four lanes.
struct Int4
{
    __m128i v;
    NIMBRALE_ALWAYS_INLINE Int4(int x) noexcept : v(_mm_set1_epi32(x)) {}
    NIMBRALE_ALWAYS_INLINE Int4(__m128i x) noexcept : v(x) {}
    static NIMBRALE_ALWAYS_INLINE Int4 of(int a, int b, int c, int d) noexcept
    {
        // The setr form puts a in lane 0, the one that first() reads and store() writes to p[0].
        return _mm_setr_epi32(a, b, c, d);
    }
    NIMBRALE_ALWAYS_INLINE int first() const noexcept { return _mm_cvtsi128_si32(v); }
    NIMBRALE_ALWAYS_INLINE void store(int* p) const noexcept
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    }

    // Sums here wrap past the int range, while overflow of a plain int is undefined, so a shared
    // formula must stay within range to give the same result in both.
    friend NIMBRALE_ALWAYS_INLINE Int4 operator+(Int4 a, Int4 b) noexcept { return _mm_add_epi32(a.v, b.v); }
    friend NIMBRALE_ALWAYS_INLINE Int4 operator-(Int4 a, Int4 b) noexcept { return _mm_sub_epi32(a.v, b.v); }
    friend NIMBRALE_ALWAYS_INLINE Mask4 operator==(Int4 a, Int4 b) noexcept
    {
        return {_mm_cmpeq_epi32(a.v, b.v)};
    }
    friend NIMBRALE_ALWAYS_INLINE Mask4 operator>(Int4 a, Int4 b) noexcept
    {
        return {_mm_cmpgt_epi32(a.v, b.v)};
    }
};

// Converts implicitly from float, which lets limitedSample() pass -limit, and nextPhase() compare
// with 1.0f, in either width.
struct Float4
{
    __m128 v;
    NIMBRALE_ALWAYS_INLINE Float4(float x) noexcept : v(_mm_set1_ps(x)) {}
    NIMBRALE_ALWAYS_INLINE Float4(__m128 x) noexcept : v(x) {}
    static NIMBRALE_ALWAYS_INLINE Float4 of(float a, float b, float c, float d) noexcept
    {
        return _mm_setr_ps(a, b, c, d);
    }
    // Needs no alignment, but reads p[0] to p[3], so a loop must stop while four samples remain
    // and finish the rest singly, as limitRun() does.
    static NIMBRALE_ALWAYS_INLINE Float4 load(const float* p) noexcept { return _mm_loadu_ps(p); }
    NIMBRALE_ALWAYS_INLINE void store(float* p) const noexcept { _mm_storeu_ps(p, v); }
    // The shuffle brings lane 3 down to lane 0, the only one the conversion reads. PhasePredictor
    // carries its phase from one run to the next this way.
    NIMBRALE_ALWAYS_INLINE float last() const noexcept { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, 3)); }

    friend NIMBRALE_ALWAYS_INLINE Float4 operator+(Float4 a, Float4 b) noexcept
    {
        return _mm_add_ps(a.v, b.v);
    }
    friend NIMBRALE_ALWAYS_INLINE Float4 operator-(Float4 a, Float4 b) noexcept
    {
        return _mm_sub_ps(a.v, b.v);
    }
    friend NIMBRALE_ALWAYS_INLINE Float4 operator*(Float4 a, Float4 b) noexcept
    {
        return _mm_mul_ps(a.v, b.v);
    }
    // This and the three comparisons below are false in a lane where either side is NaN, as for
    // plain floats. limitedSample() relies on it: a NaN fails its <= test and becomes 0.
    friend NIMBRALE_ALWAYS_INLINE Mask4 operator<(Float4 a, Float4 b) noexcept
    {
        return {_mm_castps_si128(_mm_cmplt_ps(a.v, b.v))};
    }
    friend NIMBRALE_ALWAYS_INLINE Mask4 operator<=(Float4 a, Float4 b) noexcept
    {
        return {_mm_castps_si128(_mm_cmple_ps(a.v, b.v))};
    }
    friend NIMBRALE_ALWAYS_INLINE Mask4 operator>(Float4 a, Float4 b) noexcept
    {
        return {_mm_castps_si128(_mm_cmpgt_ps(a.v, b.v))};
    }
    friend NIMBRALE_ALWAYS_INLINE Mask4 operator>=(Float4 a, Float4 b) noexcept
    {
        return {_mm_castps_si128(_mm_cmpge_ps(a.v, b.v))};
    }
};

// Both a and b are worked out in full before the choice, so neither may depend on the mask for
// being valid to compute. The chosen bits pass through untouched, including the sign of a zero.
NIMBRALE_ALWAYS_INLINE Float4 select(Mask4 m, Float4 a, Float4 b) noexcept
{
    const __m128 mask = _mm_castsi128_ps(m.m);
    return _mm_or_ps(_mm_and_ps(mask, a.v), _mm_andnot_ps(mask, b.v));
}
NIMBRALE_ALWAYS_INLINE Int4 select(Mask4 m, Int4 a, Int4 b) noexcept
{
    return _mm_or_si128(_mm_and_si128(m.m, a.v), _mm_andnot_si128(m.m, b.v));
}
// x where the mask is set, 0 elsewhere; and the other way round.
NIMBRALE_ALWAYS_INLINE Int4 onlyWhere(Mask4 m, Int4 x) noexcept
{
    return _mm_and_si128(m.m, x.v);
}
NIMBRALE_ALWAYS_INLINE Int4 zeroWhere(Mask4 m, Int4 x) noexcept
{
    // The intrinsic inverts its first operand, so the mask must stay first; swapped, it would
    // invert x instead.
    return _mm_andnot_si128(m.m, x.v);
}
NIMBRALE_ALWAYS_INLINE Float4 toFloat(Int4 x) noexcept
{
    // Beyond 2^24 not every int has a float: with the default rounding 16777217 becomes 16777216,
    // as the plain cast gives.
    return _mm_cvtepi32_ps(x.v);
}
// Towards zero, as (int)x.
NIMBRALE_ALWAYS_INLINE Int4 truncated(Float4 x) noexcept
{
    // Not a floor: -1.7 gives -1. For NaN or a value outside the int range this yields the lowest
    // int, while the plain cast is undefined, so callers must keep x in range.
    return _mm_cvttps_epi32(x.v);
}
// (float)((double)x * s) in each lane.
NIMBRALE_ALWAYS_INLINE Float4 timesInDouble(Float4 x, double s) noexcept
{
    // Only two doubles fit a register, so lanes 0 and 1 are done first, then 2 and 3 moved down,
    // and the halves are joined again. Rounding s to float and multiplying there would be shorter
    // but could change the last bit.
    const __m128d s2 = _mm_set1_pd(s);
    const __m128 lo = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(x.v), s2));
    const __m128 hi = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(x.v, x.v)), s2));
    return _mm_movelh_ps(lo, hi);
}
// (float)((double)x + s) in each lane.
NIMBRALE_ALWAYS_INLINE Float4 plusInDouble(Float4 x, double s) noexcept
{
    // nextPhase() adds its double step through here. The step must not be narrowed to float first,
    // or the phases would drift from the one-sample chain.
    const __m128d s2 = _mm_set1_pd(s);
    const __m128 lo = _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(x.v), s2));
    const __m128 hi = _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(x.v, x.v)), s2));
    return _mm_movelh_ps(lo, hi);
}
NIMBRALE_ALWAYS_INLINE Float4 magnitude(Float4 x) noexcept
{
    // Clears the sign bit alone, so -0 becomes 0 and a NaN stays a NaN.
    return _mm_and_ps(x.v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
}
// a < b ? a : b and a > b ? a : b, lane by lane (so b where either is not a number).
NIMBRALE_ALWAYS_INLINE Float4 minOf(Float4 a, Float4 b) noexcept
{
    // The order of the arguments matters: b also comes back when the two compare equal, so
    // minOf(0, -0) is -0. The same holds for maxOf(), where limitRun() puts its running peak
    // second.
    return _mm_min_ps(a.v, b.v);
}
NIMBRALE_ALWAYS_INLINE Float4 maxOf(Float4 a, Float4 b) noexcept
{
    return _mm_max_ps(a.v, b.v);
}
// Set in the lanes that hold the same bits.
NIMBRALE_ALWAYS_INLINE Mask4 sameBits(Float4 a, Float4 b) noexcept
{
    // Compared as integers, so unlike a float comparison 0 and -0 differ, and a NaN matches a NaN
    // with the same bits.
    return {_mm_cmpeq_epi32(_mm_castps_si128(a.v), _mm_castps_si128(b.v))};
}
#else
struct Mask4
{
    bool m[4];
    bool any() const noexcept { return m[0] || m[1] || m[2] || m[3]; }
    bool all() const noexcept { return m[0] && m[1] && m[2] && m[3]; }
    friend Mask4 operator|(Mask4 a, Mask4 b) noexcept
    {
        return {{a.m[0] || b.m[0], a.m[1] || b.m[1], a.m[2] || b.m[2], a.m[3] || b.m[3]}};
    }
    friend Mask4 operator&(Mask4 a, Mask4 b) noexcept
    {
        return {{a.m[0] && b.m[0], a.m[1] && b.m[1], a.m[2] && b.m[2], a.m[3] && b.m[3]}};
    }
    static Mask4 none() noexcept { return {{false, false, false, false}}; }
};

// Four values of T, each operation done lane by lane on T.
template <class T> struct Plain4
{
    T v[4];
    // Leaves the lanes unset, for functions that fill all four before returning. The SSE2 types
    // have no default constructor, so shared code must give its variables a value.
    Plain4() noexcept = default;
    Plain4(T x) noexcept : v{x, x, x, x} {}
    static Plain4 of(T a, T b, T c, T d) noexcept
    {
        Plain4 r;
        r.v[0] = a, r.v[1] = b, r.v[2] = c, r.v[3] = d;
        return r;
    }
    static Plain4 load(const T* p) noexcept
    {
        Plain4 r;
        std::memcpy(r.v, p, sizeof r.v);
        return r;
    }
    void store(T* p) const noexcept { std::memcpy(p, v, sizeof v); }
    T first() const noexcept { return v[0]; }
    T last() const noexcept { return v[3]; }

    // Each lane of the result is op of the same lanes of the arguments.
    template <class R = Plain4, class Op> static R each(Plain4 a, Op op) noexcept
    {
        // R can be another lane type than the argument's: toFloat() reads ints and fills a Float4,
        // truncated() the reverse.
        R r;
        for (int i = 0; i < 4; ++i)
            r.v[i] = op(a.v[i]);
        return r;
    }
    template <class Op> static Plain4 each(Plain4 a, Plain4 b, Op op) noexcept
    {
        Plain4 r;
        for (int i = 0; i < 4; ++i)
            r.v[i] = op(a.v[i], b.v[i]);
        return r;
    }
    template <class Op> static Mask4 test(Plain4 a, Plain4 b, Op op) noexcept
    {
        Mask4 r;
        for (int i = 0; i < 4; ++i)
            r.m[i] = op(a.v[i], b.v[i]);
        return r;
    }

    friend Plain4 operator+(Plain4 a, Plain4 b) noexcept { return each(a, b, std::plus<T>()); }
    friend Plain4 operator-(Plain4 a, Plain4 b) noexcept { return each(a, b, std::minus<T>()); }
    friend Plain4 operator*(Plain4 a, Plain4 b) noexcept { return each(a, b, std::multiplies<T>()); }
    // As a template this gives Float4 an == and Int4 a product and a <, which the SSE2 types lack;
    // a formula using them would build only here.
    friend Mask4 operator==(Plain4 a, Plain4 b) noexcept { return test(a, b, std::equal_to<T>()); }
    friend Mask4 operator<(Plain4 a, Plain4 b) noexcept { return test(a, b, std::less<T>()); }
    friend Mask4 operator<=(Plain4 a, Plain4 b) noexcept { return test(a, b, std::less_equal<T>()); }
    friend Mask4 operator>(Plain4 a, Plain4 b) noexcept { return test(a, b, std::greater<T>()); }
    friend Mask4 operator>=(Plain4 a, Plain4 b) noexcept { return test(a, b, std::greater_equal<T>()); }
};
using Int4 = Plain4<int>;
using Float4 = Plain4<float>;

// T is deduced from both values without conversions, so a bare literal does not match:
// limitedSample() writes F(0.0f), and onlyWhere() below Int4(0).
template <class T> Plain4<T> select(Mask4 m, Plain4<T> a, Plain4<T> b) noexcept
{
    Plain4<T> r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = m.m[i] ? a.v[i] : b.v[i];
    return r;
}
inline Int4 onlyWhere(Mask4 m, Int4 x) noexcept
{
    return select(m, x, Int4(0));
}
inline Int4 zeroWhere(Mask4 m, Int4 x) noexcept
{
    return select(m, Int4(0), x);
}
inline Float4 toFloat(Int4 x) noexcept
{
    return Int4::each<Float4>(x, [](int a) { return (float)a; });
}
inline Int4 truncated(Float4 x) noexcept
{
    return Float4::each<Int4>(x, [](float a) { return (int)a; });
}
inline Float4 timesInDouble(Float4 x, double s) noexcept
{
    return Float4::each(x, [s](float a) { return (float)((double)a * s); });
}
inline Float4 plusInDouble(Float4 x, double s) noexcept
{
    return Float4::each(x, [s](float a) { return (float)((double)a + s); });
}
inline Float4 magnitude(Float4 x) noexcept
{
    return Float4::each(x, [](float a) { return std::fabs(a); });
}
inline Float4 minOf(Float4 a, Float4 b) noexcept
{
    // Written out because std::min tests y < x and so returns x when either is NaN; this returns
    // y, as the SSE2 minimum does.
    return Float4::each(a, b, [](float x, float y) { return x < y ? x : y; });
}
inline Float4 maxOf(Float4 a, Float4 b) noexcept
{
    return Float4::each(a, b, [](float x, float y) { return x > y ? x : y; });
}
inline Mask4 sameBits(Float4 a, Float4 b) noexcept
{
    Mask4 r;
    // Compares the bytes, since == would call 0 and -0 equal and a NaN unequal to itself.
    for (int i = 0; i < 4; ++i)
        r.m[i] = std::memcmp(&a.v[i], &b.v[i], sizeof(float)) == 0;
    return r;
}
#endif

// The same operations on one sample.
NIMBRALE_ALWAYS_INLINE float select(bool m, float a, float b) noexcept
{
    // The mask here is a plain bool without any() or all(), so a formula meant for both widths
    // cannot call them.
    return m ? a : b;
}
NIMBRALE_ALWAYS_INLINE int select(bool m, int a, int b) noexcept
{
    return m ? a : b;
}
NIMBRALE_ALWAYS_INLINE int onlyWhere(bool m, int x) noexcept
{
    return m ? x : 0;
}
NIMBRALE_ALWAYS_INLINE int zeroWhere(bool m, int x) noexcept
{
    return m ? 0 : x;
}
NIMBRALE_ALWAYS_INLINE float toFloat(int x) noexcept
{
    return (float)x;
}
NIMBRALE_ALWAYS_INLINE int truncated(float x) noexcept
{
    return (int)x;
}
NIMBRALE_ALWAYS_INLINE float timesInDouble(float x, double s) noexcept
{
    return (float)((double)x * s);
}
NIMBRALE_ALWAYS_INLINE float plusInDouble(float x, double s) noexcept
{
    return (float)((double)x + s);
}
NIMBRALE_ALWAYS_INLINE float magnitude(float x) noexcept
{
    return std::fabs(x);
}
NIMBRALE_ALWAYS_INLINE float minOf(float a, float b) noexcept
{
    return a < b ? a : b;
}
NIMBRALE_ALWAYS_INLINE float maxOf(float a, float b) noexcept
{
    return a > b ? a : b;
}

// The float lanes that go with int lanes: float for int, Float4 for Int4.
template <class I> struct FloatsOf;
// The general template is declared but never defined, so an index type other than int or Int4
// stops the build.
template <> struct FloatsOf<int>
{
    using type = float;
    static NIMBRALE_ALWAYS_INLINE float load(const float* p) noexcept { return *p; }
};
template <> struct FloatsOf<Int4>
{
    using type = Float4;
    // Takes four neighbouring floats from p on, where the int form reads just one, so the caller
    // steps by four and keeps p[3] within the data.
    static NIMBRALE_ALWAYS_INLINE Float4 load(const float* p) noexcept { return Float4::load(p); }
};
} // namespace nimbrale
