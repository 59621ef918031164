// The penalised Cox score of one data set through the library's four
// routines, and the L1-penalised estimate found from it.
#ifndef VORNAK_CLI_MODEL_H
#define VORNAK_CLI_MODEL_H

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "table.h"

namespace vornak_cli {

// The penalised score has no root where the library can evaluate it.
class NoEstimate : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Model {
 public:
  // Orders the observations by time, events before censored ones among equal
  // times and otherwise stably, centres the covariate at its mean and builds
  // the group table and the event sums.
  explicit Model(const Observations& obs);

  int32_t n() const { return n_; }
  int32_t events() const { return events_; }
  int32_t groups() const { return ngroup_; }
  double x_mean() const { return x_mean_; }

  // The library's penalised score of the centred covariate.
  float score(float beta, float lam) const;

  // The minimiser of -log partial likelihood + lam * |beta| (lam >= 0): 0
  // when |score(0)| <= lam, otherwise the root of the penalised score on the
  // side of score(0), to adjacent floats. Throws NoEstimate when the score
  // keeps its sign until the exponentials leave the float32 range.
  float estimate(float lam) const;

 private:
  int32_t n_ = 0;
  int32_t events_ = 0;
  int32_t ngroup_ = 0;
  double x_mean_ = 0;
  float x_reach_ = 0;  // largest |centred covariate|
  std::vector<float> x_;
  std::vector<float> sxe_;
  std::vector<int32_t> istart_;
  std::vector<int32_t> nevent_;
  mutable std::vector<float> s0_;
  mutable std::vector<float> s1_;
};

}  // namespace vornak_cli

#endif
