#include "prepared.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "error.h"
#include "evaluate.h"

namespace vornak_model {
namespace {

constexpr int64_t kMaxObservations = INT32_MAX;
// Dense ranks passed to initcx_ wrap here: below it every rank is exact in
// float32, and neighbours never compare equal (initcx_ compares neighbours
// only), so no two distinct times merge.
constexpr uint32_t kRankWrap = 1u << 24;

std::string at(const char* name, int64_t i) {
  return std::string(name) + "[" + std::to_string(i) + "]";
}

void check_options(const vornak_options& o) {
  if (o.event == VORNAK_NA_STATUS)
    fail(VORNAK_E_ARGUMENT,
         "options.event is VORNAK_NA_STATUS, the missing-value code; name "
         "the status value that marks an event");
  if (o.missing != VORNAK_MISSING_FAIL && o.missing != VORNAK_MISSING_OMIT)
    fail(VORNAK_E_ARGUMENT, "options.missing is " + std::to_string(o.missing) +
                                ": use VORNAK_MISSING_FAIL (0) or "
                                "VORNAK_MISSING_OMIT (1)");
  if (o.threads < 0)
    fail(VORNAK_E_ARGUMENT, "options.threads is " + std::to_string(o.threads) +
                                ": use 0 (all hardware threads) or a count "
                                ">= 1");
}

// The row's missing field, or nullptr.
const char* missing_field(double time, int32_t status, double x) {
  if (std::isnan(time)) return "time";
  if (status == VORNAK_NA_STATUS) return "status";
  if (std::isnan(x)) return "x";
  return nullptr;
}

[[noreturn]] void fail_missing(const char* field, int64_t i) {
  fail(VORNAK_E_MISSING,
       at(field, i) + " is missing (" +
           (std::string(field) == "status" ? "NA" : "NaN") +
           "); set the missing-value option to omit to drop the rows with "
           "missing values",
       i);
}

// 1 for an event, 0 for censoring.
int32_t event_indicator(int32_t value, int32_t event, int64_t i) {
  if (value == event) return 1;
  if (value == 0 || value == 1) return 0;
  const std::string allowed =
      event == 1 ? "1 (event) or 0 (censored)"
                 : std::to_string(event) + " (event) or " +
                       (event == 0 ? "1" : "0 or 1") + " (censored)";
  fail(VORNAK_E_STATUS,
       at("status", i) + " is " + std::to_string(value) + ": it must be " +
           allowed,
       i);
}

void check_time(double time, int64_t i) {
  if (!std::isfinite(time))
    fail(VORNAK_E_TIME, at("time", i) + " is " + show(time) +
                            ": times must be finite", i);
}

void check_covariate(double x, int64_t i) {
  if (!std::isfinite(x))
    fail(VORNAK_E_COVARIATE,
         at("x", i) + " is " + show(x) + ": the covariate must be finite", i);
  if (std::fabs(x) > FLT_MAX)
    fail(VORNAK_E_COVARIATE,
         at("x", i) + " is " + show(x) +
             ": beyond the float32 range (|x| <= 3.40282347e+38)", i);
}

double covariate(const void* x, int32_t type, int64_t i) {
  return type == VORNAK_FLOAT32 ? static_cast<const float*>(x)[i]
                                : static_cast<const double*>(x)[i];
}

// The rows kept, with their event indicators; fills p.dropped and p.events.
std::vector<int32_t> keep_rows(int64_t n, const double* time,
                               const int32_t* status, const void* x,
                               int32_t x_type, const vornak_options& o,
                               std::vector<int32_t>& event, Prepared& p) {
  std::vector<int32_t> kept;
  kept.reserve(static_cast<std::size_t>(n));
  event.reserve(static_cast<std::size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    const double xi = covariate(x, x_type, i);
    if (const char* field = missing_field(time[i], status[i], xi)) {
      if (o.missing == VORNAK_MISSING_FAIL) fail_missing(field, i);
      p.dropped.push_back(i);
      continue;
    }
    check_time(time[i], i);
    event.push_back(event_indicator(status[i], o.event, i));
    check_covariate(xi, i);
    kept.push_back(static_cast<int32_t>(i));
    p.events += event.back();
  }
  if (kept.empty())
    fail(VORNAK_E_SIZE, "all " + std::to_string(n) +
                            " rows have a missing value: nothing is left to "
                            "fit");
  if (p.events == 0)
    fail(VORNAK_E_NO_EVENTS,
         "no events: no status equals the event code " +
             std::to_string(o.event) +
             (p.dropped.empty() ? "" : " among the rows kept"));
  return kept;
}

// Whether every event has the extreme covariate of its risk set, the
// largest when `rising`, else the smallest.
bool separated(const Prepared& p, bool rising) {
  const auto beyond = [rising](float a, float b) {
    return rising ? a > b : a < b;
  };
  int32_t pos = p.n;  // 0-based positions below pos are not yet seen
  float extreme = p.x[p.n - 1];
  for (int32_t g = p.ngroup - 1; g >= 0; --g) {
    const int32_t begin = p.istart[g] - 1;
    const int32_t end = g + 1 < p.ngroup ? p.istart[g + 1] - 1 : p.n;
    while (pos > begin) {
      --pos;
      if (beyond(p.x[pos], extreme)) extreme = p.x[pos];
    }
    for (int32_t k = begin; k < end; ++k)
      if (p.status[k] == 1 && p.x[k] != extreme) return false;
  }
  return true;
}

}  // namespace

Prepared prepare(int64_t n, const double* time, const int32_t* status,
                 const void* x, int32_t x_type,
                 const vornak_options& options) {
  check_options(options);
  if (n <= 0)
    fail(VORNAK_E_SIZE,
         "n is " + std::to_string(n) + ": there are no observations");
  if (n > kMaxObservations)
    fail(VORNAK_E_SIZE, "n is " + std::to_string(n) +
                            ": more than INT32_MAX (2147483647) "
                            "observations");
  if (!time || !status || !x)
    fail(VORNAK_E_ARGUMENT, std::string(!time ? "time" : !status ? "status"
                                                                 : "x") +
                                " is a null pointer");
  if (x_type != VORNAK_FLOAT64 && x_type != VORNAK_FLOAT32)
    fail(VORNAK_E_ARGUMENT, "x_type is " + std::to_string(x_type) +
                                ": use VORNAK_FLOAT64 or VORNAK_FLOAT32");

  Prepared p;
  p.threads = options.threads;
  std::vector<int32_t> event;
  const std::vector<int32_t> kept =
      keep_rows(n, time, status, x, x_type, options, event, p);
  p.n = static_cast<int32_t>(kept.size());

  // Order: by time, events first at equal times, otherwise as given.
  std::vector<int32_t> order(kept.size());
  for (std::size_t k = 0; k < order.size(); ++k)
    order[k] = static_cast<int32_t>(k);
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    const double ta = time[kept[a]], tb = time[kept[b]];
    if (ta != tb) return ta < tb;
    return event[a] > event[b];
  });

  // Centre at the mean of the rows kept, summed in time order, so that the
  // input order of tied rows cannot change a bit.
  double sum = 0;
  const double first = covariate(x, x_type, kept[0]);
  p.no_variation = true;
  for (int32_t k : order) {
    const double xi = covariate(x, x_type, kept[k]);
    sum += xi;
    p.no_variation = p.no_variation && xi == first;
  }
  p.x_mean = p.no_variation ? first : sum / p.n;

  std::vector<float> rank(p.n);
  p.x.resize(p.n);
  p.x64.resize(p.n);
  p.status.resize(p.n);
  uint32_t dense = 0;
  for (int32_t k = 0; k < p.n; ++k) {
    const int32_t row = kept[order[k]];
    if (k > 0 && time[row] != time[kept[order[k - 1]]])
      dense = (dense + 1) % kRankWrap;
    rank[k] = static_cast<float>(dense);
    p.status[k] = event[order[k]];
    const double centred = covariate(x, x_type, row) - p.x_mean;
    if (std::fabs(centred) > FLT_MAX)
      fail(VORNAK_E_COVARIATE,
           at("x", row) + " is " + show(covariate(x, x_type, row)) +
               ": centred at the mean " + show(p.x_mean) +
               " it lies beyond the float32 range",
           row);
    p.x64[k] = centred;
    p.x[k] = static_cast<float>(centred);
    p.reach = std::max(p.reach, std::fabs(p.x[k]));
  }

  p.istart.resize(p.n);
  p.nevent.resize(p.n);
  p.sxe.resize(p.n);
  std::vector<float> gtime(p.n);
  initcx_(&p.n, rank.data(), &p.ngroup, p.status.data(), p.istart.data(),
          p.nevent.data(), gtime.data());
  calcsx_(&p.n, p.x.data(), &p.ngroup, p.istart.data(), p.status.data(),
          p.sxe.data());
  p.istart.resize(p.ngroup);
  p.nevent.resize(p.ngroup);
  p.sxe.resize(p.ngroup);

  std::vector<float> s1(p.ngroup), s0(p.ngroup);
  p.score0 = evaluate(p, 0.0f, 0.0f, s1.data(), s0.data());
  if (!std::isfinite(p.score0))
    fail(VORNAK_E_COVARIATE,
         "the score at beta 0 is " + show(p.score0) +
             ": sums of the centred covariate overflow float32; rescale x");

  p.sxe64.assign(p.ngroup, 0.0);
  for (int32_t g = 0; g < p.ngroup; ++g) {
    const int32_t end = g + 1 < p.ngroup ? p.istart[g + 1] - 1 : p.n;
    for (int32_t k = p.istart[g] - 1; k < end; ++k)
      if (p.status[k]) p.sxe64[g] += p.x64[k];
  }
  p.separated_rising = separated(p, true);
  p.separated_falling = separated(p, false);
  return p;
}

}  // namespace vornak_model
