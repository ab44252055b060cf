#include "PhaseSine.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// NIMBRALE_SINE_FROM_LIBRARY keeps the library's sine everywhere, so that a build can check the
// replica's output against it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(NIMBRALE_SINE_FROM_LIBRARY)
#include <immintrin.h>
#define NIMBRALE_GLIBC_SINE_FMA 1
#endif

namespace nimbrale
{
void PhaseSine::oneAtATime(const float* phases, float* sines, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        sines[i] = std::sin(6.2831855f * phases[i]);
}

namespace
{
// glibc's sinf on x86-64 with FMA for |x| < 120: the argument in double, n = x * 2/pi rounded
// to the nearest integer in fixed point, r = x - n pi/2 with one rounding, then an odd
// polynomial in r for even n and an even one for odd n, negated when n & 2. Below 2^-12 it
// returns x itself. Coefficients and constants are the library's.
constexpr double twoOverPiFixed = 0x1.45f306dc9c883p+23; // 2/pi * 2^24
constexpr double halfPi = 0x1.921fb54442d18p+0;
constexpr double c0 = 1.0, c1 = -0x1.ffffffd0c621cp-2, c2 = 0x1.55553e1068f19p-5, c3 = -0x1.6c087e89a359dp-10,
                 c4 = 0x1.99343027bf8c3p-16;
constexpr double s1 = -0x1.555545995a603p-3, s2 = 0x1.1107605230bc4p-7, s3 = -0x1.994eb3774cf24p-13;

// One phase of the replica, in portable C++: the same operations on the same types as the
// four-at-a-time form's lanes, each fused step an explicit std::fma (correctly rounded by every
// conforming library, and a single instruction where the processor has fused multiply-add),
// nothing else fused (the engine is built without contraction). FMA below is either that or the
// compiler's builtin, which is the same operation.
template <double (*FMA)(double, double, double)> inline float replicaSine(float phase) noexcept
{
    const float y = 6.2831855f * phase;
    std::uint32_t bits;
    std::memcpy(&bits, &y, sizeof bits);
    const std::uint32_t top = (bits >> 20) & 0x7ffu;
    if (top > 0x42eu)
        return std::sin(y); // 120 or more, or not a number: never a phase of the oscillator's
    if (top <= 0x397u)
        return y;
    const double x = y;
    // Truncated, then rounded in fixed point with an arithmetic shift, as the lanes do it.
    const std::int32_t q = ((std::int32_t)(x * twoOverPiFixed) + 0x800000) >> 24;
    const double r = FMA(-(double)q, halfPi, x);
    const double r2 = r * r;
    double v;
    if ((q & 1) != 0)
    {
        const double r4 = r2 * r2;
        const double a = FMA(r2, c1, c0);
        const double b = FMA(r2, c4, c3);
        const double r6 = r2 * r4;
        v = FMA(b, r6, FMA(r4, c2, a));
    }
    else
    {
        const double r3 = r2 * r;
        const double r5 = r2 * r3;
        const double s = FMA(r2, s3, s2);
        v = FMA(s, r5, FMA(r3, s1, r));
    }
    return (float)((q & 2) != 0 ? -v : v);
}

double libraryFma(double a, double b, double c)
{
    return std::fma(a, b, c);
}
} // namespace

void PhaseSine::portable(const float* phases, float* sines, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        sines[i] = replicaSine<&libraryFma>(phases[i]);
}

#if NIMBRALE_GLIBC_SINE_FMA
namespace
{
// One phase, as the four-at-a-time form below computes each of its lanes: the same operations on
// the same types, with the fused multiply-adds fused.
__attribute__((target("avx2,fma"))) double fusedFma(double a, double b, double c)
{
    return __builtin_fma(a, b, c);
}

__attribute__((target("avx2,fma"))) float sineFma(float phase) noexcept
{
    return replicaSine<&fusedFma>(phase);
}

__attribute__((target("avx2,fma"))) void sinesFma(const float* phases, float* sines, int n) noexcept
{
    const __m128 twoPi = _mm_set1_ps(6.2831855f);
    const __m128i topMask = _mm_set1_epi32(0x7ff), largest = _mm_set1_epi32(0x42e),
                  tiny = _mm_set1_epi32(0x397);
    const __m128i half = _mm_set1_epi32(0x800000), one = _mm_set1_epi32(1), two = _mm_set1_epi32(2);
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 y = _mm_mul_ps(twoPi, _mm_loadu_ps(phases + i));
        const __m128i top = _mm_and_si128(_mm_srli_epi32(_mm_castps_si128(y), 20), topMask);
        if (_mm_movemask_epi8(_mm_cmpgt_epi32(top, largest)) != 0)
        {
            // 120 or more, or not a number: the library's other ways.
            PhaseSine::oneAtATime(phases + i, sines + i, 4);
            continue;
        }
        const __m256d x = _mm256_cvtps_pd(y);
        __m128i q = _mm256_cvttpd_epi32(_mm256_mul_pd(x, _mm256_set1_pd(twoOverPiFixed)));
        q = _mm_srai_epi32(_mm_add_epi32(q, half), 24);
        const __m256d r = _mm256_fnmadd_pd(_mm256_cvtepi32_pd(q), _mm256_set1_pd(halfPi), x);
        const __m256d r2 = _mm256_mul_pd(r, r);

        // Odd n: the even polynomial.
        const __m256d r4 = _mm256_mul_pd(r2, r2);
        const __m256d a = _mm256_fmadd_pd(r2, _mm256_set1_pd(c1), _mm256_set1_pd(c0));
        const __m256d b = _mm256_fmadd_pd(r2, _mm256_set1_pd(c4), _mm256_set1_pd(c3));
        const __m256d r6 = _mm256_mul_pd(r2, r4);
        const __m256d even = _mm256_fmadd_pd(b, r6, _mm256_fmadd_pd(r4, _mm256_set1_pd(c2), a));

        // Even n: the odd polynomial.
        const __m256d r3 = _mm256_mul_pd(r2, r);
        const __m256d r5 = _mm256_mul_pd(r2, r3);
        const __m256d s = _mm256_fmadd_pd(r2, _mm256_set1_pd(s3), _mm256_set1_pd(s2));
        const __m256d odd = _mm256_fmadd_pd(s, r5, _mm256_fmadd_pd(r3, _mm256_set1_pd(s1), r));

        const __m256d isOdd =
            _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_cmpeq_epi32(_mm_and_si128(q, one), one)));
        const __m256d negate = _mm256_castsi256_pd(
            _mm256_slli_epi64(_mm256_cvtepi32_epi64(_mm_srli_epi32(_mm_and_si128(q, two), 1)), 63));
        const __m256d v = _mm256_xor_pd(_mm256_blendv_pd(odd, even, isOdd), negate);
        const __m128 result = _mm256_cvtpd_ps(v);
        const __m128 small = _mm_castsi128_ps(_mm_cmpgt_epi32(_mm_add_epi32(tiny, one), top));
        _mm_storeu_ps(sines + i, _mm_blendv_ps(result, y, small));
    }
    for (; i < n; ++i)
        sines[i] = sineFma(phases[i]);
}

// Every 4096th float phase from 0 to 1 (about 260,000 of them, a few milliseconds), checked once
// per process when the engine is first prepared. The replica is the library's computation step
// for step, so where it differs it differs because the library is another one: other
// coefficients, another reduction, other branch points. Each of those shows over whole ranges of
// phases, not at single ones: a coefficient changes every result near the top of the range it
// serves, a reduction every quadrant, and every branch (below 2^-12, the four quadrants, the
// exponent ranges in between) spans at least 2^11 of these samples. A check of every phase
// (a second per build type, too slow for a preparation) is in the tests.
[[maybe_unused]] bool matchesLibrary() noexcept
{
    constexpr int count = 1024;
    float phases[count], fast[count], reference[count];
    const std::uint32_t last = 0x3f800000u; // 1.0f
    for (std::uint32_t start = 0; start <= last; start += count * 4096u)
    {
        int n = 0;
        for (std::uint32_t bits = start; n < count && bits <= last; bits += 4096u)
            std::memcpy(&phases[n++], &bits, sizeof(float));
        sinesFma(phases, fast, n);
        PhaseSine::oneAtATime(phases, reference, n);
        if (std::memcmp(fast, reference, (size_t)n * sizeof(float)) != 0)
            return false;
    }
    return true;
}
} // namespace
#endif

bool PhaseSine::fourAtATimeAvailable() noexcept
{
#if NIMBRALE_GLIBC_SINE_FMA
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

void PhaseSine::fourAtATime(const float* phases, float* sines, int n) noexcept
{
#if NIMBRALE_GLIBC_SINE_FMA
    if (fourAtATimeAvailable())
    {
        sinesFma(phases, sines, n);
        return;
    }
#endif
    oneAtATime(phases, sines, n);
}

bool PhaseSine::libraryIsTheReference() noexcept
{
#if defined(__GLIBC__)
    return true;
#else
    return false;
#endif
}

bool PhaseSine::portableForced() noexcept
{
    const char* form = std::getenv("NIMBRALE_SINE");
    return form != nullptr && std::strcmp(form, "portable") == 0;
}

PhaseSine::Run PhaseSine::run() noexcept
{
#if defined(NIMBRALE_SINE_FROM_LIBRARY)
    return oneAtATime;
#else
#if NIMBRALE_GLIBC_SINE_FMA
    // With glibc the replica must still be the library's sine (a check of a few milliseconds);
    // elsewhere the library's sine is another one, and the replica is the engine's sine.
    static const bool replica =
        !portableForced() && fourAtATimeAvailable() && (!libraryIsTheReference() || matchesLibrary());
    if (replica)
        return sinesFma;
#endif
    return portable;
#endif
}
} // namespace nimbrale
