// Survival data for the benchmarks of the model library's C interface.
#ifndef VORNAK_BENCH_SURVIVAL_DATA_H
#define VORNAK_BENCH_SURVIVAL_DATA_H

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace vornak_bench {

struct Data {
  std::vector<double> time, x;
  std::vector<int32_t> status;
};

// Distinct times, about 30% censored, an effect of 0.5.
inline Data make(int n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Data d;
  for (int i = 0; i < n; ++i) {
    const double x = std::sqrt(-2 * std::log(1 - unit(rng))) *
                     std::cos(6.283185307179586 * unit(rng));
    d.x.push_back(x);
    d.time.push_back(-std::log(1 - unit(rng)) * std::exp(-0.5 * x));
    d.status.push_back(unit(rng) < 0.7);
  }
  return d;
}

}  // namespace vornak_bench

#endif
