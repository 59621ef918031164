// The passes of the moments on AVX-512 F: eight doubles a vector. Built
// with the table's AVX-512 flags and, as everywhere, without contraction,
// so FMA instructions never run.
// GCC 12 warns that the intrinsics' own _mm512_undefined_*() placeholders
// are used uninitialized, inside its avx512fintrin.h: a false positive.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "exp64.h"
#include "passes.h"
#include "src/simd/vector_types.h"

// Eight lanes side by side fill one register: GCC otherwise splits the
// loops over them into halves.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC target("prefer-vector-width=512")
#endif

namespace vornak_model::avx512 {
namespace {

VORNAK_VECTOR_TYPES(64);
constexpr int kWidest = 8;

inline void truncate(VD u, VL& k, VD& kd) {
  const __m256i i = _mm512_cvttpd_epi32((__m512d)u);
  k = (VL)_mm512_cvtepi32_epi64(i);
  kd = (VD)_mm512_cvtepi32_pd(i);
}

inline VD gather(const double* table, VL index) {
  return (VD)_mm512_i64gather_pd((__m512i)index, table, 8);
}

}  // namespace

// The exponential, then the passes that take it.
// clang-format off
#include "targets/exp64_lanes.inc"
#include "passes.inc"
// clang-format on

}  // namespace vornak_model::avx512
