#pragma once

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
};
} // namespace nimbrale
