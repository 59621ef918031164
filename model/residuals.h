// The Breslow estimate of a fitted model's baseline hazard, read at each
// observation: the expected events and the score residuals.
#ifndef VORNAK_MODEL_RESIDUALS_H
#define VORNAK_MODEL_RESIDUALS_H

#include <cstdint>

#include "vornak_model.h"

namespace vornak_model {

// vornak_residuals_strata after its argument checks (strata null: one
// stratum).
void residuals(int64_t n, const double* time, const int32_t* status,
               const double* x, const int32_t* strata, double beta,
               double centre, const vornak_options& options, double* expected,
               double* score);

}  // namespace vornak_model

#endif
