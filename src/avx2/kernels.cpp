// The AVX2 target: 8 float lanes, 7 registers of groups per tile; half of the
// additions run as fma(p, 1, acc), which rounds once and so equals acc + p,
// on the FMA ports.
#include "kernels.h"

#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "simd/target_api.h"
#include "simd/vector_types.h"

namespace vornak::avx2 {
namespace {

VORNAK_VECTOR_TYPES(32);
constexpr int kRegs = 7;
constexpr bool kRampCompares = false;
constexpr bool kExpRedo = false;
constexpr bool kScoreInSweep = false;

inline VF splat(float s) { return (VF)_mm256_set1_ps(s); }
inline VI splat(int32_t s) { return (VI)_mm256_set1_epi32(s); }
// The 1 is a memory operand: 14 accumulators and the two broadcast values
// take all 16 registers.
inline VF add_alt(VF acc, VF p) {
  static const VF kOne = {1, 1, 1, 1, 1, 1, 1, 1};
  asm("vfmadd231ps {%[one], %[p], %[acc]|%[acc], %[p], %[one]}"
      : [acc] "+x"(acc)
      : [p] "x"(p), [one] "m"(kOne));
  return acc;
}
inline VD min_d(VD a, VD b) {
  return (VD)_mm256_min_pd((__m256d)a, (__m256d)b);
}
inline VD max_d(VD a, VD b) {
  return (VD)_mm256_max_pd((__m256d)a, (__m256d)b);
}
inline VD mul_add(VD a, VD b, VD c) {
  return (VD)_mm256_fmadd_pd((__m256d)a, (__m256d)b, (__m256d)c);
}
inline bool any_lane(VI m) { return _mm256_movemask_ps((__m256)m) != 0; }
inline VD widen_low(VF v) {
  return (VD)_mm256_cvtps_pd(_mm256_castps256_ps128((__m256)v));
}
inline VD widen_high(VF v) {
  return (VD)_mm256_cvtps_pd(_mm256_extractf128_ps((__m256)v, 1));
}
inline VF narrow(VD lo, VD hi) {
  return (VF)_mm256_set_m128(_mm256_cvtpd_ps((__m256d)hi),
                             _mm256_cvtpd_ps((__m256d)lo));
}

}  // namespace

// The kernel bodies, in dependency order.
// clang-format off
#include "simd/vector_masks.inc"
#include "simd/exp.inc"
#include "simd/risk_sums.inc"
// clang-format on

// calcsx_'s sums: the plain loop, which measured faster than
// simd/event_sums.inc's vectors on this target's lanes (calcsc_bench's
// calcsx cases).
void event_sums(int32_t n, const float *x, int32_t ngroup,
                const int32_t *istart, const int32_t *status, float *sxe) {
  straight::calcsx(n, x, ngroup, istart, status, sxe);
}

}  // namespace vornak::avx2
