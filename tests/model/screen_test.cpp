// Screening through the C interface: every row equals the fit of its column
// alone, bit for bit, whatever the thread count; a bad column gets its own
// status and stops nothing; bad input fails the call with nothing written.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "model_support.h"

namespace vornak_model_test {
namespace {

// Marks a missing covariate or time. It equals nothing, itself included, so the checks below go
// through std::isnan or bits() instead of ==.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Lets two NaNs with the same bits pass as equal, and tells +0 from -0, neither of which == would
// do.
uint64_t bits(double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

// The doubles of a fit, in their order in the struct.
std::array<double, 21> doubles(const vornak_fit& f) {
  // The list must name exactly what is to be compared. A shorter one still compiles, the array
  // filling its tail with zeros that always agree, so a double added to vornak_fit goes unchecked
  // until it is listed here and the 21 is raised in both places.
  return {f.lam,
          f.coef,
          f.score,
          f.score0,
          f.information,
          f.exp_coef,
          f.se,
          f.z,
          f.p,
          f.lower95,
          f.upper95,
          f.exp_lower95,
          f.exp_upper95,
          f.loglik0,
          f.loglik,
          f.score_test.statistic,
          f.score_test.df,
          f.score_test.p,
          f.lr_test.statistic,
          f.lr_test.df,
          f.lr_test.p};
}

// Field by field, doubles by their bits (the struct has padding).
::testing::AssertionResult same_fit(const vornak_fit& a, const vornak_fit& b) {
  // The index in the failure message is the position in doubles(), counted from 0: field 1 is
  // coef, field 8 is p, field 13 is loglik0.
  const std::array<double, 21> da = doubles(a), db = doubles(b);
  for (size_t i = 0; i < std::size(da); ++i)
    if (bits(da[i]) != bits(db[i]))
      return ::testing::AssertionFailure()
             << "double field " << i << ": " << da[i] << " != " << db[i];
  if (a.n != b.n || a.events != b.events || a.dropped != b.dropped ||
      a.flags != b.flags || a.direction != b.direction || a.calls != b.calls)
    return ::testing::AssertionFailure()
           << "counts: n " << a.n << "/" << b.n << ", events " << a.events
           << "/" << b.events << ", dropped " << a.dropped << "/" << b.dropped
           << ", flags " << a.flags << "/" << b.flags << ", calls " << a.calls
           << "/" << b.calls;
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult same_row(const vornak_screen_row& a,
                                    const vornak_screen_row& b) {
  // The row's own fields are compared first, since a differing status or row usually explains the
  // differing fit. Means and adjusted p-values go by bits, so a NaN on both sides agrees only if
  // its bits do.
  if (a.status != b.status || a.row != b.row || a.groups != b.groups ||
      bits(a.x_mean) != bits(b.x_mean) ||
      bits(a.p_bonferroni) != bits(b.p_bonferroni) ||
      bits(a.p_bh) != bits(b.p_bh))
    return ::testing::AssertionFailure()
           << "status " << a.status << " row " << a.row << " groups "
           << a.groups << " mean " << a.x_mean << " adjusted p "
           << a.p_bonferroni << ", " << a.p_bh << " against " << b.status
           << " row " << b.row << " groups " << b.groups << " mean " << b.x_mean
           << " adjusted p " << b.p_bonferroni << ", " << b.p_bh;
  return same_fit(a.fit, b.fit);
}

// A column-major matrix with a leading dimension past n.
struct Matrix {
  // Each column holds n values and ld is at least n. data() puts value i of column j at i + j *
  // ld, so with n = 400 and ld = 403 column 2 starts at 806.
  int64_t n, ld;
  std::vector<std::vector<double>> columns;
  std::vector<double> data() const {
    // The gap between columns holds -777, an ordinary finite number. A reader that steps by n
    // instead of ld takes it for data and gets a different fit, where a NaN might merely look like
    // a missing row.
    std::vector<double> m(ld * columns.size(), -777.0);
    for (size_t j = 0; j < columns.size(); ++j)
      std::copy(columns[j].begin(), columns[j].end(), m.begin() + j * ld);
    return m;
  }
};

// Columns of every kind on the time and status of t: plain effects, a
// binary one, ties of x, a constant, missing values, a value beyond
// float32, an infinite one, a separated one, one whose missing rows hold
// every event, one with a huge offset.
Matrix kinds(const Table& t) {
  const int64_t n = t.n();
  // Three rows of padding, so that ld and n can't be mistaken for each other without changing the
  // results.
  Matrix m{n, n + 3, {}};
  // The seed is fixed, so repeated calls on one table give the same matrix within a build. The
  // tests lean on this when they call kinds() more than once. Columns are referred to by index in
  // the tests below, so a new kind belongs at the end.
  std::mt19937 rng(7);
  std::normal_distribution<double> normal;
  // For j from 3 to 5 the column is noise times j plus x times j - 3: column 3 is noise alone,
  // column 4 is 4 * noise + x, column 5 is 5 * noise + 2 * x. Columns 0 and 2 draw nothing from
  // rng.
  for (int j = 0; j < 6; ++j) {
    std::vector<double> c(n);
    for (int64_t i = 0; i < n; ++i)
      c[i] = j == 0   ? t.x[i]
             : j == 1 ? (rng() % 2)
             : j == 2 ? std::round(t.x[i])
                      : normal(rng) * j + t.x[i] * (j - 3);
    m.columns.push_back(c);
  }
  m.columns.push_back(std::vector<double>(n, 2.5));  // 6: constant
  std::vector<double> c = t.x;
  // Indices 3 and 10 count from 0. Under VORNAK_MISSING_FAIL the row reported is the first of them
  // counted from 1, which is 4.
  c[3] = c[10] = kNaN;
  m.columns.push_back(c);  // 7: missing
  c = t.x;
  // 1e39 is finite as a double but past FLT_MAX, about 3.4e38, so a check for infinities on the
  // float64 input alone would let it through.
  c[5] = 1e39;
  m.columns.push_back(c);  // 8: beyond float32
  c = t.x;
  c[n - 2] = -kInf;
  m.columns.push_back(c);  // 9: infinite
  std::vector<double> sep(n);
  // Every event has the larger x, so the likelihood keeps rising as the coefficient grows and no
  // finite estimate exists. This is the column expected to be MONOTONE with direction 1.
  for (int64_t i = 0; i < n; ++i) sep[i] = t.status[i] ? 1 : 0;
  m.columns.push_back(sep);  // 10: events 1, censored 0
  std::vector<double> hide(n);
  // Under VORNAK_MISSING_OMIT the dropped rows take all the events with them, so the column has
  // rows left but nothing to fit. Under VORNAK_MISSING_FAIL the same column is simply one with
  // missing values.
  for (int64_t i = 0; i < n; ++i) hide[i] = t.status[i] ? kNaN : t.x[i];
  m.columns.push_back(hide);  // 11: every event missing
  c = t.x;
  // Neighbouring float32 values near 1e7 are 1 apart, so most of the variation of x would be
  // rounded away if the column were narrowed before it is centred.
  for (double& v : c) v += 1e7;
  m.columns.push_back(c);  // 12: offset
  return m;
}

std::vector<vornak_screen_row> screen(const Table& t, const Matrix& m,
                                      vornak_options o, double lam, int threads,
                                      vornak_progress progress = nullptr,
                                      void* user = nullptr) {
  // The options came by value, so the thread count set here doesn't reach the caller's constant.
  o.threads = threads;
  const std::vector<double> x = m.data();
  std::vector<vornak_screen_row> rows(m.columns.size());
  // Passes a row stride of 1 and a column stride of ld. EXPECT is used because ASSERT can't return
  // from a function with a result; after a failed call the rows come back as they were, all zero.
  EXPECT_EQ(vornak_screen(t.n(), t.time.data(), t.status.data(), x.data(),
                          VORNAK_FLOAT64, m.columns.size(), 1, m.ld, &o, lam,
                          progress, user, rows.data()),
            VORNAK_OK)
      << vornak_errmsg();
  return rows;
}

// The fit of one column by itself, as a screen row would carry it.
vornak_screen_row alone(const Table& t, const std::vector<double>& x,
                        const vornak_options& o, double lam) {
  // Starts from all zeros. A column refused by vornak_data_new keeps a zero fit, while a screen
  // fills such a row with NaN, so the tests compare only status and row for those columns.
  vornak_screen_row r{};
  vornak_data* d = nullptr;
  const vornak_status made = vornak_data_new(
      t.n(), t.time.data(), t.status.data(), x.data(), VORNAK_FLOAT64, &o, &d);
  if (made != VORNAK_OK) {
    // Turns the error of a single fit into the status a screen gives its column. An error with no
    // counterpart becomes -1, which is no column status, so it shows up as a mismatch.
    r.status = made == VORNAK_E_MISSING     ? VORNAK_COLUMN_MISSING
               : made == VORNAK_E_COVARIATE ? VORNAK_COLUMN_NON_FINITE
               : made == VORNAK_E_NO_EVENTS ? VORNAK_COLUMN_NO_EVENTS
                                            : -1;
    r.row = vornak_error_row();
    return r;
  }
  const vornak_status s = vornak_fit_at(d, lam, &r.fit);
  // The mean and the group count belong to the prepared data, not to the fit, so they are read
  // before the handle is freed.
  vornak_data_x_mean(d, &r.x_mean);
  vornak_data_counts(d, nullptr, nullptr, &r.groups, nullptr);
  vornak_data_free(d);
  // The order decides which status wins when several apply: MONOTONE, then NO_VARIATION, then
  // DROPPED. A constant column that also lost two rows is NO_VARIATION, and its fit.dropped still
  // says 2.
  r.status = s == VORNAK_NO_ESTIMATE ? VORNAK_COLUMN_MONOTONE
             : r.fit.flags & VORNAK_FIT_NO_VARIATION
                 ? VORNAK_COLUMN_NO_VARIATION
             : r.fit.dropped ? VORNAK_COLUMN_DROPPED
                             : VORNAK_COLUMN_OK;
  return r;
}

// Fits of the columns alone, each column's p then adjusted over them all by
// vornak_p_adjust: the rows a screen should give.
std::vector<vornak_screen_row> alone(const Table& t, const Matrix& m,
                                     const vornak_options& o, double lam) {
  std::vector<vornak_screen_row> rows;
  std::vector<double> p;
  for (const std::vector<double>& column : m.columns) {
    rows.push_back(alone(t, column, o, lam));
    // Depends on the order of the status codes: those from VORNAK_COLUMN_NON_FINITE upwards have
    // no fit. Their p is passed on as NaN, not as the zero left in the row. A MONOTONE column lies
    // below that limit and passes on the p of its fit.
    p.push_back(rows.back().status >= VORNAK_COLUMN_NON_FINITE
                    ? kNaN
                    : rows.back().fit.p);
  }
  // The adjustment of one p depends on the others, so it needs a second pass once every column has
  // been fitted. Both arrays keep the order of the columns.
  std::vector<double> bonferroni(p.size()), bh(p.size());
  EXPECT_EQ(vornak_p_adjust(p.data(), p.size(), VORNAK_ADJUST_BONFERRONI,
                            bonferroni.data()),
            VORNAK_OK);
  EXPECT_EQ(vornak_p_adjust(p.data(), p.size(), VORNAK_ADJUST_BH, bh.data()),
            VORNAK_OK);
  for (size_t j = 0; j < rows.size(); ++j) {
    rows[j].p_bonferroni = bonferroni[j];
    rows[j].p_bh = bh[j];
  }
  return rows;
}

// The four values are event, missing, threads and no_fit, in that order. With threads at 1, a fit
// made directly from these constants is the single-threaded reference.
const vornak_options kFail{1, VORNAK_MISSING_FAIL, 1, 0};
const vornak_options kOmit{1, VORNAK_MISSING_OMIT, 1, 0};

TEST(Screen, EveryRowIsTheFitOfItsColumnAloneForAnyThreadCount) {
  Table tied = synthetic(3, 400, 40);
  Table distinct = synthetic(4, 300, 100000);
  Table gaps = synthetic(5, 250, 30);
  // A missing time and a missing status belong to the rows and not to a column, so they affect all
  // the columns of this table alike.
  gaps.time[7] = kNaN;  // dropped for every column under omit
  gaps.status[20] = VORNAK_NA_STATUS;
  for (const Table* t : {&tied, &distinct, &gaps}) {
    const Matrix m = kinds(*t);
    for (const vornak_options& o : {kFail, kOmit}) {
      // With a time missing, VORNAK_MISSING_FAIL refuses the whole call and there would be no rows
      // to compare.
      if (t == &gaps && o.missing == VORNAK_MISSING_FAIL) continue;
      for (double lam : {0.0, 3.0}) {
        // Two references are used: the screen on one thread is checked against the separate fits,
        // and the other thread counts are then checked against that screen.
        const std::vector<vornak_screen_row> one = screen(*t, m, o, lam, 1);
        const std::vector<vornak_screen_row> wants = alone(*t, m, o, lam);
        for (size_t j = 0; j < m.columns.size(); ++j) {
          SCOPED_TRACE("column " + std::to_string(j) + ", missing " +
                       std::to_string(o.missing) + ", lam " +
                       std::to_string(lam));
          const vornak_screen_row& want = wants[j];
          // alone() leaves zeros in the fit of such a column, so same_row would fail here. The
          // status and row are compared, and the numbers of the screen's row must be NaN.
          if (want.status >= VORNAK_COLUMN_NON_FINITE) {
            EXPECT_EQ(one[j].status, want.status);
            EXPECT_EQ(one[j].row, want.row);
            EXPECT_TRUE(std::isnan(one[j].fit.coef));
            EXPECT_TRUE(std::isnan(one[j].p_bonferroni));
            EXPECT_TRUE(std::isnan(one[j].p_bh));
          } else {
            EXPECT_TRUE(same_row(one[j], want));
          }
        }
        // There are 13 columns, so 16 threads outnumber them. The screen runs anew for each column
        // compared, 13 times per thread count, which gives a result that depends on scheduling
        // more chances to show. A count of 0 is valid input, unlike a negative one.
        for (int threads : {2, 3, 7, 16, 0})
          for (size_t j = 0; j < m.columns.size(); ++j)
            ASSERT_TRUE(same_row(screen(*t, m, o, lam, threads)[j], one[j]))
                << threads << " threads, column " << j;
      }
    }
  }
}

// A score-test screen gives the full screen's fields at beta 0, bit for
// bit, and NaN for everything the estimate would define; its adjusted
// p-values adjust the score test's p.
TEST(Screen, ScoreTestScreenHasTheFullScreensFieldsAtZero) {
  Table tied = synthetic(3, 400, 40);
  Table gaps = synthetic(5, 250, 30);
  gaps.time[7] = kNaN;
  gaps.status[20] = VORNAK_NA_STATUS;
  for (const Table* t : {&tied, &gaps}) {
    const Matrix m = kinds(*t);
    for (double lam : {0.0, 3.0}) {
      // The reference is a full screen on the same data with the same lam; only no_fit differs
      // between the two runs.
      const std::vector<vornak_screen_row> full = screen(*t, m, kOmit, lam, 1);
      vornak_options o = kOmit;
      o.no_fit = 1;
      const std::vector<vornak_screen_row> tests = screen(*t, m, o, lam, 1);
      std::vector<double> p, bonferroni(full.size()), bh(full.size());
      // Takes one p from every row, bad columns included, so the set being adjusted is the same as
      // the one the screen adjusts.
      for (const vornak_screen_row& r : full) p.push_back(r.fit.score_test.p);
      vornak_p_adjust(p.data(), p.size(), VORNAK_ADJUST_BONFERRONI,
                      bonferroni.data());
      vornak_p_adjust(p.data(), p.size(), VORNAK_ADJUST_BH, bh.data());
      for (size_t j = 0; j < full.size(); ++j) {
        SCOPED_TRACE("column " + std::to_string(j) + ", lam " +
                     std::to_string(lam));
        const vornak_screen_row &a = tests[j], &b = full[j];
        // MONOTONE comes from looking for an estimate, which a score-test screen doesn't do. Such
        // a column falls back to DROPPED if rows were dropped and to OK otherwise; the other
        // statuses carry over.
        const int32_t status = b.status != VORNAK_COLUMN_MONOTONE ? b.status
                               : b.fit.dropped > 0 ? VORNAK_COLUMN_DROPPED
                                                   : VORNAK_COLUMN_OK;
        EXPECT_EQ(a.status, status);
        EXPECT_EQ(a.row, b.row);
        EXPECT_EQ(a.groups, b.groups);
        EXPECT_EQ(bits(a.x_mean), bits(b.x_mean));
        EXPECT_EQ(bits(a.p_bonferroni), bits(bonferroni[j]));
        EXPECT_EQ(bits(a.p_bh), bits(bh[j]));
        const vornak_fit &f = a.fit, &g = b.fit;
        // Compared for bad columns too, which works because bits() lets identical NaNs match.
        for (auto [x, y] : {std::pair{f.lam, g.lam},
                            {f.score0, g.score0},
                            {f.loglik0, g.loglik0},
                            {f.score_test.statistic, g.score_test.statistic},
                            {f.score_test.df, g.score_test.df},
                            {f.score_test.p, g.score_test.p}})
          EXPECT_EQ(bits(x), bits(y));
        EXPECT_EQ(f.n, g.n);
        EXPECT_EQ(f.events, g.events);
        EXPECT_EQ(f.dropped, g.dropped);
        EXPECT_EQ(f.direction, 0);
        EXPECT_EQ(f.calls, 0);
        // A column without a fit has no flags at all, not even the one for a score-test screen,
        // and the checks after this don't apply to it.
        if (a.status >= VORNAK_COLUMN_NON_FINITE) {
          EXPECT_EQ(f.flags, 0u);
          continue;
        }
        // The no-variation flag is a property of the data and carries over from the full screen.
        // Any other flag of the full fit must be gone.
        EXPECT_EQ(f.flags, VORNAK_FIT_SCORE_TEST_ONLY |
                               (g.flags & VORNAK_FIT_NO_VARIATION));
        // These 14 doubles and the six compared above make 20 of the 21 in doubles(); lr_test.df
        // is in neither list.
        for (double absent :
             {f.coef, f.score, f.information, f.exp_coef, f.se, f.z, f.p,
              f.lower95, f.upper95, f.exp_lower95, f.exp_upper95, f.loglik,
              f.lr_test.statistic, f.lr_test.p})
          EXPECT_TRUE(std::isnan(absent));
      }
      for (int threads : {3, 0}) {
        const std::vector<vornak_screen_row> again =
            screen(*t, m, o, lam, threads);
        for (size_t j = 0; j < full.size(); ++j)
          ASSERT_TRUE(same_row(again[j], tests[j]))
              << threads << " threads, column " << j;
      }
    }
  }
}

TEST(Screen, ColumnStatuses) {
  const Table t = synthetic(3, 400, 40);
  const Matrix m = kinds(t);
  const std::vector<vornak_screen_row> fail = screen(t, m, kFail, 0.0, 4);
  const std::vector<vornak_screen_row> omit = screen(t, m, kOmit, 0.0, 4);
  // The indices are those of kinds(): the plain effects, the binary one, the rounded one and the
  // one with the offset. They must fit without any remark.
  for (int j : {0, 1, 2, 3, 4, 5, 12}) {
    EXPECT_EQ(fail[j].status, VORNAK_COLUMN_OK) << j;
    EXPECT_TRUE(std::isfinite(fail[j].fit.se)) << j;
  }
  EXPECT_EQ(fail[6].status, VORNAK_COLUMN_NO_VARIATION);
  EXPECT_EQ(fail[7].status, VORNAK_COLUMN_MISSING);
  // Rows are reported counting from 1, so index 3 in kinds() is row 4 here. Likewise index 5 gives
  // row 6, and n - 2 gives n - 1.
  EXPECT_EQ(fail[7].row, 4);
  EXPECT_EQ(omit[7].status, VORNAK_COLUMN_DROPPED);
  EXPECT_EQ(omit[7].fit.dropped, 2);
  EXPECT_EQ(omit[7].fit.n, t.n() - 2);
  EXPECT_EQ(fail[8].status, VORNAK_COLUMN_NON_FINITE);
  EXPECT_EQ(fail[8].row, 6);
  EXPECT_EQ(fail[9].status, VORNAK_COLUMN_NON_FINITE);
  EXPECT_EQ(fail[9].row, t.n() - 1);
  EXPECT_EQ(fail[10].status, VORNAK_COLUMN_MONOTONE);
  // The events hold x = 1 and the censored rows 0, so the estimate runs off towards plus infinity.
  EXPECT_EQ(fail[10].fit.direction, 1);
  EXPECT_EQ(omit[11].status, VORNAK_COLUMN_NO_EVENTS);
  // Codes outside the listed ones, such as 9 and -1, must still give a string. The names are
  // compared as text, so changing one in the library fails here.
  const std::pair<int32_t, const char*> names[] = {
      {VORNAK_COLUMN_OK, "ok"},
      {VORNAK_COLUMN_DROPPED, "dropped"},
      {VORNAK_COLUMN_NO_VARIATION, "no_variation"},
      {VORNAK_COLUMN_MONOTONE, "monotone"},
      {VORNAK_COLUMN_NON_FINITE, "non_finite"},
      {VORNAK_COLUMN_MISSING, "missing"},
      {VORNAK_COLUMN_NO_EVENTS, "no_events"},
      {VORNAK_COLUMN_SPAN, "span"},
      {VORNAK_COLUMN_PRECISION, "precision"},
      {9, "unknown"},
      {-1, "unknown"}};
  for (const auto& [status, name] : names)
    EXPECT_STREQ(vornak_column_status_name(status), name);
}

TEST(Screen, FloatMatrixMatchesFloatFits) {
  const Table t = synthetic(8, 300, 50);
  const int64_t p = 5, ld = t.n();
  std::vector<float> x(p * ld);
  std::mt19937 rng(2);
  std::normal_distribution<float> normal;
  for (float& v : x) v = normal(rng);
  // Here ld equals n, so column j starts at x.data() + j * ld with no padding between columns, and
  // the same address serves as the input of the single fit.
  std::vector<vornak_screen_row> rows(p);
  vornak_options o = kFail;
  o.threads = 3;
  ASSERT_EQ(vornak_screen(t.n(), t.time.data(), t.status.data(), x.data(),
                          VORNAK_FLOAT32, p, 1, ld, &o, 0.0, nullptr, nullptr,
                          rows.data()),
            VORNAK_OK);
  for (int64_t j = 0; j < p; ++j) {
    vornak_data* d = nullptr;
    ASSERT_EQ(vornak_data_new(t.n(), t.time.data(), t.status.data(),
                              x.data() + j * ld, VORNAK_FLOAT32, &kFail, &d),
              VORNAK_OK);
    // The fit is filled in the caller's struct, so it can still be compared after the data is
    // freed.
    vornak_fit f;
    ASSERT_EQ(vornak_fit_at(d, 0.0, &f), VORNAK_OK);
    vornak_data_free(d);
    EXPECT_TRUE(same_fit(rows[j].fit, f)) << j;
  }
}

// The same matrix row-major, and as every other column of a wider one:
// no copy, the same rows.
TEST(Screen, StridedMatricesGiveTheSameRows) {
  const Table t = synthetic(9, 300, 40);
  const Matrix m = kinds(t);
  const int64_t n = t.n(), p = m.columns.size();
  // The columns in between hold NaN. A screen that mixes up the strides reads them as missing
  // values, and under omit that drops rows and changes the result.
  std::vector<double> rows_major(n * p), wide(n * 2 * p, kNaN);
  for (int64_t j = 0; j < p; ++j)
    for (int64_t i = 0; i < n; ++i) {
      // With p = 13, the value in row 1 of column 2 goes to index 15 here and to index 30 in the
      // wide matrix.
      rows_major[i * p + j] = m.columns[j][i];
      wide[i * 2 * p + 2 * j] = m.columns[j][i];
    }
  const std::vector<vornak_screen_row> want = screen(t, m, kOmit, 0.0, 3);
  vornak_options o = kOmit;
  o.threads = 3;
  for (const auto& [x, row_stride, col_stride] :
       {std::tuple{rows_major.data(), p, int64_t{1}},
        std::tuple{wide.data(), 2 * p, int64_t{2}}}) {
    std::vector<vornak_screen_row> got(p);
    ASSERT_EQ(vornak_screen(n, t.time.data(), t.status.data(), x,
                            VORNAK_FLOAT64, p, row_stride, col_stride, &o, 0.0,
                            nullptr, nullptr, got.data()),
              VORNAK_OK);
    for (int64_t j = 0; j < p; ++j)
      EXPECT_TRUE(same_row(got[j], want[j])) << row_stride << ", " << j;
  }
}

// More columns than a thread takes at once, row-major as numpy lays them
// out, in float64 and float32, with bad columns inside the blocks: each
// row is its column's alone, fitted or as a score test, for any thread
// count.
TEST(Screen, WideRowMajorMatricesGiveEachColumnsOwnRow) {
  const Table t = synthetic(12, 300, 60);
  const Matrix kind = kinds(t);
  // Only the columns of this matrix are used; the row-major array is laid out by hand below, so
  // the leading dimension plays no part.
  Matrix m{t.n(), t.n(), {}};
  // Since 5 and 13 share no factor, any 13 neighbouring columns hold every kind once, in the order
  // 0, 5, 10, 2, 7, 12, 4, 9, 1, 6, 11, 3, 8. This spreads the bad columns among the good ones.
  for (int j = 0; j < 71; ++j)
    m.columns.push_back(kind.columns[(j * 5) % kind.columns.size()]);
  // Once rounded to float32, the values are the same in both input types, so one set of expected
  // rows serves for both. The 1e39 is left alone because its column has to stay beyond float32.
  for (std::vector<double>& c : m.columns)  // exact in float32 too
    for (double& v : c)
      if (std::isfinite(v) && std::fabs(v) < 1e30) v = static_cast<float>(v);
  const int64_t n = t.n(), p = m.columns.size();
  std::vector<double> x(n * p);
  for (int64_t j = 0; j < p; ++j)
    for (int64_t i = 0; i < n; ++i) x[i * p + j] = m.columns[j][i];
  for (const vornak_options& options : {kFail, kOmit}) {
    // Made with no_fit at 0, so the expected rows carry the fields at beta 0 as well as the
    // estimates, and serve both values of no_fit.
    const std::vector<vornak_screen_row> want = alone(t, m, options, 0.0);
    for (int no_fit : {0, 1})
      for (int32_t type : {VORNAK_FLOAT64, VORNAK_FLOAT32})
        for (int threads : {1, 3}) {
          vornak_options o = options;
          o.no_fit = no_fit;
          o.threads = threads;
          std::vector<float> x32(x.begin(), x.end());
          std::vector<vornak_screen_row> got(p);
          ASSERT_EQ(vornak_screen(n, t.time.data(), t.status.data(),
                                  type == VORNAK_FLOAT64
                                      ? static_cast<const void*>(x.data())
                                      : x32.data(),
                                  type, p, p, 1, &o, 0.0, nullptr, nullptr,
                                  got.data()),
                    VORNAK_OK);
          for (int64_t j = 0; j < p; ++j) {
            SCOPED_TRACE("column " + std::to_string(j) + ", missing " +
                         std::to_string(o.missing) + ", no_fit " +
                         std::to_string(no_fit) + ", type " +
                         std::to_string(type) + ", threads " +
                         std::to_string(threads));
            const vornak_screen_row &a = got[j], &b = want[j];
            // Only the status and the row are set by alone() for such a column; its zero fit is no
            // reference.
            if (b.status >= VORNAK_COLUMN_NON_FINITE) {
              EXPECT_EQ(a.status, b.status);
              EXPECT_EQ(a.row, b.row);
            } else if (!no_fit) {
              EXPECT_TRUE(same_fit(a.fit, b.fit));
              EXPECT_EQ(bits(a.x_mean), bits(b.x_mean));
            } else {
              // A score-test row has no estimate to compare, so only fields that don't depend on
              // one are checked, along with the mean.
              for (auto [u, v] :
                   {std::pair{a.fit.score0, b.fit.score0},
                    {a.fit.loglik0, b.fit.loglik0},
                    {a.fit.score_test.statistic, b.fit.score_test.statistic},
                    {a.fit.score_test.p, b.fit.score_test.p},
                    {a.x_mean, b.x_mean}})
                EXPECT_EQ(bits(u), bits(v));
            }
          }
        }
  }
}

// The two counters are atomic so that a callback arriving on the wrong thread is still counted
// correctly. The caller must be set before the screen starts, or every call would count as one
// from another thread.
struct Progress {
  std::thread::id caller;
  std::atomic<int> calls{0}, other_thread{0};
  int64_t last = 0;
  bool backwards = false;
  int stop_after = -1;
};

int on_progress(void* user, int64_t done, int64_t total) {
  auto& p = *static_cast<Progress*>(user);
  if (std::this_thread::get_id() != p.caller) ++p.other_thread;
  // The count may repeat but must not fall, and it must not pass the total.
  if (done < p.last || done > total) p.backwards = true;
  p.last = done;
  // The calls count from 1, so a stop_after of 1 stops at the first call and the default of -1 is
  // never reached. A result other than 0 asks the screen to cancel.
  return ++p.calls == p.stop_after;
}

TEST(Screen, ProgressRunsOnTheCallingThreadAndCanCancel) {
  const Table t = synthetic(3, 200, 40);
  Matrix m{t.n(), t.n(), {}};
  // Uses the first six kinds only, all of which fit without trouble.
  for (int j = 0; j < 64; ++j) m.columns.push_back(kinds(t).columns[j % 6]);
  Progress seen;
  seen.caller = std::this_thread::get_id();
  const std::vector<vornak_screen_row> with =
      screen(t, m, kFail, 0.0, 4, on_progress, &seen);
  // How often progress is reported isn't fixed, so the test asks for one call at least, and for
  // the last one to have reported all 64 columns.
  EXPECT_GE(seen.calls.load(), 1);
  EXPECT_EQ(seen.other_thread.load(), 0);
  EXPECT_FALSE(seen.backwards);
  EXPECT_EQ(seen.last, 64);
  const std::vector<vornak_screen_row> without = screen(t, m, kFail, 0.0, 4);
  for (size_t j = 0; j < with.size(); ++j)
    EXPECT_TRUE(same_row(with[j], without[j]));

  Progress stop;
  stop.caller = std::this_thread::get_id();
  stop.stop_after = 1;
  const std::vector<double> x = m.data();
  std::vector<vornak_screen_row> rows(64);
  // Fills the rows with a known byte, so a row nobody wrote reads 0x5a5a5a5a as its status, which
  // is no column status.
  std::memset(rows.data(), 0x5a, rows.size() * sizeof rows[0]);
  vornak_options o = kFail;
  o.threads = 4;
  EXPECT_EQ(vornak_screen(t.n(), t.time.data(), t.status.data(), x.data(),
                          VORNAK_FLOAT64, 64, 1, m.ld, &o, 0.0, on_progress,
                          &stop, rows.data()),
            VORNAK_E_CANCELLED);
  EXPECT_NE(std::string(vornak_errmsg()).find("cancelled"), std::string::npos);
  for (const vornak_screen_row& r : rows)
    EXPECT_EQ(r.status, 0x5a5a5a5a) << "written despite the cancel";
}

// Screens run from inside another's progress callback, on the calling
// thread while the outer screen's threads work: the outer one's own, and
// one of columns too tall for a thread to keep its storage after.
struct Inner {
  // The pointers are borrowed, so what they point to must outlive the outer screen.
  const Table* t;
  const Matrix* m;
  const std::vector<vornak_screen_row>* want;
  const Table* tall;
  int runs = 0;
  bool differs = false;
};

int screen_inside(void* user, int64_t, int64_t) {
  auto& in = *static_cast<Inner*>(user);
  // Only the first two callbacks run screens, on 2 and then 3 threads, as runs has already gone up
  // when it is read again. These screens have no callback of their own, so the nesting stops at
  // one level.
  if (in.runs++ < 2) {
    const std::vector<vornak_screen_row> rows =
        screen(*in.t, *in.m, kFail, 0.0, in.runs + 1);
    for (size_t j = 0; j < rows.size(); ++j)
      if (!same_row(rows[j], (*in.want)[j])) in.differs = true;
    const Matrix tall{in.tall->n(), in.tall->n(), {in.tall->x}};
    if (screen(*in.tall, tall, kFail, 0.0, 1)[0].status != VORNAK_COLUMN_OK)
      in.differs = true;
  }
  // The outer screen must go on to its end, so that its own rows can be compared too.
  return 0;
}

// Screens at once, which cannot all have the threads the process keeps:
// from several host threads, and from inside a screen's progress callback.
// Each has the bits and row order of a screen on one thread.
TEST(Screen, ScreensAtOnceAndInsideAScreenGiveTheBitsOfOneThread) {
  const Table t = synthetic(6, 300, 60);
  const Matrix every = kinds(t);
  Matrix m{t.n(), t.n(), {}};
  for (int j = 0; j < 60; ++j)
    m.columns.push_back(every.columns[j % every.columns.size()]);
  const std::vector<vornak_screen_row> want = screen(t, m, kFail, 0.0, 1);
  std::atomic<int> differ{0};
  std::vector<std::thread> hosts;
  // Three host threads run four screens each, on 2, 3 and 4 threads. They share the input
  // read-only, and the atomic counter is the only thing they write in common.
  for (int h = 0; h < 3; ++h)
    hosts.emplace_back([&, h] {
      for (int round = 0; round < 4; ++round) {
        const std::vector<vornak_screen_row> rows =
            screen(t, m, kFail, 0.0, 2 + h);
        for (size_t j = 0; j < rows.size(); ++j)
          if (!same_row(rows[j], want[j])) differ.fetch_add(1);
      }
    });
  // The threads hold references to locals of this test, so they must have ended before the counter
  // is read.
  for (std::thread& h : hosts) h.join();
  EXPECT_EQ(differ.load(), 0);

  const Table tall = synthetic(8, 70000, 1000000);
  Inner in{&t, &m, &want, &tall};
  const std::vector<vornak_screen_row> outer =
      screen(t, m, kFail, 0.0, 4, screen_inside, &in);
  // Without at least one callback the inner screens would never have run, and differs would be
  // false for no reason.
  EXPECT_GE(in.runs, 1);
  EXPECT_FALSE(in.differs);
  for (size_t j = 0; j < outer.size(); ++j)
    EXPECT_TRUE(same_row(outer[j], want[j])) << "column " << j;
}

TEST(Screen, BadInputFailsTheCallAndWritesNothing) {
  const Table t = synthetic(3, 50, 10);
  const std::vector<double> x(2 * t.n(), 1.5);
  Table nan_time = t, bad_status = t, no_events = t;
  nan_time.time[4] = kNaN;
  bad_status.status[6] = 3;
  for (int32_t& s : no_events.status) s = 0;
  const vornak_options negative{1, VORNAK_MISSING_FAIL, -2, 0};
  const vornak_options no_fit_2{1, VORNAK_MISSING_FAIL, 1, 2};
  // says is a piece of the message that must appear in vornak_errmsg(). x_type is a plain int so
  // that a value outside the type codes can be listed and cast at the call.
  struct Case {
    const char* name;
    const Table* t;
    const double* x;
    int x_type;
    int64_t p, row_stride;
    const vornak_options* o;
    double lam;
    vornak_status status;
    const char* says;
  } cases[] = {
      {"NaN time", &nan_time, x.data(), VORNAK_FLOAT64, 2, 1, &kFail, 0,
       VORNAK_E_MISSING, "time[4] is missing"},
      {"status 3", &bad_status, x.data(), VORNAK_FLOAT64, 2, 1, &kFail, 0,
       VORNAK_E_STATUS, "status[6] is 3"},
      {"no events", &no_events, x.data(), VORNAK_FLOAT64, 2, 1, &kFail, 0,
       VORNAK_E_NO_EVENTS, "no events"},
      {"p 0", &t, x.data(), VORNAK_FLOAT64, 0, 1, &kFail, 0, VORNAK_E_ARGUMENT,
       "p is 0"},
      {"negative stride", &t, x.data(), VORNAK_FLOAT64, 2, -1, &kFail, 0,
       VORNAK_E_ARGUMENT, "strides of x are -1 (rows)"},
      {"threads < 0", &t, x.data(), VORNAK_FLOAT64, 2, 1, &negative, 0,
       VORNAK_E_ARGUMENT, "options.threads is -2"},
      {"no_fit 2", &t, x.data(), VORNAK_FLOAT64, 2, 1, &no_fit_2, 0,
       VORNAK_E_ARGUMENT, "options.no_fit is 2"},
      {"bad type", &t, x.data(), 7, 2, 1, &kFail, 0, VORNAK_E_ARGUMENT,
       "x_type is 7"},
      {"null x", &t, nullptr, VORNAK_FLOAT64, 2, 1, &kFail, 0,
       VORNAK_E_ARGUMENT, "x is a null pointer"},
      {"negative lam", &t, x.data(), VORNAK_FLOAT64, 2, 1, &kFail, -1,
       VORNAK_E_ARGUMENT, "lam is -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // There are always two rows, even where p is 0, so there is something to check for stray
    // writes in every case.
    std::vector<vornak_screen_row> rows(2);
    std::memset(rows.data(), 0x5a, rows.size() * sizeof rows[0]);
    EXPECT_EQ(
        vornak_screen(c.t->n(), c.t->time.data(), c.t->status.data(), c.x,
                      static_cast<vornak_dtype>(c.x_type), c.p, c.row_stride,
                      c.t->n(), c.o, c.lam, nullptr, nullptr, rows.data()),
        c.status);
    EXPECT_NE(std::string(vornak_errmsg()).find(c.says), std::string::npos)
        << vornak_errmsg();
    for (const vornak_screen_row& r : rows) EXPECT_EQ(r.status, 0x5a5a5a5a);
  }
  // After those failed calls, screens on threads give the bits of one
  // thread, with fewer columns than threads too.
  const Matrix m = kinds(t);
  // One and three columns are fewer than either thread count, so some threads may find nothing to
  // do; all 13 columns outnumber 4 threads but not 16.
  for (size_t p : {size_t{1}, size_t{3}, m.columns.size()}) {
    const Matrix some{m.n, m.ld, {m.columns.begin(), m.columns.begin() + p}};
    const std::vector<vornak_screen_row> one = screen(t, some, kFail, 0.0, 1);
    for (int threads : {4, 16}) {
      const std::vector<vornak_screen_row> rows =
          screen(t, some, kFail, 0.0, threads);
      for (size_t j = 0; j < p; ++j)
        EXPECT_TRUE(same_row(rows[j], one[j]))
            << p << " columns, " << threads << " threads, column " << j;
    }
  }
}

// One large fit shares its score evaluations among threads: the same bits
// as on one thread.
TEST(Screen, OneLargeFitOnManyThreadsHasTheBitsOfOneThread) {
  const Table t = synthetic(11, 20000, 1000000);
  vornak_options o = kFail;
  // Prepared while threads is still 1, so this handle is the reference. The thread count is part
  // of the options given to prepare(), which is why the loop makes a new handle for each one.
  const Handle one = prepare(t, &o);
  const vornak_fit want = fit_at(one.get(), 0.0);
  for (int threads : {2, 3, 7, 16}) {
    o.threads = threads;
    const Handle many = prepare(t, &o);
    EXPECT_TRUE(same_fit(fit_at(many.get(), 0.0), want)) << threads;
    // Checks one evaluation of the score directly as well, so a difference shows even if the fit
    // as a whole ends up at the same bits.
    EXPECT_EQ(score(many.get(), 0.01f, 0.5f), score(one.get(), 0.01f, 0.5f));
  }
}

}  // namespace
}  // namespace vornak_model_test
