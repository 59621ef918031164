// The command line prints numbers as printf's %.6g, %.9g and %.17g print
// them in the C locale: its faster printing must give the same text for
// every double, the edges of the range, halfway cases and random bits.
#include "number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace vornak_cli {
namespace {

TEST(Printed, AsPrintfPrints) {
  using limits = std::numeric_limits<double>;
  std::vector<double> values = {0.0,
                                -0.0,
                                1.0,
                                -1.5,
                                0.5,
                                2.5,
                                9.5,
                                99.5,
                                999999.5,
                                0.1,
                                1e22,
                                1e23,
                                123456789.0,
                                1234567.5,
                                0.000123456789,
                                9.999995e-5,
                                limits::max(),
                                limits::min(),
                                limits::denorm_min(),
                                -limits::denorm_min(),
                                limits::infinity(),
                                -limits::infinity()};
  std::mt19937_64 rng(3);
  std::normal_distribution<double> normal;
  for (int k = 0; k < 20000; ++k) {
    const uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isnan(v)) values.push_back(v);
    values.push_back(normal(rng) *
                     std::pow(10.0, static_cast<int>(rng() % 41) - 20));
    // Values halfway between two printed ones at 6 digits.
    values.push_back((static_cast<double>(rng() % 2000000) + 0.5) *
                     std::pow(10.0, static_cast<int>(rng() % 9) - 7));
  }
  for (const int digits : {6, 9, 17})
    for (const double v : values) {
      char want[64];
      std::snprintf(want, sizeof want, "%.*g", digits, v);
      ASSERT_EQ(printed(v, digits), want) << digits << " digits";
    }
}

}  // namespace
}  // namespace vornak_cli
