// The float64 moments at beta 0, where every weight is 1, bit for bit
// against the pass that takes the exponentials, on data that breaks
// numerics: ties, outliers, extreme units, strata, rows before the first
// event.
#include "moments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "exp64.h"
#include "log64.h"
#include "passes.h"
#include "prepared.h"

namespace {

using vornak_model::Moments;

struct Case {
  std::string name;
  std::vector<double> time, x;
  std::vector<int32_t> status, strata;  // strata empty: none
};

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::vector<Case> cases() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<Case> out;
  const auto make = [&](const std::string& name, int n, int distinct,
                        double scale, double outlier, int strata,
                        bool missing = false) {
    Case c{name, {}, {}, {}, {}};
    for (int i = 0; i < n; ++i) {
      c.time.push_back(1 + static_cast<int>(unit(rng) * distinct));
      c.status.push_back(unit(rng) < 0.7);
      c.x.push_back(scale * (unit(rng) - 0.3));
      if (strata > 1) c.strata.push_back(i % strata);
    }
    c.x[n / 2] = outlier;
    c.time[n / 3] = 0.5;  // before every event: at risk of none
    c.status[n / 3] = 0;
    c.status[0] = c.status[1] = 1;
    if (missing)  // rows the covariate drops from the timeline's
      for (int i = 5; i < n; i += 7) c.x[i] = std::nan("");
    out.push_back(c);
  };
  make("distinct", 400, 1 << 20, 1, 0.5, 1);
  make("ties", 500, 12, 1, 1, 1);
  make("outlier", 300, 40, 1, 1e9, 1);
  make("tiny units", 300, 1 << 20, 1e-30, 3e-30, 1);
  make("huge units", 300, 25, 1e30, -1e33, 1);
  make("strata with ties", 600, 20, 5, 40, 4);
  make("missing x, strata", 600, 30, 2, -30, 3, true);
  make("offset", 400, 50, 1, 0.5, 2);
  for (double& x : out.back().x) x += 1e8;
  // x all but decides the order of the times: the likelihood is near its
  // supremum only at a large beta.
  make("near separation", 300, 1 << 20, 1, 0, 1);
  for (std::size_t i = 0; i < out.back().x.size(); ++i)
    out.back().x[i] = -out.back().time[i] * 1e-3 + 1e-6 * double(i % 5);
  return out;
}

TEST(Moments, AtZeroHaveTheBitsOfTheWeightedPass) {
  vornak_options options{};
  options.event = 1;
  options.missing = VORNAK_MISSING_OMIT;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const auto n = static_cast<int64_t>(c.time.size());
    const int32_t* strata = c.strata.empty() ? nullptr : c.strata.data();
    // One timeline for every covariate, as a screen makes it.
    const vornak_model::Timeline t =
        vornak_model::timeline(n, c.time.data(), c.status.data(), options,
                               nullptr, VORNAK_FLOAT64, strata);
    vornak_model::Prepared p;
    vornak_model::prepare_covariate(t, c.x.data(), VORNAK_FLOAT64, options, &p);
    const Moments plain = vornak_model::weighted_moments(p, 0.0);
    ASSERT_NE(plain.information, 0);
    for (double zero : {0.0, -0.0}) {
      const Moments fast = vornak_model::moments(p, zero);
      EXPECT_TRUE(same(fast.loglik, plain.loglik));
      EXPECT_TRUE(same(fast.score, plain.score));
      EXPECT_TRUE(same(fast.information, plain.information));
      EXPECT_TRUE(same(fast.skew, plain.skew));
      EXPECT_TRUE(same(fast.kurtosis, plain.kurtosis));
    }
    const Moments test = vornak_model::score_test_moments(p);
    EXPECT_TRUE(same(test.loglik, plain.loglik));
    EXPECT_TRUE(same(test.score, plain.score));
    EXPECT_TRUE(same(test.information, plain.information));
  }
}

// The loglik at beta 0 of distinct times, every one an event but the one
// with `censored` at risk, whose product of counts at risk has a log that
// the platforms' own log round differently: every platform must give these
// bits, from the timeline and from the pass alike.
TEST(Moments, LoglikAtZeroHasTheSameBitsEverywhere) {
  struct Row {
    int n, censored;
    double loglik;
  };
  vornak_options options{};
  options.event = 1;
  options.missing = VORNAK_MISSING_OMIT;
  for (const Row& row :
       {Row{61, 53, -0x1.79899a4dee6c7p+7}, Row{65, 52, -0x1.9ac85e1d38b63p+7},
        Row{73, 48, -0x1.decb988482901p+7}}) {
    SCOPED_TRACE(row.n);
    std::vector<double> time(row.n), x(row.n);
    std::vector<int32_t> status(row.n, 1);
    for (int i = 0; i < row.n; ++i) time[i] = i, x[i] = i % 7;
    status[row.n - row.censored] = 0;
    const vornak_model::Timeline t =
        vornak_model::timeline(row.n, time.data(), status.data(), options,
                               nullptr, VORNAK_FLOAT64, nullptr);
    EXPECT_TRUE(same(t.loglik_zero, row.loglik)) << t.loglik_zero;
    vornak_model::Prepared p;
    vornak_model::prepare_covariate(t, x.data(), VORNAK_FLOAT64, options, &p);
    EXPECT_TRUE(
        same(vornak_model::weighted_moments(p, 0.0).loglik, row.loglik));
  }
}

}  // namespace

namespace {

// Seven covariates made from the case's on one timeline's rows (t, which
// they keep a pointer to).
std::vector<vornak_model::Prepared> covariates(const Case& c,
                                               vornak_model::Timeline& t) {
  vornak_options options{};
  options.event = 1;
  options.missing = VORNAK_MISSING_FAIL;
  const auto n = static_cast<int64_t>(c.time.size());
  t = vornak_model::timeline(n, c.time.data(), c.status.data(), options,
                             nullptr, VORNAK_FLOAT64,
                             c.strata.empty() ? nullptr : c.strata.data());
  std::vector<vornak_model::Prepared> p(7);
  for (std::size_t j = 0; j < p.size(); ++j) {
    std::vector<double> x = c.x;
    for (std::size_t i = 0; i < x.size(); ++i)
      x[i] = j % 2 ? -x[i] * double(j) : x[i] + double(j * (i % 3));
    vornak_model::prepare_covariate(t, x.data(), VORNAK_FLOAT64, options,
                                    &p[j]);
  }
  return p;
}

// Score tests of several covariates on one timeline's rows, side by side,
// each with the bits of its own pass.
TEST(Moments, ScoreTestsSideBySideHaveTheirOwnBits) {
  for (const Case& c : cases()) {
    if (c.name.find("missing") != std::string::npos) continue;
    SCOPED_TRACE(c.name);
    vornak_model::Timeline t;
    const std::vector<vornak_model::Prepared> p = covariates(c, t);
    for (int lanes = 1; lanes <= 7; ++lanes) {
      std::vector<const double*> x64, sxe64;
      for (int l = 0; l < lanes; ++l) {
        x64.push_back(p[l].x64.data());
        sxe64.push_back(p[l].sxe64.data());
      }
      std::vector<Moments> side(lanes);
      vornak_model::score_test_moments(p[0], x64.data(), sxe64.data(), lanes,
                                       side.data());
      for (int l = 0; l < lanes; ++l) {
        const Moments alone = vornak_model::score_test_moments(p[l]);
        EXPECT_TRUE(same(side[l].loglik, alone.loglik)) << lanes << ", " << l;
        EXPECT_TRUE(same(side[l].score, alone.score)) << lanes << ", " << l;
        EXPECT_TRUE(same(side[l].information, alone.information))
            << lanes << ", " << l;
      }
    }
  }
}

// The full passes of several covariates side by side, each at its own beta
// (all at 0, or 0 among others, a rescale of the running maximum in every
// lane), with the bits of its pass alone.
TEST(Moments, PassesSideBySideHaveTheirOwnBits) {
  for (const Case& c : cases()) {
    if (c.name.find("missing") != std::string::npos) continue;
    SCOPED_TRACE(c.name);
    vornak_model::Timeline t;
    const std::vector<vornak_model::Prepared> p = covariates(c, t);
    for (bool zeros : {true, false})
      for (int lanes = 1; lanes <= 7; ++lanes) {
        std::vector<const double*> x64, sxe64;
        std::vector<double> beta;
        for (int l = 0; l < lanes; ++l) {
          x64.push_back(p[l].x64.data());
          sxe64.push_back(p[l].sxe64.data());
          // 1 / max|x| in units of the lane, so that exp(beta x) spans e^2.
          beta.push_back(zeros || l == 2
                             ? 0.0
                             : (l % 2 ? -1 : 1) * (1 + l) / p[l].x_scale);
        }
        std::vector<Moments> side(lanes);
        vornak_model::moments(p[0], x64.data(), sxe64.data(), beta.data(),
                              lanes, side.data());
        for (int l = 0; l < lanes; ++l) {
          const Moments alone = vornak_model::moments(p[l], beta[l]);
          EXPECT_EQ(std::memcmp(&side[l], &alone, sizeof alone), 0)
              << lanes << " lanes, lane " << l << ", beta " << beta[l];
        }
      }
  }
}

// Every vector target this machine runs against the baseline's plain loops:
// the passes of one to nine covariates side by side at betas that take the
// weights from 1 down to the subnormal range and to 0 (rescales in every
// lane), and their exponential over its whole range, in every rounding
// mode, to the bit.
TEST(Moments, EveryTargetHasTheBaselinesBits) {
  vornak_model::PassTarget targets[8];
  const int count = vornak_model::pass_targets(targets, 8);
  ASSERT_GE(count, 1);
  ASSERT_STREQ(targets[count - 1].name, "baseline");
  const vornak_model::Passes& baseline = *targets[count - 1].passes;
  // The exponential's arguments: its boundaries, the edges of the normal
  // and subnormal results, the table's points and halfway between them.
  std::vector<double> v = {-746.0,
                           -745.9,
                           -745.13,
                           -744.5,
                           -708.4,
                           -708.39,
                           -1e-300,
                           -0.0,
                           0.0,
                           1e-300,
                           0.01083,
                           0.0108304286,
                           709.7,
                           709.79,
                           710.0,
                           710.5,
                           -1e300,
                           1e300,
                           std::nan(""),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()};
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> wide(-750.0, 712.0), near(-1.0, 1.0);
  for (int i = 0; i < 3000; ++i)
    v.push_back(i % 2 ? wide(random) : near(random));
  // Every power 2^m of the result near the ends of the normal range, and
  // arguments halfway between the reduction's points.
  const double step = 0.6931471805599453 / 32;
  for (int m : {-1078, -1024, -1023, -1022, -1021, 1022, 1023})
    for (int j : {0, 1, 16, 31}) v.push_back((32 * m + j) * step);
  for (int k = -64; k <= 64; ++k) v.push_back((k + 0.5) * step);
  const int rounding[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
  const std::vector<Case> all = cases();
  for (int t = 0; t + 1 < count; ++t) {
    SCOPED_TRACE(targets[t].name);
    if (!targets[t].runs) continue;
    const vornak_model::Passes& target = *targets[t].passes;
    for (int mode : rounding) {
      SCOPED_TRACE(mode);
      ASSERT_EQ(std::fesetround(mode), 0);
      std::vector<double> want(v.size()), got(v.size());
      baseline.exp(v.data(), want.data(), int(v.size()));
      target.exp(v.data(), got.data(), int(v.size()));
      for (std::size_t i = 0; i < v.size(); ++i)
        EXPECT_TRUE(same(got[i], want[i])) << "exp64(" << v[i] << ")";
      for (const Case& c : all) {
        if (c.name.find("missing") != std::string::npos) continue;
        SCOPED_TRACE(c.name);
        vornak_model::Timeline timeline;
        const std::vector<vornak_model::Prepared> p = covariates(c, timeline);
        const vornak_model::PassTables tables = vornak_model::pass_tables(p[0]);
        for (double reach : {0.0, 2.0, -40.0, 700.0, -1500.0})
          for (int lanes = 1; lanes <= 9; ++lanes) {
            std::vector<const double*> x64, sxe64;
            std::vector<double> beta;
            for (int l = 0; l < lanes; ++l) {
              const auto& x = p[l % p.size()].x64;
              x64.push_back(x.data());
              sxe64.push_back(p[l % p.size()].sxe64.data());
              double most = 0;
              for (double e : x) most = std::max(most, std::fabs(e));
              // beta x spans `reach`, in a lane of its own sign; one lane
              // at 0 among the others.
              beta.push_back(l == 1 ? 0.0 : (l % 2 ? -reach : reach) / most);
            }
            std::vector<Moments> want_m(lanes), got_m(lanes);
            const auto expect_same = [&](const char* what) {
              for (int l = 0; l < lanes; ++l)
                EXPECT_EQ(std::memcmp(&got_m[l], &want_m[l], sizeof(Moments)),
                          0)
                    << what << ", " << lanes << " lanes, lane " << l
                    << ", beta " << beta[l];
            };
            baseline.moments(tables, x64.data(), sxe64.data(), beta.data(),
                             lanes, want_m.data());
            target.moments(tables, x64.data(), sxe64.data(), beta.data(), lanes,
                           got_m.data());
            expect_same("moments");
            // The baseline's lanes side by side have the bits of each alone.
            for (int l = 0; l < lanes; ++l) {
              Moments alone;
              baseline.moments(tables, &x64[l], &sxe64[l], &beta[l], 1, &alone);
              EXPECT_EQ(std::memcmp(&alone, &want_m[l], sizeof alone), 0)
                  << "baseline, " << lanes << " lanes, lane " << l;
            }
            baseline.weighted(tables, x64.data(), sxe64.data(), beta.data(),
                              lanes, want_m.data());
            target.weighted(tables, x64.data(), sxe64.data(), beta.data(),
                            lanes, got_m.data());
            expect_same("weighted");
            if (reach != 0) continue;
            baseline.score_tests(tables, x64.data(), sxe64.data(), lanes,
                                 want_m.data());
            target.score_tests(tables, x64.data(), sxe64.data(), lanes,
                               got_m.data());
            expect_same("score tests");
          }
      }
    }
    std::fesetround(FE_TONEAREST);
  }
}

// |got - want| in units of the last place of want rounded to double.
double ulps(long double want, double got) {
  const double w = static_cast<double>(want);
  const double ulp =
      std::max(std::nextafter(std::fabs(w), HUGE_VAL) - std::fabs(w),
               std::numeric_limits<double>::denorm_min());
  return static_cast<double>(std::fabs(got - want) / ulp);
}

// Whether long double is wider than double here, as the ulp bounds' reference
// needs: valgrind runs it at double's precision, and some platforms have no
// wider one.
bool long_double_is_wider() {
  volatile long double one = 1;
  return one + 0x1p-60L != one;
}

}  // namespace

// The statistics' own exponential: within 1.5 ulp of e^x over the whole range,
// including results in the subnormal range, and exact where e^x is.
TEST(Exp64, WithinTwoUlpEverywhere) {
  if (!long_double_is_wider()) GTEST_SKIP() << "no long double reference";
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> wide(-745.0, 709.7), near(-1.0, 1.0);
  auto ulps = [](double x) {
    return ::ulps(std::exp(static_cast<long double>(x)),
                  vornak_model::exp64(x));
  };
  double worst = 0;
  for (int i = 0; i < 200000; ++i) {
    const double x = i % 2 ? wide(random) : near(random);
    worst = std::max(worst, ulps(x));
  }
  for (double x : {-745.13, -744.0, -708.5, -708.3, -1e-300, 1e-300,
                   0.3465735902799726, -0.3465735902799726, 709.78})
    worst = std::max(worst, ulps(x));
  EXPECT_LE(worst, 1.5);
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(1.0, vornak_model::exp64(0.0));
  EXPECT_EQ(1.0, vornak_model::exp64(-0.0));
  EXPECT_EQ(0.0, vornak_model::exp64(-inf));
  EXPECT_EQ(0.0, vornak_model::exp64(-800.0));
  EXPECT_EQ(inf, vornak_model::exp64(710.0));
  EXPECT_EQ(inf, vornak_model::exp64(inf));
  EXPECT_TRUE(std::isnan(vornak_model::exp64(std::nan(""))));
}

// The statistics' own log: within 0.6 ulp of log x over every positive
// double, subnormals included, with the points where its parts change
// (sqrt 2, the table's interval ends), and exact at 1.
TEST(Log64, WithinOneUlpEverywhere) {
  using vornak_model::log64;
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(-inf, log64(0.0));
  EXPECT_EQ(-inf, log64(-0.0));
  EXPECT_EQ(inf, log64(inf));
  for (double x : {-1.0, -1e-310, -inf, std::nan("")})
    EXPECT_TRUE(std::isnan(log64(x))) << x;
  EXPECT_TRUE(same(0.0, log64(1.0)));
  if (!long_double_is_wider()) GTEST_SKIP() << "no long double reference";
  double worst = 0, worst_x = 0;
  const auto check = [&](double x) {
    const double u = ulps(std::log(static_cast<long double>(x)), log64(x));
    if (u > worst) worst = u, worst_x = x;
  };
  std::mt19937_64 random(13);
  std::uniform_real_distribution<double> near(0.99, 1.01), wide(0.5, 2.0);
  for (int i = 0; i < 100000; ++i) {
    const uint64_t bits = random() >> 1;  // any positive double, or inf/NaN
    double any;
    std::memcpy(&any, &bits, sizeof any);
    if (any < inf) check(any);
    check(i % 2 ? near(random) : wide(random));
    check(1 + double(int64_t(random() % 2000001) - 1000000) * 0x1p-52);
    check(double(random() % (uint64_t(1) << 53)));  // products of counts
  }
  for (int k = -1074; k <= 1023; ++k) {
    const double p = std::ldexp(1.0, k);
    check(p);
    check(std::nextafter(p, 0.0));
    check(std::nextafter(p, inf));
  }
  for (int j = -75; j <= 107; j += 2)  // the table's interval ends
    for (double x = std::nextafter(1 + j / 256.0, 0.0), n = 0; n < 3;
         x = std::nextafter(x, inf), ++n)
      check(x);
  for (double x :
       {std::sqrt(0.5), std::sqrt(2.0), 0.75, 1.5,
        std::numeric_limits<double>::max(), std::numeric_limits<double>::min()})
    for (double y : {std::nextafter(x, 0.0), x, std::nextafter(x, inf)})
      check(y);
  EXPECT_LE(worst, 0.6) << "at " << worst_x;
}
