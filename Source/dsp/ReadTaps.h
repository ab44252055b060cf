#pragma once

#include "Simd.h"

namespace nimbrale
{
// Where one sample reads a line: between k and k1 (the next position, 0 past the end), f of the
// way from k to k1.
struct Tap
{
    int k, k1;
    float f;
};

// The read positions of a run of samples, one array per field, so that they can be found several
// at a time ahead of the samples that use them.
struct ReadTaps
{
    static constexpr int maxRun = 64;

    alignas(16) int k[maxRun];
    alignas(16) int k1[maxRun];
    alignas(16) float f[maxRun];

    Tap operator[](int i) const noexcept { return {k[i], k1[i], f[i]}; }

    void set(int i, Tap tap) noexcept
    {
        k[i] = tap.k;
        k1[i] = tap.k1;
        f[i] = tap.f;
    }

#if NIMBRALE_SSE2
    // Taps i to i + 3 (i a multiple of four) on a line of n samples: k1 follows k, wrapping to 0.
    void set4(int i, __m128i k4, __m128 f4, int n) noexcept
    {
        const __m128i next = _mm_add_epi32(k4, _mm_set1_epi32(1));
        _mm_store_si128(reinterpret_cast<__m128i*>(k + i), k4);
        _mm_store_si128(reinterpret_cast<__m128i*>(k1 + i),
                        _mm_andnot_si128(_mm_cmpeq_epi32(next, _mm_set1_epi32(n)), next));
        _mm_store_ps(f + i, f4);
    }
#endif
};

#if NIMBRALE_SSE2
// Four consecutive write positions on a line of n samples (at least four), from w on, each
// wrapping to 0 at the end of the line.
class WritePositions4
{
public:
    WritePositions4(int w, int n) noexcept
        : length(_mm_set1_epi32(n)), last(_mm_set1_epi32(n - 1)),
          at(wrapped(_mm_add_epi32(_mm_set1_epi32(w), _mm_setr_epi32(0, 1, 2, 3))))
    {
    }

    __m128i get() const noexcept { return at; }
    // The first of the four.
    int first() const noexcept { return _mm_cvtsi128_si32(at); }
    void advance() noexcept { at = wrapped(_mm_add_epi32(at, _mm_set1_epi32(4))); }

private:
    __m128i wrapped(__m128i x) const noexcept
    {
        return _mm_sub_epi32(x, _mm_and_si128(_mm_cmpgt_epi32(x, last), length));
    }

    __m128i length, last, at;
};
#endif
} // namespace nimbrale
