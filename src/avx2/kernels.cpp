// The AVX2 target: 8 float lanes; half of the additions run as
// fma(p, 1, acc), which rounds once and so equals acc + p, on the FMA ports.
#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "simd/target_api.h"

namespace vornak::avx2 {
namespace {

constexpr int kLanes = 8;
constexpr int kHalf = 4;
constexpr int kRegs = 6;
typedef float VF __attribute__((vector_size(32)));
typedef int32_t VI __attribute__((vector_size(32)));
typedef float VH __attribute__((vector_size(16)));
typedef double VD __attribute__((vector_size(32)));
typedef int64_t VL __attribute__((vector_size(32)));
typedef uint64_t VU __attribute__((vector_size(32)));

inline VF splat(float s) { return (VF)_mm256_set1_ps(s); }
inline VI splat(int32_t s) { return (VI)_mm256_set1_epi32(s); }
inline VF add_alt(VF acc, VF p) {
  return (VF)_mm256_fmadd_ps((__m256)p, _mm256_set1_ps(1.0f), (__m256)acc);
}
inline bool any_lane(VL m) { return _mm256_movemask_pd((__m256d)m) != 0; }

}  // namespace

#include "simd/exp.inc"
#include "simd/risk_sums.inc"

}  // namespace vornak::avx2
