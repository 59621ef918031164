#include "moments.h"

#include <cmath>
#include <limits>

namespace vornak_model {

Moments moments(const Prepared& data, double beta) {
  Moments out;
  // Stratum by stratum: each risk set ends at its stratum's last row.
  for (int32_t s = data.strata - 1; s >= 0; --s) {
    double shift = -std::numeric_limits<double>::infinity();
    double weight = 0;  // S0 * exp(-shift)
    double mean = 0;    // S1 / S0
    double spread = 0;  // sum of w (x - mean)^2, scaled as weight
    int32_t g = data.stratum_group[s + 1] - 1;
    const int32_t g0 = data.stratum_group[s];
    for (int32_t k = data.stratum_row[s + 1] - 1; k >= 0 && g >= g0; --k) {
      const double x = data.x64[k];
      const double v = beta * x;
      if (v > shift) {
        const double rescale = std::exp(shift - v);
        weight *= rescale;
        spread *= rescale;
        shift = v;
      }
      const double w = std::exp(v - shift);
      const double total = weight + w;
      const double delta = x - mean;
      mean += delta * (w / total);
      spread += w * delta * (x - mean);
      weight = total;
      if (k == data.istart[g] - 1) {
        const double d = data.nevent[g];
        out.score += data.sxe64[g] - d * mean;
        out.information += d * (spread / weight);
        out.loglik += beta * data.sxe64[g] - d * (shift + std::log(weight));
        --g;
      }
    }
  }
  return out;
}

}  // namespace vornak_model
