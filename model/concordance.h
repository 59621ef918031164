// Harrell's concordance of a risk score with right-censored times.
#ifndef VORNAK_MODEL_CONCORDANCE_H
#define VORNAK_MODEL_CONCORDANCE_H

#include <cstdint>
#include <vector>

#include "vornak_model.h"

namespace vornak_model {

// The concordance of vornak_concordance for validated observations.
vornak_concordance_result concordance(const std::vector<double>& time,
                                      const std::vector<bool>& event,
                                      const std::vector<double>& risk);

}  // namespace vornak_model

#endif
