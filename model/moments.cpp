#include "moments.h"

#include <algorithm>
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

// The product of weights to the powers of their events, as a double times
// 2^halvings so that it cannot overflow: every weight is at least 1.
struct Product {
  double value = 1;
  int64_t halvings = 0;
  void multiply(double weight, int32_t events) {
    for (int32_t e = events; e > 0; --e) {
      value *= weight;
      if (value > 0x1p512) value *= 0x1p-512, halvings += 512;
    }
  }
  double log() const { return std::log(value) + double(halvings) * kLn2; }
  static constexpr double kLn2 = 0.6931471805599453;
};

// Rows per block of a pass: its state after each row stays in L1.
constexpr int32_t kBlock = 16;

// One pass from the last observation up. At beta 0 every weight is
// exp(0) = 1, so `kZero` drops the exponentials and the shift (both exact:
// the bits are those of the general pass); without `kHigher` the third and
// fourth cumulants are left 0.
// Rows go in blocks: first their exponentials, then the risk set's updates
// with every sum in a register, no call and no branch on the groups between
// them, each row's state kept; then the groups whose risk sets end in the
// block read theirs.
template <bool kZero, bool kHigher>
Moments pass(const Prepared& data, double beta) {
  Moments out;
  out.beta = beta;
  // Of each group's weight to the power of its events: the loglik's sum of
  // their logs, taken once. At beta 0 the weights are the counts at risk,
  // whose product the data holds.
  Product product;
  // Stratum by stratum: each risk set ends at its stratum's last row.
  for (int32_t s = data.strata - 1; s >= 0; --s) {
    double shift = -std::numeric_limits<double>::infinity();
    double weight = 0;  // S0 * exp(-shift)
    double mean = 0;    // S1 / S0
    // Sums of w (x - mean)^2, ^3 and ^4, scaled as weight.
    double spread = 0, cubed = 0, fourth = 0;
    int32_t g = data.stratum_group[s + 1] - 1;
    const int32_t g0 = data.stratum_group[s];
    for (int32_t k = data.stratum_row[s + 1] - 1; k >= 0 && g >= g0;
         k -= kBlock) {
      const int32_t block = std::min(kBlock, k + 1);  // rows k, k - 1, ...
      // Each row's weight, and where the running maximum of beta x grows,
      // the maximum and the factor that rescales the sums to it.
      double ws[kBlock], tops[kBlock], rescales[kBlock];
      if constexpr (!kZero) {
        double top = shift;
        for (int32_t i = 0; i < block; ++i) {
          const double v = beta * data.x64[k - i];
          if (v > top) {
            rescales[i] = std::exp(top - v);
            top = v;
          }
          tops[i] = top;
          ws[i] = std::exp(v - top);
        }
      }
      // The state after each row.
      double means[kBlock], weights[kBlock], spreads[kBlock];
      double cubeds[kBlock], fourths[kBlock];
      for (int32_t i = 0; i < block; ++i) {
        const double x = data.x64[k - i];
        double w = 1;
        if constexpr (!kZero) {
          if (tops[i] != shift) {
            const double rescale = rescales[i];
            weight *= rescale;
            spread *= rescale;
            cubed *= rescale;
            fourth *= rescale;
            shift = tops[i];
          }
          w = ws[i];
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
        means[i] = mean;
        weights[i] = weight;
        spreads[i] = spread;
        if constexpr (kHigher) cubeds[i] = cubed, fourths[i] = fourth;
      }
      // The groups whose risk sets are complete in this block.
      for (; g >= g0 && data.istart[g] - 1 > k - block; --g) {
        const int32_t i = k - (data.istart[g] - 1);
        const double d = data.nevent[g];
        const double inverse = 1 / weights[i];
        const double variance = spreads[i] * inverse;
        out.score += data.sxe64[g] - d * means[i];
        out.information += d * variance;
        if constexpr (kHigher) {
          out.skew += d * (cubeds[i] * inverse);
          out.kurtosis += d * (fourths[i] * inverse - 3 * variance * variance);
        }
        // At beta 0 the shift and beta * sxe64 are zeros, and adding them
        // would change no bit.
        if constexpr (!kZero) {
          out.loglik += beta * data.sxe64[g] - d * tops[i];
          product.multiply(weights[i], data.nevent[g]);  // its largest term 1
        }
      }
    }
  }
  if constexpr (kZero)
    out.loglik = data.loglik_zero;
  else
    out.loglik -= product.log();
  return out;
}

// pass<true, false> on kLanes covariates side by side (the same operations
// in the same order for each): the weights, and so the loglik, are theirs
// in common.
template <int kLanes>
void score_test_lanes(const Prepared& data, const double* const* x64,
                      const double* const* sxe64, Moments* out) {
  double score[kLanes] = {}, information[kLanes] = {};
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
        const double inverse = 1 / weight;
        for (int l = 0; l < kLanes; ++l) {
          const double variance = spread[l] * inverse;
          score[l] += sxe64[l][g] - d * mean[l];
          information[l] += d * variance;
        }
        --g;
      }
    }
  }
  for (int l = 0; l < kLanes; ++l) {
    out[l] = Moments{};
    out[l].score = score[l];
    out[l].information = information[l];
    out[l].loglik = data.loglik_zero;
  }
}

}  // namespace

double loglik_at_zero(const Groups& groups, const int32_t* nevent) {
  // The weighted pass's product at beta 0, in its order.
  Product product;
  for (int32_t s = groups.strata - 1; s >= 0; --s) {
    const int32_t end = groups.stratum_row[s + 1];
    for (int32_t g = groups.stratum_group[s + 1] - 1;
         g >= groups.stratum_group[s]; --g)
      product.multiply(double(end - (groups.istart[g] - 1)), nevent[g]);
  }
  return 0.0 - product.log();  // the pass's +0 less the log
}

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
