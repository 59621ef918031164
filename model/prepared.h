// One data set made ready for the library: validated, ordered, centred and
// scaled, with the group table and event sums built once.
#ifndef VORNAK_MODEL_PREPARED_H
#define VORNAK_MODEL_PREPARED_H

#include <cstdint>
#include <vector>

#include "split_score.h"
#include "vornak_model.h"

namespace vornak_model {

struct Timeline;

struct Prepared {
  int32_t n = 0;  // observations kept, in time order below
  int64_t events = 0;
  int32_t ngroup = 0;            // distinct event times
  std::vector<int64_t> dropped;  // input indices omitted, ascending
  // Rows before the first event time are at risk of no event: they enter
  // no risk set, no sum and no statistic. Centre and scale come from the
  // rows at risk, positions `first` on.
  int32_t first = 0;
  double x_mean = 0;          // the centre: the mean of the rows at risk
  double x_scale = 1;         // a power of two (see prepare_covariate)
  bool no_variation = false;  // every x at risk equal

  // Ordered observations: the library's covariate, (x - x_mean) / x_scale
  // in float32; x - x_mean in double for the float64 statistics, in x's
  // units; both 0 before `first`. And 0/1 events.
  std::vector<float> x;
  std::vector<double> x64;
  std::vector<int32_t> status;

  // From initcx_ and calcsx_ (1-based positions), and the per-group sum of
  // the double covariate over the events.
  std::vector<int32_t> istart, nevent;
  std::vector<float> sxe;
  std::vector<double> sxe64;
  // The rows with an event (ascending) and the group of each, where the
  // rows are a subset (else the timeline's): sxe64 sums them without a
  // branch on status.
  std::vector<int32_t> event_row, event_group;
  // The float64 loglik at beta 0 (moments.h), shared by every covariate on
  // the same rows.
  double loglik_zero = 0;

  // Strata, in ascending code order, each a run of rows with its own groups
  // (istart stays a position in the whole): stratum s holds rows
  // [stratum_row[s], stratum_row[s + 1]) and groups [stratum_group[s],
  // stratum_group[s + 1]); its risk sets end at its last row. One stratum
  // when unstratified.
  int32_t strata = 1;
  int32_t strata_without_events = 0;
  std::vector<int32_t> stratum_row, stratum_group;

  float reach = 0;          // largest |x| of the scaled covariate
  float low = 0, high = 0;  // its smallest and largest value at risk
  // Every event has the largest (rising) or smallest (falling) covariate
  // of its risk set, in double: the float64 likelihood is monotone in that
  // direction.
  bool separated_rising = false, separated_falling = false;
  // The timeline whose tables (status, groups, strata, loglik_zero) these
  // are, copied as they are; null when the rows kept are a subset. A
  // Prepared reused for the next covariate on that timeline keeps them.
  const Timeline* tables = nullptr;
  // Set once the rest is prepared (evaluate.h): how each score evaluation
  // runs, and U(0) from one of them.
  ScorePlan plan;
  float score0 = 0;  // the library's U(0), of the scaled covariate

  Groups groups() const {
    return {n,      istart.data(),      ngroup,
            strata, stratum_row.data(), stratum_group.data()};
  }
};

// What every covariate on one time and status shares: the rows kept, their
// event indicators, their time order and the group table of those rows.
struct Timeline {
  int64_t rows = 0;              // input rows
  const double* time = nullptr;  // the caller's times, for ranks of subsets
  std::vector<int32_t> event;    // 0/1 for each input row (kept rows only)
  std::vector<int64_t> dropped;  // rows with a missing time or status
  std::vector<int32_t> order;    // kept input rows in time order
  int64_t events = 0;
  int32_t ngroup = 0;  // the group table of all kept rows
  std::vector<int32_t> istart, nevent;
  // Stratum codes of the input rows (null: one stratum); the kept rows are
  // ordered by stratum first, and the strata laid out as in Prepared.
  const int32_t* codes = nullptr;
  std::vector<int32_t> stratum_row, stratum_group;
  double loglik_zero = 0;                       // as in Prepared
  std::vector<int32_t> event_row, event_group;  // as in Prepared

  Groups groups() const {
    return {static_cast<int32_t>(order.size()),
            istart.data(),
            ngroup,
            static_cast<int32_t>(stratum_row.size()) - 1,
            stratum_row.data(),
            stratum_group.data()};
  }
};

// Validates the options, time and status, drops or fails on their missing
// values, and orders the rows; throws Error. Given a covariate x, its rows
// are checked too, row by row with time and status (the first problem in
// the input is the one named), and rows missing x are dropped here. Given
// stratum codes, rows missing one are dropped or fail as missing values.
Timeline timeline(int64_t n, const double* time, const int32_t* status,
                  const vornak_options& options, const void* x = nullptr,
                  int32_t x_type = VORNAK_FLOAT64,
                  const int32_t* strata = nullptr);

// Prepares covariate x (n = t.rows values of x_type) on the timeline into
// *p, reusing its storage, all but the score plan and score0; throws Error
// on a bad covariate value (or, with omit, when dropping its missing rows
// leaves no event). Without `estimate` (a score test alone) the separation
// the solver reads is not sought: both flags are false.
void prepare_covariate(const Timeline& t, const void* x, int32_t x_type,
                       const vornak_options& options, Prepared* p,
                       bool estimate = true);

// What centring and scaling need from a covariate's values on the rows
// kept, in time order, found in one pass over them.
struct Survey {
  double sum = 0;            // of the values at risk, in order
  double low = 0, high = 0;  // their extremes
  bool no_variation = true;  // values at risk equal within each stratum
  bool in_range = true;      // every value finite and within float32's range
};

// Surveys `lanes` covariates on the rows of `groups` at once (their sums
// interleaved, which changes no bit of any): values[l] holds covariate l on
// those rows in time order.
void survey(const Groups& groups, const double* const* values, int lanes,
            Survey* out);

// What prepare_covariate gives for a covariate with no value missing on
// the timeline's rows, from its values on t.order and their survey
// (in_range); reuses p's tables when they are t's.
void prepare_ordered(const Timeline& t, const double* values,
                     const Survey& survey, Prepared* p, bool estimate = true);

}  // namespace vornak_model

#endif
