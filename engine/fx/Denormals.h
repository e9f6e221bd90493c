#pragma once
// [audio thread] Sets the calling thread's floating-point unit to flush denormal results (and
// inputs) to zero; it stays so for the thread. Cheap enough to call at every block.
#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
inline void enableFlushToZero() { _mm_setcsr(_mm_getcsr() | 0x8040); }
#else
inline void enableFlushToZero() {}
#endif
