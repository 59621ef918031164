// The passes of the moments on AVX2: four doubles a vector. Built with the
// table's AVX2 flags and, as everywhere, without contraction, so FMA
// instructions never run.
#include <immintrin.h>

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

namespace vornak_model::avx2 {
namespace {

constexpr int kWidth = 4;  // doubles a register
typedef double VD __attribute__((vector_size(8 * kWidth)));
typedef int64_t VL __attribute__((vector_size(8 * kWidth)));
typedef uint64_t VU __attribute__((vector_size(8 * kWidth)));
// Four columns side by side, one register: GCC lowers wider vectors
// through memory here.
constexpr int kWidest = 4;

inline void truncate(VD u, VL& k, VD& kd) {
  const __m128i i = _mm256_cvttpd_epi32((__m256d)u);
  k = (VL)_mm256_cvtepi32_epi64(i);
  kd = (VD)_mm256_cvtepi32_pd(i);
}

inline VD gather(const double* table, VL index) {
  return (VD)_mm256_i64gather_pd(table, (__m256i)index, 8);
}

}  // namespace

// The lanes and the exponential, then the passes that take them.
// clang-format off
#include "targets/vector_lanes.inc"
#include "targets/exp64_lanes.inc"
#include "passes.inc"
// clang-format on

}  // namespace vornak_model::avx2
