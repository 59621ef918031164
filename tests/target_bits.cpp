// Prints the target calcsc_ runs on for large tables here, and a digest of
// the bits calcsc_ gives on tables of every kind: distinct and tied times,
// and covariates whose exponentials overflow, underflow and fall near a
// float32 rounding boundary. check_masked_features.cmake compares runs with
// features masked.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "kernels.h"
#include "vornak.h"

namespace {

uint64_t digest = 1469598103934665603u;  // FNV-1a
void add(const float *v, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    uint32_t u;
    std::memcpy(&u, &v[i], sizeof u);
    for (int b = 0; b < 4; ++b) {
      digest = (digest ^ ((u >> (8 * b)) & 0xff)) * 1099511628211u;
    }
  }
}

void table(int32_t n, int tie, float spread, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> normal(0.0f, spread);
  std::vector<float> time(n), x(n), gtime(n);
  std::vector<int32_t> status(n), istart(n), nevent(n);
  for (int32_t k = 0; k < n; ++k) {
    time[k] = static_cast<float>(k / tie);
    status[k] = rng() % 3 == 0 || k == n - 1;
    x[k] = normal(rng);
  }
  int32_t ngroup = 0;
  initcx_(&n, time.data(), &ngroup, status.data(), istart.data(), nevent.data(),
          gtime.data());
  std::vector<float> sxe(ngroup), s0(ngroup), s1(ngroup);
  calcsx_(&n, x.data(), &ngroup, istart.data(), status.data(), sxe.data());
  const float lam = 0.5f;
  for (float beta : {0.3f, -1.7f, 2.0f, 40.0f}) {
    float score = 0;
    calcsc_(&beta, &lam, &n, x.data(), sxe.data(), istart.data(), &ngroup,
            nevent.data(), nullptr, &score, s1.data(), s0.data());
    add(&score, 1);
    add(s0.data(), s0.size());
    add(s1.data(), s1.size());
  }
}

}  // namespace

int main() {
  table(3000, 1, 1.0f, 1);
  table(3000, 10, 1.0f, 2);
  table(2500, 3, 30.0f, 3);  // beyond float32's exponential at most betas
  std::printf("%s %016llx\n", vornak::target_name(vornak::best_target()),
              static_cast<unsigned long long>(digest));
  return 0;
}
