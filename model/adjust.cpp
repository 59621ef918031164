/*
 * Turns arrays of p-values into adjusted p-values or into a single inflation factor. Both array
 * routines first send their input through present, which rejects values outside [0, 1] and returns
 * the positions of the non-NaN ones, so the arithmetic after it works on valid numbers only.
 * Adjustment writes each result back at its original position. Inflation copies the kept values,
 * selects the middle and passes it through the chi-square quantile, which is built on the normal
 * quantile. No state is kept between calls.
 */
#include "adjust.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "error.h"
#include "log64.h"
#include "vornak_model.h"

namespace vornak_model {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The median of chi-square with 1 df, (Phi^-1(0.75))^2.
constexpr double kChisq1Median = 0.4549364231195724;

// Checks p[0..count) and returns the positions of the non-NaN values.
std::vector<int64_t> present(const double* p, int64_t count) {
  // Must come before the reserve below, where a negative count cast to size_t would become a huge
  // request.
  if (count < 0)
    fail_value(VORNAK_E_ARGUMENT, "count", -1, static_cast<double>(count),
               "a count is 0 or more");
  // A null p is accepted when count is 0, since nothing is read then.
  if (count > 0 && p == nullptr)
    fail_argument(VORNAK_E_ARGUMENT, "p", "is a null pointer");
  std::vector<int64_t> kept;
  kept.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    // Has to precede the range test: comparisons with NaN are false, so the negated condition
    // would reject a missing value as out of range.
    if (std::isnan(p[i])) continue;
    if (!(p[i] >= 0 && p[i] <= 1))
      fail_value(VORNAK_E_ARGUMENT, "p", i, p[i],
                 "a p-value lies in [0, 1] (NaN marks a missing one)");
    kept.push_back(i);
  }
  return kept;
}

// Horner's scheme from the highest coefficient down, so c must hold degree + 1 values. For degree
// 2 it computes (c[2] * r + c[1]) * r + c[0].
double polynomial(const double* c, int degree, double r) {
  double v = c[degree];
  for (int k = degree - 1; k >= 0; --k) v = v * r + c[k];
  return v;
}

}  // namespace

double normal_quantile(double p) {
  if (std::isnan(p) || p < 0 || p > 1) return kNaN;
  // The two ends are answered directly because the tail branch would otherwise take the logarithm
  // of 0.
  if (p == 0) return -std::numeric_limits<double>::infinity();
  if (p == 1) return std::numeric_limits<double>::infinity();
  // Coefficients in ascending powers.
  static const double a[8] = {3.387132872796366608,  133.14166789178437745,
                              1971.5909503065514427, 13731.693765509461125,
                              45921.953931549871457, 67265.770927008700853,
                              33430.575583588128105, 2509.0809287301226727};
  static const double b[8] = {1.0,
                              42.313330701600911252,
                              687.1870074920579083,
                              5394.1960214247511077,
                              21213.794301586595867,
                              39307.89580009271061,
                              28729.085735721942674,
                              5226.495278852545925};
  static const double c[8] = {
      1.42343711074968357734,  4.6303378461565452959,   5.7694972214606914055,
      3.64784832476320460504,  1.27045825245236838258,  .24178072517745061177,
      .0227238449892691845833, 7.7454501427834140764e-4};
  static const double d[8] = {1.0,
                              2.05319162663775882187,
                              1.6763848301838038494,
                              .68976733498510000455,
                              .14810397642748007459,
                              .0151986665636164571966,
                              5.475938084995344946e-4,
                              1.05075007164441684324e-9};
  static const double e[8] = {
      6.6579046435011037772,     5.4637849111641143699,
      1.7848265399172913358,     .29656057182850489123,
      .026532189526576123093,    .0012426609473880784386,
      2.71155556874348757815e-5, 2.01033439929228813265e-7};
  static const double f[8] = {1.0,
                              .59983220655588793769,
                              .13692988092273580531,
                              .0148753612908506148525,
                              7.868691311456132591e-4,
                              1.8463183175100546818e-5,
                              1.4215117583164458887e-7,
                              2.04426310338993978564e-15};
  const double q = p - 0.5;
  // Central range, p from 0.075 to 0.925. As 0.180625 is 0.425 squared, r runs from 0 at the edges
  // to 0.180625 at p = 0.5, where q = 0 makes the result 0.
  if (std::fabs(q) <= 0.425) {
    const double r = 0.180625 - q * q;
    return q * polynomial(a, 7, r) / polynomial(b, 7, r);
  }
  // Works from the smaller tail probability, so r grows as p nears either end: p = 0.01 gives r of
  // about 2.15. The split at 5 corresponds to a tail of exp(-25), about 1.4e-11.
  double r = std::sqrt(-log64(q < 0 ? p : 1 - p));
  double value;
  if (r <= 5) {
    r -= 1.6;
    value = polynomial(c, 7, r) / polynomial(d, 7, r);
  } else {
    r -= 5;
    value = polynomial(e, 7, r) / polynomial(f, 7, r);
  }
  // The tail ratios give the magnitude; symmetry about 0.5 supplies the sign.
  return q < 0 ? -value : value;
}

void p_adjust(const double* p, int64_t count, int32_t method, double* out) {
  if (method != VORNAK_ADJUST_BONFERRONI && method != VORNAK_ADJUST_BH)
    fail_value(VORNAK_E_ARGUMENT, "method", -1, method,
               "use VORNAK_ADJUST_BONFERRONI (0) or VORNAK_ADJUST_BH (1)");
  const std::vector<int64_t> kept = present(p, count);
  // Missing values don't count as tests: 0.01, 0.02, NaN, 0.04 has m = 3, and Bonferroni gives
  // 0.03, 0.06, NaN, 0.12.
  const double m = static_cast<double>(kept.size());
  std::vector<double> adjusted(static_cast<size_t>(count), kNaN);
  if (method == VORNAK_ADJUST_BONFERRONI) {
    for (int64_t i : kept) adjusted[i] = std::min(1.0, m * p[i]);
  } else {
    // Positions are sorted rather than values, so each result can go back to its own slot.
    std::vector<int64_t> order = kept;
    std::stable_sort(order.begin(), order.end(),
                     [&](int64_t a, int64_t b) { return p[a] < p[b]; });
    // Step up from the largest p: a running minimum of m p_(j) / j.
    double running = 1.0;
    // For 0.01, 0.04, 0.03 the steps are 3 * 0.04 / 3 = 0.04, then 3 * 0.03 / 2 = 0.045 held down
    // to 0.04, then 0.03. The running minimum keeps a smaller p from getting a larger adjusted
    // value.
    for (size_t j = order.size(); j-- > 0;) {
      const int64_t i = order[j];
      running = std::min(running, m * p[i] / static_cast<double>(j + 1));
      adjusted[i] = running;
    }
  }
  // Written only after the last read of p, which is what lets out be the same array.
  std::copy(adjusted.begin(), adjusted.end(), out);
}

double chisq1_upper_quantile(double p) {
  // P(Z^2 > x) = p  <=>  |Z| > Phi^-1(1 - p/2) = -Phi^-1(p/2).
  const double z = normal_quantile(p / 2);
  return z * z;
}

double inflation(const double* p, int64_t count) {
  const std::vector<int64_t> kept = present(p, count);
  if (kept.empty()) return kNaN;
  std::vector<double> values(kept.size());
  for (size_t k = 0; k < kept.size(); ++k) values[k] = p[kept[k]];
  // The chi-square quantile falls as p rises, so the middle p-values give
  // the middle statistics; only they are transformed.
  const size_t half = values.size() / 2;
  // Reorders its input, hence the copy. Afterwards nothing before half exceeds values[half].
  std::nth_element(values.begin(), values.begin() + half, values.end());
  double median = chisq1_upper_quantile(values[half]);
  // With four values, half is 2, the third smallest, and the largest of the lower part is the
  // second smallest. The two statistics are averaged, not the p-values, because the transform
  // isn't linear.
  if (values.size() % 2 == 0) {
    const double below =
        *std::max_element(values.begin(), values.begin() + half);
    median = (median + chisq1_upper_quantile(below)) / 2;
  }
  return median / kChisq1Median;
}

}  // namespace vornak_model
