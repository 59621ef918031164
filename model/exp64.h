// e^x for the float64 statistics, within 2 ulp, from the same IEEE
// operations on every platform: the platforms' own exp differ in the last
// bit, and through the risk-set weights that would change the printed
// statistics from one system to the next.
#ifndef VORNAK_MODEL_EXP64_H
#define VORNAK_MODEL_EXP64_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vornak_model {

// 2^k as a double, for k in [-1022, 1023].
inline double power_of_two(int64_t k) {
  const uint64_t bits = static_cast<uint64_t>(k + 1023) << 52;
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

inline double exp64(double x) {
  if (!(x >= -746.0)) return x != x ? x : 0.0;  // NaN, or below the least
  if (x > 710.0) return std::numeric_limits<double>::infinity();
  // x = k ln2 + r with |r| <= ln2 / 2; ln2's leading part has 21 zero
  // bits at its end, so k times it is exact.
  constexpr double kLog2e = 1.4426950408889634;
  constexpr double kLn2Hi = 6.93147180369123816490e-01;
  constexpr double kLn2Lo = 1.90821492927058770002e-10;
  const double k = std::floor(x * kLog2e + 0.5);
  const double r = (x - k * kLn2Hi) - k * kLn2Lo;
  // Taylor's series to r^13 / 13!, whose remainder is below 1e-17.
  constexpr double c[] = {1.0 / 6227020800,
                          1.0 / 479001600,
                          1.0 / 39916800,
                          1.0 / 3628800,
                          1.0 / 362880,
                          1.0 / 40320,
                          1.0 / 5040,
                          1.0 / 720,
                          1.0 / 120,
                          1.0 / 24,
                          1.0 / 6,
                          0.5,
                          1.0,
                          1.0};
  double p = c[0];
  for (int i = 1; i < 14; ++i) p = p * r + c[i];
  const int64_t n = static_cast<int64_t>(k);
  if (n < -1022) return p * power_of_two(n + 600) * power_of_two(-600);
  if (n > 1023) return p * power_of_two(n - 1) * 2.0;
  return p * power_of_two(n);
}

}  // namespace vornak_model

#endif
