// The L1-penalised estimate of the prepared data at one lam.
#ifndef VORNAK_MODEL_SOLVER_H
#define VORNAK_MODEL_SOLVER_H

#include <cstdint>

#include "prepared.h"

namespace vornak_model {

struct Solution {
  enum Kind {
    kEstimate,   // coef is the estimate, score the penalised score there
    kZero,       // |U(0)| <= lam: coef 0
    kMonotone,   // separation: no finite estimate in `direction`
    kOutOfRange  // the root lies where exp(beta x) leaves float32
  } kind = kZero;
  float coef = 0;
  float score = 0;
  int32_t direction = 0;  // sign of U(0), for kMonotone and kOutOfRange
  float reached = 0;      // kOutOfRange: the last beta with a finite score
  int32_t calls = 0;      // calcsc_ evaluations
};

// 0 when |U(0)| <= lam. Otherwise, with g(t) = sign(U(0)) * (the float32
// penalised score at sign(U(0)) * t): of two adjacent floats t1 < t2 with
// g(t1) > 0 >= g(t2), the one with the smaller |g|, t2 on a tie (so an
// exact 0 is taken, the first of a run of them). Newton steps on the
// float64 moments reach the float64 root; from the float nearest it,
// Newton steps on the float32 score with the float64 slope find a bracket,
// and Illinois steps (bisection in the order of the float bits when they
// stall) close it to adjacent floats.
// `warm` is a starting |beta| for the float64 Newton steps (0: cold).
Solution solve(const Prepared& data, float lam, double warm);

}  // namespace vornak_model

#endif
