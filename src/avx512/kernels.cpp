// The AVX-512 target, on AVX-512 F alone: 16 float lanes and 32 registers, so
// twice the groups per tile of AVX2; half of the additions run as
// fma(p, 1, acc) == acc + p.
#include "kernels.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "simd/avx512_intrinsics.h"
#include "simd/target_api.h"
#include "simd/vector_types.h"

namespace vornak::avx512 {
namespace {

VORNAK_VECTOR_TYPES(64);
constexpr int kRegs = 12;

inline VF splat(float s) { return (VF)_mm512_set1_ps(s); }
inline VI splat(int32_t s) { return (VI)_mm512_set1_epi32(s); }
inline VF add_alt(VF acc, VF p) {
  return (VF)_mm512_fmadd_ps((__m512)p, _mm512_set1_ps(1.0f), (__m512)acc);
}
// Ramps add under opmasks.
constexpr bool kRampCompares = true;
constexpr bool kExpRedo = true;  // see exp_block
constexpr bool kScoreInSweep = true;
typedef __mmask16 Lanes;
inline Lanes started(VI start, VI k) {
  return _mm512_cmple_epi32_mask((__m512i)start, (__m512i)k);
}
// p zeroed in the lanes off, then added: the lanes off add +0 to their +0
// sums, which leaves them as they are, and the accumulator's chain takes a
// plain add, quicker than a merge-masked one.
inline VF add_on(VF acc, VF p, Lanes on) {
  return acc + (VF)_mm512_maskz_mov_ps(on, (__m512)p);
}
inline VF add_alt_on(VF acc, VF p, Lanes on) {
  return (VF)_mm512_mask3_fmadd_ps((__m512)p, _mm512_set1_ps(1.0f), (__m512)acc,
                                   on);
}
// The event sums' lane masks and output.
inline Lanes lanes_of(VI flags) {
  return _mm512_test_epi32_mask((__m512i)flags, (__m512i)flags);
}
inline uint32_t bits_of(VI flags) { return lanes_of(flags); }
inline Lanes lanes_below(int k) { return static_cast<Lanes>((1u << k) - 1); }
inline VF zero_on(VF v, Lanes on) {
  return (VF)_mm512_maskz_mov_ps(static_cast<Lanes>(~on), (__m512)v);
}
inline VF blend_on(VF a, VF b, Lanes on) {
  return (VF)_mm512_mask_mov_ps((__m512)a, on, (__m512)b);
}
// Compressed in a register, then a masked store: the compress that stores
// to memory itself is slow on some processors.
inline void compress_store(float *out, uint32_t bits, VF v) {
  const Lanes on = static_cast<Lanes>(bits);
  const __m512 packed = _mm512_maskz_compress_ps(on, (__m512)v);
  _mm512_mask_storeu_ps(
      out, static_cast<Lanes>((1u << __builtin_popcount(bits)) - 1), packed);
}
inline VD min_d(VD a, VD b) {
  return (VD)_mm512_min_pd((__m512d)a, (__m512d)b);
}
inline VD max_d(VD a, VD b) {
  return (VD)_mm512_max_pd((__m512d)a, (__m512d)b);
}
inline VD mul_add(VD a, VD b, VD c) {
  return (VD)_mm512_fmadd_pd((__m512d)a, (__m512d)b, (__m512d)c);
}
inline bool any_lane(VI m) {
  return _mm512_test_epi32_mask((__m512i)m, (__m512i)m) != 0;
}
inline VD widen_low(VF v) {
  return (VD)_mm512_cvtps_pd(_mm512_castps512_ps256((__m512)v));
}
inline VD widen_high(VF v) {
  return (VD)_mm512_cvtps_pd(
      _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd((__m512)v), 1)));
}
inline VF narrow(VD lo, VD hi) {
  const __m512d low =
      _mm512_castps_pd(_mm512_castps256_ps512(_mm512_cvtpd_ps((__m512d)lo)));
  return (VF)_mm512_castpd_ps(_mm512_insertf64x4(
      low, _mm256_castps_pd(_mm512_cvtpd_ps((__m512d)hi)), 1));
}

}  // namespace

// The kernel bodies, in dependency order.
// clang-format off
#include "simd/exp.inc"
#include "simd/risk_sums.inc"
#include "simd/event_sums.inc"
// clang-format on

}  // namespace vornak::avx512
