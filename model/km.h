// Kaplan-Meier estimates of the survival function, by group.
#ifndef VORNAK_MODEL_KM_H
#define VORNAK_MODEL_KM_H

#include <cstdint>
#include <vector>

#include "vornak_model.h"

namespace vornak_model {

// The curves of vornak_km for validated, complete observations.
std::vector<vornak_km_step> kaplan_meier(const std::vector<double>& time,
                                         const std::vector<bool>& event,
                                         const std::vector<int32_t>& group);

// The curves of vornak_km for its raw arguments: validated as vornak_km
// validates them (throws Error), missing values as options->missing says.
std::vector<vornak_km_step> km_curves(int64_t n, const double* time,
                                      const int32_t* status,
                                      const int32_t* group,
                                      const vornak_options& options);

}  // namespace vornak_model

#endif
