#include "fit.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "error.h"
#include "moments.h"
#include "solver.h"

namespace vornak_model {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kZ975 = 1.959963984540054;  // normal quantile at 0.975

// A chi-square statistic with one degree of freedom and its upper p.
vornak_test chi_square1(double statistic) {
  return {statistic, 1.0, std::erfc(std::sqrt(statistic / 2))};
}

// The Wald statistics, exp(coef) and the likelihood-ratio test (lam = 0).
void unpenalised(vornak_fit& f) {
  f.se = 1 / std::sqrt(f.information);
  f.z = f.coef / f.se;
  f.p = std::erfc(std::fabs(f.z) / std::sqrt(2.0));
  f.exp_coef = std::exp(f.coef);
  f.lower95 = f.coef - kZ975 * f.se;
  f.upper95 = f.coef + kZ975 * f.se;
  f.exp_lower95 = std::exp(f.lower95);
  f.exp_upper95 = std::exp(f.upper95);
  // The float32 estimate sits a rounding away from the float64 maximum.
  f.lr_test = chi_square1(std::fmax(0.0, 2 * (f.loglik - f.loglik0)));
}

std::string direction_text(int direction) {
  return direction > 0 ? "+infinity" : "-infinity";
}

// What a fit knows at beta 0: the counts, score0, loglik0 and, where x
// varies, the score test; every other double NaN.
vornak_fit at_zero(const Prepared& data, float lam, const Moments& m0) {
  vornak_fit f = unfitted(lam);
  f.n = data.n;
  f.events = data.events;
  f.dropped = static_cast<int64_t>(data.dropped.size());
  f.strata = data.strata;
  // The float32 score of the scaled covariate, in x's units (exact: the
  // scale is a power of two).
  f.score0 = double(data.score0) * data.x_scale;
  f.loglik0 = m0.loglik;
  if (data.no_variation)
    f.flags = VORNAK_FIT_NO_VARIATION;
  else  // the float64 U(0), consistent with I(0)
    f.score_test = chi_square1(m0.score * m0.score / m0.information);
  return f;
}

// Why the estimate cannot be given in x's units, or disagrees with the
// float64 likelihood.
std::string precision_text(const Prepared& data, const Solution& s) {
  const double root = std::fabs(s.root64);
  if (root > FLT_MAX)
    return "x's values are below float32's precision: the estimate, about " +
           show(s.root64) +
           ", is beyond float32's range; rescale x (multiply it by a power "
           "of ten)";
  if (root != 0 && root < FLT_MIN)
    return "x's values are too large for float32 to hold the estimate: it "
           "is about " +
           show(s.root64) +
           ", below float32's normal range; rescale x (divide it by a power "
           "of ten)";
  return "x's values are below float32's precision: the float32 score's "
         "root disagrees with the float64 likelihood, whose root lies near " +
         show(s.root64) + " (x centred at " + show(data.x_mean) +
         "); rescale or transform x";
}

}  // namespace

vornak_fit unfitted(float lam) {
  vornak_fit f;
  std::memset(&f, 0, sizeof f);  // padding too: fits compare as bytes
  f.lam = lam;
  f.coef = f.score = f.score0 = f.information = kNaN;
  f.exp_coef = f.se = f.z = f.p = kNaN;
  f.lower95 = f.upper95 = f.exp_lower95 = f.exp_upper95 = kNaN;
  f.loglik0 = f.loglik = kNaN;
  f.score_test = f.lr_test = {kNaN, 1.0, kNaN};
  return f;
}

vornak_fit score_test_only(const Prepared& data, float lam) {
  return score_test_only(data, lam, score_test_moments(data));
}

vornak_fit score_test_only(const Prepared& data, float lam, const Moments& m0) {
  vornak_fit f = at_zero(data, lam, m0);
  f.flags |= VORNAK_FIT_SCORE_TEST_ONLY;
  f.lr_test.df = kNaN;  // no likelihood-ratio test without an estimate
  return f;
}

vornak_status fit(const Prepared& data, float lam, vornak_fit* out,
                  std::string* warning) {
  return fit(data, lam, moments(data, 0.0), nullptr, out, warning);
}

vornak_status fit(const Prepared& data, float lam, const Moments& m0,
                  const Moments* pass, vornak_fit* out, std::string* warning) {
  vornak_fit f = at_zero(data, lam, m0);
  if (data.no_variation) {
    f.coef = 0;
    f.score = f.score0;
    f.loglik = f.loglik0;
    *out = f;
    return VORNAK_OK;
  }

  const Solution s = solve(data, lam, m0, pass);
  f.calls = s.calls;
  vornak_status status = VORNAK_OK;
  switch (s.kind) {
    case Solution::kZero:
      f.flags = VORNAK_FIT_ZERO;
      f.coef = 0;
      f.score = f.score0;  // calcsc_ reads no lam at beta 0
      f.information = m0.information;
      f.loglik = f.loglik0;
      break;
    case Solution::kEstimate:
      f.coef = s.coef;
      f.score = s.score;
      f.information = s.at.information;
      f.loglik = s.at.loglik;
      break;
    case Solution::kMonotone:
      f.flags = VORNAK_FIT_MONOTONE;
      f.direction = s.direction;
      status = VORNAK_NO_ESTIMATE;
      *warning =
          "monotone likelihood: no finite estimate; the log partial "
          "likelihood keeps rising as coef goes to " +
          direction_text(s.direction) + " (every event has the " +
          (s.direction > 0 ? "largest" : "smallest") +
          " covariate of its risk set)";
      break;
    case Solution::kSpan:
      *warning =
          "x spans more than float32 can hold at this estimate: near coef " +
          show(s.root64) +
          ", exp(coef * x) over the rows at risk leaves float32's range, so "
          "the float32 score has no root there; transform x (a log scale, "
          "say) or recode extreme values (a sentinel such as 99999) as "
          "missing";
      return VORNAK_E_SPAN;
    case Solution::kPrecision:
      *warning = precision_text(data, s);
      return VORNAK_E_PRECISION;
  }
  if (lam == 0 && status == VORNAK_OK) unpenalised(f);
  *out = f;
  return status;
}

}  // namespace vornak_model
