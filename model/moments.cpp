#include "moments.h"

#include <cmath>
#include <limits>

namespace vornak_model {

Moments Moments::at(double h) const {
  Moments m = *this;
  m.beta = beta + h;
  m.loglik =
      loglik +
      h * (score - h * (information / 2 + h * (skew / 6 + h * kurtosis / 24)));
  m.score = score - h * (information + h * (skew / 2 + h * kurtosis / 6));
  m.information = information + h * (skew + h * kurtosis / 2);
  m.skew = skew + h * kurtosis;
  return m;
}

Moments moments(const Prepared& data, double beta) {
  Moments out;
  out.beta = beta;
  // Stratum by stratum: each risk set ends at its stratum's last row.
  for (int32_t s = data.strata - 1; s >= 0; --s) {
    double shift = -std::numeric_limits<double>::infinity();
    double weight = 0;  // S0 * exp(-shift)
    double mean = 0;    // S1 / S0
    // Sums of w (x - mean)^2, ^3 and ^4, scaled as weight.
    double spread = 0, cubed = 0, fourth = 0;
    int32_t g = data.stratum_group[s + 1] - 1;
    const int32_t g0 = data.stratum_group[s];
    for (int32_t k = data.stratum_row[s + 1] - 1; k >= 0 && g >= g0; --k) {
      const double x = data.x64[k];
      const double v = beta * x;
      if (v > shift) {
        const double rescale = std::exp(shift - v);
        weight *= rescale;
        spread *= rescale;
        cubed *= rescale;
        fourth *= rescale;
        shift = v;
      }
      const double w = std::exp(v - shift);
      const double total = weight + w;
      const double delta = x - mean;
      const double r = w / total;
      // One point of weight w joins the set: the pairwise update of the
      // central sums, each from the sums before it.
      const double d2 = delta * delta;
      fourth +=
          d2 * (d2 * weight * r * (1 - 3 * r * (1 - r)) + 6 * r * r * spread) -
          4 * delta * r * cubed;
      cubed += delta * (d2 * weight * r * (1 - 2 * r) - 3 * r * spread);
      mean += delta * r;
      spread += w * delta * (x - mean);
      weight = total;
      if (k == data.istart[g] - 1) {
        const double d = data.nevent[g];
        const double variance = spread / weight;
        out.score += data.sxe64[g] - d * mean;
        out.information += d * variance;
        out.skew += d * (cubed / weight);
        out.kurtosis += d * (fourth / weight - 3 * variance * variance);
        out.loglik += beta * data.sxe64[g] - d * (shift + std::log(weight));
        --g;
      }
    }
  }
  return out;
}

}  // namespace vornak_model
