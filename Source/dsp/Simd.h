#pragma once

// SSE2 where the target has it (every x86-64): the engine's vector paths use it, and each has a
// scalar form that gives the same results elsewhere.
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define NIMBRALE_SSE2 1
#endif
