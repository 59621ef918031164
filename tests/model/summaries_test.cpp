// Adjusted p-values, the inflation factor and Kaplan-Meier curves through
// the C interface, on cases small enough to derive by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "vornak_model.h"

namespace {

// Feeds small literal arrays to the library and compares what comes back with values worked out in
// the test or built from other calls. Most calls go through thin helpers that preset the outputs
// to impossible values, check the status and hand back a vector, which one shared comparison then
// judges with NaN and infinity as legitimate answers. The error cases call the library directly,
// since they also read the error details left by the failed call and check that the outputs still
// hold their presets. The closing test needs no hand-derived numbers: it splits stratified data by
// stratum, runs the unstratified routines on each part and requires the same results.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// NaN equals nothing, itself included, and the difference of two infinities is NaN, so both need
// their own branch before the tolerance is used. The tolerance is relative, a few units in the
// last place; an expected 0 makes it zero, so 0 must be met exactly.
void expect_same(const std::vector<double>& expected,
                 const std::vector<double>& actual) {
  // A fatal assertion only leaves this helper: on a size mismatch the elements are not read, but
  // the calling test goes on.
  ASSERT_EQ(expected.size(), actual.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    if (std::isnan(expected[i]))
      EXPECT_TRUE(std::isnan(actual[i])) << "at " << i;
    else if (std::isinf(expected[i]))
      EXPECT_EQ(expected[i], actual[i]) << "at " << i;
    else
      EXPECT_NEAR(expected[i], actual[i], 1e-15 * std::fabs(expected[i]))
          << "at " << i;
  }
}

// The output starts at -1, which no adjusted p-value can be, so an element left unwritten shows up
// in the comparison. EXPECT is used because the ASSERT macros need a function returning void.
std::vector<double> adjust(std::vector<double> p, vornak_adjust method) {
  std::vector<double> out(p.size(), -1.0);
  EXPECT_EQ(VORNAK_OK, vornak_p_adjust(p.data(), static_cast<int64_t>(p.size()),
                                       method, out.data()))
      << vornak_errmsg();
  return out;
}

TEST(PAdjust, BonferroniAndBHCountOnlyPresentPValues) {
  // m = 4: the NaN is no test. Ranks 0.01, 0.03, 0.04, 0.2 give m p / j =
  // 0.04, 0.06, 0.0533, 0.2; stepping up, 0.06 falls to 0.0533.
  const std::vector<double> p = {0.01, 0.04, 0.03, kNaN, 0.2};
  expect_same({0.04, 0.16, 0.12, kNaN, 0.8},
              adjust(p, VORNAK_ADJUST_BONFERRONI));
  expect_same({0.04, 4 * 0.04 / 3, 4 * 0.04 / 3, kNaN, 0.2},
              adjust(p, VORNAK_ADJUST_BH));
}

TEST(PAdjust, TiesShareAValueAndResultsStayAtMostOne) {
  // m = 3: 3 (0.5) / 1, 3 (0.5) / 2, 3 (1) / 3 step up to 0.75, 0.75, 1.
  expect_same({0.75, 0.75, 1.0}, adjust({0.5, 0.5, 1.0}, VORNAK_ADJUST_BH));
  // 3 (0.5) = 1.5 is cut to 1.
  expect_same({1.0, 1.0, 1.0},
              adjust({0.5, 0.5, 1.0}, VORNAK_ADJUST_BONFERRONI));
  // With the NaN left out m is 1, and 0 must stay exactly 0; with nothing but NaN there is no test
  // to count, and the call still succeeds.
  expect_same({0.0, kNaN}, adjust({0.0, kNaN}, VORNAK_ADJUST_BH));
  expect_same({kNaN, kNaN}, adjust({kNaN, kNaN}, VORNAK_ADJUST_BH));
  // Null pointers are accepted for a count of 0; a null p with a count of 1 is refused in the bad
  // input test below.
  EXPECT_EQ(VORNAK_OK, vornak_p_adjust(nullptr, 0, VORNAK_ADJUST_BH, nullptr));
}

// Input and output are the same array. With m = 3, the sorted values give 3 (0.01) / 1, 3 (0.02) /
// 2 and 3 (0.03) / 3, all 0.03.
TEST(PAdjust, InPlace) {
  std::vector<double> p = {0.02, 0.01, 0.03};
  ASSERT_EQ(VORNAK_OK,
            vornak_p_adjust(p.data(), 3, VORNAK_ADJUST_BH, p.data()));
  expect_same({0.03, 0.03, 0.03}, p);
}

TEST(PAdjust, BadInputNamesTheElementAndWritesNothing) {
  struct Case {
    std::vector<double> p;
    // A plain integer, so that a value outside the enumeration, such as 7, can be passed.
    int32_t method;
    vornak_status status;
    // The position of the offending element, or -1 when the fault lies in an argument that has no
    // elements.
    int64_t index;
    const char* argument;
    double value;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases = {
      {{0.1, 1.5}, VORNAK_ADJUST_BH, VORNAK_E_ARGUMENT, 1, "p", 1.5},
      {{-0.0001}, VORNAK_ADJUST_BONFERRONI, VORNAK_E_ARGUMENT, 0, "p", -0.0001},
      {{0.1, 0.2, inf}, VORNAK_ADJUST_BH, VORNAK_E_ARGUMENT, 2, "p", inf},
      {{0.1}, 7, VORNAK_E_ARGUMENT, -1, "method", 7},
  };
  for (const Case& c : cases) {
    std::vector<double> out(c.p.size(), -1.0);
    EXPECT_EQ(c.status, vornak_p_adjust(c.p.data(), int64_t(c.p.size()),
                                        c.method, out.data()));
    EXPECT_EQ(c.index, vornak_errindex()) << vornak_errmsg();
    EXPECT_STREQ(c.argument, vornak_error_argument());
    EXPECT_EQ(c.value, vornak_error_value());
    EXPECT_NE(std::string(vornak_error_reason()), "");
    // In the first and third cases valid p-values come before the bad one, so this also shows that
    // nothing is written until the whole input has been checked.
    for (double v : out) EXPECT_EQ(-1.0, v);
  }
  double out = -1;
  EXPECT_EQ(VORNAK_E_ARGUMENT, vornak_p_adjust(nullptr, 1, 0, &out));
  EXPECT_STREQ("p", vornak_error_argument());
  // Here out still holds -1, itself no valid p-value, yet the error must name the count.
  EXPECT_EQ(VORNAK_E_ARGUMENT, vornak_p_adjust(&out, -1, 0, &out));
  EXPECT_STREQ("count", vornak_error_argument());
}

// Each p becomes the chi-square(1) quantile at 1 - p, and the factor is the median of these over
// the distribution's own median, so p = 0.5 gives 1. For 0.05 alone in the middle it is 3.8415 /
// 0.4549, about 8.44.
TEST(Inflation, MedianOfChiSquareQuantiles) {
  const double median = 0.4549364231195724;
  const double chi95 = 3.841458820694124;  // chi-square(1) at 0.95
  struct Case {
    std::vector<double> p;
    double lambda;
  };
  const std::vector<Case> cases = {
      {{0.5}, 1.0},
      {{0.05, 0.9, 0.01}, chi95 / median},  // odd: the middle p, 0.05
      {{1.0, 0.05}, chi95 / 2 / median},    // even: the mean of the middle two
      {{0.05, kNaN, 1.0}, chi95 / 2 / median},
      {{kNaN}, kNaN},
      {{0.0}, std::numeric_limits<double>::infinity()},
  };
  for (const Case& c : cases) {
    double lambda = -1;
    ASSERT_EQ(VORNAK_OK,
              vornak_inflation(c.p.data(), int64_t(c.p.size()), &lambda));
    expect_same({c.lambda}, {lambda});
  }
  double lambda = -1;
  const double bad = 2;
  EXPECT_EQ(VORNAK_E_ARGUMENT, vornak_inflation(&bad, 1, &lambda));
  EXPECT_EQ(-1, lambda);
}

// p-values whose halves have logs that the platforms' own log round
// differently: every platform must give these factors' bits.
TEST(Inflation, SameBitsEverywhere) {
  const double p[] = {0.013772, 0.022423, 0.045047, 0.049991};
  // Hexadecimal literals fix every bit, and the comparison below is exact. With a single p the
  // median is its own quantile, so each factor depends on one quantile only; the first is about
  // 13.3.
  const double want[] = {0x1.aac2677f2281bp+3, 0x1.6ea7e9b7fd35bp+3,
                         0x1.1a8b96223f838p+3, 0x1.0e3a3ebd71f6cp+3};
  for (int i = 0; i < 4; ++i) {
    double lambda = -1;
    ASSERT_EQ(VORNAK_OK, vornak_inflation(&p[i], 1, &lambda));
    EXPECT_EQ(want[i], lambda) << "p " << p[i];
  }
}

// One curve from the C interface, with room for n steps.
std::vector<vornak_km_step> km(const std::vector<double>& time,
                               const std::vector<int32_t>& status,
                               const int32_t* group,
                               const vornak_options* options = nullptr) {
  // Each step stands for a distinct time within a group, so there are never more steps than rows.
  std::vector<vornak_km_step> steps(time.size());
  int64_t count = -1;
  EXPECT_EQ(VORNAK_OK,
            vornak_km(int64_t(time.size()), time.data(), status.data(), group,
                      options, steps.data(), int64_t(steps.size()), &count))
      << vornak_errmsg();
  // A failed call can leave count at -1, which cast to size_t would ask for an enormous vector; it
  // becomes an empty curve instead.
  steps.resize(static_cast<size_t>(count < 0 ? 0 : count));
  return steps;
}

TEST(KaplanMeier, StepsOfTwoGroupsInLabelOrder) {
  // Group 2: 1(e) 2(e) 2(c) 3(e) 4(c) 4(e) 5(c); group -1: 3(e) 1(e).
  const std::vector<double> time = {4, 3, 1, 2, 2, 3, 4, 1, 5};
  const std::vector<int32_t> status = {0, 1, 1, 1, 0, 1, 1, 1, 0};
  const std::vector<int32_t> group = {2, -1, 2, 2, 2, 2, 2, -1, 2};
  const std::vector<vornak_km_step> s = km(time, status, group.data());
  struct Row {
    int32_t group;
    double time, survival, greenwood;
    int64_t at_risk, events, censored;
  };
  // Greenwood's sum of d / (r (r - d)) over the event times: 1 / (7 * 6), 1 / (6 * 5), 1 / (4 * 3)
  // and 1 / (3 * 2). The row censored at time 2 is still at risk there, hence 6, and gone by time
  // 3, hence 4.
  const double g4 = 1.0 / 42 + 1.0 / 30 + 1.0 / 12 + 1.0 / 6;
  const std::vector<Row> expected = {
      {-1, 1, 0.5, 1.0 / 2, 2, 1, 0},
      {-1, 3, 0.0, kNaN, 1, 1, 0},
      {2, 1, 6.0 / 7, 1.0 / 42, 7, 1, 0},
      {2, 2, 5.0 / 7, 1.0 / 42 + 1.0 / 30, 6, 1, 1},
      {2, 3, 15.0 / 28, 1.0 / 42 + 1.0 / 30 + 1.0 / 12, 4, 1, 0},
      {2, 4, 5.0 / 14, g4, 3, 1, 1},
      {2, 5, 5.0 / 14, g4, 1, 0, 1},
  };
  ASSERT_EQ(expected.size(), s.size());
  for (size_t k = 0; k < s.size(); ++k) {
    const Row& e = expected[k];
    SCOPED_TRACE(k);
    EXPECT_EQ(e.group, s[k].group);
    EXPECT_EQ(e.time, s[k].time);
    EXPECT_EQ(e.at_risk, s[k].at_risk);
    EXPECT_EQ(e.events, s[k].events);
    EXPECT_EQ(e.censored, s[k].censored);
    // The standard error is survival times the root of Greenwood's sum; a NaN passes through the
    // product and is matched as NaN.
    expect_same({e.survival, e.survival * std::sqrt(e.greenwood)},
                {s[k].survival, s[k].std_err});
  }
}

TEST(KaplanMeier, EventCodeAndMissingValues) {
  vornak_options options;
  vornak_options_init(&options);
  options.event = 2;  // R's 1/2 coding: 1 is censored
  const std::vector<vornak_km_step> coded =
      km({1, 2, 3}, {2, 1, 2}, nullptr, &options);
  ASSERT_EQ(3u, coded.size());
  EXPECT_EQ(1, coded[0].events);
  EXPECT_EQ(1, coded[1].censored);
  EXPECT_EQ(0.0, coded[2].survival);

  options.event = 1;
  options.missing = VORNAK_MISSING_OMIT;
  // Rows 1, 2 and 3 each lack a different value: the group, the time and the status.
  const std::vector<int32_t> group = {0, VORNAK_NA_STATUS, 0, 0};
  const std::vector<vornak_km_step> omitted =
      km({1, 2, kNaN, 4}, {1, 1, 1, VORNAK_NA_STATUS}, group.data(), &options);
  ASSERT_EQ(1u, omitted.size());  // only the first row is complete
  EXPECT_EQ(1, omitted[0].at_risk);
}

TEST(KaplanMeier, BadInputGivesCodeAndRowAndWritesNothing) {
  struct Case {
    std::vector<double> time;
    std::vector<int32_t> status;
    vornak_status code;
    int64_t index;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Some of these inputs have three distinct times against a capacity of one, yet the row's own
  // error is expected, so bad rows are reported ahead of lack of room.
  const std::vector<Case> cases = {
      {{1, 2, 3}, {1, 2, 0}, VORNAK_E_STATUS, 1},
      {{1, -inf, 3}, {1, 1, 0}, VORNAK_E_TIME, 1},
      {{1, 2, kNaN}, {1, 1, 0}, VORNAK_E_MISSING, 2},
      {{1, 2}, {VORNAK_NA_STATUS, 1}, VORNAK_E_MISSING, 0},
      {{}, {}, VORNAK_E_SIZE, -1},
  };
  for (const Case& c : cases) {
    vornak_km_step step{};
    step.time = -7;
    int64_t count = -1;
    EXPECT_EQ(c.code,
              vornak_km(int64_t(c.time.size()), c.time.data(), c.status.data(),
                        nullptr, nullptr, &step, 1, &count));
    EXPECT_EQ(c.index, vornak_errindex()) << vornak_errmsg();
    EXPECT_EQ(-7, step.time);
    EXPECT_EQ(-1, count);
  }
  // Too little room: two steps, capacity one.
  const double time[2] = {1, 2};
  const int32_t status[2] = {1, 1};
  vornak_km_step step{};
  int64_t count = -1;
  EXPECT_EQ(VORNAK_E_SIZE,
            vornak_km(2, time, status, nullptr, nullptr, &step, 1, &count));
  EXPECT_EQ(-1, count);
  vornak_options options;
  vornak_options_init(&options);
  options.missing = VORNAK_MISSING_OMIT;
  // Omitting the only row leaves nothing, which gives the same code as empty input.
  const double gone[1] = {kNaN};
  EXPECT_EQ(VORNAK_E_SIZE,
            vornak_km(1, gone, status, nullptr, &options, &step, 1, &count));
}

}  // namespace

// A stratified fit's residuals and concordance: every stratum with its own
// risk sets, as if alone, on interleaved rows with ties across strata. A
// pooled pass (risk sets crossing strata) gives other values.
TEST(Strata, ResidualsAndConcordanceAreEachStratumsOwn) {
  // Time 3 is shared by rows 0 and 9 of different strata, time 5 by row 4 of stratum 1 and rows 8
  // and 10 of stratum 0, so ties fall both across and within strata.
  const std::vector<double> time = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8};
  const std::vector<int32_t> status = {1, 0, 1, 1, 1, 0, 1, 1, 0, 1, 1, 1};
  const std::vector<double> x = {0.5, -1, 2, 0.25, -0.5, 1,
                                 3,   -2, 0, 1.5,  1,    -1};
  const std::vector<int32_t> strata = {0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1};
  const int64_t n = static_cast<int64_t>(time.size());
  // Both are fixed here and passed to the stratified and the single-stratum calls alike; otherwise
  // the exact comparisons below would not be between like quantities.
  const double beta = 0.7, centre = 0.4;
  std::vector<double> expected(n), score(n);
  ASSERT_EQ(VORNAK_OK,
            vornak_residuals_strata(n, time.data(), status.data(), x.data(),
                                    strata.data(), beta, centre, nullptr,
                                    expected.data(), score.data()));
  // Holds the stratified result, with counts added up over the strata; the one that ignores strata
  // is unstratified, further down.
  vornak_concordance_result pooled;
  // A risk that orders the strata differently: pairs across them would
  // count.
  std::vector<double> risk(n);
  // x lies between -2 and 3, so risks are at most 3 in stratum 0 and at least 8 in stratum 1. The
  // shift leaves the order within a stratum alone.
  for (int64_t i = 0; i < n; ++i) risk[i] = x[i] + 10 * strata[i];
  ASSERT_EQ(VORNAK_OK, vornak_concordance_strata(n, time.data(), status.data(),
                                                 risk.data(), strata.data(),
                                                 nullptr, &pooled));
  vornak_concordance_result sum{};
  for (int32_t s = 0; s < 2; ++s) {
    std::vector<double> t, v, r;
    std::vector<int32_t> d;
    std::vector<int64_t> rows;
    for (int64_t i = 0; i < n; ++i)
      if (strata[i] == s) {
        t.push_back(time[i]), d.push_back(status[i]), v.push_back(x[i]);
        // rows remembers where each value came from, so that results for the k-th row of a stratum
        // can be compared with the full-length output.
        r.push_back(risk[i]), rows.push_back(i);
      }
    const int64_t m = static_cast<int64_t>(t.size());
    std::vector<double> e(m), u(m);
    ASSERT_EQ(VORNAK_OK, vornak_residuals(m, t.data(), d.data(), v.data(), beta,
                                          centre, nullptr, e.data(), u.data()));
    for (int64_t k = 0; k < m; ++k) {
      EXPECT_EQ(e[k], expected[rows[k]]) << "row " << rows[k];
      EXPECT_EQ(u[k], score[rows[k]]) << "row " << rows[k];
    }
    vornak_concordance_result own;
    ASSERT_EQ(VORNAK_OK, vornak_concordance(m, t.data(), d.data(), r.data(),
                                            nullptr, &own));
    sum.concordant += own.concordant, sum.discordant += own.discordant;
    sum.tied_x += own.tied_x, sum.tied_y += own.tied_y;
    sum.tied_xy += own.tied_xy;
  }
  EXPECT_EQ(sum.concordant, pooled.concordant);
  EXPECT_EQ(sum.discordant, pooled.discordant);
  EXPECT_EQ(sum.tied_x, pooled.tied_x);
  EXPECT_EQ(sum.tied_y, pooled.tied_y);
  EXPECT_EQ(sum.tied_xy, pooled.tied_xy);
  // The ratio is formed from the summed counts, not averaged over strata; ties in risk count half,
  // and tied_y and tied_xy stay out of it.
  EXPECT_DOUBLE_EQ((sum.concordant + sum.tied_x / 2) /
                       (sum.concordant + sum.discordant + sum.tied_x),
                   pooled.concordance);
  vornak_concordance_result unstratified;
  ASSERT_EQ(VORNAK_OK, vornak_concordance(n, time.data(), status.data(),
                                          risk.data(), nullptr, &unstratified));
  // Guards the test itself: were the counts equal without strata, the agreement above would prove
  // nothing about keeping pairs within them.
  EXPECT_NE(unstratified.concordant, pooled.concordant);

  // A missing stratum is a missing value: refused, or its row omitted.
  std::vector<int32_t> holed = strata;
  holed[4] = VORNAK_NA_STRATUM;
  EXPECT_EQ(VORNAK_E_MISSING,
            vornak_residuals_strata(n, time.data(), status.data(), x.data(),
                                    holed.data(), beta, centre, nullptr,
                                    expected.data(), score.data()));
  vornak_options omit;
  vornak_options_init(&omit);
  omit.missing = VORNAK_MISSING_OMIT;
  ASSERT_EQ(VORNAK_OK,
            vornak_residuals_strata(n, time.data(), status.data(), x.data(),
                                    holed.data(), beta, centre, &omit,
                                    expected.data(), score.data()));
  // Omission does not shorten the output: the row keeps its place and is filled with NaN.
  EXPECT_TRUE(std::isnan(expected[4]) && std::isnan(score[4]));
  EXPECT_EQ(VORNAK_E_MISSING, vornak_concordance_strata(
                                  n, time.data(), status.data(), risk.data(),
                                  holed.data(), nullptr, &pooled));
}
