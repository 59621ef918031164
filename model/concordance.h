// Harrell's concordance of a risk score with right-censored times.
#ifndef VORNAK_MODEL_CONCORDANCE_H
#define VORNAK_MODEL_CONCORDANCE_H

#include <cstdint>
#include <vector>

#include "vornak_model.h"

namespace vornak_model {

// The concordance of vornak_concordance_strata for validated observations;
// stratum empty for one stratum.
vornak_concordance_result concordance(const std::vector<double>& time,
                                      const std::vector<bool>& event,
                                      const std::vector<double>& risk,
                                      const std::vector<int32_t>& stratum);

// Throws Error on a bad option, n or null pointer, as vornak_concordance
// checks them before its rows.
void check_concordance_arguments(int64_t n, const double* time,
                                 const int32_t* status, const double* risk,
                                 const vornak_options& options);

// vornak_concordance_strata of its raw arguments (strata null: one
// stratum): validated as it validates them (throws Error), missing values as
// options->missing says.
vornak_concordance_result concordance_of(int64_t n, const double* time,
                                         const int32_t* status,
                                         const double* risk,
                                         const int32_t* strata,
                                         const vornak_options& options);

}  // namespace vornak_model

#endif
