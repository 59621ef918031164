// The L1-penalised estimate of the prepared data at one lam.
#ifndef VORNAK_MODEL_SOLVER_H
#define VORNAK_MODEL_SOLVER_H

#include <cstdint>

#include "moments.h"
#include "prepared.h"

namespace vornak_model {

struct Solution {
  enum Kind {
    kEstimate,  // coef is the estimate, score the penalised score there
    kZero,      // |U(0)| <= lam: coef 0
    kMonotone,  // separation at lam 0: no finite estimate in `direction`
    kSpan,      // near the root exp(beta x) leaves float32 over the rows
                // at risk: the float32 score has no root there
    kPrecision  // the root is no float32 value in x's units, or the
                // float32 root disagrees with the float64 likelihood
  } kind = kZero;
  float coef = 0;         // in x's units
  double score = 0;       // the float32 penalised score at coef, x's units
  int32_t direction = 0;  // kMonotone: +1 rising as coef -> +inf, else -1
  double root64 = 0;      // the float64 root, x's units (kSpan, kPrecision)
  Moments at;             // the float64 moments at coef (kEstimate, kZero)
  int32_t calls = 0;      // calcsc_ evaluations
};

// The float64 penalised score at the estimate against its information: an
// estimate is taken only where |U64(coef) - lam sign(coef)| is at most
// kAgreement sqrt(I64(coef)) (for an estimate of 0, |U64(0)| - lam with
// I64(0)): the float64 root lies within that many standard errors. The
// float32 root lies far closer wherever the float32 score is sound (its
// rounding moves the root by a few hundredths of a standard error at
// n = 300,000, less at smaller n: bench/model_calls, the likelihood test);
// beyond it the reported statistics would not belong to the estimate.
constexpr double kAgreement = 0.05;

// 0 when |U(0)| <= lam. Otherwise, with g(t) = sign(U(0)) * (the float32
// penalised score of the scaled covariate z = x / x_scale at
// sign(U(0)) * t, with penalty lam / x_scale): of two adjacent floats
// t1 < t2 with g(t1) > 0 >= g(t2), both finite, the one with the smaller
// |g|, t2 on a tie (so an exact 0 is taken, the first of a run of them),
// divided by x_scale (exact: a power of two). Steps on the third-order
// model of the float64 moments reach the float64 root (Solution::at comes
// from the last pass by Taylor's formula where coef is that close); from
// the float nearest it, Newton steps
// on the float32 score with the float64 slope find a bracket (first the
// float below the point the slope predicts and its neighbour on the side
// its sign points to, where that point lies within 3 floats), and Illinois
// steps (bisection in the order of the float bits when they stall) close
// it to adjacent floats. The result is checked against the float64
// likelihood (kAgreement). `at_zero` is the float64 moments at 0, where
// the float64 steps start: every fit at lam takes the same steps, so a fit
// on a path has the bits of the fit alone, statistics included.
// `pass`, when given, is the float64 moments at some beta, used where the
// steps ask for that beta's pass instead of making it (the same bits).
Solution solve(const Prepared& data, float lam, const Moments& at_zero,
               const Moments* pass = nullptr);

// The beta of the first pass that solve(data, lam, at_zero) makes, NaN if
// it makes none: so that a screen can make the first passes of several
// covariates side by side (moments.h) and hand each to its solve.
double first_pass(const Prepared& data, float lam, const Moments& at_zero);

}  // namespace vornak_model

#endif
