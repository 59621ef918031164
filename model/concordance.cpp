#include "concordance.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "error.h"
#include "validation.h"

namespace vornak_model {
namespace {

// Counts of the values inserted so far, by dense rank (1-based).
class Counts {
 public:
  explicit Counts(size_t ranks) : tree_(ranks + 1, 0) {}
  void add(size_t rank) {
    ++total_;
    for (; rank < tree_.size(); rank += rank & (~rank + 1)) ++tree_[rank];
  }
  // Inserted values of rank <= rank.
  int64_t up_to(size_t rank) const {
    int64_t sum = 0;
    for (; rank > 0; rank -= rank & (~rank + 1)) sum += tree_[rank];
    return sum;
  }
  int64_t total() const { return total_; }

 private:
  std::vector<int64_t> tree_;
  int64_t total_ = 0;
};

// Pairs that one observation forms with those already counted: of lower,
// equal and higher risk.
struct Split {
  int64_t below, equal, above;
};

Split split(const Counts& counts, size_t rank) {
  const int64_t below = counts.up_to(rank - 1);
  const int64_t equal = counts.up_to(rank) - below;
  return {below, equal, counts.total() - below - equal};
}

}  // namespace

namespace {

// Each observation's concordant, discordant and risk-tied pairs.
struct PairsOf {
  std::vector<int64_t> concordant, discordant, tied;
};

// Adds the pairs among the observations `order` (one stratum: pairs never
// cross strata) to out's counts (tied_y still holding every pair tied in
// time, tied_xy among them) and to each observation's; rank is scratch,
// indexed by observation.
void count_pairs(const std::vector<double>& time,
                 const std::vector<bool>& event,
                 const std::vector<double>& risk, std::vector<size_t> order,
                 std::vector<size_t>& rank, vornak_concordance_result& out,
                 PairsOf& own) {
  const size_t n = order.size();
  std::vector<double> values(n);
  for (size_t g = 0; g < n; ++g) values[g] = risk[order[g]];
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  for (const size_t i : order)
    rank[i] = static_cast<size_t>(
                  std::lower_bound(values.begin(), values.end(), risk[i]) -
                  values.begin()) +
              1;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return time[a] < time[b]; });
  std::vector<int64_t>& concordant = own.concordant;
  std::vector<int64_t>& discordant = own.discordant;
  std::vector<int64_t>& tied = own.tied;
  // Latest times first: each event against every later time and every
  // censored time equal to its own.
  Counts later(values.size());
  for (size_t end = n; end > 0;) {
    size_t begin = end;
    while (begin > 0 && time[order[begin - 1]] == time[order[end - 1]]) --begin;
    for (size_t g = begin; g < end; ++g)
      if (!event[order[g]]) later.add(rank[order[g]]);
    int64_t events = 0;
    for (size_t g = begin; g < end; ++g) {
      const size_t k = order[g];
      if (!event[k]) continue;
      const Split s = split(later, rank[k]);
      concordant[k] += s.below;
      discordant[k] += s.above;
      tied[k] += s.equal;
      out.concordant += static_cast<double>(s.below);
      out.discordant += static_cast<double>(s.above);
      out.tied_x += static_cast<double>(s.equal);
      ++events;
    }
    // Events at one time are not comparable: tied in time, and in risk too.
    std::vector<size_t> at;
    for (size_t g = begin; g < end; ++g)
      if (event[order[g]]) at.push_back(rank[order[g]]);
    std::sort(at.begin(), at.end());
    for (size_t a = 0; a < at.size();) {
      size_t b = a;
      while (b < at.size() && at[b] == at[a]) ++b;
      const double same = static_cast<double>(b - a);
      out.tied_xy += same * (same - 1) / 2;
      a = b;
    }
    const double all = static_cast<double>(events);
    out.tied_y += all * (all - 1) / 2;
    for (size_t g = begin; g < end; ++g)
      if (event[order[g]]) later.add(rank[order[g]]);
    end = begin;
  }
  // Earliest times first: each observation as the longer time of a pair,
  // against the earlier events (and, when censored, those at its time).
  Counts earlier(values.size());
  for (size_t begin = 0; begin < n;) {
    size_t end = begin;
    while (end < n && time[order[end]] == time[order[begin]]) ++end;
    for (int pass = 0; pass < 2; ++pass) {
      for (size_t g = begin; g < end; ++g) {
        const size_t k = order[g];
        if (event[k] != (pass == 0)) continue;
        const Split s = split(earlier, rank[k]);
        concordant[k] += s.above;
        discordant[k] += s.below;
        tied[k] += s.equal;
      }
      if (pass == 0)
        for (size_t g = begin; g < end; ++g)
          if (event[order[g]]) earlier.add(rank[order[g]]);
    }
    begin = end;
  }
}

}  // namespace

// A pair is comparable when the shorter time is an event (a censored time
// equal to an event's counts as the longer) and both lie in one stratum; it
// is concordant when the shorter time has the higher risk. The pairs of all
// strata pool into one C. The standard error is the infinitesimal
// jackknife's: the derivative of that C by each observation's weight,
// squared and summed.
vornak_concordance_result concordance(const std::vector<double>& time,
                                      const std::vector<bool>& event,
                                      const std::vector<double>& risk,
                                      const std::vector<int32_t>& stratum) {
  const size_t n = time.size();
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), size_t{0});
  if (!stratum.empty())
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return stratum[a] < stratum[b];
    });
  PairsOf own{std::vector<int64_t>(n, 0), std::vector<int64_t>(n, 0),
              std::vector<int64_t>(n, 0)};
  std::vector<size_t> rank(n);
  vornak_concordance_result out{};
  for (size_t begin = 0; begin < n;) {
    size_t end = begin + 1;
    while (end < n && !stratum.empty() &&
           stratum[order[end]] == stratum[order[begin]])
      ++end;
    if (stratum.empty()) end = n;
    count_pairs(time, event, risk,
                std::vector<size_t>(order.begin() + begin, order.begin() + end),
                rank, out, own);
    begin = end;
  }
  out.tied_y -= out.tied_xy;
  const double pairs = out.concordant + out.discordant + out.tied_x;
  out.concordance = (out.concordant + out.tied_x / 2) / pairs;
  double variance = 0;
  for (size_t k = 0; k < n; ++k) {
    const double mine = static_cast<double>(own.concordant[k]) +
                        static_cast<double>(own.tied[k]) / 2;
    const double all = static_cast<double>(own.concordant[k] +
                                           own.discordant[k] + own.tied[k]);
    const double dfbeta = (mine - out.concordance * all) / pairs;
    variance += dfbeta * dfbeta;
  }
  out.std_err = std::sqrt(variance);
  return out;
}

void check_concordance_arguments(int64_t n, const double* time,
                                 const int32_t* status, const double* risk,
                                 const vornak_options& options) {
  check_options(options);
  check_rows(n);
  if (time == nullptr) fail(VORNAK_E_ARGUMENT, "time is NULL");
  if (status == nullptr) fail(VORNAK_E_ARGUMENT, "status is NULL");
  if (risk == nullptr) fail(VORNAK_E_ARGUMENT, "risk is NULL");
}

vornak_concordance_result concordance_of(int64_t n, const double* time,
                                         const int32_t* status,
                                         const double* risk,
                                         const int32_t* strata,
                                         const vornak_options& options) {
  check_concordance_arguments(n, time, status, risk, options);
  std::vector<double> times, risks;
  std::vector<bool> events;
  std::vector<int32_t> stratum;
  for (int64_t i = 0; i < n; ++i) {
    const char* field = missing_field(time[i], status[i], risk[i]);
    if (!field && strata && strata[i] == VORNAK_NA_STRATUM) field = "strata";
    if (field != nullptr) {
      if (options.missing == VORNAK_MISSING_FAIL)
        fail_missing(std::string(field) == "x" ? "risk" : field, i);
      continue;
    }
    check_time(time[i], i);
    if (!std::isfinite(risk[i]))
      throw Error{VORNAK_E_COVARIATE,
                  at("risk", i) + " is not finite",
                  i,
                  "risk",
                  risk[i],
                  "not finite"};
    events.push_back(event_indicator(status, n, options.event, i) == 1);
    times.push_back(time[i]);
    risks.push_back(risk[i]);
    if (strata) stratum.push_back(strata[i]);
  }
  if (std::find(events.begin(), events.end(), true) == events.end())
    fail(VORNAK_E_NO_EVENTS,
         "no observation is an event: no pair is comparable");
  return concordance(times, events, risks, stratum);
}

}  // namespace vornak_model
