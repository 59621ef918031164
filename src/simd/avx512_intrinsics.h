// <immintrin.h> for the AVX-512 targets. GCC 12 warns that the intrinsics'
// own _mm512_undefined_*() placeholders are used uninitialized, inside its
// avx512fintrin.h: a false positive, silenced for that header alone.
#ifndef VORNAK_SIMD_AVX512_INTRINSICS_H
#define VORNAK_SIMD_AVX512_INTRINSICS_H

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif
