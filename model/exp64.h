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
  // k rounds x / ln2 to the nearest integer by a conversion, which
  // truncates in every rounding mode and needs no libm call.
  const double t = x * kLog2e;
  const int64_t n = static_cast<int64_t>(t < 0 ? t - 0.5 : t + 0.5);
  const double k = static_cast<double>(n);
  const double r = (x - k * kLn2Hi) - k * kLn2Lo;
  // Taylor's series to r^13 / 13!, whose remainder is below 1e-17, in
  // Estrin's order: pairs of terms first, so the chain of dependent
  // operations is short. The coefficients are 1 / i! rounded, written out:
  // under -frounding-math the compiler would divide at every call.
  const double r2 = r * r, r4 = r2 * r2;
  const double p01 = 1.0 + r;
  const double p23 = 0.5 + r * 0.16666666666666666;
  const double p45 = 0.041666666666666664 + r * 0.008333333333333333;
  const double p67 = 0.001388888888888889 + r * 0.0001984126984126984;
  const double p89 = 2.48015873015873e-05 + r * 2.7557319223985893e-06;
  const double p1011 = 2.755731922398589e-07 + r * 2.505210838544172e-08;
  const double p1213 = 2.08767569878681e-09 + r * 1.6059043836821613e-10;
  const double p03 = p01 + r2 * p23, p47 = p45 + r2 * p67;
  const double p811 = p89 + r2 * p1011;
  const double p = p03 + r4 * (p47 + r4 * (p811 + r4 * p1213));
  if (n < -1022) return p * power_of_two(n + 600) * power_of_two(-600);
  if (n > 1023) return p * power_of_two(n - 1) * 2.0;
  return p * power_of_two(n);
}

}  // namespace vornak_model

#endif
