#include "residuals.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "error.h"
#include "validation.h"

namespace vornak_model {

// With risk r = exp(beta (x - centre)) and the sums over the risk set at t,
// S0(t) = sum r and S1(t) = sum r (x - centre), the baseline cumulative
// hazard is H(t) = sum over event times s <= t of d(s) / S0(s), and
// A(t) = sum of d(s) S1(s) / S0(s)^2. A row's expected events are r H(t),
// its score residual delta (x - xbar(t)) - r ((x - centre) H(t) - A(t)),
// xbar = S1 / S0 at its own time. Each stratum has its own risk sets and
// baseline hazard. In float64, times in ascending order.
void residuals(int64_t n, const double* time, const int32_t* status,
               const double* x, const int32_t* strata, double beta,
               double centre, const vornak_options& options, double* expected,
               double* score) {
  std::vector<int64_t> kept;
  std::vector<int32_t> event(static_cast<size_t>(n), 0);
  for (int64_t i = 0; i < n; ++i) {
    expected[i] = score[i] = std::numeric_limits<double>::quiet_NaN();
    const char* field = missing_field(time[i], status[i], x[i]);
    if (!field && strata && strata[i] == VORNAK_NA_STRATUM) field = "strata";
    if (field != nullptr) {
      if (options.missing == VORNAK_MISSING_FAIL) fail_missing(field, i);
      continue;
    }
    check_time(time[i], i);
    if (!std::isfinite(x[i]))
      fail(VORNAK_E_COVARIATE, at("x", i) + " is not finite", i);
    event[i] = event_indicator(status, n, options.event, i);
    kept.push_back(i);
  }
  const auto stratum = [&](int64_t i) { return strata ? strata[i] : 0; };
  std::stable_sort(kept.begin(), kept.end(), [&](int64_t a, int64_t b) {
    if (stratum(a) != stratum(b)) return stratum(a) < stratum(b);
    return time[a] < time[b];
  });
  const size_t m = kept.size();
  std::vector<double> risk(m), centred(m), s0(m), s1(m);
  for (size_t k = 0; k < m; ++k) {
    centred[k] = x[kept[k]] - centre;
    risk[k] = std::exp(beta * centred[k]);
  }
  // Sums over the rows of the stratum at or after each row's time, read at
  // the first row of that time.
  double sum0 = 0, sum1 = 0;
  for (size_t k = m; k > 0; --k) {
    if (k == m || stratum(kept[k]) != stratum(kept[k - 1])) sum0 = sum1 = 0;
    sum0 += risk[k - 1];
    sum1 += risk[k - 1] * centred[k - 1];
    s0[k - 1] = sum0;
    s1[k - 1] = sum1;
  }
  double hazard = 0, weighted = 0;
  for (size_t begin = 0; begin < m;) {
    if (begin == 0 || stratum(kept[begin]) != stratum(kept[begin - 1]))
      hazard = weighted = 0;
    size_t end = begin;
    double deaths = 0;
    while (end < m && time[kept[end]] == time[kept[begin]] &&
           stratum(kept[end]) == stratum(kept[begin]))
      deaths += event[kept[end++]];
    const double xbar = s1[begin] / s0[begin];
    hazard += deaths / s0[begin];
    weighted += deaths * s1[begin] / (s0[begin] * s0[begin]);
    for (size_t k = begin; k < end; ++k) {
      const int64_t i = kept[k];
      expected[i] = risk[k] * hazard;
      score[i] = event[i] * (centred[k] - xbar) -
                 risk[k] * (centred[k] * hazard - weighted);
    }
    begin = end;
  }
}

}  // namespace vornak_model
