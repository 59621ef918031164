// e^x for the float64 statistics, within 1.1 ulp, from the same IEEE
// operations on every platform: the platforms' own exp differ in the last
// bit, and through the risk-set weights that would change the printed
// statistics from one system to the next. The vector targets' exponential
// (targets/exp64_lanes.inc) runs the same operations in each lane.
#ifndef VORNAK_MODEL_EXP64_H
#define VORNAK_MODEL_EXP64_H

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vornak_model {

// 2^k as a double, for k in [-1022, 1023].
static inline double power_of_two(int64_t k) {
  const uint64_t bits = static_cast<uint64_t>(k + 1023) << 52;
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

namespace exp64_parts {

// x = (32 m + j) ln2 / 32 + r with |r| <= ln2 / 64, and e^x =
// 2^m 2^(j/32) e^r. k rounds 32 x / ln2 to the nearest integer by a
// conversion, which truncates in every rounding mode and needs no libm
// call; ln2's leading part has 21 zero bits at its end, so k times it
// is exact.
constexpr double kLeast = -746.0;  // below: 0
constexpr double kMost = 710.0;    // above: infinity
constexpr double k32Log2e = 46.16624130844683;
constexpr double kLn2Hi32 = 6.93147180369123816490e-01 / 32;
constexpr double kLn2Lo32 = 1.90821492927058770002e-10 / 32;
// Taylor's series to r^6 / 6!, whose remainder is below 4e-18; the
// coefficients are 1 / i! rounded, written out, since under
// -frounding-math the compiler would divide at every call.
constexpr double kC3 = 0.16666666666666666, kC4 = 0.041666666666666664;
constexpr double kC5 = 0.008333333333333333, kC6 = 0.001388888888888889;
// 2^(j/32), each rounded to the nearest double.
alignas(64) inline constexpr double kPowers[32] = {1.0,
                                                   1.0218971486541166,
                                                   1.0442737824274138,
                                                   1.0671404006768237,
                                                   1.0905077326652577,
                                                   1.1143867425958924,
                                                   1.1387886347566916,
                                                   1.1637248587775775,
                                                   1.189207115002721,
                                                   1.215247359980469,
                                                   1.241857812073484,
                                                   1.2690509571917332,
                                                   1.2968395546510096,
                                                   1.3252366431597413,
                                                   1.3542555469368927,
                                                   1.383909881963832,
                                                   1.4142135623730951,
                                                   1.4451808069770467,
                                                   1.4768261459394993,
                                                   1.5091644275934228,
                                                   1.5422108254079407,
                                                   1.5759808451078865,
                                                   1.6104903319492543,
                                                   1.645755478153965,
                                                   1.681792830507429,
                                                   1.718619298122478,
                                                   1.7562521603732995,
                                                   1.7947090750031072,
                                                   1.8340080864093424,
                                                   1.8741676341103,
                                                   1.9152065613971474,
                                                   1.9571441241754002};

}  // namespace exp64_parts

static inline double exp64(double x) {
  using namespace exp64_parts;
  if (!(x >= kLeast)) return x != x ? x : 0.0;  // NaN, or below the least
  if (x > kMost) return HUGE_VAL;
  const double t = x * k32Log2e;
  const int64_t k = static_cast<int64_t>(t < 0 ? t - 0.5 : t + 0.5);
  const double kd = static_cast<double>(k);
  const double r = (x - kd * kLn2Hi32) - kd * kLn2Lo32;
  const double r2 = r * r;
  const double q = 0.5 + r * kC3 + r2 * (kC4 + r * kC5 + r2 * kC6);
  const double power = kPowers[k & 31];
  const double p = power + power * (r + r2 * q);  // 2^(j/32) e^r
  const int64_t m = (k - (k & 31)) / 32;          // floor(k / 32)
  if (m < -1022) return p * power_of_two(m + 600) * power_of_two(-600);
  if (m > 1023) return p * power_of_two(m - 1) * 2.0;
  return p * power_of_two(m);
}

}  // namespace vornak_model

#endif
