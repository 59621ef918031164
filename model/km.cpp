/*
 * Raw columns become survival curves in two stages. read_rows checks the input and copies the
 * complete rows into parallel vectors; kaplan_meier sorts row indices by group and time, then
 * walks them once, emitting one step per distinct time in each group. Survival, its variance sum
 * and the number at risk carry over from step to step and start afresh with each group.
 */
#include "km.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>

#include "error.h"
#include "validation.h"

namespace vornak_model {
namespace {

struct Rows {
  std::vector<double> time;
  std::vector<bool> event;
  std::vector<int32_t> group;
};

// Validates the input and keeps the complete rows, reading time, status and
// missing values as vornak_data_new does; a missing group is one more
// missing field.
Rows read_rows(int64_t n, const double* time, const int32_t* status,
               const int32_t* group, const vornak_options& options) {
  check_rows(n);
  if (time == nullptr) fail_argument(VORNAK_E_ARGUMENT, "time", "is NULL");
  if (status == nullptr) fail_argument(VORNAK_E_ARGUMENT, "status", "is NULL");
  check_options(options);
  Rows rows;
  for (int64_t i = 0; i < n; ++i) {
    // Missing fields are looked for before the time is checked, so a dropped row's time is never
    // validated.
    const char* field = missing_field(time[i], status[i], 0.0);
    if (field == nullptr && group != nullptr && group[i] == VORNAK_NA_STATUS)
      field = "group";
    if (field != nullptr) {
      if (options.missing == VORNAK_MISSING_FAIL) fail_missing(field, i);
      continue;
    }
    check_time(time[i], i);
    rows.event.push_back(event_indicator(status, n, options.event, i) == 1);
    rows.time.push_back(time[i]);
    // Without a group array every row gets label 0, which yields a single curve.
    rows.group.push_back(group != nullptr ? group[i] : 0);
  }
  if (rows.time.empty())
    fail(VORNAK_E_SIZE, "all " + std::to_string(n) +
                            " rows have a missing value: no curve is left");
  return rows;
}

}  // namespace

std::vector<vornak_km_step> kaplan_meier(const std::vector<double>& time,
                                         const std::vector<bool>& event,
                                         const std::vector<int32_t>& group) {
  std::vector<size_t> order(time.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Sorting makes each group one contiguous run with ascending times, which both loops below rely
  // on.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (group[a] != group[b]) return group[a] < group[b];
    return time[a] < time[b];
  });
  std::vector<vornak_km_step> steps;
  size_t k = 0;
  while (k < order.size()) {
    const int32_t label = group[order[k]];
    size_t end = k;
    while (end < order.size() && group[order[end]] == label) ++end;
    int64_t at_risk = static_cast<int64_t>(end - k);
    double survival = 1.0, greenwood = 0.0;
    while (k < end) {
      vornak_km_step step{};
      step.time = time[order[k]];
      step.group = label;
      step.at_risk = at_risk;
      // Tied rows form one step, and those censored at this time still count in its at_risk. Times
      // must not be NaN: k would never advance.
      for (; k < end && time[order[k]] == step.time; ++k)
        ++(event[order[k]] ? step.events : step.censored);
      if (step.events > 0) {
        const double d = static_cast<double>(step.events);
        const double r = static_cast<double>(at_risk);
        survival *= 1.0 - d / r;
        // When everyone at risk has the event, r - d is 0; infinity replaces the division,
        // survival becomes 0 and the standard error NaN.
        greenwood += step.events < at_risk
                         ? d / (r * (r - d))
                         : std::numeric_limits<double>::infinity();
      }
      step.survival = survival;
      step.std_err = survival > 0 ? survival * std::sqrt(greenwood)
                                  : std::numeric_limits<double>::quiet_NaN();
      // Rows leave only after their step is computed. With 4 at risk and one event, survival is
      // 0.75 and greenwood 1/12; then, with 3 at risk, one event and one censored give 0.5,
      // greenwood 0.25 and std_err 0.25, leaving 1.
      at_risk -= step.events + step.censored;
      steps.push_back(step);
    }
  }
  return steps;
}

std::vector<vornak_km_step> km_curves(int64_t n, const double* time,
                                      const int32_t* status,
                                      const int32_t* group,
                                      const vornak_options& options) {
  const Rows rows = read_rows(n, time, status, group, options);
  return kaplan_meier(rows.time, rows.event, rows.group);
}

}  // namespace vornak_model
