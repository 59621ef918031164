// The rules every input of the library follows, checked the same way for
// every data set it takes (prepared data, screens, Kaplan-Meier curves,
// concordance): options, missing values, times, statuses and covariates.
#include "validation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "error.h"
#include "pool.h"

namespace vornak_model {

std::string at(const char* name, int64_t i) {
  return std::string(name) + "[" + std::to_string(i) + "]";
}

// The initialiser is positional, so it must follow the field order of vornak_options. The caller's
// options are copied unchecked; check_options judges them.
vornak_options options_or_defaults(const vornak_options* options) {
  return options ? *options : vornak_options{1, VORNAK_MISSING_FAIL, 1, 0};
}

void check_rows(int64_t n) {
  // A count that passes fits int32_t, and so does each row index below it.
  if (n < 1 || n > INT32_MAX)
    fail(VORNAK_E_SIZE,
         "n is " + std::to_string(n) + ": it must lie in 1 .. 2147483647");
}

void check_options(const vornak_options& o) {
  // With the missing code as the event, missing_field would take every event row for a missing
  // one.
  if (o.event == VORNAK_NA_STATUS)
    fail(VORNAK_E_ARGUMENT,
         "options.event is VORNAK_NA_STATUS, the missing-value code; name "
         "the status value that marks an event");
  if (o.missing != VORNAK_MISSING_FAIL && o.missing != VORNAK_MISSING_OMIT)
    fail_value(VORNAK_E_ARGUMENT, "options.missing", -1, o.missing,
               "use VORNAK_MISSING_FAIL (0) or VORNAK_MISSING_OMIT (1)");
  if (o.threads < 0 || o.threads > kMaxThreads)
    fail_value(VORNAK_E_ARGUMENT, "options.threads", -1, o.threads,
               "use 0 (every CPU this process may run on) or a count from 1 "
               "to " +
                   std::to_string(kMaxThreads) +
                   "; counts beyond the CPUs or the work get no more threads");
  if (o.no_fit != 0 && o.no_fit != 1)
    fail_value(VORNAK_E_ARGUMENT, "options.no_fit", -1, o.no_fit,
               "use 0 (fit every column) or 1 (the score test alone)");
}

// The row's missing field, or nullptr.
const char* missing_field(double time, int32_t status, double x) {
  // The first hit wins: a row with NaN in both time and x is reported as "time". Infinities are
  // not missing and are left to check_time and check_covariate.
  if (std::isnan(time)) return "time";
  if (status == VORNAK_NA_STATUS) return "status";
  if (std::isnan(x)) return "x";
  return nullptr;
}

[[noreturn]] void fail_missing(const char* field, int64_t i) {
  throw Error{
      VORNAK_E_MISSING,
      at(field, i) + " is missing (" +
          (std::strcmp(field, "time") == 0 || std::strcmp(field, "x") == 0
               ? "NaN"
               : "NA") +
          "); set the missing-value option to omit to drop the rows "
          "with missing values",
      i,
      field,
      std::numeric_limits<double>::quiet_NaN(),
      "missing"};
}

// 1 for an event, 0 for censoring.
int32_t event_indicator(const int32_t* status, int64_t n, int32_t event,
                        int64_t i) {
  const int32_t value = status[i];
  // The event code is tested first, so it may itself be 0 or 1: with event 0, a status of 0 gives
  // 1 and a status of 1 gives 0. With event 2, both 0 and 1 are censored.
  if (value == event) return 1;
  // A value that gets past this line is refused either way, so the scan of all n statuses costs
  // valid data nothing. For {0, 2} with event 1 the scan finds no 1 and the event code is blamed;
  // for {1, 2} it finds one and status[1] is blamed.
  if (value == 0 || value == 1) return 0;
  // Statuses coded 1/2, 2 the event: the event code is what is wrong.
  if (value == 2 && event == 1 &&
      std::find(status, status + n, 1) == status + n)
    fail_value(VORNAK_E_STATUS, "event", i, value,
               "no status is 1: the statuses look coded 1/2, with 2 for an "
               "event; make 2 the event code");
  const std::string allowed =
      event == 1 ? "1 (event) or 0 (censored)"
                 : std::to_string(event) + " (event) or " +
                       (event == 0 ? "1" : "0 or 1") + " (censored)";
  fail_value(VORNAK_E_STATUS, "status", i, value, "it must be " + allowed);
}

void check_time(double time, int64_t i) {
  // Zero and negative times pass.
  if (!std::isfinite(time))
    fail_value(VORNAK_E_TIME, "time", i, time, "times must be finite");
}

void check_covariate(double x, int64_t i) {
  if (!std::isfinite(x))
    fail_value(VORNAK_E_COVARIATE, "x", i, x, "the covariate must be finite");
  // The test is made in double: 1e39 is finite here but would overflow as float32. Tiny values
  // pass, even those that float32 rounds to zero.
  if (std::fabs(x) > FLT_MAX)
    fail_value(VORNAK_E_COVARIATE, "x", i, x,
               "beyond the float32 range (|x| <= 3.40282347e+38)");
}

void check_x_argument(const void* x, int32_t x_type) {
  if (!x) fail_argument(VORNAK_E_ARGUMENT, "x", "is a null pointer");
  if (x_type != VORNAK_FLOAT64 && x_type != VORNAK_FLOAT32)
    fail(VORNAK_E_ARGUMENT, "x_type is " + std::to_string(x_type) +
                                ": use VORNAK_FLOAT64 or VORNAK_FLOAT32");
}

}  // namespace vornak_model
