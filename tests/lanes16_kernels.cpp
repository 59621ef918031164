// The vector kernel bodies at the AVX-512 target's shape (16 float lanes, 12
// registers per tile) in generic vectors, which any CPU runs: checks the
// bodies' lane and tile logic at that width where AVX-512 is missing (the
// event sums' too, on vector masks instead of opmasks). Only
// the AVX-512 target's intrinsic helpers stay untested there.
#include "lanes16_kernels.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "kernels.h"
#include "simd/vector_types.h"

namespace vornak::lanes16 {
namespace {

VORNAK_VECTOR_TYPES(64);
constexpr int kRegs = 12;

template <typename V, typename S>
V splat_lanes(S s) {
  V v;
  for (int i = 0; i < kLanes; ++i) v[i] = s;
  return v;
}
inline VF splat(float s) { return splat_lanes<VF>(s); }
inline VI splat(int32_t s) { return splat_lanes<VI>(s); }
inline VF add_alt(VF acc, VF p) { return acc + p; }
constexpr bool kRampCompares = true;  // the AVX-512 target's ramps
constexpr bool kExpRedo = true;       // and its exponential
constexpr bool kScoreInSweep = true;
inline VD mul_add(VD a, VD b, VD c) { return a * b + c; }
inline VD min_d(VD a, VD b) { return a < b ? a : b; }
inline VD max_d(VD a, VD b) { return a > b ? a : b; }
inline bool any_lane(VI m) {
  int32_t any = 0;
  for (int i = 0; i < kLanes; ++i) any |= m[i];
  return any != 0;
}

}  // namespace

// The kernel bodies, in dependency order.
// clang-format off
#include "simd/generic_convert.inc"
#include "simd/vector_masks.inc"
#include "simd/exp.inc"
#include "simd/risk_sums.inc"
// clang-format on

namespace {

// The event sums' helpers on vector masks, as the AVX-512 target's are on
// opmasks.
inline Lanes lanes_of(VI flags) { return flags != 0; }
inline uint32_t bits_of(VI flags) {
  uint32_t bits = 0;
  for (int i = 0; i < kLanes; ++i) bits |= uint32_t{flags[i] != 0} << i;
  return bits;
}
inline Lanes lanes_below(int k) {
  VI index;
  for (int i = 0; i < kLanes; ++i) index[i] = i;
  return index < k;
}
inline VF zero_on(VF v, Lanes on) { return (VF)((VI)v & ~on); }
inline VF blend_on(VF a, VF b, Lanes on) {
  return (VF)(((VI)b & on) | ((VI)a & ~on));
}
inline void compress_store(float *out, uint32_t bits, VF v) {
  for (; bits != 0; bits &= bits - 1) *out++ = v[__builtin_ctz(bits)];
}

}  // namespace

#include "simd/event_sums.inc"

}  // namespace vornak::lanes16
