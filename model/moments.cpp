#include "moments.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "exp64.h"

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

// One pass from the last observation up, for kLanes covariates on the
// rows and groups of `data` side by side: lane l's x64, sxe64 and beta are
// x64[l], sxe64[l] and beta[l], and each lane runs the operations of the
// pass alone in the same order, so it has the bits it has alone. At beta 0
// every weight is exp(0) = 1, so `kZero` drops the exponentials and the
// shift (both exact: the bits are those of the general pass); without
// `kHigher` the third and fourth cumulants are left 0.
// Rows go in blocks: first their exponentials, then the risk set's updates
// with every sum in a register, no call and no branch on the groups between
// them, each row's state kept; then the groups whose risk sets end in the
// block read theirs.
template <bool kZero, bool kHigher, int kLanes>
void pass(const Prepared& data, const double* const* x64,
          const double* const* sxe64, const double* beta, Moments* out) {
  for (int l = 0; l < kLanes; ++l) out[l] = Moments{}, out[l].beta = beta[l];
  // Of each group's weight to the power of its events: the loglik's sum of
  // their logs, taken once. At beta 0 the weights are the counts at risk,
  // whose product the data holds.
  Product product[kLanes];
  // Stratum by stratum: each risk set ends at its stratum's last row.
  for (int32_t s = data.strata - 1; s >= 0; --s) {
    double shift[kLanes], weight[kLanes], mean[kLanes];
    // Sums of w (x - mean)^2, ^3 and ^4, scaled as weight.
    double spread[kLanes], cubed[kLanes], fourth[kLanes];
    for (int l = 0; l < kLanes; ++l) {
      shift[l] = -std::numeric_limits<double>::infinity();
      weight[l] = 0;  // S0 * exp(-shift)
      mean[l] = 0;    // S1 / S0
      spread[l] = cubed[l] = fourth[l] = 0;
    }
    int32_t g = data.stratum_group[s + 1] - 1;
    const int32_t g0 = data.stratum_group[s];
    for (int32_t k = data.stratum_row[s + 1] - 1; k >= 0 && g >= g0;
         k -= kBlock) {
      const int32_t block = std::min(kBlock, k + 1);  // rows k, k - 1, ...
      // Each row's weight, and where the running maximum of beta x grows,
      // the maximum and the factor that rescales the sums to it (1
      // elsewhere: multiplying by it changes no bit).
      double ws[kBlock][kLanes], tops[kBlock][kLanes], rescales[kBlock][kLanes];
      if constexpr (!kZero) {
        for (int l = 0; l < kLanes; ++l) {
          double top = shift[l];
          for (int32_t i = 0; i < block; ++i) {
            const double v = beta[l] * x64[l][k - i];
            rescales[i][l] = 1;
            if (v > top) {
              rescales[i][l] = exp64(top - v);
              top = v;
            }
            tops[i][l] = top;
            ws[i][l] = exp64(v - top);
          }
        }
      }
      // The state after each row.
      double means[kBlock][kLanes], weights[kBlock][kLanes];
      double spreads[kBlock][kLanes], cubeds[kBlock][kLanes];
      double fourths[kBlock][kLanes];
      for (int32_t i = 0; i < block; ++i) {
        for (int l = 0; l < kLanes; ++l) {
          const double x = x64[l][k - i];
          double w = 1;
          if constexpr (!kZero) {
            // One lane branches on the rare rescale; several multiply by
            // it, in vector lanes.
            if (kLanes > 1 || tops[i][l] != shift[l]) {
              const double rescale = rescales[i][l];
              weight[l] *= rescale;
              spread[l] *= rescale;
              cubed[l] *= rescale;
              fourth[l] *= rescale;
              shift[l] = tops[i][l];
            }
            w = ws[i][l];
          }
          const double total = weight[l] + w;
          const double delta = x - mean[l];
          const double r = w / total;
          // One point of weight w joins the set: the pairwise update of the
          // central sums, each from the sums before it.
          if constexpr (kHigher) {
            const double d2 = delta * delta;
            fourth[l] += d2 * (d2 * weight[l] * r * (1 - 3 * r * (1 - r)) +
                               6 * r * r * spread[l]) -
                         4 * delta * r * cubed[l];
            cubed[l] +=
                delta * (d2 * weight[l] * r * (1 - 2 * r) - 3 * r * spread[l]);
          }
          mean[l] += delta * r;
          spread[l] += w * delta * (x - mean[l]);
          weight[l] = total;
          means[i][l] = mean[l];
          weights[i][l] = weight[l];
          spreads[i][l] = spread[l];
          if constexpr (kHigher)
            cubeds[i][l] = cubed[l], fourths[i][l] = fourth[l];
        }
      }
      // The groups whose risk sets are complete in this block.
      for (; g >= g0 && data.istart[g] - 1 > k - block; --g) {
        const int32_t i = k - (data.istart[g] - 1);
        const double d = data.nevent[g];
        for (int l = 0; l < kLanes; ++l) {
          Moments& o = out[l];
          const double inverse = 1 / weights[i][l];
          const double variance = spreads[i][l] * inverse;
          o.score += sxe64[l][g] - d * means[i][l];
          o.information += d * variance;
          if constexpr (kHigher) {
            o.skew += d * (cubeds[i][l] * inverse);
            o.kurtosis +=
                d * (fourths[i][l] * inverse - 3 * variance * variance);
          }
          // At beta 0 the shift and beta * sxe64 are zeros, and adding them
          // would change no bit.
          if constexpr (!kZero) {
            o.loglik += beta[l] * sxe64[l][g] - d * tops[i][l];
            product[l].multiply(weights[i][l], data.nevent[g]);  // largest 1
          }
        }
      }
    }
  }
  for (int l = 0; l < kLanes; ++l) {
    if constexpr (kZero)
      out[l].loglik = data.loglik_zero;
    else
      out[l].loglik -= product[l].log();
  }
}

// The pass of one covariate, data's own.
template <bool kZero>
Moments pass(const Prepared& data, double beta) {
  const double* x64 = data.x64.data();
  const double* sxe64 = data.sxe64.data();
  Moments m;
  pass<kZero, true, 1>(data, &x64, &sxe64, &beta, &m);
  return m;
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
  return pass<false>(data, beta);
}

Moments moments(const Prepared& data, double beta) {
  return beta == 0 ? pass<true>(data, beta) : pass<false>(data, beta);
}

void moments(const Prepared& data, const double* const* x64,
             const double* const* sxe64, const double* beta, int lanes,
             Moments* out) {
  bool zero = true;
  for (int l = 0; l < lanes; ++l) zero = zero && beta[l] == 0;
  const auto run = [&](auto n) {
    constexpr int kLanes = decltype(n)::value;
    if (zero)
      pass<true, true, kLanes>(data, x64, sxe64, beta, out);
    else
      pass<false, true, kLanes>(data, x64, sxe64, beta, out);
    x64 += kLanes, sxe64 += kLanes, beta += kLanes, out += kLanes;
    lanes -= kLanes;
  };
  while (lanes >= 4) run(std::integral_constant<int, 4>{});
  if (lanes >= 2) run(std::integral_constant<int, 2>{});
  if (lanes == 1) run(std::integral_constant<int, 1>{});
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
