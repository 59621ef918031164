// The C interface of the summaries: adjusted p-values, inflation,
// Kaplan-Meier curves, concordance and residuals; argument checks, and no
// exception across it.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "adjust.h"
#include "concordance.h"
#include "error.h"
#include "km.h"
#include "residuals.h"
#include "validation.h"
#include "vornak_model.h"

using namespace vornak_model;

extern "C" {

// The work runs inside guarded because fail throws, and an exception must not reach a C caller.
// The other entry points here that do their own work follow the same pattern.
vornak_status vornak_p_adjust(const double* p, int64_t count, int32_t method,
                              double* out) {
  return guarded([&] {
    // A null out is accepted when count is 0, as there is nothing to write.
    if (count > 0 && out == nullptr) fail(VORNAK_E_ARGUMENT, "out is NULL");
    p_adjust(p, count, method, out);
    return VORNAK_OK;
  });
}

vornak_status vornak_inflation(const double* p, int64_t count, double* lambda) {
  return guarded([&] {
    // Checked before the computation, whose result is assigned only once inflation has returned;
    // if that throws, the caller's value is unchanged.
    if (lambda == nullptr) fail(VORNAK_E_ARGUMENT, "lambda is NULL");
    *lambda = inflation(p, count);
    return VORNAK_OK;
  });
}

// The curves are built in full before the capacity is compared, since the number of steps is known
// only then. On any failure neither steps nor count is written.
vornak_status vornak_km(int64_t n, const double* time, const int32_t* status,
                        const int32_t* group, const vornak_options* options,
                        vornak_km_step* steps, int64_t capacity,
                        int64_t* count) {
  return guarded([&] {
    const vornak_options chosen = options_or_defaults(options);
    if (count == nullptr) fail(VORNAK_E_ARGUMENT, "count is NULL");
    const std::vector<vornak_km_step> curve =
        km_curves(n, time, status, group, chosen);
    const int64_t needed = static_cast<int64_t>(curve.size());
    // A null steps is refused whatever the capacity, so it cannot be used to ask for the size; the
    // number needed appears only in the message. If the curves have 3 steps, capacity 2 fails and
    // capacity 3 passes.
    if (steps == nullptr || capacity < needed)
      fail(VORNAK_E_SIZE, "capacity is " + std::to_string(capacity) +
                              " but the curves have " + std::to_string(needed) +
                              " steps; n steps always suffice");
    std::copy(curve.begin(), curve.end(), steps);
    *count = needed;
    return VORNAK_OK;
  });
}

vornak_status vornak_concordance(int64_t n, const double* time,
                                 const int32_t* status, const double* risk,
                                 const vornak_options* options,
                                 vornak_concordance_result* out) {
  // Null strata puts all the observations in one stratum.
  return vornak_concordance_strata(n, time, status, risk, nullptr, options,
                                   out);
}

vornak_status vornak_concordance_strata(int64_t n, const double* time,
                                        const int32_t* status,
                                        const double* risk,
                                        const int32_t* strata,
                                        const vornak_options* options,
                                        vornak_concordance_result* out) {
  return guarded([&] {
    const vornak_options chosen = options_or_defaults(options);
    // Run before the test of out, so a null time is reported ahead of a null out. concordance_of
    // repeats these checks for itself.
    check_concordance_arguments(n, time, status, risk, chosen);
    if (out == nullptr) fail(VORNAK_E_ARGUMENT, "out is NULL");
    *out = concordance_of(n, time, status, risk, strata, chosen);
    return VORNAK_OK;
  });
}

vornak_status vornak_residuals(int64_t n, const double* time,
                               const int32_t* status, const double* x,
                               double beta, double centre,
                               const vornak_options* options, double* expected,
                               double* score) {
  return vornak_residuals_strata(n, time, status, x, nullptr, beta, centre,
                                 options, expected, score);
}

vornak_status vornak_residuals_strata(int64_t n, const double* time,
                                      const int32_t* status, const double* x,
                                      const int32_t* strata, double beta,
                                      double centre,
                                      const vornak_options* options,
                                      double* expected, double* score) {
  return guarded([&] {
    const vornak_options chosen = options_or_defaults(options);
    // Has to come before the vectors below: they cast n to size_t, where a negative n would become
    // a huge length.
    check_rows(n);
    if (time == nullptr) fail(VORNAK_E_ARGUMENT, "time is NULL");
    if (status == nullptr) fail(VORNAK_E_ARGUMENT, "status is NULL");
    if (x == nullptr) fail(VORNAK_E_ARGUMENT, "x is NULL");
    if (expected == nullptr) fail(VORNAK_E_ARGUMENT, "expected is NULL");
    if (score == nullptr) fail(VORNAK_E_ARGUMENT, "score is NULL");
    // Rejects NaN as well as both infinities. Null strata is not tested for, because it means
    // unstratified, as vornak_residuals relies on.
    if (!std::isfinite(beta) || !std::isfinite(centre))
      fail(VORNAK_E_ARGUMENT, "beta and centre must be finite");
    // Both results are built in local buffers and copied out only after residuals returns, so a
    // failure partway leaves expected and score as they were.
    std::vector<double> e(static_cast<size_t>(n)), s(static_cast<size_t>(n));
    residuals(n, time, status, x, strata, beta, centre, chosen, e.data(),
              s.data());
    std::copy(e.begin(), e.end(), expected);
    std::copy(s.begin(), s.end(), score);
    return VORNAK_OK;
  });
}

}  // extern "C"
