#pragma once

// The per-sample steps of the sections must be inlined into their loops: a call per sample
// forces every piece of state through memory.
#if defined(_MSC_VER)
#define NIMBRALE_ALWAYS_INLINE __forceinline
#else
#define NIMBRALE_ALWAYS_INLINE inline __attribute__((always_inline))
#endif

namespace nimbrale
{
// Runs a section's per-sample kernel over a block, in place, and stores its state back.
template <typename Section>
void runKernel(Section& section, float* left, float* right, int numSamples,
               const typename Section::Settings& settings) noexcept
{
    typename Section::Kernel kernel(section, settings);
    if (!kernel.ready())
        return;
    for (int i = 0; i < numSamples; ++i)
        kernel.step(left[i], right[i]);
    kernel.store();
}
} // namespace nimbrale
