#include "evaluate.h"

#include "vornak.h"

namespace vornak_model {

float evaluate(const Prepared& data, float beta, float lam, float* s1,
               float* s0) {
  float score = 0;
  calcsc_(&beta, &lam, &data.n, data.x.data(), data.sxe.data(),
          data.istart.data(), &data.ngroup, data.nevent.data(), nullptr,
          &score, s1, s0);
  return score;
}

}  // namespace vornak_model
