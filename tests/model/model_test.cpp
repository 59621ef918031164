// The model library through its C interface: bad input, missing values,
// the group table from dense ranks, results without an estimate, the
// statistics against a plain float64 definition, and the path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "model_support.h"

namespace vornak_model_test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------- bad input

struct BadInput {
  // Becomes the suffix of the generated test's name, so googletest needs it unique in the table
  // and made of letters, digits and underscores.
  const char* name;
  Table table;
  // Filled by position in the table below: event code, missing-value policy, threads, then a last
  // member that every row leaves at 0.
  vornak_options options;
  vornak_status status;
  // The 0-based row that vornak_errindex must give, or -1 when the refusal concerns the whole
  // input or an option rather than one row.
  int64_t index;
  // A fragment that must occur somewhere in vornak_errmsg, not the whole message, so wording
  // around it may change without breaking the row.
  const char* says;
};
// googletest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the struct as raw bytes.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

const vornak_options kDefaults{1, VORNAK_MISSING_FAIL, 1, 0};
const vornak_options kEvent2{2, VORNAK_MISSING_FAIL, 1, 0};
const vornak_options kOmit{1, VORNAK_MISSING_OMIT, 1, 0};

// Takes the columns as time, status, x, while Table declares time, x, status. The aggregate
// initialisation therefore swaps the last two, and reordering Table's members means changing this
// line too.
Table three(std::vector<double> time, std::vector<int32_t> status,
            std::vector<double> x) {
  return Table{std::move(time), std::move(x), std::move(status)};
}

// Each row pins down one refusal, and several also fix which of two problems is reported. In
// first_problem_wins row 0 has both status 7 and a NaN x, and under the failing policy the missing
// value is named. In bad_status_on_a_row_missing_x the policy is to omit, so the NaN is no error
// and the status 5 beside it is named instead.
const BadInput kBadInputs[] = {
    {"infinite_time", three({1, kInf, 3}, {1, 0, 1}, {0, 1, 2}), kDefaults,
     VORNAK_E_TIME, 1, "time[1] is inf"},
    {"status_two", three({1, 2, 3}, {1, 2, 0}, {0, 1, 2}), kDefaults,
     VORNAK_E_STATUS, 1, "status[1] is 2: it must be 1 (event) or 0"},
    {"status_minus_one_with_event_2", three({1, 2, 3}, {2, 1, -1}, {0, 1, 2}),
     kEvent2, VORNAK_E_STATUS, 2, "status[2] is -1: it must be 2 (event)"},
    {"infinite_x", three({1, 2, 3}, {1, 0, 1}, {0, -kInf, 2}), kDefaults,
     VORNAK_E_COVARIATE, 1, "x[1] is -inf"},
    {"x_beyond_float32", three({1, 2, 3}, {1, 0, 1}, {0, 1, 1e39}), kDefaults,
     VORNAK_E_COVARIATE, 2, "x[2] is 1e+39: beyond the float32 range"},
    {"missing_time", three({1, kNaN, 3}, {1, 0, 1}, {0, 1, 2}), kDefaults,
     VORNAK_E_MISSING, 1,
     "time[1] is missing (NaN); set the missing-value "
     "option to omit"},
    {"missing_status", three({1, 2, 3}, {1, VORNAK_NA_STATUS, 1}, {0, 1, 2}),
     kDefaults, VORNAK_E_MISSING, 1, "status[1] is missing (NA)"},
    {"missing_x_after_a_bad_status", three({1, 2, 3}, {1, 1, 1}, {0, 1, kNaN}),
     kDefaults, VORNAK_E_MISSING, 2, "x[2] is missing"},
    {"first_problem_wins", three({1, 2, 3}, {7, 1, 1}, {kNaN, 1, 2}), kDefaults,
     VORNAK_E_MISSING, 0, "x[0] is missing"},
    {"no_events", three({1, 2, 3}, {0, 0, 0}, {0, 1, 2}), kDefaults,
     VORNAK_E_NO_EVENTS, -1, "no events: no status equals the event code 1"},
    {"no_events_with_code_2", three({1, 2, 3}, {1, 1, 0}, {0, 1, 2}), kEvent2,
     VORNAK_E_NO_EVENTS, -1, "event code 2"},
    {"nothing_left", three({kNaN, 2}, {1, VORNAK_NA_STATUS}, {0, 1}), kOmit,
     VORNAK_E_SIZE, -1, "all 2 rows have a missing value"},
    {"no_event_left", three({1, 2}, {1, 0}, {kNaN, 1}), kOmit,
     VORNAK_E_NO_EVENTS, -1, "among the rows kept"},
    // Omitting a row for its covariate does not excuse its time or status:
    // a screen, which shares them among its columns, refuses them too.
    {"bad_status_on_a_row_missing_x", three({1, 2, 3}, {1, 5, 1}, {0, kNaN, 2}),
     kOmit, VORNAK_E_STATUS, 1, "status[1] is 5"},
    {"infinite_time_on_a_row_missing_x",
     three({1, kInf, 3}, {1, 0, 1}, {0, kNaN, 2}), kOmit, VORNAK_E_TIME, 1,
     "time[1] is inf"},
    {"event_code_is_na",
     three({1, 2}, {1, 0}, {0, 1}),
     {VORNAK_NA_STATUS, 0, 1, 0},
     VORNAK_E_ARGUMENT,
     -1,
     "options.event"},
    {"bad_missing_option",
     three({1, 2}, {1, 0}, {0, 1}),
     {1, 2, 1, 0},
     VORNAK_E_ARGUMENT,
     -1,
     "options.missing is 2"},
    {"negative_threads",
     three({1, 2}, {1, 0}, {0, 1}),
     {1, 0, -1, 0},
     VORNAK_E_ARGUMENT,
     -1,
     "options.threads is -1"},
    {"empty", Table{}, kDefaults, VORNAK_E_SIZE, -1, "n is 0"},
};

class BadInputTest : public ::testing::TestWithParam<BadInput> {};

// Runs once per row of kBadInputs and checks all that a caller can see of a refusal: the returned
// status, the row index, the message and the output pointer.
TEST_P(BadInputTest, CodeIndexAndMessageAndNoHandle) {
  const BadInput& c = GetParam();
  // A non-null marker that is compared but not dereferenced. Starting from null would hide a call
  // that stores null on failure; with this value any store shows up.
  vornak_data* const untouched = reinterpret_cast<vornak_data*>(0x1);
  vornak_data* out = untouched;
  // The empty table passes null for all three columns and still expects VORNAK_E_SIZE with "n is
  // 0", so the size has to be judged before the pointers.
  const vornak_status s =
      vornak_data_new(c.table.n(), c.table.n() ? c.table.time.data() : nullptr,
                      c.table.n() ? c.table.status.data() : nullptr,
                      c.table.n() ? c.table.x.data() : nullptr, VORNAK_FLOAT64,
                      &c.options, &out);
  EXPECT_EQ(s, c.status);
  EXPECT_EQ(out, untouched);
  EXPECT_EQ(vornak_errindex(), c.index);
  EXPECT_NE(std::string(vornak_errmsg()).find(c.says), std::string::npos)
      << vornak_errmsg();
}

// The lambda uses each row's name in place of googletest's running number, so a single case can be
// picked with a test filter and keeps its name when rows are added.
INSTANTIATE_TEST_SUITE_P(Table, BadInputTest, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return info.param.name; });

TEST(BadArguments, NullPointersSizesAndPenalties) {
  const Table t = heart();
  vornak_data* d = nullptr;
  // The sum is done in 64 bits because INT32_MAX + 1 would overflow an int. The arrays are far
  // shorter than the n claimed here, so the size must be refused before any row is read.
  EXPECT_EQ(
      vornak_data_new(int64_t{INT32_MAX} + 1, t.time.data(), t.status.data(),
                      t.x.data(), VORNAK_FLOAT64, nullptr, &d),
      VORNAK_E_SIZE);
  EXPECT_NE(std::string(vornak_errmsg()).find("INT32_MAX"), std::string::npos);
  EXPECT_EQ(vornak_data_new(t.n(), t.time.data(), nullptr, t.x.data(),
                            VORNAK_FLOAT64, nullptr, &d),
            VORNAK_E_ARGUMENT);
  EXPECT_STREQ(vornak_errmsg(), "status is a null pointer");
  EXPECT_EQ(vornak_data_new(t.n(), nullptr, t.status.data(), t.x.data(),
                            VORNAK_FLOAT64, nullptr, &d),
            VORNAK_E_ARGUMENT);
  EXPECT_STREQ(vornak_errmsg(), "time is a null pointer");
  EXPECT_EQ(vornak_data_new(t.n(), t.time.data(), t.status.data(), nullptr,
                            VORNAK_FLOAT64, nullptr, &d),
            VORNAK_E_ARGUMENT);
  EXPECT_STREQ(vornak_errmsg(), "x is a null pointer");
  // 5 stands in the place of the covariate's element type and must be refused as an argument, not
  // read as some other width.
  EXPECT_EQ(vornak_data_new(t.n(), t.time.data(), t.status.data(), t.x.data(),
                            5, nullptr, &d),
            VORNAK_E_ARGUMENT);
  // One check covers the five refused calls above, since d started null and was passed to each of
  // them.
  EXPECT_EQ(d, nullptr);

  const Handle h = prepare(t);
  vornak_fit f;
  // Fills the whole struct, padding included, with a recognisable byte so that the memcmp in
  // same_bits notices a write to any field.
  std::memset(&f, 0x5a, sizeof f);
  const vornak_fit before = f;
  // 1e39 is a finite double but exceeds the largest float32, about 3.4e38, so it is refused like
  // infinity. It has to stay last in the list: the message check after the loop reads the error
  // left by the final call.
  for (double lam : {-1.0, kNaN, kInf, 1e39}) {
    EXPECT_EQ(vornak_fit_at(h.get(), lam, &f), VORNAK_E_ARGUMENT) << lam;
    EXPECT_TRUE(same_bits(f, before));
  }
  EXPECT_NE(std::string(vornak_errmsg()).find("lam is 1e+39"),
            std::string::npos);
  const double lams[] = {0, 5, -2};
  // f has room for one fit although three penalties are passed. The call relies on the whole list
  // being checked first, so that the bad third element stops it before a fit is written.
  EXPECT_EQ(vornak_path(h.get(), lams, 3, &f), VORNAK_E_ARGUMENT);
  EXPECT_NE(std::string(vornak_errmsg()).find("lams[2] is -2"),
            std::string::npos);
  EXPECT_EQ(vornak_path(h.get(), lams, -1, &f), VORNAK_E_ARGUMENT);
  EXPECT_NE(std::string(vornak_errmsg()).find("count is -1"),
            std::string::npos);
  int64_t row = 7;
  // A negative capacity is an error rather than an empty request, and the marker 7 in row must
  // survive it.
  EXPECT_EQ(vornak_data_dropped(h.get(), &row, -1), VORNAK_E_ARGUMENT);
  EXPECT_EQ(row, 7);
  EXPECT_EQ(vornak_fit_at(nullptr, 0, &f), VORNAK_E_ARGUMENT);
  float s = 7;
  EXPECT_EQ(vornak_score(h.get(), 0, -1, &s), VORNAK_E_ARGUMENT);
  EXPECT_EQ(s, 7);
}

// ---------------------------------------------------------- status coding

TEST(StatusCoding, EventCodeAndZeroOneCensoring) {
  // R's 1 (censored) / 2 (event) coding gives the 0/1 fit.
  Table t = heart();
  // Taken before the statuses are recoded in place, because both later comparisons need the fit of
  // the original 0/1 coding.
  const vornak_fit want = fit_at(prepare(t).get(), 0);
  // An event goes 1 to 2 here and then 2 to 0 in the next recoding; a censored row goes 0 to 1 and
  // stays 1. The two recodings build on each other, so their order matters.
  for (int32_t& s : t.status) s += 1;
  const vornak_options two{2, VORNAK_MISSING_FAIL, 1, 0};
  EXPECT_TRUE(same_bits(fit_at(prepare(t, &two).get(), 0), want));
  // Event code 0: 0 marks events, 1 censoring.
  for (int32_t& s : t.status) s = s == 2 ? 0 : 1;
  const vornak_options zero{0, VORNAK_MISSING_FAIL, 1, 0};
  EXPECT_TRUE(same_bits(fit_at(prepare(t, &zero).get(), 0), want));
}

// ---------------------------------------------------------- missing values

TEST(Missing, OmitDropsTheRowsAndFitsTheRest) {
  const Table full = heart();
  // holes gets the missing values and goes through the omit option; kept is built without those
  // rows by hand. The two must lead to the same fit.
  Table holes = full, kept;
  const std::vector<int64_t> drop = {0, 7, 8, 40, 68};
  for (std::size_t k = 0; k < drop.size(); ++k) {
    const int64_t i = drop[k];
    // The three kinds of gap take turns by position in drop: rows 0 and 40 lose their time, rows 7
    // and 68 their status, and row 8 its x. Each column thus causes at least one omission.
    if (k % 3 == 0) holes.time[i] = kNaN;
    if (k % 3 == 1) holes.status[i] = VORNAK_NA_STATUS;
    if (k % 3 == 2) holes.x[i] = kNaN;
  }
  for (int64_t i = 0; i < full.n(); ++i)
    if (std::find(drop.begin(), drop.end(), i) == drop.end()) {
      kept.time.push_back(full.time[i]);
      kept.status.push_back(full.status[i]);
      kept.x.push_back(full.x[i]);
    }

  vornak_data* d = nullptr;
  // With null options a missing value is a failure, and the first gap, the time in row 0, is the
  // one reported.
  EXPECT_EQ(vornak_data_new(holes.n(), holes.time.data(), holes.status.data(),
                            holes.x.data(), VORNAK_FLOAT64, nullptr, &d),
            VORNAK_E_MISSING);
  EXPECT_EQ(vornak_errindex(), 0);

  const Handle omitted = prepare(holes, &kOmit);
  int64_t n = 0, dropped = 0;
  // Counts that the caller does not want are passed as null; here only the rows used and the rows
  // dropped are read.
  ASSERT_EQ(vornak_data_counts(omitted.get(), &n, nullptr, nullptr, &dropped),
            VORNAK_OK);
  EXPECT_EQ(n, full.n() - 5);
  EXPECT_EQ(dropped, 5);
  // One slot more than the five dropped rows. The -1 left in the sixth shows that the call writes
  // no further than the rows it has.
  std::vector<int64_t> rows(6, -1);
  ASSERT_EQ(vornak_data_dropped(omitted.get(), rows.data(), 6), VORNAK_OK);
  EXPECT_EQ(rows, (std::vector<int64_t>{0, 7, 8, 40, 68, -1}));
  // A buffer that is too small is no error: it receives the first rows in ascending order, and the
  // full number comes from vornak_data_counts.
  std::vector<int64_t> two(2);
  ASSERT_EQ(vornak_data_dropped(omitted.get(), two.data(), 2), VORNAK_OK);
  EXPECT_EQ(two, (std::vector<int64_t>{0, 7}));

  vornak_fit got = fit_at(omitted.get(), 0),
             want = fit_at(prepare(kept).get(), 0);
  EXPECT_EQ(got.dropped, 5);
  // The number of dropped rows is the one field in which the two fits may differ. Once checked it
  // is set to 0, as in the fit of kept, so that every other bit can be compared.
  got.dropped = 0;
  EXPECT_TRUE(same_bits(got, want));
}

// ------------------------------------------------------- times and ties

// Times that differ by less than a float32 step stay distinct: the library
// sees their dense ranks. As float32 all five epoch seconds are one time.
// The score in x's units is the scaled covariate's times a power of two:
// exact while that product is a float32, refused where it lies beyond one
// (tiny or huge units) rather than underflowed or overflowed: ages in units
// of 2^150 would give a subnormal float32 of a few digits, in units of 2^-121
// infinity, though every age stays a float32.
TEST(Units, ScoreExactInRangeAndRefusedBeyond) {
  const Table t = heart();
  const float plain = score(prepare(t).get(), 0, 0);
  for (int power : {-100, 100, -150, 121}) {
    Table scaled = t;
    for (double& x : scaled.x) x = std::ldexp(x, power);
    const Handle h = prepare(scaled);
    // ldexp only moves the exponent, so want is the exact scaled score in float64 and can decide
    // what float32 ought to give.
    const double want = std::ldexp(double(plain), power);
    // Marker that must still be there when the score is refused.
    float got = 7;
    const vornak_status s = vornak_score(h.get(), 0, 0, &got);
    // The round trip through float32 decides which outcome is expected. For powers -100 and 100 it
    // returns the same number, so the score must match exactly. For -150 it loses digits and for
    // 121 it overflows, so the value comes back changed and the call must refuse.
    if (double(float(want)) == want) {
      EXPECT_EQ(s, VORNAK_OK) << power << ": " << vornak_errmsg();
      EXPECT_EQ(double(got), want) << power;
    } else {
      EXPECT_EQ(s, VORNAK_E_PRECISION) << power;
      EXPECT_EQ(got, 7) << power;
      EXPECT_NE(std::string(vornak_errmsg()).find("rescale x"),
                std::string::npos);
    }
  }
}

TEST(Times, EpochSecondsKeepTheirOrderAndGroups) {
  const std::vector<int32_t> status = {1, 1, 0, 1, 1};
  const std::vector<double> x = {0, 0.5, 3, 2, 0};
  const std::vector<double> offsets = {0, 1, 2, 3, 50};
  Table small{offsets, x, status}, epoch{offsets, x, status};
  for (double& t : epoch.time) t += 1700000000;
  // Confirms that the data really is hard for float32. Near 1.7e9 neighbouring float32 values are
  // 128 apart, so the offsets 0 and 50 round to the same number.
  ASSERT_EQ(static_cast<float>(epoch.time[0]),
            static_cast<float>(epoch.time[4]));

  for (const Table* t : {&small, &epoch}) {
    const Handle h = prepare(*t);
    int64_t groups = 0;
    ASSERT_EQ(vornak_data_counts(h.get(), nullptr, nullptr, &groups, nullptr),
              VORNAK_OK);
    // Five distinct times but four groups: the row at offset 2 is censored, and a time without an
    // event forms no group.
    EXPECT_EQ(groups, 4);
    // At beta 0 each event adds its x minus the mean x still at risk: 0 - 1.1, 0.5 - 1.375, 2 - 1
    // and 0 - 0, which sum to -0.975.
    EXPECT_FLOAT_EQ(score(h.get(), 0, 0), -0.975f);
  }
  // Scaling or shifting the times leaves every bit of the fit as it is.
  Table scaled = small, shifted = small;
  // 50e-300 is an ordinary double but would be 0 as a float32, so the groups survive only if the
  // times are ordered in float64.
  for (double& t : scaled.time) t *= 1e-300;
  // Doubles just below 1e15 are 0.125 apart, so these whole-number offsets stay exact and distinct
  // after the shift.
  for (double& t : shifted.time) t -= 1e15;
  EXPECT_TRUE(same_bits(fit_at(prepare(small).get(), 0),
                        fit_at(prepare(scaled).get(), 0)));
  EXPECT_TRUE(same_bits(fit_at(prepare(small).get(), 0),
                        fit_at(prepare(shifted).get(), 0)));
  EXPECT_TRUE(same_bits(fit_at(prepare(small).get(), 0),
                        fit_at(prepare(epoch).get(), 0)));
}

TEST(Times, EventsBeforeCensoredAtEqualTimesAndStableOtherwise) {
  // At time 1 the event comes first, so its risk set holds the censored
  // observation: 1 - (1 + 0) / 2.
  const Handle a = prepare(three({1, 1}, {0, 1}, {0, 1}));
  // Exact comparison is possible because 0.5 and every step leading to it are represented exactly
  // in binary.
  EXPECT_EQ(score(a.get(), 0, 0), 0.5f);
  // Shuffled input gives the ordered input's bits.
  const Table t = synthetic(3, 300, 20);
  Table shuffled = t;
  std::mt19937 rng(7);
  std::vector<std::size_t> p(t.time.size());
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = i;
  // A permutation that keeps rows of equal (time, status) in order.
  std::stable_sort(p.begin(), p.end(), [&](std::size_t i, std::size_t j) {
    // The key depends on the time alone, so tied rows share a key and the stable sort keeps their
    // input order. The times are whole numbers and 7919 leaves 2 on division by 13, so time 1 gets
    // key 2 and time 7 gets key 1: the later time moves ahead of the earlier one.
    return std::fmod(t.time[i] * 7919, 13) < std::fmod(t.time[j] * 7919, 13);
  });
  for (std::size_t i = 0; i < p.size(); ++i) {
    shuffled.time[i] = t.time[p[i]];
    shuffled.status[i] = t.status[p[i]];
    shuffled.x[i] = t.x[p[i]];
  }
  EXPECT_TRUE(same_bits(fit_at(prepare(t).get(), 0),
                        fit_at(prepare(shuffled).get(), 0)));
}

// --------------------------------------------------- results, not errors

TEST(NoEstimate, MonotoneLikelihoodInEitherDirection) {
  // The earliest death always has the largest covariate.
  for (int sign : {1, -1}) {
    const Handle h =
        prepare(three({1, 2, 3, 4}, {1, 1, 1, 0},
                      {4.0 * sign, 3.0 * sign, 2.0 * sign, 1.0 * sign}));
    // fit_at is told to expect VORNAK_NO_ESTIMATE, since this outcome still fills the fit, unlike
    // the errors that leave it untouched.
    const vornak_fit f = fit_at(h.get(), 0, VORNAK_NO_ESTIMATE);
    EXPECT_EQ(f.flags, VORNAK_FIT_MONOTONE);
    EXPECT_EQ(f.direction, sign);
    EXPECT_NE(std::string(vornak_errmsg())
                  .find(sign > 0 ? "rising as coef goes to +infinity"
                                 : "rising as coef goes to -infinity"),
              std::string::npos)
        << vornak_errmsg();
    // Everything that would have to be evaluated at an estimate is NaN, so a caller that overlooks
    // the status does not get a plausible number.
    for (double v : {f.coef, f.score, f.se, f.z, f.p, f.lower95, f.upper95,
                     f.loglik, f.lr_test.statistic, f.information})
      EXPECT_TRUE(std::isnan(v));
    // Quantities taken at coef 0 need no estimate and stay defined. For sign 1 the score there is
    // 1.5 + 1 + 0.5 = 3, and for sign -1 it is -3, which gives the direction.
    EXPECT_GT(f.score_test.statistic, 0);
    EXPECT_TRUE(std::isfinite(f.loglik0));
    EXPECT_EQ(f.score0 > 0, sign > 0);
    // A penalty gives a finite estimate on the same side.
    const vornak_fit p = fit_at(h.get(), 0.25);
    EXPECT_EQ(p.coef > 0, sign > 0);
    EXPECT_EQ(p.flags, 0u);
  }
}

TEST(Span, RootBeyondTheFloat32RangeOfExp) {
  // Separated by gaps of 0.01 against a spread of 20, with a tiny penalty:
  // the penalised likelihood has its maximum near beta = 6500, where
  // exp(beta x) overflows float32 long before the score rounds to 0. That
  // is no monotone likelihood but a covariate float32 cannot fit: a
  // failure that says so, with nothing written.
  const Handle h =
      prepare(three({1, 2, 3, 4}, {1, 1, 1, 0}, {10.02, 10.01, 10.0, -10}));
  vornak_fit f;
  std::memset(&f, 0x5a, sizeof f);
  const vornak_fit untouched = f;
  // For large beta the score is about 0.02 exp(-0.01 beta), from the gaps of 0.01 below the first
  // two events. Setting that equal to the penalty 1e-30 gives beta = 100 ln(2e28), about 6517.
  EXPECT_EQ(vornak_fit_at(h.get(), 1e-30, &f), VORNAK_E_SPAN);
  EXPECT_TRUE(same_bits(f, untouched));
  EXPECT_NE(std::string(vornak_errmsg())
                .find("x spans more than float32 can hold at this estimate"),
            std::string::npos)
      << vornak_errmsg();
  // The first penalty can be fitted and the second cannot, so the error has to carry the index of
  // the element that failed and not simply 0.
  const double lams[] = {0.5, 1e-30};
  vornak_fit path[2];
  EXPECT_EQ(vornak_path(h.get(), lams, 2, path), VORNAK_E_SPAN);
  // rfind with position 0 succeeds only at the very start, which makes this a test that the
  // message begins with the element's name.
  EXPECT_EQ(std::string(vornak_errmsg()).rfind("lams[1]: x spans", 0), 0u)
      << vornak_errmsg();
}

TEST(NoVariation, FlagZeroAndNaNStatistics) {
  Table t = heart();
  for (double& x : t.x) x = 0.1;
  const Handle h = prepare(t);
  // Without variation the penalty makes no difference: the result is the same flagged zero with
  // and without one.
  for (double lam : {0.0, 3.0}) {
    const vornak_fit f = fit_at(h.get(), lam);
    EXPECT_EQ(f.flags, VORNAK_FIT_NO_VARIATION);
    EXPECT_EQ(f.coef, 0);
    EXPECT_EQ(f.score0, 0);
    EXPECT_EQ(f.calls, 0);
    for (double v : {f.se, f.z, f.p, f.information, f.score_test.statistic,
                     f.lr_test.statistic})
      EXPECT_TRUE(std::isnan(v));
    // The coefficient is 0, so both log likelihoods are taken at the same point and must agree
    // exactly.
    EXPECT_EQ(f.loglik, f.loglik0);
  }
  double mean = 0;
  ASSERT_EQ(vornak_data_x_mean(h.get(), &mean), VORNAK_OK);
  // Exact on purpose. Adding up many copies of 0.1 and dividing can miss 0.1 in the last digit, so
  // the mean of a constant column must not show such rounding.
  EXPECT_EQ(mean, 0.1);
}

// ------------------------------------------------------------- statistics

// Breslow log partial likelihood, score and information at beta from the
// definition, in long double over every risk set (O(n^2)).
struct Plain {
  long double loglik = 0, score = 0, information = 0;
};
// Reference for the library's statistics, kept naive so that it shares none of its shortcuts.
// Callers pass a centred covariate: exp(beta x) is not shifted here, and a large common offset
// could overflow it or cancel the digits of the variance.
Plain plain(const Table& t, long double beta) {
  Plain out;
  const std::size_t n = t.time.size();
  // Marks events already counted. The first event at a time handles all events tied with it, and
  // without the mark each of them would add the whole tied group again.
  std::vector<bool> done(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    if (t.status[i] != 1 || done[i]) continue;
    long double d = 0, sx = 0, s0 = 0, s1 = 0, s2 = 0;
    for (std::size_t j = 0; j < n; ++j) {
      if (t.time[j] == t.time[i] && t.status[j] == 1)
        d += 1, sx += t.x[j], done[j] = true;
      // Rows with the same time are in the risk set, censored ones included. For times {1, 1},
      // status {0, 1}, x {0, 1} and beta 0 this gives s0 = 2 and s1 = 1, hence a score of 1 - 1/2.
      if (t.time[j] >= t.time[i]) {
        const long double e = std::exp(beta * t.x[j]);
        s0 += e, s1 += t.x[j] * e, s2 += t.x[j] * t.x[j] * e;
      }
    }
    // Breslow's treatment of ties: all d events at a time share one undiminished risk set, so its
    // log sum is counted d times.
    out.loglik += beta * sx - d * std::log(s0);
    out.score += sx - d * s1 / s0;
    out.information += d * (s2 / s0 - (s1 / s0) * (s1 / s0));
  }
  return out;
}

TEST(Statistics, AgreeWithTheDefinitionAndHoldUnderALargeOffset) {
  // A covariate that drifts with time: late risk sets sit far from the
  // overall mean, where S2/S0 - (S1/S0)^2 loses digits in float64.
  Table drift = synthetic(11, 400, 120, 0.3);
  for (std::size_t i = 0; i < drift.x.size(); ++i)
    drift.x[i] += 1e6 + 0.02 * drift.time[i];
  const Table cases[] = {heart(), synthetic(5, 500, 60, -0.4), drift};
  for (const Table& t : cases) {
    const Handle h = prepare(t);
    const vornak_fit f = fit_at(h.get(), 0);
    // A flagged fit would carry NaN statistics or a coefficient of 0, which would make the
    // comparisons below fail for an unrelated reason or prove nothing.
    ASSERT_EQ(f.flags, 0u);
    // The definition on the centred covariate (the likelihood is the same).
    Table centred = t;
    double mean = 0;
    vornak_data_x_mean(h.get(), &mean);
    // Subtracting one constant from x multiplies numerator and denominator of each risk-set ratio
    // by the same factor, so likelihood, score and information stay the same while the reference
    // keeps its digits.
    for (double& x : centred.x) x -= mean;
    const Plain at0 = plain(centred, 0), at = plain(centred, f.coef);
    // Relative tolerance for large values, absolute for small ones: a wanted -300 may be off by
    // 3e-7, a wanted 0.01 by 1e-9. The floor of 1 avoids an impossible demand near zero.
    const auto near = [](long double want, double got) {
      return std::fabs(got - static_cast<double>(want)) <=
             1e-9 * std::fmax(1.0, std::fabs(static_cast<double>(want)));
    };
    EXPECT_TRUE(near(at0.loglik, f.loglik0)) << f.loglik0;
    EXPECT_TRUE(near(at.loglik, f.loglik)) << f.loglik;
    EXPECT_TRUE(near(at.information, f.information)) << f.information;
    // The score test is the squared score over the information, both at coef 0, so it needs no
    // fitted estimate.
    EXPECT_TRUE(
        near(at0.score * at0.score / at0.information, f.score_test.statistic));
    EXPECT_DOUBLE_EQ(f.se, 1 / std::sqrt(f.information));
    EXPECT_DOUBLE_EQ(f.z, f.coef / f.se);
    // Two-sided normal tail of z. The likelihood-ratio p below has the same form because a
    // chi-square with one degree of freedom is a squared normal.
    EXPECT_DOUBLE_EQ(f.p, std::erfc(std::fabs(f.z) / std::sqrt(2.0)));
    // The factor is the 97.5% quantile of the standard normal, which leaves 2.5% on each side of
    // the interval.
    EXPECT_DOUBLE_EQ(f.upper95 - f.coef, 1.959963984540054 * f.se);
    EXPECT_DOUBLE_EQ(f.exp_lower95, std::exp(f.lower95));
    EXPECT_DOUBLE_EQ(f.lr_test.statistic, 2 * (f.loglik - f.loglik0));
    EXPECT_DOUBLE_EQ(f.lr_test.p,
                     std::erfc(std::sqrt(f.lr_test.statistic / 2)));
    EXPECT_EQ(f.score_test.df, 1);
  }
}

TEST(Statistics, PenalisedFitsKeepOnlyWhatIsDefined) {
  const Handle h = prepare(heart());
  const vornak_fit f = fit_at(h.get(), 40);
  EXPECT_GT(f.coef, 0);
  EXPECT_EQ(f.lam, 40);
  EXPECT_TRUE(std::isfinite(f.information) && std::isfinite(f.loglik));
  EXPECT_TRUE(std::isfinite(f.score_test.p));
  // Standard error, interval and likelihood ratio are withheld for a penalised estimate, even
  // though the information they could be computed from is finite.
  for (double v : {f.se, f.z, f.p, f.lower95, f.exp_coef, f.lr_test.statistic})
    EXPECT_TRUE(std::isnan(v));
  EXPECT_EQ(f.flags, 0u);
  // The reported score includes the penalty and is taken at the coefficient as a float32, so
  // evaluating it again there must give exactly the same value.
  EXPECT_EQ(f.score, score(h.get(), static_cast<float>(f.coef), 40));
}

// ------------------------------------------------------------------- path

TEST(Path, WarmStartsGiveTheColdFitsAndEndAtLambdaMax) {
  for (const Table& t : {heart(), synthetic(2, 2000, 300, -0.6)}) {
    const Handle h = prepare(t);
    double lambda_max = 0;
    ASSERT_EQ(vornak_lambda_max(h.get(), &lambda_max), VORNAK_OK);
    // The largest useful penalty is the absolute score at coef 0: from there on the penalty
    // outweighs the pull of the data and the estimate is 0.
    EXPECT_EQ(lambda_max, std::fabs(score(h.get(), 0, 0)));
    const float top = static_cast<float>(lambda_max);
    // Ascending, with the last steps set around the boundary: one float32 step below it, exactly
    // on it, and twice as far.
    const std::vector<double> lams = {
        0,   0.3 * lambda_max, 0.9 * lambda_max, std::nextafter(top, 0.0f),
        top, 2 * lambda_max};
    std::vector<vornak_fit> path(lams.size());
    ASSERT_EQ(vornak_path(h.get(), lams.data(), lams.size(), path.data()),
              VORNAK_OK);
    for (std::size_t i = 0; i < lams.size(); ++i) {
      // Each path fit must equal a separate fit bit for bit, so the starting point taken from a
      // neighbour may save work but not show in the result, counters included.
      EXPECT_TRUE(same_bits(path[i], fit_at(h.get(), lams[i]))) << i;
      if (i > 0) {
        EXPECT_LE(std::fabs(path[i].coef), std::fabs(path[i - 1].coef));
      }
    }
    // One float32 step below the boundary the estimate must still be non-zero and unflagged;
    // exactly on it, the next element is 0 and flagged as such.
    EXPECT_NE(path[3].coef, 0);
    EXPECT_EQ(path[3].flags, 0u);
    EXPECT_EQ(path[4].coef, 0);
    EXPECT_EQ(path[4].flags, VORNAK_FIT_ZERO);
  }
}

TEST(Path, AMonotoneFitIsReportedAndTheRestWritten) {
  const Handle h = prepare(three({1, 2, 3}, {1, 1, 0}, {3, 2, 1}));
  const double lams[] = {0.5, 0};
  vornak_fit fits[2];
  // This status does not mean that the output is unusable: both elements are written, and the
  // flags of each say whether it has an estimate.
  EXPECT_EQ(vornak_path(h.get(), lams, 2, fits), VORNAK_NO_ESTIMATE);
  EXPECT_NE(std::string(vornak_errmsg()).find("lams[1]: monotone"),
            std::string::npos);
  EXPECT_GT(fits[0].coef, 0);
  EXPECT_EQ(fits[1].flags, VORNAK_FIT_MONOTONE);
}

TEST(Interface, VersionStrerrorAndFloat32Covariates) {
  EXPECT_STREQ(vornak_model_version(), "1.0.0");
  EXPECT_STREQ(vornak_strerror(VORNAK_E_MEMORY), "out of memory");
  // A sentence of its own for every status.
  std::set<std::string> sentences;
  // insert reports false for a sentence already in the set, so two statuses sharing a text fail
  // here.
  for (vornak_status s :
       {VORNAK_OK, VORNAK_NO_ESTIMATE, VORNAK_E_ARGUMENT, VORNAK_E_SIZE,
        VORNAK_E_TIME, VORNAK_E_STATUS, VORNAK_E_COVARIATE, VORNAK_E_MISSING,
        VORNAK_E_NO_EVENTS, VORNAK_E_MEMORY, VORNAK_E_INTERNAL,
        VORNAK_E_CANCELLED})
    EXPECT_TRUE(sentences.insert(vornak_strerror(s)).second) << s;
  EXPECT_STREQ(vornak_strerror(static_cast<vornak_status>(9)),
               "unknown status");
  const Table t = heart();
  std::vector<float> x32;
  const Handle h = prepare_float32(t, x32);
  Table widened = t;
  // Widening a float32 to double is exact, so both handles receive the same covariate values and
  // differ only in the element type passed in.
  for (std::size_t i = 0; i < x32.size(); ++i) widened.x[i] = x32[i];
  EXPECT_TRUE(same_bits(fit_at(h.get(), 0), fit_at(prepare(widened).get(), 0)));
  // Freeing a null handle has to be harmless, as with free itself; the test passes simply by
  // getting past this call.
  vornak_data_free(nullptr);
}

}  // namespace
}  // namespace vornak_model_test
