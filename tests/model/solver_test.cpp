// The solver against its definition, checked on the library's own float32
// score: a brute-force scan of adjacent floats, the choice of bracket end,
// a plain bisection on the sample data, and the calls it takes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model_support.h"
#include "support.h"

namespace vornak_model_test {
namespace {

using vornak::test::bits;
using vornak::test::from_bits;

// g(t) = side * penalised score at side * t.
struct Oriented {
  const vornak_data* data;
  float side, lam;
  float operator()(float t) const { return side * score(data, side * t, lam); }
};

Oriented oriented(const vornak_data* d, float lam) {
  return {d, score(d, 0, 0) > 0 ? 1.0f : -1.0f, lam};
}

// The definition: t1 < t2 adjacent with g(t1) > 0 >= g(t2); of the two the
// one with the smaller |g|, t2 on a tie. Says which end was taken.
enum class End { kLower, kUpper, kNeither };
End which_end(const Oriented& g, float t) {
  const float here = g(t);
  if (here > 0) {
    const float up = g(std::nextafter(t, INFINITY));
    return up <= 0 && std::fabs(here) < std::fabs(up) ? End::kLower
                                                      : End::kNeither;
  }
  const float down_t = std::nextafter(t, 0.0f);
  const float down = g(down_t);
  return (down > 0 || down_t == 0) && std::fabs(here) <= std::fabs(down)
             ? End::kUpper
             : End::kNeither;
}

// Every adjacent pair with a sign change within `radius` keys of t.
std::vector<uint32_t> crossings(const Oriented& g, float t, uint32_t radius) {
  std::vector<uint32_t> found;
  const uint32_t k = bits(t);
  float before = g(from_bits(k - radius));
  for (uint32_t j = k - radius + 1; j <= k + radius; ++j) {
    const float now = g(from_bits(j));
    if (before > 0 && !(now > 0)) found.push_back(j);
    before = now;
  }
  return found;
}

TEST(Solver, MeetsTheDefinitionOnSmallTablesBruteForce) {
  int lower = 0, upper = 0;
  for (unsigned seed = 0; seed < 60; ++seed) {
    const int n = 5 + static_cast<int>(seed % 25);
    const Table t = synthetic(seed, n, seed % 2 ? n : 3, 0.8);
    const Handle h = prepare(t);
    double lambda_max = 0;
    vornak_lambda_max(h.get(), &lambda_max);
    for (double fraction : {0.0, 0.3, 0.95}) {
      vornak_fit f;
      const vornak_status s = vornak_fit_at(h.get(), fraction * lambda_max, &f);
      if (s == VORNAK_NO_ESTIMATE) continue;  // separated small tables
      ASSERT_EQ(s, VORNAK_OK) << vornak_errmsg();
      SCOPED_TRACE(::testing::Message() << "seed " << seed << " lam " << f.lam
                                        << " coef " << f.coef);
      const Oriented g = oriented(h.get(), static_cast<float>(f.lam));
      const float t = g.side * static_cast<float>(f.coef);
      ASSERT_GT(t, 0);
      const End end = which_end(g, t);
      EXPECT_NE(end, End::kNeither);
      lower += end == End::kLower;
      upper += end == End::kUpper;
      // The scan finds the solver's pair among the crossings near it.
      const std::vector<uint32_t> near = crossings(g, t, 64);
      const uint32_t pair_top = bits(t) + (end == End::kLower ? 1 : 0);
      EXPECT_NE(std::find(near.begin(), near.end(), pair_top), near.end());
      EXPECT_EQ(f.score, g.side * g(t));
    }
  }
  // Both ends occur, so the choice between them is exercised.
  EXPECT_GT(lower, 5);
  EXPECT_GT(upper, 5);
}

// On the sample the end matters: g changes sign between t1 and t2 with
// |g(t2)| < |g(t1)|, so the estimate is t2, not the last float where g > 0.
TEST(Solver, TakesTheEndWithTheSmallerScore) {
  const Handle h = prepare(heart());
  const Oriented g = oriented(h.get(), 0);
  const float t2 = static_cast<float>(fit_at(h.get(), 0).coef);
  const float t1 = std::nextafter(t2, 0.0f);
  EXPECT_GT(g(t1), 0);
  EXPECT_LE(g(t2), 0);
  EXPECT_LT(std::fabs(g(t2)), std::fabs(g(t1)));
  EXPECT_EQ(t2, 0.0545191579f);
}

// The bisection the command line used before the model library: double
// from 1/max|x| until g <= 0, then halve the bracket in the order of the
// float bits until adjacent (an exact 0 counts as g <= 0).
float bisection(const Oriented& g, float reach) {
  float lo = 0, f_lo = g.side * score(g.data, 0, 0) - g.lam;
  float hi = 1.0f / reach, f_hi = g(hi);
  while (f_hi > 0) lo = hi, f_lo = f_hi, hi *= 2, f_hi = g(hi);
  while (std::nextafter(lo, hi) != hi) {
    const float mid = from_bits(bits(lo) + (bits(hi) - bits(lo)) / 2);
    const float f_mid = g(mid);
    if (f_mid > 0)
      lo = mid, f_lo = f_mid;
    else
      hi = mid, f_hi = f_mid;
  }
  return lo > 0 && std::fabs(f_lo) < std::fabs(f_hi) ? lo : hi;
}

TEST(Solver, SameBitsAsBisectionOnTheSampleWhereTheCrossingIsUnique) {
  Table t = heart();
  double mean = 0;
  const Handle h = prepare(t);
  vornak_data_x_mean(h.get(), &mean);
  float reach = 0;
  for (double x : t.x) reach = std::fmax(reach, std::fabs(float(x - mean)));
  int compared = 0;
  for (double lam : {0.0, 5.0, 20.0, 40.0, 50.0, 100.0, 130.0, 131.0}) {
    const vornak_fit f = fit_at(h.get(), lam);
    const Oriented g = oriented(h.get(), static_cast<float>(lam));
    const float t = static_cast<float>(f.coef);
    if (crossings(g, t, 256).size() != 1) continue;  // any crossing qualifies
    EXPECT_EQ(t, bisection(g, reach)) << "lam " << lam;
    ++compared;
  }
  EXPECT_GE(compared, 5);
}

// With the covariate read as float32, as the command line read it before,
// the estimates are the bits it printed.
TEST(Solver, TheCommandLinesFormerEstimates) {
  std::vector<float> x32;
  const Handle h = prepare_float32(heart(), x32);
  const struct {
    double lam;
    float coef;
  } former[] = {{0, 0.0545191579f},  {5, 0.0519926324f},  {20, 0.0446442254f},
                {40, 0.0353787951f}, {50, 0.0309678428f}, {150, 0.0f}};
  for (const auto& c : former)
    EXPECT_EQ(static_cast<float>(fit_at(h.get(), c.lam).coef), c.coef) << c.lam;
}

TEST(Solver, FewCallsPerFit) {
  // The benchmark (bench/model_calls) measures larger sets; this keeps the
  // count in check on small ones: median <= 6, max <= 12.
  std::vector<int> calls;
  for (unsigned seed = 0; seed < 20; ++seed) {
    const Handle h = prepare(synthetic(100 + seed, 1000, seed % 2 ? 1000 : 50));
    double lambda_max = 0;
    vornak_lambda_max(h.get(), &lambda_max);
    for (double fraction : {0.0, 0.5})
      calls.push_back(fit_at(h.get(), fraction * lambda_max).calls);
  }
  std::sort(calls.begin(), calls.end());
  EXPECT_LE(calls[calls.size() / 2], 6);
  EXPECT_LE(calls.back(), 12);
}

}  // namespace
}  // namespace vornak_model_test
