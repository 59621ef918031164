#include "prepared.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

#include "error.h"
#include "moments.h"
#include "validation.h"

namespace vornak_model {
namespace {

constexpr int64_t kMaxObservations = INT32_MAX;
// Dense ranks passed to initcx_ wrap here: below it every rank is exact in
// float32, and neighbours never compare equal (initcx_ compares neighbours
// only), so no two distinct times merge.
constexpr uint32_t kRankWrap = 1u << 24;

}  // namespace

namespace {

double covariate(const void* x, int32_t type, int64_t i) {
  return type == VORNAK_FLOAT32 ? static_cast<const float*>(x)[i]
                                : static_cast<const double*>(x)[i];
}

// The 0-based end of group g's range: the next group's start, or its
// stratum's end.
int32_t group_end(const Prepared& p, int32_t s, int32_t g) {
  return g + 1 < p.stratum_group[s + 1] ? p.istart[g + 1] - 1
                                        : p.stratum_row[s + 1];
}

// Whether every event has the extreme covariate of its risk set (within its
// stratum), the largest when `rising`, else the smallest: in double, the
// values the float64 likelihood sees, so that values float32 rounds
// together stay apart.
bool separated(const Prepared& p, bool rising) {
  const auto beyond = [rising](double a, double b) {
    return rising ? a > b : a < b;
  };
  for (int32_t s = 0; s < p.strata; ++s) {
    int32_t pos = p.stratum_row[s + 1];  // positions below pos are not seen
    if (p.stratum_group[s] == p.stratum_group[s + 1]) continue;
    double extreme = p.x64[pos - 1];
    for (int32_t g = p.stratum_group[s + 1] - 1; g >= p.stratum_group[s]; --g) {
      const int32_t begin = p.istart[g] - 1;
      const int32_t end = group_end(p, s, g);
      while (pos > begin) {
        --pos;
        if (beyond(p.x64[pos], extreme)) extreme = p.x64[pos];
      }
      for (int32_t k = begin; k < end; ++k)
        if (p.status[k] == 1 && p.x64[k] != extreme) return false;
    }
  }
  return true;
}

// Dense ranks of the times of `rows` (in time order), for initcx_.
void dense_ranks(const double* time, const std::vector<int32_t>& rows,
                 std::vector<float>& rank) {
  rank.resize(rows.size());
  uint32_t dense = 0;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (k > 0 && time[rows[k]] != time[rows[k - 1]])
      dense = (dense + 1) % kRankWrap;
    rank[k] = static_cast<float>(dense);
  }
}

// The group tables of `rows` (by stratum, then in time order): initcx_ on
// each stratum's dense ranks alone, its starts then shifted to positions in
// the whole. `codes` null: one stratum.
void group_table(const double* time, const int32_t* codes,
                 const std::vector<int32_t>& rows,
                 const std::vector<int32_t>& event, std::vector<float>& rank,
                 std::vector<int32_t>& status, int32_t& ngroup,
                 std::vector<int32_t>& istart, std::vector<int32_t>& nevent,
                 std::vector<int32_t>& stratum_row,
                 std::vector<int32_t>& stratum_group) {
  const int32_t n = static_cast<int32_t>(rows.size());
  dense_ranks(time, rows, rank);
  status.resize(n);
  for (int32_t k = 0; k < n; ++k) status[k] = event[rows[k]];
  istart.resize(n);
  nevent.resize(n);
  std::vector<float> gtime(n);
  stratum_row.assign(1, 0);
  stratum_group.assign(1, 0);
  ngroup = 0;
  for (int32_t begin = 0; begin < n;) {
    int32_t end = begin + 1;
    if (!codes)
      end = n;
    else
      while (end < n && codes[rows[end]] == codes[rows[begin]]) ++end;
    const int32_t size = end - begin;
    int32_t groups = 0;
    initcx_(&size, rank.data() + begin, &groups, status.data() + begin,
            istart.data() + ngroup, nevent.data() + ngroup,
            gtime.data() + ngroup);
    for (int32_t g = ngroup; g < ngroup + groups; ++g) istart[g] += begin;
    ngroup += groups;
    stratum_row.push_back(end);
    stratum_group.push_back(ngroup);
    begin = end;
  }
  istart.resize(ngroup);
  nevent.resize(ngroup);
}

[[noreturn]] void fail_no_events(int32_t event, bool dropped) {
  const std::string reason = "no events: no status equals the event code " +
                             std::to_string(event) +
                             (dropped ? " among the rows kept" : "");
  throw Error{VORNAK_E_NO_EVENTS, reason, -1, "status"};
}

// 1 where the largest |x - x_mean| at risk lies in [2^-16, 2^16), so that
// ordinary covariates reach the library as they are; elsewhere the power of
// two that brings it into [1, 2). Dividing by a power of two changes no bit
// of any product, exponential or sum that stays in float32's normal range,
// so the score only gains the range and precision that tiny or huge units
// would lose.
double covariate_scale(double spread) {
  if (!(spread > 0) || (spread >= 0x1p-16 && spread < 0x1p16)) return 1;
  return std::ldexp(1.0, std::ilogb(spread));
}

[[noreturn]] void fail_empty(int64_t rows) {
  fail(VORNAK_E_SIZE, "all " + std::to_string(rows) +
                          " rows have a missing value: nothing is left to "
                          "fit");
}

// The rows with an event (status[k] set) of the groups g, ascending, and
// the group of each.
void list_events(const Groups& g, const int32_t* status,
                 std::vector<int32_t>& row, std::vector<int32_t>& group) {
  row.clear();
  group.clear();
  for (int32_t s = 0; s < g.strata; ++s)
    for (int32_t j = g.stratum_group[s]; j < g.stratum_group[s + 1]; ++j) {
      const int32_t end = j + 1 < g.stratum_group[s + 1] ? g.istart[j + 1] - 1
                                                         : g.stratum_row[s + 1];
      for (int32_t k = g.istart[j] - 1; k < end; ++k)
        if (status[k]) {
          row.push_back(k);
          group.push_back(j);
        }
    }
}

// The timeline's tables into p, unless p holds them already.
void share_tables(const Timeline& t, Prepared& p) {
  if (p.tables == &t) return;
  p.tables = nullptr;  // until the copy is whole
  p.status.resize(t.order.size());
  for (std::size_t k = 0; k < t.order.size(); ++k)
    p.status[k] = t.event[t.order[k]];
  p.ngroup = t.ngroup;
  p.istart = t.istart;
  p.nevent = t.nevent;
  p.stratum_row = t.stratum_row;
  p.stratum_group = t.stratum_group;
  p.strata = static_cast<int32_t>(p.stratum_row.size()) - 1;
  p.loglik_zero = t.loglik_zero;
  p.event_row.clear();  // the timeline's serve
  p.event_group.clear();
  p.tables = &t;
}

// The first row at risk in stratum s: its first event time's, or its end
// when it has no event.
int32_t first_at_risk(const Groups& g, int32_t s) {
  return g.stratum_group[s] < g.stratum_group[s + 1]
             ? g.istart[g.stratum_group[s]] - 1
             : g.stratum_row[s + 1];
}

template <int kLanes>
void survey_lanes(const Groups& g, const double* const* values, Survey* out) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  double sum[kLanes], low[kLanes], high[kLanes];
  bool flat[kLanes];
  // Rows not at risk: only their range matters. A NaN stays in the sums,
  // though min and max pass over it.
  double rest[kLanes], rest_low[kLanes], rest_high[kLanes];
  for (int l = 0; l < kLanes; ++l) {
    sum[l] = rest[l] = 0;
    low[l] = rest_low[l] = kInf;
    high[l] = rest_high[l] = -kInf;
    flat[l] = true;
  }
  // Rows [begin, end) into the sums and extremes given.
  const auto scan = [values](int32_t begin, int32_t end, double* sum,
                             double* low, double* high) {
    for (int32_t k = begin; k < end; ++k)
      for (int l = 0; l < kLanes; ++l) {
        const double v = values[l][k];
        sum[l] += v;
        low[l] = std::min(low[l], v);
        high[l] = std::max(high[l], v);
      }
  };
  int32_t row = 0;
  for (int32_t s = 0; s < g.strata; ++s) {
    const int32_t begin = first_at_risk(g, s), end = g.stratum_row[s + 1];
    scan(row, begin, rest, rest_low, rest_high);
    if (begin < end) {
      double own_low[kLanes], own_high[kLanes];
      for (int l = 0; l < kLanes; ++l) {
        own_low[l] = kInf;
        own_high[l] = -kInf;
      }
      scan(begin, end, sum, own_low, own_high);
      for (int l = 0; l < kLanes; ++l) {
        flat[l] = flat[l] && own_low[l] == own_high[l];
        low[l] = std::min(low[l], own_low[l]);
        high[l] = std::max(high[l], own_high[l]);
      }
    }
    row = end;
  }
  for (int l = 0; l < kLanes; ++l) {
    Survey& s = out[l];
    s.sum = sum[l];
    s.low = low[l];
    s.high = high[l];
    s.no_variation = flat[l];
    s.in_range = !std::isnan(sum[l]) && !std::isnan(rest[l]) &&
                 std::min(low[l], rest_low[l]) >= -FLT_MAX &&
                 std::max(high[l], rest_high[l]) <= FLT_MAX;
  }
}

// The rest of preparing p, whose tables are set, from the covariate on its
// rows in time order, `values` (p.x64's storage or apart from it), surveyed
// by s (in range): centre, scale, the float32 covariate and the event sums.
void centre_and_scale(const double* values, const Survey& s, bool estimate,
                      Prepared& p) {
  p.strata_without_events = 0;
  for (int32_t k = 0; k < p.strata; ++k)
    p.strata_without_events += p.stratum_group[k] == p.stratum_group[k + 1];
  // The rows at risk of some event: in each stratum, from its first event
  // on. Rows before it enter no risk set; a value there (a sentinel, say)
  // must not move the centre, or beta * x leaves float32's range for every
  // row that matters. The centre is the mean of the rows at risk, summed in
  // order, so that the input order of tied rows cannot change a bit. x
  // varies when it does within some stratum: a covariate constant in each
  // stratum has a flat stratified likelihood.
  const Groups g = p.groups();
  int64_t count = 0;
  p.first = -1;
  for (int32_t k = 0; k < p.strata; ++k) {
    const int32_t begin = first_at_risk(g, k), end = p.stratum_row[k + 1];
    if (begin < end && p.first < 0) p.first = begin;
    count += end - begin;
  }
  const bool equal = s.low == s.high;  // every x at risk equal
  p.no_variation = s.no_variation;
  p.x_mean = equal ? values[p.first] : s.sum / count;

  // x - x_mean rounds monotonically in x, so the largest |x - x_mean| at
  // risk is at the least or the largest x.
  const double mean = p.x_mean;  // a local: stores to p.x64 may alias it
  const double spread =
      std::max(std::fabs(s.high - mean), std::fabs(s.low - mean));
  p.x_scale = covariate_scale(spread);
  p.x.resize(p.n);
  p.x64.resize(p.n);
  double* x64 = p.x64.data();
  float* x = p.x.data();
  // Dividing by a power of two is multiplying by its reciprocal where that
  // is a double: both round the same exact quotient.
  const double scale = p.x_scale;
  const double inverse = 1 / scale;
  const bool multiply = std::isfinite(inverse) && inverse * scale == 1;
  const auto scaled = [&](double d) {
    return static_cast<float>(scale == 1 ? d
                              : multiply ? d * inverse
                                         : d / scale);
  };
  int32_t row = 0;
  for (int32_t k = 0; k < p.strata; ++k) {
    const int32_t begin = first_at_risk(g, k), end = p.stratum_row[k + 1];
    std::fill(x64 + row, x64 + begin, 0.0);
    std::fill(x + row, x + begin, 0.0f);
    // One loop for each way of scaling, so that each is a plain one.
    if (scale == 1)
      for (int32_t i = begin; i < end; ++i) {
        x64[i] = values[i] - mean;
        x[i] = static_cast<float>(x64[i]);
      }
    else if (multiply)
      for (int32_t i = begin; i < end; ++i) {
        x64[i] = values[i] - mean;
        x[i] = static_cast<float>(x64[i] * inverse);
      }
    else
      for (int32_t i = begin; i < end; ++i) {
        x64[i] = values[i] - mean;
        x[i] = static_cast<float>(x64[i] / scale);
      }
    row = end;
  }
  // Centring and scaling round monotonically too: the extremes of the
  // scaled covariate at risk are those of x's.
  const float least = scaled(s.low - mean), largest = scaled(s.high - mean);
  p.low = std::min(0.0f, least);
  p.high = std::max(0.0f, largest);
  p.reach = std::max(std::max(0.0f, std::fabs(least)), std::fabs(largest));

  // Each stratum's event sums on its own rows.
  p.sxe.resize(p.ngroup);
  for (int32_t k = 0; k < p.strata; ++k) {
    const int32_t g0 = p.stratum_group[k];
    const int32_t groups = p.stratum_group[k + 1] - g0;
    if (groups == 0) continue;
    const int32_t end = p.stratum_row[k + 1];
    calcsx_(&end, p.x.data(), &groups, p.istart.data() + g0, p.status.data(),
            p.sxe.data() + g0);
  }

  // Each group's sum over its events, in row order: the timeline's list
  // where its tables serve.
  const std::vector<int32_t>& event_row =
      p.tables ? p.tables->event_row : p.event_row;
  const std::vector<int32_t>& event_group =
      p.tables ? p.tables->event_group : p.event_group;
  if (event_row.size() == static_cast<std::size_t>(p.ngroup)) {
    // One event in each group (the list is in group order): its sum is
    // 0 + x, as the loop below forms it (a -0 becomes +0).
    p.sxe64.resize(p.ngroup);
    for (int32_t g = 0; g < p.ngroup; ++g) p.sxe64[g] = 0.0 + x64[event_row[g]];
  } else {
    p.sxe64.assign(p.ngroup, 0.0);
    for (std::size_t e = 0; e < event_row.size(); ++e)
      p.sxe64[event_group[e]] += x64[event_row[e]];
  }
  // Only the solver reads the separation.
  p.separated_rising = estimate && separated(p, true);
  p.separated_falling = estimate && separated(p, false);
}

}  // namespace

Timeline timeline(int64_t n, const double* time, const int32_t* status,
                  const vornak_options& options, const void* x, int32_t x_type,
                  const int32_t* strata) {
  check_options(options);
  if (n <= 0)
    fail(VORNAK_E_SIZE,
         "n is " + std::to_string(n) + ": there are no observations");
  if (n > kMaxObservations)
    fail(VORNAK_E_SIZE, "n is " + std::to_string(n) +
                            ": more than INT32_MAX (2147483647) "
                            "observations");
  if (!time || !status)
    fail_argument(VORNAK_E_ARGUMENT, !time ? "time" : "status",
                  "is a null pointer");
  if (x) check_x_argument(x, x_type);
  Timeline t;
  t.rows = n;
  t.time = time;
  t.codes = strata;
  t.event.assign(static_cast<std::size_t>(n), 0);
  t.order.reserve(static_cast<std::size_t>(n));
  // Row by row, so that the first problem in the input is the one named.
  for (int64_t i = 0; i < n; ++i) {
    const double xi = x ? covariate(x, x_type, i) : 0.0;
    const char* field = missing_field(time[i], status[i], 0.0);
    if (!field && strata && strata[i] == VORNAK_NA_STRATUM) field = "strata";
    if (!field && std::isnan(xi)) field = "x";
    if (field && options.missing == VORNAK_MISSING_FAIL) fail_missing(field, i);
    // Time and status are checked wherever present, in a row dropped only
    // for its covariate or stratum too, as a screen checks them for every
    // column.
    int32_t event = 0;
    if (!field || std::strcmp(field, "x") == 0 ||
        std::strcmp(field, "strata") == 0) {
      check_time(time[i], i);
      event = event_indicator(status, n, options.event, i);
    }
    if (field) {
      t.dropped.push_back(i);
      continue;
    }
    t.event[i] = event;
    if (x) check_covariate(xi, i);
    t.events += t.event[i];
    t.order.push_back(static_cast<int32_t>(i));
  }
  if (t.order.empty()) fail_empty(n);
  if (t.events == 0) fail_no_events(options.event, !t.dropped.empty());
  // By stratum, then time, events first at equal times, otherwise as given.
  std::stable_sort(t.order.begin(), t.order.end(), [&](int32_t a, int32_t b) {
    if (strata && strata[a] != strata[b]) return strata[a] < strata[b];
    if (time[a] != time[b]) return time[a] < time[b];
    return t.event[a] > t.event[b];
  });
  std::vector<float> rank;
  std::vector<int32_t> ordered_status;
  group_table(time, strata, t.order, t.event, rank, ordered_status, t.ngroup,
              t.istart, t.nevent, t.stratum_row, t.stratum_group);
  t.loglik_zero = loglik_at_zero(t.groups(), t.nevent.data());
  list_events(t.groups(), ordered_status.data(), t.event_row, t.event_group);
  return t;
}

void prepare_covariate(const Timeline& t, const void* x, int32_t x_type,
                       const vornak_options& options, Prepared* out,
                       bool estimate) {
  check_x_argument(x, x_type);
  Prepared& p = *out;
  // Rows with a missing covariate, checking the others in input order.
  std::vector<int64_t> missing;
  bool kept_any = false;
  int64_t events = t.events;
  for (int64_t i = 0, d = 0; i < t.rows; ++i) {
    if (d < static_cast<int64_t>(t.dropped.size()) && t.dropped[d] == i) {
      ++d;
      continue;
    }
    const double xi = covariate(x, x_type, i);
    if (std::isnan(xi)) {
      if (options.missing == VORNAK_MISSING_FAIL) fail_missing("x", i);
      missing.push_back(i);
      events -= t.event[i];
      continue;
    }
    if (!(std::fabs(xi) <= FLT_MAX)) check_covariate(xi, i);  // it throws
    kept_any = true;
  }
  if (!kept_any) fail_empty(t.rows);
  if (events == 0) fail_no_events(options.event, true);

  // The rows kept, in time order: the timeline's, less those missing x.
  const bool subset = !missing.empty();
  std::vector<int32_t> fewer;
  if (subset) {
    fewer.reserve(t.order.size() - missing.size());
    for (int32_t row : t.order)
      if (!std::binary_search(missing.begin(), missing.end(), row))
        fewer.push_back(row);
  }
  const std::vector<int32_t>& rows = subset ? fewer : t.order;
  p.n = static_cast<int32_t>(rows.size());
  p.events = events;
  p.dropped.clear();
  std::merge(t.dropped.begin(), t.dropped.end(), missing.begin(), missing.end(),
             std::back_inserter(p.dropped));
  // The group tables first: which rows are at risk depends on them.
  if (subset) {
    p.tables = nullptr;
    std::vector<float> rank;
    group_table(t.time, t.codes, rows, t.event, rank, p.status, p.ngroup,
                p.istart, p.nevent, p.stratum_row, p.stratum_group);
    p.strata = static_cast<int32_t>(p.stratum_row.size()) - 1;
    p.loglik_zero = loglik_at_zero(p.groups(), p.nevent.data());
    list_events(p.groups(), p.status.data(), p.event_row, p.event_group);
  } else {
    share_tables(t, p);
  }
  p.x64.resize(p.n);
  for (int32_t k = 0; k < p.n; ++k) p.x64[k] = covariate(x, x_type, rows[k]);
  Survey s;
  const double* values = p.x64.data();
  survey(p.groups(), &values, 1, &s);
  centre_and_scale(values, s, estimate, p);
}

void survey(const Groups& groups, const double* const* values, int lanes,
            Survey* out) {
  // Four, two or one at a time: each lane's sums stay in registers.
  while (lanes >= 4) {
    survey_lanes<4>(groups, values, out);
    values += 4, out += 4, lanes -= 4;
  }
  if (lanes >= 2) {
    survey_lanes<2>(groups, values, out);
    values += 2, out += 2, lanes -= 2;
  }
  if (lanes == 1) survey_lanes<1>(groups, values, out);
}

void prepare_ordered(const Timeline& t, const double* values,
                     const Survey& survey, Prepared* p, bool estimate) {
  p->n = static_cast<int32_t>(t.order.size());
  p->events = t.events;
  if (p->tables != &t) p->dropped = t.dropped;
  share_tables(t, *p);
  centre_and_scale(values, survey, estimate, *p);
}

}  // namespace vornak_model
