// The solver against a float64 likelihood of its own, on random data that
// breaks float32: outliers and sentinel values (before the first event, at
// risk, among ties), units from 1e-48 to 1e30, separation. An estimate
// reported as ok must be the float64 root to within a twentieth of a
// standard error, "no finite estimate" must mean a truly monotone
// likelihood, and ordinary data must fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "model_support.h"

namespace vornak_model_test {
namespace {

// Breslow's log partial likelihood of u (x in units of its generation, so
// that the sums stay moderate), its score and information, in long double
// from the last row up, weights shifted by the largest beta u at risk.
struct Likelihood {
  std::vector<double> time, u;
  std::vector<int32_t> status;

  struct At {
    long double loglik = 0, score = 0, information = 0;
  };

  explicit Likelihood(const Table& t, double unit) {
    std::vector<size_t> order(t.time.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return t.time[a] < t.time[b]; });
    for (size_t i : order) {
      time.push_back(t.time[i]);
      u.push_back(t.x[i] / unit);
      status.push_back(t.status[i]);
    }
  }

  At at(long double beta) const {
    const size_t n = u.size();
    long double shift = -INFINITY;  // over the rows at risk of some event
    size_t first = 0;
    while (!status[first]) ++first;
    for (size_t k = first; k < n; ++k) shift = std::max(shift, beta * u[k]);
    At out;
    long double s0 = 0, s1 = 0, s2 = 0;
    for (size_t k = n; k-- > 0;) {
      const long double w = std::exp(beta * u[k] - shift);
      s0 += w, s1 += w * u[k], s2 += w * u[k] * u[k];
      if (k > 0 && time[k - 1] == time[k]) continue;
      long double d = 0, sum = 0;  // the events at this time
      for (size_t j = k; j < n && time[j] == time[k]; ++j)
        if (status[j]) d += 1, sum += u[j];
      if (d == 0) continue;
      const long double mean = s1 / s0;
      out.loglik += beta * sum - d * (shift + std::log(s0));
      out.score += sum - d * mean;
      out.information += d * std::max(0.0L, s2 / s0 - mean * mean);
    }
    return out;
  }

  // +1 when every event has the largest u of its risk set, -1 the
  // smallest, 0 otherwise (or when u is constant at risk).
  int separation() const {
    for (int side : {1, -1}) {
      bool all = true, varies = false;
      for (size_t k = 0; k < u.size() && all; ++k) {
        if (!status[k]) continue;
        for (size_t j = k; j < u.size(); ++j) {
          if (time[j] < time[k]) continue;
          if (side * u[j] > side * u[k]) all = false;
          if (u[j] != u[k]) varies = true;
        }
      }
      if (all && varies) return side;
    }
    return 0;
  }
};

// How far the float64 likelihood puts its root from a reported estimate,
// in standard errors: |U - lam sign(coef)| / sqrt(I), with the dead zone
// at 0.
double distance(const Likelihood& l, double coef, double lam, double unit) {
  const Likelihood::At a = l.at(coef * unit);
  const long double penalty = lam / unit;
  const long double excess =
      coef == 0 ? std::max(0.0L, std::fabs(a.score) - penalty)
                : std::fabs(a.score - (coef > 0 ? penalty : -penalty));
  return static_cast<double>(excess / std::sqrt(a.information));
}

enum class Kind { kPlain, kBefore, kAtRisk, kTied, kSeparated };

struct Case {
  Table table;
  double unit;
  Kind kind;
};

Case random_case(std::mt19937& rng) {
  std::uniform_real_distribution<double> unit01(0, 1);
  std::normal_distribution<double> normal;
  const int n = 8 + static_cast<int>(unit01(rng) * 150);
  const double effect = 2 * unit01(rng) - 1;
  const bool ties = unit01(rng) < 0.4;
  Case c;
  const double exponent = std::floor(unit01(rng) * 79) - 48;  // 1e-48..1e30
  c.unit = unit01(rng) < 0.5 ? std::pow(10.0, exponent) : 1.0;
  c.kind = static_cast<Kind>(static_cast<int>(unit01(rng) * 5));
  for (int i = 0; i < n; ++i) {
    const double x = normal(rng);
    double t = 1 + 10 * -std::log(1 - unit01(rng)) * std::exp(-effect * x);
    if (ties) t = std::ceil(t);
    c.table.time.push_back(t);
    c.table.status.push_back(unit01(rng) < 0.7);
    c.table.x.push_back(x);
  }
  c.table.status[0] = 1;
  const double sentinels[] = {12000, 20000, 99999, 1e6, -1e6, -99};
  const double sentinel = sentinels[static_cast<int>(unit01(rng) * 6)];
  const double first =
      *std::min_element(c.table.time.begin(), c.table.time.end());
  switch (c.kind) {
    case Kind::kPlain:
      break;
    case Kind::kBefore:  // censored before every event
      for (int k = 0; k < 1 + static_cast<int>(unit01(rng) * 3); ++k) {
        c.table.time.push_back(first / 2);
        c.table.status.push_back(0);
        c.table.x.push_back(sentinel * (k + 1));
      }
      break;
    case Kind::kAtRisk:  // a row at risk of some events, or all of them
      c.table.x[1 + static_cast<int>(unit01(rng) * (n - 1))] = sentinel;
      break;
    case Kind::kTied: {  // a sentinel event tied with another event
      const int j = 1 + static_cast<int>(unit01(rng) * (n - 1));
      c.table.time[j] = c.table.time[0];
      c.table.status[j] = 1;
      c.table.x[j] = sentinel / 1000;
      break;
    }
    case Kind::kSeparated: {  // x falls with time: every event the largest
      std::vector<double> sorted = c.table.time;
      for (int i = 0; i < n; ++i)
        c.table.x[i] = -c.table.time[i] + 0.01 * (unit01(rng) < 0.2);
      break;
    }
  }
  for (double& x : c.table.x) x *= c.unit;
  return c;
}

TEST(Likelihood, NoWrongEstimateAndNoFalseMonotoneOnDataThatBreaksFloat32) {
  std::mt19937 rng(20261225);
  int wrong_ok = 0, false_monotone = 0, failed_plain = 0, fits = 0;
  int ok = 0, refused = 0;
  for (int set = 0; set < 1500; ++set) {
    const Case c = random_case(rng);
    const Likelihood l(c.table, c.unit);
    vornak_data* raw = nullptr;
    ASSERT_EQ(
        vornak_data_new(c.table.n(), c.table.time.data(), c.table.status.data(),
                        c.table.x.data(), VORNAK_FLOAT64, nullptr, &raw),
        VORNAK_OK)
        << vornak_errmsg();
    const Handle h(raw);
    double lambda_max = 0;
    vornak_lambda_max(h.get(), &lambda_max);
    for (double fraction : {0.0, 0.4}) {
      const double lam = static_cast<float>(fraction * lambda_max);
      vornak_fit f;
      const vornak_status s = vornak_fit_at(h.get(), lam, &f);
      const std::string what = "set " + std::to_string(set) + " kind " +
                               std::to_string(static_cast<int>(c.kind)) +
                               " unit " + std::to_string(c.unit) + " lam " +
                               std::to_string(lam) + ": ";
      ++fits;
      if (s == VORNAK_OK) {
        ++ok;
        if (f.flags & VORNAK_FIT_NO_VARIATION) continue;
        const double d = distance(l, f.coef, lam, c.unit);
        if (!(d <= 5e-2)) {
          ++wrong_ok;
          ADD_FAILURE() << what << "coef " << f.coef << " is " << d
                        << " standard errors from the float64 root";
        }
        // The statistics at the estimate are the likelihood's there (the
        // sentinels leave about 1e-10 of a double's rounding in them).
        const Likelihood::At a = l.at(f.coef * c.unit);
        const double information = a.information * c.unit * c.unit;
        EXPECT_NEAR(f.information / information, 1, 1e-9) << what;
        EXPECT_NEAR(f.loglik, a.loglik, 1e-9 * std::fabs(f.loglik)) << what;
      } else if (s == VORNAK_NO_ESTIMATE) {
        if (lam != 0 || l.separation() == 0) {
          ++false_monotone;
          ADD_FAILURE() << what
                        << "no finite estimate, falsely: " << vornak_errmsg();
        }
      } else {
        ASSERT_TRUE(s == VORNAK_E_SPAN || s == VORNAK_E_PRECISION)
            << what << s << " " << vornak_errmsg();
        ++refused;
        // Ordinary data, and a sentinel that is at risk of nothing, fit
        // wherever the estimate is a float32 in x's units.
        const bool ordinary =
            (c.kind == Kind::kPlain || c.kind == Kind::kBefore) &&
            c.unit >= 1e-30 && c.unit <= 1e30;
        if (ordinary) {
          ++failed_plain;
          ADD_FAILURE() << what << "ordinary data refused: " << vornak_errmsg();
        }
      }
    }
  }
  EXPECT_EQ(wrong_ok, 0);
  EXPECT_EQ(false_monotone, 0);
  EXPECT_EQ(failed_plain, 0);
  // Both outcomes occur, so both are exercised.
  EXPECT_GT(ok, fits / 2);
  EXPECT_GT(refused, 50);
}

// The sample with what users mis-key or rescale: a sentinel censored before
// every event changes no bit of the estimate; one at risk, or units far
// below float32's precision, are named failures, not estimates.
TEST(Likelihood, SampleWithSentinelsAndUnits) {
  const Table heart_table = heart();
  const Handle plain = prepare(heart_table);
  const vornak_fit base = fit_at(plain.get(), 0);
  ASSERT_EQ(static_cast<float>(base.coef), 0.0545191579f);
  for (double sentinel : {12000.0, 20000.0, 1e6}) {
    Table before = heart_table;
    before.time.push_back(0.5);  // the first death is at 1
    before.status.push_back(0);
    before.x.push_back(sentinel);
    const vornak_fit f = fit_at(prepare(before).get(), 0);
    EXPECT_EQ(f.coef, base.coef) << sentinel;
    EXPECT_EQ(f.loglik, base.loglik) << sentinel;
    EXPECT_EQ(f.n, base.n + 1);

    Table at_risk = heart_table;
    at_risk.time.push_back(2000);
    at_risk.status.push_back(0);
    at_risk.x.push_back(sentinel);
    vornak_fit g;
    const vornak_status s = vornak_fit_at(prepare(at_risk).get(), 0, &g);
    if (s == VORNAK_OK) {
      EXPECT_LT(distance(Likelihood(at_risk, 1), g.coef, 0, 1), 5e-2)
          << sentinel;
    } else {
      EXPECT_EQ(s, VORNAK_E_SPAN) << sentinel << " " << vornak_errmsg();
    }
  }
  for (double unit : {1e-48, 1e-41, 1e-35, 1e-20, 1e20, 1e30}) {
    Table scaled = heart_table;
    for (double& x : scaled.x) x *= unit;
    vornak_fit f;
    const vornak_status s = vornak_fit_at(prepare(scaled).get(), 0, &f);
    if (0.0545 / unit > 3e38) {
      EXPECT_EQ(s, VORNAK_E_PRECISION) << unit;
      EXPECT_NE(std::string(vornak_errmsg())
                    .find("x's values are below float32's precision"),
                std::string::npos)
          << vornak_errmsg();
      continue;
    }
    ASSERT_EQ(s, VORNAK_OK) << unit << " " << vornak_errmsg();
    EXPECT_NEAR(f.z, base.z, 1e-5) << unit;
    EXPECT_NEAR(f.coef * unit, base.coef, 1e-6) << unit;
  }
}

// A screen names the failures column by column: an ordinary column and the
// same in units of 1e-48 unpenalised; one separated but for a tiny penalty,
// whose root lies where exp(beta x) overflows float32.
TEST(Likelihood, ScreenColumnsThatCannotBeFitted) {
  const double time[] = {1, 2, 3, 4};
  const int32_t status[] = {1, 1, 1, 0};
  const double x[] = {2,     1,     3,     0,  // column-major, 3 columns
                      2e-48, 1e-48, 3e-48, 0, 10.02, 10.01, 10.0, -10};
  const struct {
    double lam;
    int32_t second;
  } cases[] = {{0, VORNAK_COLUMN_PRECISION}, {1e-30, VORNAK_COLUMN_SPAN}};
  for (const auto& c : cases) {
    std::vector<vornak_screen_row> rows(2);
    const double* columns[] = {x,
                               c.second == VORNAK_COLUMN_SPAN ? x + 8 : x + 4};
    std::vector<double> matrix(columns[0], columns[0] + 4);
    matrix.insert(matrix.end(), columns[1], columns[1] + 4);
    ASSERT_EQ(
        vornak_screen(4, time, status, matrix.data(), VORNAK_FLOAT64, 2, 1, 4,
                      nullptr, c.lam, nullptr, nullptr, rows.data()),
        VORNAK_OK)
        << vornak_errmsg();
    EXPECT_EQ(rows[0].status, VORNAK_COLUMN_OK);
    EXPECT_EQ(rows[1].status, c.second);
    EXPECT_TRUE(std::isnan(rows[1].fit.coef));
    EXPECT_TRUE(std::isnan(rows[1].p_bh));
  }
}

}  // namespace
}  // namespace vornak_model_test
