// Event-time grouping and wrapping group sums, as the plain loop.
#include <cstring>

#include "kernels.h"

namespace vornak::straight {

int32_t find_groups(int32_t n, const float *obstime, const int32_t *status,
                    int32_t *istart, float *gtime) {
  int32_t p = 0;  // 0-based position of the first event
  while (p < n && status[p] != 1) ++p;
  if (p >= n) return 0;

  int32_t count = 0;
  auto open = [&](int32_t k) {
    istart[count] = k + 1;
    std::memcpy(&gtime[count], &obstime[k], sizeof(float));  // keeps NaN bits
    ++count;
  };
  open(p);
  for (int32_t k = p + 1; k < n; ++k) {
    if (obstime[k] != obstime[k - 1] && status[k] == 1) open(k);
  }
  return count;
}

void calcdd(int32_t n, int32_t *gsum, int32_t ngroup, const int32_t *istart,
            const int32_t *ival) {
  for (int32_t g = 0; g < ngroup; ++g) {
    const int64_t end = group_end(n, ngroup, istart, g);
    uint32_t sum = 0;  // unsigned: wraps without undefined behaviour
    for (int64_t k = istart[g]; k <= end; ++k) {
      sum += static_cast<uint32_t>(ival[k - 1]);
    }
    gsum[g] = static_cast<int32_t>(sum);
  }
}

}  // namespace vornak::straight
