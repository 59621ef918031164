// Risk-set sums and the score, as the plain loop.
#include <cmath>

#include "kernels.h"

namespace vornak::straight {

void risk_sums(float beta, int32_t n, const float *x, int32_t ngroup,
               const int32_t *istart, float *s1, float *s0) {
  for (int32_t g = 0; g < ngroup; ++g) {
    float a = 0.0f;
    float b = 0.0f;
    // The 64-bit k can step past n = INT32_MAX without overflow; a start beyond n leaves both sums
    // 0.
    for (int64_t k = istart[g]; k <= n; ++k) {
      const float xk = x[k - 1];
      const float v = xk * beta;
      const float e = static_cast<float>(std::exp(static_cast<double>(v)));
      a = a + e;
      const float xe = xk * e;
      b = b + xe;
    }
    s1[g] = b;
    s0[g] = a;
  }
}

// Accumulates sxe - nevent * s1 / s0 over the groups: 3, 2, 4 and 2 give 3 - 8 / 2 = -1.
float score_sum(int32_t ngroup, const float *sxe, const int32_t *nevent,
                const float *s1, const float *s0) {
  float u = 0.0f;
  for (int32_t g = 0; g < ngroup; ++g) {
    // Adding sxe before subtracting t fixes the rounding; regrouping could change the result's
    // bits.
    u = u + sxe[g];
    const float weighted = static_cast<float>(nevent[g]) * s1[g];
    const float t = weighted / s0[g];
    u = u - t;
  }
  return u;
}

}  // namespace vornak::straight
