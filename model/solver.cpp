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

// The step d that solves the third-order model of the score at m,
// h - I d - a d^2 - b d^3 = 0 (h the penalised score, oriented by side):
// Newton steps on the cubic from Newton's step on the score. Newton's step
// itself where the cubic turns before its root.
double model_step(const Moments& m, int side, double h, bool* cubic) {
  const double newton = h / m.information;
  const double a = side * m.skew / 2, b = m.kurtosis / 6;
  double d = newton;
  for (int i = 0; i < 8; ++i) {
    const double f = h - d * (m.information + d * (a + d * b));
    const double slope = m.information + d * (2 * a + 3 * d * b);
    if (!(slope > 0)) return newton;  // *cubic stays false
    const double next = d + f / slope;
    if (next == d) break;
    d = next;
  }
  *cubic = std::isfinite(d) && d * newton > 0;
  return *cubic ? d : newton;
}

// The root of h(t) = side * U(side * t) - lam over t >= 0, in float64 and
// x's units, from the moments at 0: steps on the third-order
// model of each pass inside a bracket, bisecting when a step leaves it. A
// step below 1e-4 / max|x| leaves an error far below a float32 rounding, so
// no pass confirms it; `last` is the last pass made. Past
// |beta| * max|z| = 104 (z the scaled covariate) every float32 score is
// NaN, so the search stops there.
double float64_root(const Prepared& data, int side, double lam,
                    const Moments& at_zero, Moments* last,
                    const Moments* given = nullptr, double* wanted = nullptr) {
  const double reach = double(data.reach) * data.x_scale;
  const double limit = 104.0 / reach;
  double lo = 0, hi = std::numeric_limits<double>::infinity();
  double t = 0;
  Moments& m = *last;
  m = at_zero;
  for (int step = 0; step < 200; ++step) {
    const double h = side * m.score - lam;
    if (h == 0) return t;
    (h > 0 ? lo : hi) = t;
    if (lo >= limit) return lo;
    bool cubic = false;
    double next = t + model_step(m, side, h, &cubic);
    if (!(next > lo && next < hi)) {
      cubic = false;
      next = std::isinf(hi) ? std::max(2 * t, 1 / reach) : lo + (hi - lo) / 2;
    }
    const double change = std::fabs(next - t);
    if (next == lo || next == hi || (cubic && change * reach <= 1e-4) ||
        change <= 1e-13 * next)
      return next;
    t = next;
    if (wanted) {  // the first pass is asked for, not made
      *wanted = side * t;
      return t;
    }
    m = given && given->beta == side * t ? *given : moments(data, side * t);
  }
  return t;
}

// The moments at beta: from `last` by its Taylor model where beta is that
// close (|beta - last.beta| max|x| <= 1e-4, so the model's error is below
// a double's rounding of the statistics), else one more pass.
Moments moments_near(const Prepared& data, double beta, const Moments& last) {
  const double h = beta - last.beta;
  if (std::fabs(h) * double(data.reach) * data.x_scale <= 1e-4)
    return last.at(h);
  return moments(data, beta);
}

// Whether the float64 penalised score at m, |U64 - lam sign|, lies within
// kAgreement standard errors of 0.
bool agrees(const Moments& m, double penalised) {
  return std::fabs(penalised) <= kAgreement * std::sqrt(m.information);
}

}  // namespace

double first_pass(const Prepared& data, float lam, const Moments& at_zero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const float u0 = data.score0;
  // solve's cases without a pass.
  if (data.no_variation ||
      !(std::fabs(double(u0)) > double(lam) / data.x_scale))
    return nan;
  if (lam == 0 && (data.separated_rising || data.separated_falling)) return nan;
  Moments last;
  double wanted = nan;
  float64_root(data, u0 > 0 ? 1 : -1, lam, at_zero, &last, nullptr, &wanted);
  return wanted;
}

Solution solve(const Prepared& data, float lam, const Moments& at_zero,
               const Moments* pass) {
  Solution s;
  const double scale = data.x_scale;
  const float u0 = data.score0;
  // The estimate is 0 where the float32 score says so, and the float64
  // likelihood agrees.
  if (!(std::fabs(double(u0)) > double(lam) / scale)) {
    s.at = at_zero;
    const double excess = std::fmax(0.0, std::fabs(at_zero.score) - lam);
    if (!agrees(at_zero, excess)) {
      s.kind = Solution::kPrecision;
      s.root64 = std::copysign(excess, at_zero.score) / at_zero.information;
    }
    return s;  // kZero
  }
  const int side = u0 > 0 ? 1 : -1;
  const float fside = static_cast<float>(side);
  if (lam == 0 && (data.separated_rising || data.separated_falling)) {
    s.kind = Solution::kMonotone;
    s.direction = data.separated_rising ? 1 : -1;
    return s;
  }
  const float lam_z = static_cast<float>(double(lam) / scale);

  // g(t) = side * (penalised score at side * t): positive just above 0.
  std::vector<float> s1(data.ngroup), s0(data.ngroup);
  const auto g = [&](Key k) {
    ++s.calls;
    return fside *
           evaluate(data, fside * value_of(k), lam_z, s1.data(), s0.data());
  };

  Moments last;
  s.root64 = side * float64_root(data, side, lam, at_zero, &last, pass);

  const float start = static_cast<float>(std::fabs(s.root64) * scale);
  const double slope =
      moments_near(data, side * double(start) / scale, last).information /
      (scale * scale);
  // Steps aim where g is half its quantum near 0, one ulp of lam: the
  // first float where g rounds to 0 or below lies about there.
  const double aim =
      lam_z > 0 ? 0.5 * (std::nextafter(lam_z, FLT_MAX) - lam_z) : 0;
  // lo: g > 0 there (key 0 stands for 0+, valued as U(0) less lam, and is
  // never the answer); hi: g <= 0 or NaN there, once known.
  Key lo = 0, hi = 0;
  float g_lo = fside * u0 - lam_z, g_hi = 0;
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
  // Where the float64 slope puts the float32 root within a few floats of
  // the first probe, the float32 rounding moves it by about one: the float
  // below that point is probed, then its neighbour on the side its sign
  // points to.
  const Key first = next;
  int planned = 0;  // probes left of that plan
  for (;;) {
    const float gk = g(next);
    const Key probed = next;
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
    if (probed == first && std::isfinite(gk) && first < kMaxKey) {
      const double ulp = double(value_of(first + 1)) - value_of(first);
      const double offset = (double(gk) - aim) / slope / ulp;
      if (std::fabs(offset) < 3) {
        planned = 1;
        const int64_t j = int64_t(first) + int64_t(std::floor(offset));
        next = Key(std::clamp<int64_t>(j == int64_t(first) ? j + end : j, 0,
                                       int64_t(kMaxKey)));
        if (next > lo && (!hi_found || next < hi)) continue;
      }
    } else if (planned > 0) {
      planned = 0;
      next =
          Key(std::clamp<int64_t>(int64_t(probed) + end, 0, int64_t(kMaxKey)));
      if (next > lo && (!hi_found || next < hi)) continue;
    }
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
  // A true sign change needs both ends finite (key 0 stands for U(0)).
  if (!hi_found || !std::isfinite(g_hi) || !std::isfinite(g_lo)) {
    s.kind = Solution::kSpan;
    return s;
  }
  const bool take_lo = lo_found && std::fabs(g_lo) < std::fabs(g_hi);
  const float t = value_of(take_lo ? lo : hi);
  const double coef = side * double(t) / scale;
  if (!(std::fabs(coef) >= FLT_MIN && std::fabs(coef) <= FLT_MAX)) {
    s.kind = Solution::kPrecision;
    return s;
  }
  s.coef = static_cast<float>(coef);
  s.score = side * double(take_lo ? g_lo : g_hi) * scale;
  s.at = moments_near(data, coef, last);
  if (!agrees(s.at, s.at.score - side * double(lam))) {
    // exp(t z) over the rows at risk, past float32's normal range: the
    // float32 score there is the rounding of sums that lost their terms.
    const double exponent = double(t) * (data.high - data.low);
    s.kind = exponent > 80 ? Solution::kSpan : Solution::kPrecision;
    return s;
  }
  s.kind = Solution::kEstimate;
  return s;
}

}  // namespace vornak_model
