// The vector kernel bodies at the AVX-512 target's shape (16 float lanes, 12
// registers per tile) in generic vectors, which any CPU runs: checks the
// bodies' lane and tile logic at that width where AVX-512 is missing. Only
// the AVX-512 target's intrinsic helpers stay untested there.
#include "lanes16_kernels.h"

#include <cmath>
#include <cstdint>
#include <cstring>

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

}  // namespace vornak::lanes16
