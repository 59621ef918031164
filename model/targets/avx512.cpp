// The passes of the moments on AVX-512 F: eight doubles a vector. Built
// with the table's AVX-512 flags and, as everywhere, without contraction,
// so FMA instructions never run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "exp64.h"
#include "lanes.h"
#include "log64.h"
#include "passes.h"
#include "src/simd/avx512_intrinsics.h"

namespace vornak_model::avx512 {
namespace {

constexpr int kWidth = 8;  // doubles a register
typedef double VD __attribute__((vector_size(8 * kWidth)));
typedef int64_t VL __attribute__((vector_size(8 * kWidth)));
typedef uint64_t VU __attribute__((vector_size(8 * kWidth)));
constexpr int kWidest = 8;

inline void truncate(VD u, VL& k, VD& kd) {
  const __m256i i = _mm512_cvttpd_epi32((__m512d)u);
  k = (VL)_mm512_cvtepi32_epi64(i);
  kd = (VD)_mm512_cvtepi32_pd(i);
}

// The 32 entries in four registers, two permutes of 16 and a blend: quicker
// than a gather from memory.
inline VD gather(const double* table, VL index) {
  const __m512i i = (__m512i)index;
  const __m512d low = _mm512_permutex2var_pd(_mm512_loadu_pd(table), i,
                                             _mm512_loadu_pd(table + 8));
  const __m512d high = _mm512_permutex2var_pd(_mm512_loadu_pd(table + 16), i,
                                              _mm512_loadu_pd(table + 24));
  const __mmask8 upper = _mm512_test_epi64_mask(i, _mm512_set1_epi64(16));
  return (VD)_mm512_mask_blend_pd(upper, low, high);
}

}  // namespace

// The lanes and the exponential, then the passes that take them.
// clang-format off
#include "targets/vector_lanes.inc"
#include "targets/exp64_lanes.inc"
#include "passes.inc"
// clang-format on

}  // namespace vornak_model::avx512
