// The portable target: 16-byte generic vectors, which the compiler lowers to
// the baseline instruction set (SSE2 on x86-64, NEON on AArch64).
#include <cmath>
#include <cstdint>
#include <cstring>

#include "simd/target_api.h"

namespace vornak::portable {
namespace {

constexpr int kLanes = 4;
constexpr int kHalf = 2;
constexpr int kRegs = 6;
typedef float VF __attribute__((vector_size(16)));
typedef int32_t VI __attribute__((vector_size(16)));
typedef float VH __attribute__((vector_size(8)));
typedef double VD __attribute__((vector_size(16)));
typedef int64_t VL __attribute__((vector_size(16)));
typedef uint64_t VU __attribute__((vector_size(16)));

inline VF splat(float s) { return VF{s, s, s, s}; }
inline VI splat(int32_t s) { return VI{s, s, s, s}; }
inline VF add_alt(VF acc, VF p) { return acc + p; }
inline bool any_lane(VL m) { return (m[0] | m[1]) != 0; }

}  // namespace

#include "simd/exp.inc"
#include "simd/risk_sums.inc"

}  // namespace vornak::portable
