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

namespace {

// One pass from the last observation up. At beta 0 every weight is
// exp(0) = 1, so `kZero` drops the exponentials and the shift (both exact:
// the bits are those of the general pass); without `kHigher` the third and
// fourth cumulants are left 0.
template <bool kZero, bool kHigher>
Moments pass(const Prepared& data, double beta) {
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
      double w = 1;
      if constexpr (!kZero) {
        const double v = beta * x;
        if (v > shift) {
          const double rescale = std::exp(shift - v);
          weight *= rescale;
          spread *= rescale;
          cubed *= rescale;
          fourth *= rescale;
          shift = v;
        }
        w = std::exp(v - shift);
      }
      const double total = weight + w;
      const double delta = x - mean;
      const double r = w / total;
      // One point of weight w joins the set: the pairwise update of the
      // central sums, each from the sums before it.
      if constexpr (kHigher) {
        const double d2 = delta * delta;
        fourth += d2 * (d2 * weight * r * (1 - 3 * r * (1 - r)) +
                        6 * r * r * spread) -
                  4 * delta * r * cubed;
        cubed += delta * (d2 * weight * r * (1 - 2 * r) - 3 * r * spread);
      }
      mean += delta * r;
      spread += w * delta * (x - mean);
      weight = total;
      if (k == data.istart[g] - 1) {
        const double d = data.nevent[g];
        const double variance = spread / weight;
        out.score += data.sxe64[g] - d * mean;
        out.information += d * variance;
        if constexpr (kHigher) {
          out.skew += d * (cubed / weight);
          out.kurtosis += d * (fourth / weight - 3 * variance * variance);
        }
        // At beta 0 the shift and beta * sxe64 are zeros, adding them
        // changes no bit, and weight is the count at risk.
        if constexpr (kZero)
          out.loglik -= d * data.log_at_risk[g];
        else
          out.loglik += beta * data.sxe64[g] - d * (shift + std::log(weight));
        --g;
      }
    }
  }
  return out;
}

// pass<true, false> on kLanes covariates side by side (the same operations
// in the same order for each): the weights, and so the loglik, are theirs
// in common.
template <int kLanes>
void score_test_lanes(const Prepared& data, const double* const* x64,
                      const double* const* sxe64, Moments* out) {
  double score[kLanes] = {}, information[kLanes] = {};
  double loglik = 0;
  for (int32_t s = data.strata - 1; s >= 0; --s) {
    double weight = 0;
    double mean[kLanes] = {}, spread[kLanes] = {};
    int32_t g = data.stratum_group[s + 1] - 1;
    const int32_t g0 = data.stratum_group[s];
    for (int32_t k = data.stratum_row[s + 1] - 1; k >= 0 && g >= g0; --k) {
      const double w = 1;
      const double total = weight + w;
      const double r = w / total;
      for (int l = 0; l < kLanes; ++l) {
        const double x = x64[l][k];
        const double delta = x - mean[l];
        mean[l] += delta * r;
        spread[l] += w * delta * (x - mean[l]);
      }
      weight = total;
      if (k == data.istart[g] - 1) {
        const double d = data.nevent[g];
        for (int l = 0; l < kLanes; ++l) {
          const double variance = spread[l] / weight;
          score[l] += sxe64[l][g] - d * mean[l];
          information[l] += d * variance;
        }
        loglik -= d * data.log_at_risk[g];
        --g;
      }
    }
  }
  for (int l = 0; l < kLanes; ++l) {
    out[l] = Moments{};
    out[l].score = score[l];
    out[l].information = information[l];
    out[l].loglik = loglik;
  }
}

}  // namespace

Moments weighted_moments(const Prepared& data, double beta) {
  return pass<false, true>(data, beta);
}

Moments moments(const Prepared& data, double beta) {
  return beta == 0 ? pass<true, true>(data, beta)
                   : pass<false, true>(data, beta);
}

Moments score_test_moments(const Prepared& data) {
  const double* x64 = data.x64.data();
  const double* sxe64 = data.sxe64.data();
  Moments m;
  score_test_lanes<1>(data, &x64, &sxe64, &m);
  return m;
}

void score_test_moments(const Prepared& data, const double* const* x64,
                        const double* const* sxe64, int lanes, Moments* out) {
  for (; lanes >= 4; lanes -= 4, x64 += 4, sxe64 += 4, out += 4)
    score_test_lanes<4>(data, x64, sxe64, out);
  if (lanes >= 2) {
    score_test_lanes<2>(data, x64, sxe64, out);
    lanes -= 2, x64 += 2, sxe64 += 2, out += 2;
  }
  if (lanes == 1) score_test_lanes<1>(data, x64, sxe64, out);
}

}  // namespace vornak_model
