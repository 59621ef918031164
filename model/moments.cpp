/*
 * Evaluates the moments by handing raw pointers from the prepared data to whichever target
 * best_passes() picked for this process. The single-covariate functions are one-lane calls of the
 * same passes that serve several lanes. Extrapolation to a nearby beta and the loglik at beta 0
 * are computed here without running a pass.
 */
#include "moments.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "exp64.h"
#include "lanes.h"
#include "log64.h"
#include "passes.h"

namespace vornak_model {

// The copy carries kurtosis over unchanged, as no higher derivative is held. Information is minus
// the second derivative, hence the subtractions. With score 2, information 4, skew and kurtosis 0,
// h = 0.5 gives score 0 and a loglik higher by 0.5.
Moments Moments::at(double h) const {
  Moments m = *this;
  m.beta = beta + h;
  m.loglik =
      loglik +
      h * (score - h * (information / 2 + h * (skew / 6 + h * kurtosis / 24)));
  m.score = score - h * (information + h * (skew / 2 + h * kurtosis / 6));
  m.information = information + h * (skew + h * kurtosis / 2);
  m.skew = skew + h * kurtosis;
  return m;
}

// The passes in the baseline instruction set: the plain loops, which the
// vector targets match bit for bit.
namespace baseline {
namespace {
constexpr int kWidest = 4;
template <int n>
using Lanes = PlainLanes<n>;
void exp_many(const double* v, double* e, int count) {
  for (int i = 0; i < count; ++i) e[i] = exp64(v[i]);
}
}  // namespace
#include "passes.inc"
}  // namespace baseline

double loglik_at_zero(const Groups& groups, const int32_t* nevent) {
  // The weighted pass's product at beta 0, in its order.
  baseline::Product product;
  for (int32_t s = groups.strata - 1; s >= 0; --s) {
    // Risk sets stop at their own stratum's end. As istart is 1-based, end 10 and istart 4 leave 7
    // rows at risk.
    const int32_t end = groups.stratum_row[s + 1];
    for (int32_t g = groups.stratum_group[s + 1] - 1;
         g >= groups.stratum_group[s]; --g)
      product.multiply(double(end - (groups.istart[g] - 1)), nevent[g]);
  }
  // Subtracting from 0.0 keeps a zero log at +0, where negating it would give -0.
  return 0.0 - product.log();  // the pass's +0 less the log
}

Moments weighted_moments(const Prepared& data, double beta) {
  const double* x64 = data.x64.data();
  const double* sxe64 = data.sxe64.data();
  Moments m;
  // The addresses of the local pointers serve as arrays of one lane.
  best_passes().weighted(pass_tables(data), &x64, &sxe64, &beta, 1, &m);
  return m;
}

Moments moments(const Prepared& data, double beta) {
  const double* x64 = data.x64.data();
  const double* sxe64 = data.sxe64.data();
  Moments m;
  best_passes().moments(pass_tables(data), &x64, &sxe64, &beta, 1, &m);
  return m;
}

void moments(const Prepared& data, const double* const* x64,
             const double* const* sxe64, const double* beta, int lanes,
             Moments* out) {
  best_passes().moments(pass_tables(data), x64, sxe64, beta, lanes, out);
}

Moments score_test_moments(const Prepared& data) {
  const double* x64 = data.x64.data();
  const double* sxe64 = data.sxe64.data();
  Moments m;
  best_passes().score_tests(pass_tables(data), &x64, &sxe64, 1, &m);
  return m;
}

void score_test_moments(const Prepared& data, const double* const* x64,
                        const double* const* sxe64, int lanes, Moments* out) {
  best_passes().score_tests(pass_tables(data), x64, sxe64, lanes, out);
}

}  // namespace vornak_model
