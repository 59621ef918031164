/*
 * Sorts and centres a copy of the observations, has the library build its group table and event
 * sums once, and then evaluates the penalised score for any beta and lam from those. The estimate
 * is found by calling that score repeatedly, first to bracket its root and then to bisect. Each
 * score call writes the shared scratch arrays s0_ and s1_, so calls on one Model must not overlap
 * between threads.
 */
#include "model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <string>

#include "number.h"
#include "vornak.h"

namespace vornak_cli {
namespace {

// The float halfway between two non-negative floats in the order of their
// bit patterns, so that bisection reaches adjacent floats within 32 steps.
float bit_midpoint(float lo, float hi) {
  // Needs lo <= hi, or b - a wraps around. For 0 and 1 the patterns are 0 and 0x3F800000; the
  // middle, 0x1FC00000, is 1.5 * 2^-64, far below the arithmetic mean.
  uint32_t a, b;
  std::memcpy(&a, &lo, sizeof a);
  std::memcpy(&b, &hi, sizeof b);
  const uint32_t m = a + (b - a) / 2;
  float mid;
  std::memcpy(&mid, &m, sizeof mid);
  return mid;
}

}  // namespace

Model::Model(const Observations& obs)
    : n_(static_cast<int32_t>(obs.time.size())) {
  // Sorts indices, not rows, so obs stays as it was.
  std::vector<std::size_t> order(obs.time.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) {
                     if (obs.time[a] != obs.time[b])
                       return obs.time[a] < obs.time[b];
                     return obs.status[a] > obs.status[b];
                   });

  double sum = 0;
  for (float v : obs.x) sum += v;
  x_mean_ = sum / n_;

  std::vector<float> time(n_);
  std::vector<int32_t> status(n_);
  x_.resize(n_);
  for (int32_t k = 0; k < n_; ++k) {
    const std::size_t from = order[k];
    time[k] = obs.time[from];
    status[k] = obs.status[from];
    // Subtracts in double and rounds once, so the mean is not rounded to float first.
    x_[k] = static_cast<float>(static_cast<double>(obs.x[from]) - x_mean_);
    x_reach_ = std::max(x_reach_, std::fabs(x_[k]));
    // Counts events by adding codes, which holds for statuses of 0 and 1.
    events_ += status[k];
  }

  istart_.resize(n_);
  nevent_.resize(n_);
  sxe_.resize(n_);
  s0_.resize(n_);
  s1_.resize(n_);
  std::vector<float> gtime(n_);
  // Has to run before calcsx_, which takes the ngroup_ and istart_ filled here.
  initcx_(&n_, time.data(), &ngroup_, status.data(), istart_.data(),
          nevent_.data(), gtime.data());
  calcsx_(&n_, x_.data(), &ngroup_, istart_.data(), status.data(), sxe_.data());
}

float Model::score(float beta, float lam) const {
  float result = 0;
  calcsc_(&beta, &lam, &n_, x_.data(), sxe_.data(), istart_.data(), &ngroup_,
          nevent_.data(), nullptr, &result, s1_.data(), s0_.data());
  return result;
}

float Model::estimate(float lam) const {
  const float at_zero = score(0.0f, 0.0f);
  // Equality gives 0 too: a score of 2 at lam 2 does not leave zero.
  if (!(std::fabs(at_zero) > lam)) return 0.0f;
  const float side = at_zero > 0 ? 1.0f : -1.0f;
  // f(t) is the penalised score at beta = side * t, oriented so that it is
  // positive just above t = 0 and falls with t.
  const auto f = [&](float t) { return side * score(side * t, lam); };

  // Bracket: double t from |beta| * max|x| = 1 until f is no longer positive.
  float lo = 0, f_lo = side * at_zero - lam;
  // A largest |x| of 4 tries t = 0.25, 0.5, 1 and so on, lo trailing one step behind.
  float hi = 1.0f / x_reach_, f_hi = f(hi);
  while (f_hi > 0 && std::isfinite(hi)) {
    lo = hi;
    f_lo = f_hi;
    hi *= 2;
    f_hi = f(hi);
  }
  // Written as a negation so that a NaN, which also ends the loop, lands here.
  if (!(f_hi <= 0))
    throw NoEstimate("no finite estimate at lam " + number(lam) +
                     ": the penalised score keeps its sign from beta 0 to " +
                     number(side * lo) +
                     " and beyond that exp(beta * x) leaves the float32 range");
  if (f_hi == 0) return side * hi;

  // Throughout, f is positive at lo and hi stays above lo; it ends when no float lies between
  // them.
  while (std::nextafter(lo, hi) != hi) {
    const float mid = bit_midpoint(lo, hi);
    const float f_mid = f(mid);
    if (f_mid == 0) return side * mid;
    if (f_mid > 0) {
      lo = mid;
      f_lo = f_mid;
    } else {
      hi = mid;
      f_hi = f_mid;
    }
  }
  // Takes the end with the smaller |f|, hi on a tie, but never lo = 0.
  const bool take_lo = lo > 0 && std::fabs(f_lo) < std::fabs(f_hi);
  return side * (take_lo ? lo : hi);
}

}  // namespace vornak_cli
