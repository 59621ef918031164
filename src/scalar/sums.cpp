// The scalar target: the plain loop's operations on the same values, so the
// same bits in any floating-point environment, computing each position's
// exponential once for every group there where that pays.
#include <cmath>

#include "kernels.h"

namespace vornak::scalar {
namespace {

// Whether sharing each position's exponential among its groups pays: its
// second pass adds each pair's two sums at their latency, about a seventh of
// an exponential, so it pays once the pairs exceed the positions swept by a
// quarter (the benchmark's scalar rows, bench/calcsc_bench.cpp, measure it
// against the plain loop).
bool sharing_pays(int32_t n, int32_t ngroup, const int32_t *istart) {
  int64_t first = int64_t{n} + 1;
  for (int32_t g = 0; g < ngroup; ++g) {
    if (istart[g] < first) first = istart[g];
  }
  const int64_t positions = int64_t{n} - first + 1;
  const int64_t enough = positions + positions / 4;
  int64_t pairs = 0;
  for (int32_t g = 0; g < ngroup && pairs < enough; ++g) {
    if (istart[g] <= n) pairs += int64_t{n} - istart[g] + 1;
  }
  return positions > 0 && pairs >= enough;
}

// The sums a chunk of positions at a time: each position's e and x e once,
// then every group's additions of them in the plain loop's order.
void shared(float beta, int32_t n, const float *x, int32_t ngroup,
            const int32_t *istart, float *s1, float *s0) {
  constexpr int64_t kChunk = 512;
  float e[kChunk], xe[kChunk];
  int64_t first = int64_t{n} + 1;
  for (int32_t g = 0; g < ngroup; ++g) {
    s0[g] = 0.0f;
    s1[g] = 0.0f;
    if (istart[g] < first) first = istart[g];
  }
  for (int64_t lo = first; lo <= n; lo += kChunk) {
    const int64_t hi = lo + kChunk - 1 < n ? lo + kChunk - 1 : n;
    for (int64_t k = lo; k <= hi; ++k) {
      const float xk = x[k - 1];
      const float v = xk * beta;
      e[k - lo] = static_cast<float>(std::exp(static_cast<double>(v)));
      xe[k - lo] = xk * e[k - lo];
    }
    for (int32_t g = 0; g < ngroup; ++g) {
      float a = s0[g];
      float b = s1[g];
      for (int64_t k = istart[g] > lo ? istart[g] : lo; k <= hi; ++k) {
        a = a + e[k - lo];
        b = b + xe[k - lo];
      }
      s1[g] = b;
      s0[g] = a;
    }
  }
}

}  // namespace

void risk_sums(float beta, int32_t n, const float *x, int32_t ngroup,
               const int32_t *istart, float *s1, float *s0) {
  if (sharing_pays(n, ngroup, istart)) {
    shared(beta, n, x, ngroup, istart, s1, s0);
  } else {
    straight::risk_sums(beta, n, x, ngroup, istart, s1, s0);
  }
}

}  // namespace vornak::scalar
