// The one place where the model library evaluates the float32 score, and
// the plan by which it does.
#ifndef VORNAK_MODEL_EVALUATE_H
#define VORNAK_MODEL_EVALUATE_H

#include "prepared.h"

namespace vornak_model {

// The last step of preparing `data`: the plan of its score evaluations on
// `pool` (null: one calcsc_ call each), then score0 from one of them.
// Throws VORNAK_E_COVARIATE when the sums overflow float32.
void plan_and_score0(Prepared& data, Pool* pool);

// score0 alone, on the plan data has: s1 and s0 are scratch of ngroup
// floats. Throws as plan_and_score0.
void score0(Prepared& data, float* s1, float* s0);

// The library's penalised score of the prepared data at (beta, lam), with
// the risk-set sums in s1[ngroup] and s0[ngroup] (scratch of the caller):
// bit for bit what calcsc_ gives, on the data's plan. Every score
// evaluation goes through here.
float evaluate(const Prepared& data, float beta, float lam, float* s1,
               float* s0);

}  // namespace vornak_model

#endif
