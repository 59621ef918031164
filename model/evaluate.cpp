#include "evaluate.h"

#include <cmath>
#include <string>
#include <vector>

#include "error.h"
#include "split_score.h"
#include "vornak.h"

namespace vornak_model {

void plan_and_score0(Prepared& data, Pool* pool) {
  data.plan = plan_scores(data.groups(), pool);
  std::vector<float> s1(data.ngroup), s0(data.ngroup);
  data.score0 = evaluate(data, 0.0f, 0.0f, s1.data(), s0.data());
  if (!std::isfinite(data.score0)) {
    const std::string reason =
        "the score at beta 0 is " + show(data.score0) +
        ": sums of the centred covariate overflow float32; rescale x";
    throw Error{VORNAK_E_COVARIATE, reason, -1, "x"};
  }
}

float evaluate(const Prepared& data, float beta, float lam, float* s1,
               float* s0) {
  float score = 0;
  const ScoreTable table{data.n,          data.x.data(),
                         data.sxe.data(), data.istart.data(),
                         data.ngroup,     data.nevent.data()};
  if (data.strata > 1)
    return stratified_score(table, data.groups(), beta, lam, data.plan, s1, s0);
  if (data.plan.pool) {
    split_score(table, beta, lam, data.plan.bounds, *data.plan.pool, &score, s1,
                s0);
  } else {
    calcsc_(&beta, &lam, &data.n, data.x.data(), data.sxe.data(),
            data.istart.data(), &data.ngroup, data.nevent.data(), nullptr,
            &score, s1, s0);
  }
  return score;
}

}  // namespace vornak_model
