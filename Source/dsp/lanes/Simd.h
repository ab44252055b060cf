#pragma once

// SSE2 where the target has it (every x86-64): the lane types use it, and each has a plain C++
// body that gives the same results elsewhere. NIMBRALE_SCALAR forces the plain bodies, so that a
// build on x86-64 can check them against the vector ones.
#if (defined(__SSE2__) || defined(_M_X64)) && !defined(NIMBRALE_SCALAR)
#include <emmintrin.h>
#define NIMBRALE_SSE2 1
#endif
