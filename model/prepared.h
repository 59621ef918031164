// One data set made ready for the library: validated, ordered, centred, with
// the group table and event sums built once.
#ifndef VORNAK_MODEL_PREPARED_H
#define VORNAK_MODEL_PREPARED_H

#include <cstdint>
#include <vector>

#include "vornak_model.h"

namespace vornak_model {

struct Prepared {
  int32_t n = 0;       // observations kept, in time order below
  int64_t events = 0;
  int32_t ngroup = 0;  // distinct event times
  std::vector<int64_t> dropped;  // input indices omitted, ascending
  double x_mean = 0;
  bool no_variation = false;  // every kept x equal

  // Ordered observations: the centred covariate as the library sees it
  // (float32) and in double for the float64 statistics, and 0/1 events.
  std::vector<float> x;
  std::vector<double> x64;
  std::vector<int32_t> status;

  // From initcx_ and calcsx_ (1-based positions), and the per-group sum of
  // the double covariate over the events.
  std::vector<int32_t> istart, nevent;
  std::vector<float> sxe;
  std::vector<double> sxe64;

  float score0 = 0;  // the library's U(0)
  float reach = 0;   // largest |x|
  // Every event has the largest (rising) or smallest (falling) covariate
  // of its risk set: the likelihood is monotone in that direction.
  bool separated_rising = false, separated_falling = false;
  int32_t threads = 1;
};

// Validates and prepares; throws Error (see error.h) on bad input.
Prepared prepare(int64_t n, const double* time, const int32_t* status,
                 const void* x, int32_t x_type,
                 const vornak_options& options);

}  // namespace vornak_model

#endif
