// Stratified data through the C interface: the score against a plain
// per-stratum loop of the routines, bit for bit; the float64 statistics
// against a plain stratified likelihood; screens, threads and bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "model/model_support.h"
#include "vornak.h"
#include "vornak_model.h"

namespace vornak_model_test {
namespace {

struct Stratified {
  std::string name;
  Table t;
  std::vector<int32_t> strata;
};

// Integer times from `distinct` values, so that ties fall across strata
// boundaries too; the strata codes scattered over the rows.
Stratified random_strata(std::string name, unsigned seed, int n, int distinct,
                         const std::vector<int32_t>& codes) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Stratified s{std::move(name), {}, {}};
  for (int i = 0; i < n; ++i) {
    const double x = 4 * unit(rng) - 2;
    s.t.x.push_back(x);
    s.t.time.push_back(
        1 + std::floor(unit(rng) * distinct * std::exp(-0.4 * x) / 2));
    s.t.status.push_back(unit(rng) < 0.7 ? 1 : 0);
    s.strata.push_back(codes[rng() % codes.size()]);
  }
  return s;
}

// Data of every shape: strata without events, one-row strata (an event, a
// censored row), heavy ties across strata, unsorted and negative codes.
std::vector<Stratified> shapes() {
  std::vector<Stratified> out;
  out.push_back(random_strata("three strata", 1, 300, 40, {7, -3, 12}));
  out.push_back(random_strata("heavy ties", 2, 400, 4, {1, 2, 3, 4}));
  out.push_back(random_strata("many small", 3, 200, 60,
                              {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1, -2, -3}));
  Stratified odd = random_strata("odd strata", 4, 150, 20, {0, 5});
  // A stratum of one event, one of one censored row, one with no event.
  odd.t.time.push_back(3);
  odd.t.x.push_back(1.5);
  odd.t.status.push_back(1);
  odd.strata.push_back(-100);
  odd.t.time.push_back(2);
  odd.t.x.push_back(-0.5);
  odd.t.status.push_back(0);
  odd.strata.push_back(50);
  for (int i = 0; i < 6; ++i) {
    odd.t.time.push_back(1 + i);
    odd.t.x.push_back(0.25 * i);
    odd.t.status.push_back(0);
    odd.strata.push_back(2);
  }
  out.push_back(odd);
  return out;
}

Handle prepare_strata(const Stratified& s,
                      const vornak_options* options = nullptr) {
  vornak_data* d = nullptr;
  EXPECT_EQ(vornak_data_new_strata(s.t.n(), s.t.time.data(), s.t.status.data(),
                                   s.t.x.data(), VORNAK_FLOAT64,
                                   s.strata.data(), options, &d),
            VORNAK_OK)
      << vornak_errmsg();
  return Handle(d);
}

// Input rows of each stratum, strata in ascending code order, each stratum's
// rows by time with events first.
std::vector<std::vector<int>> rows_by_stratum(const Stratified& s) {
  std::map<int32_t, std::vector<int>> by;
  for (int i = 0; i < s.t.n(); ++i) by[s.strata[i]].push_back(i);
  std::vector<std::vector<int>> out;
  for (auto& [code, rows] : by) {
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
      if (s.t.time[a] != s.t.time[b]) return s.t.time[a] < s.t.time[b];
      return s.t.status[a] > s.t.status[b];
    });
    out.push_back(rows);
  }
  return out;
}

// The defining loop: calcsc_ on each stratum's own rows at penalty 0, the
// scores summed in float32 in stratum order, then lam once as calcsc_
// subtracts it. x is centred at `mean` (the handle's centre).
float stratified_oracle(const Stratified& s, double mean, float beta,
                        float lam) {
  float u = 0;
  bool started = false;
  for (const std::vector<int>& rows : rows_by_stratum(s)) {
    int32_t n = static_cast<int32_t>(rows.size());
    std::vector<float> time(n), x(n), gtime(n), sxe(n), s1(n), s0(n);
    std::vector<int32_t> status(n), istart(n), nevent(n);
    for (int32_t k = 0; k < n; ++k) {
      time[k] = static_cast<float>(s.t.time[rows[k]]);
      x[k] = static_cast<float>(s.t.x[rows[k]] - mean);
      status[k] = s.t.status[rows[k]];
    }
    int32_t ngroup = 0;
    initcx_(&n, time.data(), &ngroup, status.data(), istart.data(),
            nevent.data(), gtime.data());
    if (ngroup == 0) continue;  // no event: contributes nothing
    calcsx_(&n, x.data(), &ngroup, istart.data(), status.data(), sxe.data());
    const float zero = 0;
    float own = 0;
    calcsc_(&beta, &zero, &n, x.data(), sxe.data(), istart.data(), &ngroup,
            nevent.data(), nullptr, &own, s1.data(), s0.data());
    u = started ? u + own : own;
    started = true;
  }
  if (beta > 0) u = u - lam;
  if (beta < 0) u = u + lam;
  return u;
}

// A plain O(n^2) stratified Breslow likelihood in double: loglik, score and
// information at beta, summed over strata.
struct Likelihood {
  double loglik = 0, score = 0, information = 0;
};
Likelihood plain_likelihood(const Stratified& s, double beta) {
  Likelihood out;
  for (const std::vector<int>& rows : rows_by_stratum(s)) {
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const int i = rows[k];
      if (!s.t.status[i] || (k > 0 && s.t.time[rows[k - 1]] == s.t.time[i] &&
                             s.t.status[rows[k - 1]]))
        continue;  // not the first event of its time
      double d = 0, sx = 0, s0 = 0, s1 = 0, s2 = 0;
      for (std::size_t j = k; j < rows.size(); ++j) {
        const int r = rows[j];
        if (s.t.time[r] == s.t.time[i] && s.t.status[r]) {
          d += 1;
          sx += s.t.x[r];
        }
        const double w = std::exp(beta * s.t.x[r]);
        s0 += w;
        s1 += w * s.t.x[r];
        s2 += w * s.t.x[r] * s.t.x[r];
      }
      out.loglik += beta * sx - d * std::log(s0);
      out.score += sx - d * s1 / s0;
      out.information += d * (s2 / s0 - (s1 / s0) * (s1 / s0));
    }
  }
  return out;
}

uint32_t bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

TEST(Strata, ScoreIsTheSumOfEachStratumsScoreBitForBit) {
  for (const Stratified& s : shapes()) {
    SCOPED_TRACE(s.name);
    Handle d = prepare_strata(s);
    ASSERT_TRUE(d);
    double mean = 0;
    ASSERT_EQ(vornak_data_x_mean(d.get(), &mean), VORNAK_OK);
    for (float beta : {0.0f, -0.0f, 0.3f, -1.7f, 2.5f, 1e-6f, -40.0f})
      for (float lam : {0.0f, 0.75f, 3.0f}) {
        SCOPED_TRACE("beta " + std::to_string(beta) + " lam " +
                     std::to_string(lam));
        EXPECT_EQ(bits(score(d.get(), beta, lam)),
                  bits(stratified_oracle(s, mean, beta, lam)));
      }
  }
}

TEST(Strata, OneStratumIsTheUnstratifiedDataBitForBit) {
  Stratified s = random_strata("one", 5, 500, 50, {42});
  Handle plain = prepare(s.t);
  Handle one = prepare_strata(s);
  for (double lam : {0.0, 2.0})
    EXPECT_TRUE(same_bits(fit_at(plain.get(), lam), fit_at(one.get(), lam)));
  const double lams[] = {0.0, 1.0, 4.0};
  vornak_fit a[3], b[3];
  ASSERT_EQ(vornak_path(plain.get(), lams, 3, a), VORNAK_OK);
  ASSERT_EQ(vornak_path(one.get(), lams, 3, b), VORNAK_OK);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(same_bits(a[i], b[i]));
  EXPECT_EQ(a[0].strata, 1);
}

TEST(Strata, StatisticsAreTheStratifiedLikelihoods) {
  for (const Stratified& s : shapes()) {
    SCOPED_TRACE(s.name);
    Handle d = prepare_strata(s);
    const vornak_fit f = fit_at(d.get(), 0.0);
    ASSERT_EQ(f.flags, 0u);
    const Likelihood at0 = plain_likelihood(s, 0.0);
    const Likelihood at = plain_likelihood(s, f.coef);
    EXPECT_NEAR(f.loglik0, at0.loglik, 1e-10 * std::fabs(at0.loglik));
    EXPECT_NEAR(f.loglik, at.loglik, 1e-10 * std::fabs(at.loglik));
    EXPECT_NEAR(f.information, at.information, 1e-10 * at.information);
    EXPECT_NEAR(f.score_test.statistic, at0.score * at0.score / at0.information,
                1e-9 * f.score_test.statistic + 1e-12);
    // The float32 root sits within a rounding of the float64 one.
    EXPECT_LT(std::fabs(at.score), 1e-3 * std::sqrt(at.information));
    // The estimate's float32 score changes sign across it.
    const float c = static_cast<float>(f.coef);
    EXPECT_LE(score(d.get(), std::nextafter(c, 1e9f), 0) *
                  score(d.get(), std::nextafter(c, -1e9f), 0),
              0.0f);
  }
}

TEST(Strata, CountsAndStrataWithoutEvents) {
  const Stratified s = shapes()[3];  // "odd strata"
  Handle d = prepare_strata(s);
  int64_t n = 0, strata = 0, empty = 0;
  ASSERT_EQ(vornak_data_counts(d.get(), &n, nullptr, nullptr, nullptr),
            VORNAK_OK);
  ASSERT_EQ(vornak_data_strata(d.get(), &strata, &empty), VORNAK_OK);
  EXPECT_EQ(n, s.t.n());  // every row, those of eventless strata too
  EXPECT_EQ(strata, 5);
  EXPECT_EQ(empty, 2);  // the lone censored row and the all-censored stratum
  EXPECT_EQ(fit_at(d.get(), 0.0).strata, 5);
}

// Each event has the largest x of its own stratum's risk set, but not of
// the pooled one: only the stratified likelihood is monotone. And x
// constant within each stratum (not across) has a flat one.
TEST(Strata, SeparationAndNoVariationAreJudgedWithinStrata) {
  Stratified s{"separated", {}, {}};
  for (int g = 0; g < 2; ++g)
    for (int i = 0; i < 6; ++i) {
      s.t.time.push_back(1 + i);
      s.t.status.push_back(i % 2 == 0);
      s.t.x.push_back(10.0 * g - i);  // falls with time in each stratum
      s.strata.push_back(g);
    }
  Handle d = prepare_strata(s);
  Handle pooled = prepare(s.t);
  EXPECT_EQ(fit_at(d.get(), 0.0, VORNAK_NO_ESTIMATE).direction, 1);
  EXPECT_EQ(fit_at(pooled.get(), 0.0).flags, 0u);

  for (std::size_t i = 0; i < s.t.x.size(); ++i) s.t.x[i] = 3.0 * s.strata[i];
  Handle flat = prepare_strata(s);
  const vornak_fit f = fit_at(flat.get(), 0.0);
  EXPECT_EQ(f.flags, VORNAK_FIT_NO_VARIATION);
  EXPECT_EQ(f.coef, 0.0);
}

TEST(Strata, ScreenRowsAreEachColumnsStratifiedFit) {
  const Stratified s = shapes()[0];
  const int64_t n = s.t.n(), p = 3;
  std::vector<double> x(n * p);
  for (int64_t i = 0; i < n; ++i) {
    x[i * p] = s.t.x[i];
    x[i * p + 1] = s.t.x[i] * s.t.x[i];
    x[i * p + 2] = i % 5 == 0 ? NAN : s.t.time[i] * 0.01 + s.t.x[i];
  }
  vornak_options o;
  vornak_options_init(&o);
  o.missing = VORNAK_MISSING_OMIT;
  for (int threads : {1, 3}) {
    o.threads = threads;
    std::vector<vornak_screen_row> rows(p);
    ASSERT_EQ(
        vornak_screen_strata(n, s.t.time.data(), s.t.status.data(), x.data(),
                             VORNAK_FLOAT64, p, p, 1, s.strata.data(), &o, 0.0,
                             nullptr, nullptr, rows.data()),
        VORNAK_OK)
        << vornak_errmsg();
    for (int64_t j = 0; j < p; ++j) {
      Stratified c = s;
      for (int64_t i = 0; i < n; ++i) c.t.x[i] = x[i * p + j];
      Handle d = prepare_strata(c, &o);
      EXPECT_TRUE(same_bits(rows[j].fit, fit_at(d.get(), 0.0))) << j;
      EXPECT_EQ(rows[j].fit.strata, 3);
    }
  }
}

// Large strata, so that each evaluation is split among threads, within the
// big strata and across the small ones.
TEST(Strata, ThreadsKeepTheBits) {
  Stratified s = random_strata("large", 6, 12000, 6000, {1, 2});
  for (int i = 0; i < 40; ++i) {
    s.t.time.push_back(1 + i % 7);
    s.t.x.push_back(0.1 * i);
    s.t.status.push_back(i % 3 != 0);
    s.strata.push_back(3 + i % 4);
  }
  vornak_options o;
  vornak_options_init(&o);
  Handle one = prepare_strata(s, &o);
  double mean = 0;
  ASSERT_EQ(vornak_data_x_mean(one.get(), &mean), VORNAK_OK);
  const vornak_fit want = fit_at(one.get(), 0.0);
  for (int threads : {2, 5, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    o.threads = threads;
    Handle d = prepare_strata(s, &o);
    for (float beta : {0.0f, 0.4f, -0.9f})
      EXPECT_EQ(bits(score(d.get(), beta, 0.5f)),
                bits(stratified_oracle(s, mean, beta, 0.5f)));
    EXPECT_TRUE(same_bits(fit_at(d.get(), 0.0), want));
  }
}

TEST(Strata, MissingAndBadStrata) {
  Stratified s = random_strata("missing", 7, 60, 10, {1, 2});
  s.strata[4] = VORNAK_NA_STRATUM;
  s.strata[9] = VORNAK_NA_STRATUM;
  vornak_data* d = nullptr;
  EXPECT_EQ(vornak_data_new_strata(s.t.n(), s.t.time.data(), s.t.status.data(),
                                   s.t.x.data(), VORNAK_FLOAT64,
                                   s.strata.data(), nullptr, &d),
            VORNAK_E_MISSING);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(vornak_errindex(), 4);
  EXPECT_NE(std::string(vornak_errmsg()).find("strata[4]"), std::string::npos)
      << vornak_errmsg();

  vornak_options o;
  vornak_options_init(&o);
  o.missing = VORNAK_MISSING_OMIT;
  Handle kept = prepare_strata(s, &o);
  int64_t dropped[3] = {-1, -1, -1}, count = 0;
  ASSERT_EQ(vornak_data_counts(kept.get(), nullptr, nullptr, nullptr, &count),
            VORNAK_OK);
  ASSERT_EQ(vornak_data_dropped(kept.get(), dropped, 3), VORNAK_OK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(dropped[0], 4);
  EXPECT_EQ(dropped[1], 9);
  // A dropped row's status is still checked.
  s.t.status[9] = 7;
  EXPECT_EQ(vornak_data_new_strata(s.t.n(), s.t.time.data(), s.t.status.data(),
                                   s.t.x.data(), VORNAK_FLOAT64,
                                   s.strata.data(), &o, &d),
            VORNAK_E_STATUS);
  s.t.status[9] = 0;

  // Every stratum missing: nothing is left, or the first row fails.
  std::fill(s.strata.begin(), s.strata.end(), VORNAK_NA_STRATUM);
  EXPECT_EQ(vornak_data_new_strata(s.t.n(), s.t.time.data(), s.t.status.data(),
                                   s.t.x.data(), VORNAK_FLOAT64,
                                   s.strata.data(), &o, &d),
            VORNAK_E_SIZE);
  std::vector<vornak_screen_row> rows(1);
  EXPECT_EQ(vornak_screen_strata(s.t.n(), s.t.time.data(), s.t.status.data(),
                                 s.t.x.data(), VORNAK_FLOAT64, 1, 1, 1,
                                 s.strata.data(), nullptr, 0.0, nullptr,
                                 nullptr, rows.data()),
            VORNAK_E_MISSING);
  EXPECT_EQ(vornak_errindex(), 0);
}

}  // namespace
}  // namespace vornak_model_test
