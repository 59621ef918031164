// The one place where the model library evaluates the float32 score.
#ifndef VORNAK_MODEL_EVALUATE_H
#define VORNAK_MODEL_EVALUATE_H

#include "prepared.h"

namespace vornak_model {

// The library's penalised score of the prepared data at (beta, lam), with
// the risk-set sums in s1[ngroup] and s0[ngroup] (scratch of the caller):
// bit for bit what calcsc_ gives. Every score evaluation goes through here.
float evaluate(const Prepared& data, float beta, float lam, float* s1,
               float* s0);

}  // namespace vornak_model

#endif
