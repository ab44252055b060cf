#pragma once

// The per-sample steps of the sections must be inlined into their loops: a call per sample
// forces every piece of state through memory.
#if defined(_MSC_VER)
#define NIMBRALE_ALWAYS_INLINE __forceinline
#else
#define NIMBRALE_ALWAYS_INLINE inline __attribute__((always_inline))
#endif
