// Event covariate sums, as the plain loop.
#include "kernels.h"

namespace vornak::straight {

void calcsx(int32_t n, const float *x, int32_t ngroup, const int32_t *istart,
            const int32_t *status, float *sxe) {
  for (int32_t g = 0; g < ngroup; ++g) {
    const int64_t end = group_end(n, ngroup, istart, g);
    float sum = 0.0f;
    for (int64_t k = istart[g]; k <= end; ++k) {
      // Status acts as a weight, not a flag: a status of 2 with x = 1.5 adds 3. An empty group
      // runs no steps and stores 0.
      const float term = static_cast<float>(status[k - 1]) * x[k - 1];
      sum = sum + term;
    }
    sxe[g] = sum;
  }
}

}  // namespace vornak::straight
