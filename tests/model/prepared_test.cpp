// A covariate's preparation (centre, power-of-two scale, the float32
// covariate, its range and the event sums) bit for bit against the plain
// loops that define it, by both routes: prepare_covariate from the input,
// and prepare_ordered from values gathered in time order and surveyed
// several at once, as a screen prepares its columns. On data that breaks
// numerics (ties, outliers, sentinels before the first event, tiny, huge
// and subnormal units, constants, signed zeros, strata, float32 input)
// and in every rounding mode.
#include "prepared.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "vornak.h"

namespace {

using vornak_model::Prepared;
using vornak_model::Survey;
using vornak_model::Timeline;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

template <typename T>
::testing::AssertionResult same_values(const char* what,
                                       const std::vector<T>& a,
                                       const std::vector<T>& b) {
  if (a.size() != b.size())
    return ::testing::AssertionFailure()
           << what << ": " << a.size() << " against " << b.size() << " values";
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof a[i]) != 0)
      return ::testing::AssertionFailure()
             << what << "[" << i << "]: " << a[i] << " against " << b[i];
  return ::testing::AssertionSuccess();
}

// What the preparation defines, by the plain loops: from the covariate on
// p's rows in time order and p's tables.
struct Plain {
  double x_mean, x_scale;
  bool no_variation;
  float reach, low, high;
  std::vector<double> x64, sxe64;
  std::vector<float> x, sxe;
};

Plain plain(const Prepared& p, const std::vector<double>& values) {
  std::vector<std::pair<int32_t, int32_t>> at_risk;
  for (int32_t s = 0; s < p.strata; ++s)
    if (p.stratum_group[s] < p.stratum_group[s + 1])
      at_risk.emplace_back(p.istart[p.stratum_group[s]] - 1,
                           p.stratum_row[s + 1]);
  Plain r;
  double sum = 0;
  int64_t count = 0;
  const double first = values[at_risk.front().first];
  bool equal = true;
  r.no_variation = true;
  for (const auto& [begin, end] : at_risk) {
    for (int32_t k = begin; k < end; ++k) {
      sum += values[k];
      equal = equal && values[k] == first;
      r.no_variation = r.no_variation && values[k] == values[begin];
    }
    count += end - begin;
  }
  r.x_mean = equal ? first : sum / count;
  r.x64.assign(p.n, 0.0);
  double spread = 0;
  for (const auto& [begin, end] : at_risk)
    for (int32_t k = begin; k < end; ++k) {
      r.x64[k] = values[k] - r.x_mean;
      spread = std::max(spread, std::fabs(r.x64[k]));
    }
  r.x_scale = !(spread > 0) || (spread >= 0x1p-16 && spread < 0x1p16)
                  ? 1
                  : std::ldexp(1.0, std::ilogb(spread));
  r.x.assign(p.n, 0.0f);
  r.reach = r.low = r.high = 0;
  for (const auto& [begin, end] : at_risk)
    for (int32_t k = begin; k < end; ++k) {
      r.x[k] = static_cast<float>(r.x64[k] / r.x_scale);
      r.reach = std::max(r.reach, std::fabs(r.x[k]));
      r.low = std::min(r.low, r.x[k]);
      r.high = std::max(r.high, r.x[k]);
    }
  r.sxe.assign(p.ngroup, 0.0f);
  r.sxe64.assign(p.ngroup, 0.0);
  for (int32_t s = 0; s < p.strata; ++s) {
    const int32_t g0 = p.stratum_group[s];
    const int32_t groups = p.stratum_group[s + 1] - g0;
    if (groups == 0) continue;
    const int32_t end = p.stratum_row[s + 1];
    calcsx_(&end, r.x.data(), &groups, p.istart.data() + g0, p.status.data(),
            r.sxe.data() + g0);
    for (int32_t g = g0; g < g0 + groups; ++g) {
      const int32_t stop = g + 1 < g0 + groups ? p.istart[g + 1] - 1 : end;
      for (int32_t k = p.istart[g] - 1; k < stop; ++k)
        if (p.status[k]) r.sxe64[g] += r.x64[k];
    }
  }
  return r;
}

::testing::AssertionResult matches(const Prepared& p, const Plain& r) {
  if (!same(p.x_mean, r.x_mean) || !same(p.x_scale, r.x_scale) ||
      p.no_variation != r.no_variation || !same(p.reach, r.reach) ||
      !same(p.low, r.low) || !same(p.high, r.high))
    return ::testing::AssertionFailure()
           << "mean " << p.x_mean << "/" << r.x_mean << ", scale " << p.x_scale
           << "/" << r.x_scale << ", no variation " << p.no_variation << "/"
           << r.no_variation << ", reach " << p.reach << "/" << r.reach
           << ", range " << p.low << ".." << p.high << "/" << r.low << ".."
           << r.high;
  for (auto result :
       {same_values("x64", p.x64, r.x64), same_values("x", p.x, r.x),
        same_values("sxe", p.sxe, r.sxe),
        same_values("sxe64", p.sxe64, r.sxe64)})
    if (!result) return result;
  return ::testing::AssertionSuccess();
}

struct Case {
  std::string name;
  std::vector<double> time;
  std::vector<int32_t> status, strata;  // strata empty: none
  std::vector<std::vector<double>> columns;
};

// Covariates of every difficult kind on one timeline; the first row in
// time order (time 0.5, censored) is at risk of no event.
Case make(const std::string& name, int n, int distinct, int strata,
          unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Case c{name, {}, {}, {}, {}};
  for (int i = 0; i < n; ++i) {
    c.time.push_back(1 + static_cast<int>(unit(rng) * distinct));
    c.status.push_back(unit(rng) < 0.7);
    if (strata > 1) c.strata.push_back(i % strata);
  }
  c.time[n / 3] = 0.5;
  c.status[n / 3] = 0;
  c.status[0] = c.status[1] = 1;
  const auto column = [&](double scale, double shift) {
    std::vector<double> x(n);
    for (double& v : x) v = scale * (unit(rng) - 0.3) + shift;
    return x;
  };
  c.columns.push_back(column(1, 0));
  c.columns.push_back(column(2, 1e7));  // a large offset
  std::vector<double> x = column(1, 0);
  x[n / 2] = 1e9;  // an outlier
  c.columns.push_back(x);
  x = column(1, 0);
  x[n / 3] = 99999;  // a sentinel at risk of no event
  c.columns.push_back(x);
  for (double& v : x) v = std::round(4 * v);  // ties of x
  c.columns.push_back(x);
  c.columns.push_back(column(1e-30, 0));   // tiny units: scaled up
  c.columns.push_back(column(1e30, 0));    // huge units: scaled down
  c.columns.push_back(column(1e-310, 0));  // subnormal: a scale past 1/x
  x = column(FLT_MAX, 0);
  x[2] = FLT_MAX;
  x[3] = -FLT_MAX;
  c.columns.push_back(x);
  c.columns.push_back(std::vector<double>(n, 2.5));  // constant
  x.assign(n, 0.0);
  for (int i = 0; i < n; i += 3) x[i] = -0.0;  // zeros of both signs
  c.columns.push_back(x);
  // -0 but for +0 on the first row at risk, whose value is the centre
  // of an x without variation: each other x - x_mean is -0, and an event's
  // sum of -0 alone is +0.
  int first = -1;
  for (int i = 0; i < n; ++i)
    if (c.status[i] && (first < 0 || c.time[i] < c.time[first])) first = i;
  x.assign(n, -0.0);
  x[first] = 0.0;
  c.columns.push_back(x);
  for (int i = 0; i < n; ++i) x[i] = strata > 1 ? i % strata : (i % 2) - 0.5;
  c.columns.push_back(x);  // constant within each stratum, if any
  return c;
}

std::vector<Case> cases() {
  return {make("distinct", 400, 1 << 20, 1, 1), make("ties", 500, 12, 1, 2),
          make("strata", 600, 20, 4, 3),
          // Strata beyond the events: some have none.
          make("many strata", 90, 30, 40, 4)};
}

// The covariate on the timeline's rows in time order.
std::vector<double> ordered(const Timeline& t, const std::vector<double>& x) {
  std::vector<double> v;
  for (int32_t row : t.order) v.push_back(x[row]);
  return v;
}

TEST(Prepared, BothRoutesGiveThePlainLoopsBits) {
  vornak_options options{};
  options.event = 1;
  options.missing = VORNAK_MISSING_FAIL;
  for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    for (const Case& c : cases()) {
      SCOPED_TRACE(c.name + ", rounding mode " + std::to_string(mode));
      const Timeline t = vornak_model::timeline(
          static_cast<int64_t>(c.time.size()), c.time.data(), c.status.data(),
          options, nullptr, VORNAK_FLOAT64,
          c.strata.empty() ? nullptr : c.strata.data());
      std::vector<std::vector<double>> values;
      std::vector<Plain> want;
      for (std::size_t j = 0; j < c.columns.size(); ++j) {
        SCOPED_TRACE("column " + std::to_string(j));
        Prepared p;
        vornak_model::prepare_covariate(t, c.columns[j].data(), VORNAK_FLOAT64,
                                        options, &p);
        values.push_back(ordered(t, c.columns[j]));
        want.push_back(plain(p, values.back()));
        EXPECT_TRUE(matches(p, want.back()));
      }
      // Surveyed 1, 3 and every one at a time, prepared in one Prepared
      // after another (its tables kept from column to column).
      for (std::size_t lanes :
           {std::size_t{1}, std::size_t{3}, values.size()}) {
        Prepared p;
        for (std::size_t j0 = 0; j0 < values.size(); j0 += lanes) {
          const std::size_t w = std::min(lanes, values.size() - j0);
          std::vector<const double*> v;
          for (std::size_t l = 0; l < w; ++l)
            v.push_back(values[j0 + l].data());
          std::vector<Survey> s(w);
          vornak_model::survey(t.groups(), v.data(), static_cast<int>(w),
                               s.data());
          for (std::size_t l = 0; l < w; ++l) {
            SCOPED_TRACE("column " + std::to_string(j0 + l) + " of lanes " +
                         std::to_string(lanes));
            ASSERT_TRUE(s[l].in_range);
            vornak_model::prepare_ordered(t, v[l], s[l], &p);
            EXPECT_TRUE(matches(p, want[j0 + l]));
          }
        }
      }
    }
  }
  std::fesetround(FE_TONEAREST);
}

// A float32 covariate reaches both routes as the same doubles.
TEST(Prepared, FloatInputTakesEitherRoute) {
  const vornak_options options{1, VORNAK_MISSING_FAIL, 1, 0};
  const Case c = make("float", 300, 40, 1, 5);
  const Timeline t =
      vornak_model::timeline(static_cast<int64_t>(c.time.size()), c.time.data(),
                             c.status.data(), options);
  std::vector<float> x(c.columns[0].begin(), c.columns[0].end());
  Prepared general, gathered;
  vornak_model::prepare_covariate(t, x.data(), VORNAK_FLOAT32, options,
                                  &general);
  const std::vector<double> v =
      ordered(t, std::vector<double>(x.begin(), x.end()));
  const double* values = v.data();
  Survey s;
  vornak_model::survey(t.groups(), &values, 1, &s);
  vornak_model::prepare_ordered(t, values, s, &gathered);
  EXPECT_TRUE(matches(gathered, plain(general, v)));
  EXPECT_TRUE(matches(general, plain(general, v)));
}

// A value the preparation would refuse, at risk or not, takes the column
// out of range, so that it goes the way that names the problem.
TEST(Prepared, SurveyFindsEveryValueOutOfRange) {
  const vornak_options options{1, VORNAK_MISSING_FAIL, 1, 0};
  const Case c = make("range", 200, 30, 3, 6);
  const Timeline t = vornak_model::timeline(
      static_cast<int64_t>(c.time.size()), c.time.data(), c.status.data(),
      options, nullptr, VORNAK_FLOAT64, c.strata.data());
  const int32_t before_events = 0;  // time 0.5: at risk of none
  ASSERT_EQ(c.time[t.order[before_events]], 0.5);
  for (int32_t k : {before_events, 5, static_cast<int32_t>(t.order.size()) - 1})
    for (double bad :
         {kNaN, std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity(), 1e39, -3.5e38}) {
      std::vector<double> v = ordered(t, c.columns[0]);
      v[k] = bad;
      const double* values = v.data();
      Survey s;
      vornak_model::survey(t.groups(), &values, 1, &s);
      EXPECT_FALSE(s.in_range) << "row " << k << ": " << bad;
    }
}

}  // namespace
