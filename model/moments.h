// Float64 risk-set moments of the prepared data: the log partial likelihood
// (Breslow), its score and the observed information at one beta.
#ifndef VORNAK_MODEL_MOMENTS_H
#define VORNAK_MODEL_MOMENTS_H

#include "prepared.h"

namespace vornak_model {

struct Moments {
  double loglik = 0;
  double score = 0;        // U(beta) = dloglik/dbeta
  double information = 0;  // I(beta) = -d2loglik/dbeta2
};

// One pass from the last observation up. Each risk set keeps its weighted
// mean and the weighted sum of squared deviations from it (a one-pass
// update, so S2/S0 - (S1/S0)^2 is never formed by subtraction), and weights
// exp(beta x - m) with m the largest beta x seen so far, rescaled when m
// grows, so nothing overflows. O(n).
Moments moments(const Prepared& data, double beta);

}  // namespace vornak_model

#endif
