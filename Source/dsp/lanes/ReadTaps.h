#pragma once

#include "Lanes.h"

namespace nimbrale
{
// Where one sample reads a line: between k and k1 (the next position, 0 past the end), f of the
// way from k to k1.
struct Tap
{
    int k, k1;
    float f;
};

// A read position as a formula gives it, for one sample (int, float) or four (Int4, Float4).
template <class I> struct TapLanes
{
    I k;
    typename FloatsOf<I>::type f;
};

// The position after k on a line of n samples.
template <class I> NIMBRALE_ALWAYS_INLINE I nextOnLine(I k, int n) noexcept
{
    return zeroWhere(k + 1 == n, k + 1);
}

// The read positions of a run of samples, one array per field, so that they can be found several
// at a time ahead of the samples that use them.
struct ReadTaps
{
    static constexpr int maxRun = 64;

    alignas(16) int k[maxRun];
    alignas(16) int k1[maxRun];
    alignas(16) float f[maxRun];

    Tap operator[](int i) const noexcept { return {k[i], k1[i], f[i]}; }

    // The tap of sample i (one lane) or of samples i to i + 3 (four lanes), on a line of n.
    NIMBRALE_ALWAYS_INLINE void set(int i, TapLanes<int> tap, int n) noexcept
    {
        k[i] = tap.k;
        k1[i] = nextOnLine(tap.k, n);
        f[i] = tap.f;
    }
    NIMBRALE_ALWAYS_INLINE void set(int i, TapLanes<Int4> tap, int n) noexcept
    {
        tap.k.store(k + i);
        nextOnLine(tap.k, n).store(k1 + i);
        tap.f.store(f + i);
    }
};

// Four consecutive write positions on a line of n samples (at least four), from w on, each
// wrapping to 0 at the end of the line.
class WritePositions4
{
public:
    NIMBRALE_ALWAYS_INLINE WritePositions4(int w, int n) noexcept
        : length(n), at(wrapped(Int4(w) + Int4::of(0, 1, 2, 3)))
    {
    }

    NIMBRALE_ALWAYS_INLINE Int4 get() const noexcept { return at; }
    // The first of the four.
    NIMBRALE_ALWAYS_INLINE int first() const noexcept { return at.first(); }
    NIMBRALE_ALWAYS_INLINE void advance() noexcept { at = wrapped(at + 4); }

private:
    NIMBRALE_ALWAYS_INLINE Int4 wrapped(Int4 x) const noexcept
    {
        return x - onlyWhere(x > length - 1, length);
    }

    int length;
    Int4 at;
};

// Fills taps[0 .. count) (count at most ReadTaps::maxRun) for the samples written from position
// w on, on a line of n samples: tapAt(at, i) is the formula, given the write position of sample i
// (or of samples i to i + 3, in four lanes) and answering in the same lanes. Four at a time where
// the line has room for four positions, then one at a time. With watchWrite, stops and answers
// false when a sample reads its own write position (the caller takes another way for the run).
template <bool watchWrite, class TapAt>
NIMBRALE_ALWAYS_INLINE bool fillTaps(ReadTaps& taps, int count, int w, int n, TapAt tapAt) noexcept
{
    int i = 0, at = w;
    if (n >= 4)
    {
        WritePositions4 at4(w, n);
        Mask4 onWrite = Mask4::none();
        for (; i + 4 <= count; i += 4, at4.advance())
        {
            const TapLanes<Int4> tap = tapAt(at4.get(), i);
            if constexpr (watchWrite)
                onWrite = onWrite | (tap.k == at4.get());
            taps.set(i, tap, n);
        }
        if (watchWrite && onWrite.any())
            return false;
        at = at4.first();
    }
    for (; i < count; ++i)
    {
        const TapLanes<int> tap = tapAt(at, i);
        if (watchWrite && tap.k == at)
            return false;
        taps.set(i, tap, n);
        if (++at == n)
            at = 0;
    }
    return true;
}
} // namespace nimbrale
