// The portable target: 16-byte generic vectors, which the compiler lowers to
// the baseline instruction set (SSE2 on x86-64, NEON on AArch64).
#include "kernels.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "simd/target_api.h"
#include "simd/vector_types.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vornak::portable {
namespace {

VORNAK_VECTOR_TYPES(16);
constexpr int kRegs = 6;
constexpr bool kRampCompares = false;
constexpr bool kExpRedo = false;
constexpr bool kScoreInSweep = false;

inline VF splat(float s) { return VF{s, s, s, s}; }
inline VI splat(int32_t s) { return VI{s, s, s, s}; }
inline VF add_alt(VF acc, VF p) { return acc + p; }
inline VD mul_add(VD a, VD b, VD c) { return a * b + c; }
#if defined(__SSE2__)
// Compilers lower 2-float vectors and lane tests poorly here; SSE2 instead.
inline bool any_lane(VI m) { return _mm_movemask_ps((__m128)m) != 0; }
inline VD widen_low(VF v) { return (VD)_mm_cvtps_pd((__m128)v); }
inline VD widen_high(VF v) {
  return (VD)_mm_cvtps_pd(_mm_movehl_ps((__m128)v, (__m128)v));
}
inline VF narrow(VD lo, VD hi) {
  return (VF)_mm_movelh_ps(_mm_cvtpd_ps((__m128d)lo),
                           _mm_cvtpd_ps((__m128d)hi));
}
inline VD min_d(VD a, VD b) { return (VD)_mm_min_pd((__m128d)a, (__m128d)b); }
inline VD max_d(VD a, VD b) { return (VD)_mm_max_pd((__m128d)a, (__m128d)b); }
#else
inline bool any_lane(VI m) { return (m[0] | m[1] | m[2] | m[3]) != 0; }
inline VD min_d(VD a, VD b) { return a < b ? a : b; }
inline VD max_d(VD a, VD b) { return a > b ? a : b; }
#endif

}  // namespace

// The kernel bodies, in dependency order.
// clang-format off
#if !defined(__SSE2__)
#include "simd/generic_convert.inc"
#endif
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

}  // namespace vornak::portable
