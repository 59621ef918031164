// The rules every input of the library follows, checked the same way for
// every data set it takes (prepared data, screens, Kaplan-Meier curves,
// concordance): options, missing values, times, statuses and covariates.
// Each check throws Error naming the argument, the row and the value.
#ifndef VORNAK_MODEL_VALIDATION_H
#define VORNAK_MODEL_VALIDATION_H

#include <cstdint>
#include <string>

#include "vornak_model.h"

namespace vornak_model {

// "name[i]", as messages name an element.
std::string at(const char* name, int64_t i);

// *options, or the defaults (vornak_options_init) for NULL.
vornak_options options_or_defaults(const vornak_options* options);

// Throws Error on an option out of range.
void check_options(const vornak_options& options);

// Throws Error (VORNAK_E_SIZE) unless 1 <= n <= INT32_MAX.
void check_rows(int64_t n);

// The row's missing field ("time", "status" or "x"), or nullptr.
const char* missing_field(double time, int32_t status, double x);

// Throws VORNAK_E_MISSING for field[i], naming the option that omits.
[[noreturn]] void fail_missing(const char* field, int64_t i);

// 1 for an event, 0 for censoring of status[i] (of n); throws
// VORNAK_E_STATUS otherwise, naming the event code when the statuses look
// coded 1/2.
int32_t event_indicator(const int32_t* status, int64_t n, int32_t event,
                        int64_t i);

// Throws VORNAK_E_TIME unless the time is finite.
void check_time(double time, int64_t i);

// Throws VORNAK_E_COVARIATE unless x[i] is finite and within float32.
void check_covariate(double x, int64_t i);

// Throws VORNAK_E_ARGUMENT for a null x or an x_type other than
// VORNAK_FLOAT64 and VORNAK_FLOAT32.
void check_x_argument(const void* x, int32_t x_type);

}  // namespace vornak_model

#endif
