#include "moments.h"

#include <cmath>
#include <limits>

namespace vornak_model {

Moments moments(const Prepared& data, double beta) {
  Moments out;
  double shift = -std::numeric_limits<double>::infinity();
  double weight = 0;  // S0 * exp(-shift)
  double mean = 0;    // S1 / S0
  double spread = 0;  // sum of w (x - mean)^2, scaled as weight
  int32_t g = data.ngroup - 1;
  for (int32_t k = data.n - 1; k >= 0 && g >= 0; --k) {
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
  return out;
}

}  // namespace vornak_model
