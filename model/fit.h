// One fit at one lam: the solver's estimate and the float64 statistics.
#ifndef VORNAK_MODEL_FIT_H
#define VORNAK_MODEL_FIT_H

#include <string>

#include "moments.h"
#include "prepared.h"

namespace vornak_model {

// Fills *out at lam (finite, >= 0, a float32 value). Returns VORNAK_OK, or
// VORNAK_NO_ESTIMATE with *warning saying why; or, writing nothing,
// VORNAK_E_SPAN or VORNAK_E_PRECISION with *warning the message.
vornak_status fit(const Prepared& data, float lam, vornak_fit* out,
                  std::string* warning);

// fit() given the float64 moments at 0 and, optionally, those of the
// solver's first pass (first_pass in solver.h), made for several
// covariates side by side: the same bits.
vornak_status fit(const Prepared& data, float lam, const Moments& m0,
                  const Moments* pass, vornak_fit* out, std::string* warning);

// A fit with nothing computed: lam, every other double NaN (the tests' df
// 1), the integers 0, the padding zeroed (fits compare as bytes).
vornak_fit unfitted(float lam);

// The fields a fit defines at beta 0 (counts, score0, loglik0, the score
// test), flagged VORNAK_FIT_SCORE_TEST_ONLY, with no estimate sought: one
// pass of the float64 moments and no calcsc_ call (score0 is the data's).
vornak_fit score_test_only(const Prepared& data, float lam);

// The same from the moments at beta 0 that score_test_moments gives.
vornak_fit score_test_only(const Prepared& data, float lam, const Moments& m0);

}  // namespace vornak_model

#endif
