#include "solver.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "evaluate.h"
#include "moments.h"

namespace vornak_model {
namespace {

// Non-negative floats in the order of their bit patterns: adjacent floats
// have adjacent keys.
using Key = uint32_t;
constexpr Key kMaxKey = 0x7f7fffffu;  // FLT_MAX

Key key_of(float t) {
  Key k;
  std::memcpy(&k, &t, sizeof k);
  return k;
}

float value_of(Key k) {
  float t;
  std::memcpy(&t, &k, sizeof t);
  return t;
}

// The key of the float nearest a double, clamped to 0 .. kMaxKey.
Key key_near(double t) {
  if (!(t > 0)) return 0;
  if (t >= FLT_MAX) return kMaxKey;
  return key_of(static_cast<float>(t));
}

// The root of h(t) = side * U(side * t) - lam over t >= 0, in float64:
// Newton steps inside a bracket, bisecting when a step leaves it. Past
// |beta| * max|x| = 104 every float32 score is NaN, so the search stops
// there.
double float64_root(const Prepared& data, int side, double lam, double warm) {
  const double limit = 104.0 / data.reach;
  double lo = 0, hi = std::numeric_limits<double>::infinity();
  double t = warm > 0 && warm < limit ? warm : 0;
  for (int step = 0; step < 200; ++step) {
    const Moments m = moments(data, side * t);
    const double h = side * m.score - lam;
    if (h == 0) return t;
    (h > 0 ? lo : hi) = t;
    if (lo >= limit) return lo;
    double next = t + h / m.information;
    if (!(next > lo && next < hi))
      next = std::isinf(hi) ? std::max(2 * t, 1 / double(data.reach))
                            : lo + (hi - lo) / 2;
    if (next == lo || next == hi || std::fabs(next - t) <= 1e-13 * next)
      return next;
    t = next;
  }
  return t;
}

}  // namespace

Solution solve(const Prepared& data, float lam, double warm) {
  Solution s;
  const float u0 = data.score0;
  if (!(std::fabs(u0) > lam)) return s;  // kZero
  const int side = u0 > 0 ? 1 : -1;
  const float fside = static_cast<float>(side);
  s.direction = side;
  if (lam == 0 && (side > 0 ? data.separated_rising : data.separated_falling)) {
    s.kind = Solution::kMonotone;
    return s;
  }

  // g(t) = side * (penalised score at side * t): positive just above 0.
  std::vector<float> s1(data.ngroup), s0(data.ngroup);
  const auto g = [&](Key k) {
    ++s.calls;
    return fside *
           evaluate(data, fside * value_of(k), lam, s1.data(), s0.data());
  };

  // From here on everything depends on the float nearest the float64 root
  // alone, so a warm start changes nothing but the float64 steps.
  const float start = static_cast<float>(float64_root(data, side, lam, warm));
  const double slope = moments(data, side * double(start)).information;
  // Steps aim where g is half its quantum near 0, one ulp of lam: the
  // first float where g rounds to 0 or below lies about there.
  const double aim = lam > 0 ? 0.5 * (std::nextafter(lam, FLT_MAX) - lam) : 0;

  // lo: g > 0 there (key 0 stands for 0+, valued as U(0) less lam, and is
  // never the answer); hi: g <= 0 or NaN there, once known.
  Key lo = 0, hi = 0;
  float g_lo = fside * u0 - lam, g_hi = 0;
  bool lo_found = false, hi_found = false;
  Key min_step = 1;  // of the Newton steps before the bracket, doubling
  // Inside the bracket: Illinois steps, which halve the weight of an end
  // that stays while the other moves twice, and bisection when three steps
  // have not halved the bracket.
  double weight_lo = 0, weight_hi = 0;
  int last_end = 0;
  Key widths[3] = {0, 0, 0};
  int steps = 0;
  Key next = std::max<Key>(key_near(start - aim / slope), 1);
  for (;;) {
    const float gk = g(next);
    // An exact 0 counts as the far side, so that where the score is 0 on a
    // run of floats the first of them is taken; so does a score that is not
    // finite (a risk-set sum overflowed: beyond the range).
    const int end = gk > 0 ? 1 : -1;
    const bool bracketed = lo_found && hi_found;
    if (end > 0) {
      lo = next, g_lo = gk, lo_found = true;
      weight_lo = g_lo - aim > 0 ? g_lo - aim : 0.5 * g_lo;
      if (bracketed && last_end > 0) weight_hi *= 0.5;
    } else {
      hi = next, g_hi = gk, hi_found = true;
      weight_hi = g_hi - aim;
      if (bracketed && last_end < 0) weight_lo *= 0.5;
    }
    last_end = end;
    if (hi_found && hi - lo <= 1) break;
    if (!hi_found) {  // Newton steps up, at least min_step keys
      if (lo == kMaxKey) break;
      const Key newton = key_near(value_of(lo) + (g_lo - aim) / slope);
      const Key least = lo + std::min(min_step, kMaxKey - lo);
      next = std::max(newton, least);
      min_step = std::min<Key>(min_step * 2, kMaxKey);
      continue;
    }
    if (!lo_found) {  // Newton steps down, at least min_step keys
      const Key newton = !std::isfinite(g_hi)
                             ? key_near(value_of(hi) / 2.0)
                             : key_near(value_of(hi) + (g_hi - aim) / slope);
      const Key most = hi - std::min(min_step, hi - lo - 1);
      next = std::max<Key>(std::min(newton, most), lo + 1);
      min_step = std::min<Key>(min_step * 2, kMaxKey);
      continue;
    }
    const Key width = hi - lo;
    const bool stalled = steps >= 3 && width > widths[steps % 3] / 2;
    widths[steps++ % 3] = width;
    if (stalled || !std::isfinite(g_hi)) {  // bisect the keys
      next = lo + width / 2;
    } else {
      const double a = value_of(lo), b = value_of(hi);
      const double at = a + (b - a) * (weight_lo / (weight_lo - weight_hi));
      next = std::min(std::max(key_near(at), lo + 1), hi - 1);
    }
  }
  if (!hi_found || !std::isfinite(g_hi)) {
    s.kind = Solution::kOutOfRange;
    s.reached = fside * value_of(lo);
    return s;
  }
  const bool take_lo = lo_found && std::fabs(g_lo) < std::fabs(g_hi);
  s.kind = Solution::kEstimate;
  s.coef = fside * value_of(take_lo ? lo : hi);
  s.score = fside * (take_lo ? g_lo : g_hi);
  return s;
}

}  // namespace vornak_model
