#include "evaluate.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cancel.h"
#include "error.h"
#include "split_score.h"
#include "vornak.h"

namespace vornak_model {
namespace {

// An evaluation polled by the caller (cancel.h): in chunks of groups of at
// most kPollPairs pairs, a round of them (one per thread of the plan's pool)
// between polls; the chunks' sums recomposed in group order carry the bits
// of one calcsc_ call. The chunks are the plan's where those are finer.
float evaluate_polled(const Prepared& data, const ScoreTable& table, float beta,
                      float lam, float* s1, float* s0) {
  poll();
  float score = 0;
  int64_t total = 0;
  for (int32_t g = 0; g < table.ngroup; ++g)
    total += risk_pairs(table.n, table.istart[g]);
  Pool* pool = data.plan.pool;
  const size_t width = pool ? pool->size() : 1;
  const size_t planned = pool ? data.plan.bounds.size() - 1 : 1;
  const int64_t parts = std::min<int64_t>(
      std::max<int64_t>(total / kPollPairs + 1, planned), table.ngroup);
  if (parts <= 1) {
    calcsc_(&beta, &lam, &data.n, data.x.data(), data.sxe.data(),
            data.istart.data(), &data.ngroup, data.nevent.data(), nullptr,
            &score, s1, s0);
    evaluated();
    return score;
  }
  const std::vector<int32_t> bounds =
      static_cast<size_t>(parts) == planned
          ? data.plan.bounds
          : balanced_chunks(table.groups(), static_cast<unsigned>(parts));
  const size_t chunks = bounds.size() - 1;
  const auto chunk = [&](size_t j) {
    score_chunk(table, beta, lam, bounds, j, s1, s0);
  };
  for (size_t first = 0; first < chunks; first += width) {
    if (first > 0) poll();
    const size_t count = std::min(width, chunks - first);
    if (count > 1)
      pool->run(count, [&](size_t k) { chunk(first + k); });
    else
      chunk(first);
  }
  evaluated();
  return recompose_score(beta, lam, table, s1, s0);
}

}  // namespace

void plan_and_score0(Prepared& data, Pool* pool) {
  data.plan = plan_scores(data.groups(), pool);
  std::vector<float> s1(data.ngroup), s0(data.ngroup);
  score0(data, s1.data(), s0.data());
}

void score0(Prepared& data, float* s1, float* s0) {
  data.score0 = evaluate(data, 0.0f, 0.0f, s1, s0);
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
  if (data.strata > 1) {
    // Polled once per evaluation: its strata are not split further here.
    if (polling()) poll();
    score =
        stratified_score(table, data.groups(), beta, lam, data.plan, s1, s0);
    if (polling()) evaluated();
    return score;
  }
  if (polling()) return evaluate_polled(data, table, beta, lam, s1, s0);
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
