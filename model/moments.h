// Float64 risk-set moments of the prepared data: the log partial likelihood
// (Breslow), its score and the observed information at one beta, and the
// information's first two derivatives, so that one pass gives a third-order
// model of the score around beta.
#ifndef VORNAK_MODEL_MOMENTS_H
#define VORNAK_MODEL_MOMENTS_H

#include "prepared.h"

namespace vornak_model {

struct Moments {
  double beta = 0;  // where these were evaluated (x's units)
  double loglik = 0;
  double score = 0;        // U(beta) = dloglik/dbeta
  double information = 0;  // I(beta) = -d2loglik/dbeta2
  // dI/dbeta and d2I/dbeta2: sums over groups of d times the third and
  // fourth cumulants of x in the risk set (weights exp(beta x)).
  double skew = 0, kurtosis = 0;

  // The moments at beta + h from these by Taylor's formula: loglik to h^4,
  // the score to h^3, the information to h^2.
  Moments at(double h) const;
};

// The float64 loglik at beta 0, -sum over groups of d log(count at risk),
// to the bits of the weighted pass at beta 0: it depends on the rows and
// their groups alone, so it is taken once per timeline (Prepared::
// loglik_zero, which the passes at beta 0 return).
double loglik_at_zero(const Groups& groups, const int32_t* nevent);

// One pass from the last observation up. Each risk set keeps its weighted
// mean and the weighted sums of the deviations' powers 2 to 4 (one-pass
// pairwise updates, so S2/S0 - (S1/S0)^2 is never formed by subtraction),
// and weights exp(beta x - m) with m the largest beta x seen so far,
// rescaled when m grows, so nothing overflows. O(n).
// At beta 0 (where every weight is 1) without the exponentials, to the
// same bits.
Moments moments(const Prepared& data, double beta);

// moments() of `lanes` covariates at once, on the rows and tables of
// `data`: lane l's x64, sxe64 and beta are x64[l], sxe64[l] and beta[l].
// Their passes run side by side, each with the bits it has alone.
void moments(const Prepared& data, const double* const* x64,
             const double* const* sxe64, const double* beta, int lanes,
             Moments* out);

// The pass above with the exponentials at any beta, 0 included (the tests
// hold the beta 0 path to it).
Moments weighted_moments(const Prepared& data, double beta);

// At beta 0, the loglik, score and information alone (skew and kurtosis
// 0): what the score test needs.
Moments score_test_moments(const Prepared& data);

// score_test_moments of `lanes` covariates at once, on the rows and tables
// of `data`: lane l's x64 and sxe64 are x64[l] and sxe64[l]. Their passes
// run side by side, each with the bits it has alone.
void score_test_moments(const Prepared& data, const double* const* x64,
                        const double* const* sxe64, int lanes, Moments* out);

}  // namespace vornak_model

#endif
