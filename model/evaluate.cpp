#include "evaluate.h"

#include <algorithm>
#include <vector>

#include "cancel.h"
#include "split_score.h"
#include "vornak.h"

namespace vornak_model {
namespace {

// The evaluation in chunks of groups of at most kPollPairs pairs, a round
// of them (one per thread) between polls; the chunks' sums recomposed in
// group order carry the bits of one calcsc_ call.
float evaluate_polled(const Prepared& data, const ScoreTable& table, float beta,
                      float lam, float* s1, float* s0) {
  poll();
  float score = 0;
  int64_t total = 0;
  for (int32_t g = 0; g < table.ngroup; ++g)
    total += risk_pairs(table.n, table.istart[g]);
  const unsigned width = data.pool ? data.pool->size() : 1;
  const int64_t parts = std::max<int64_t>(
      total / kPollPairs + 1, chunks_for(table, width, kMinChunkPairs));
  if (table.ngroup <= 1 || parts <= 1) {
    calcsc_(&beta, &lam, &data.n, data.x.data(), data.sxe.data(),
            data.istart.data(), &data.ngroup, data.nevent.data(), nullptr,
            &score, s1, s0);
    evaluated();
    return score;
  }
  const std::vector<int32_t> bounds = balanced_chunks(
      table, static_cast<unsigned>(std::min<int64_t>(parts, table.ngroup)));
  const size_t chunks = bounds.size() - 1;
  const auto chunk = [&](size_t j) {
    const int32_t first = bounds[j];
    const int32_t groups = bounds[j + 1] - first;
    float partial;  // the chunk's own score: not the sum in group order
    calcsc_(&beta, &lam, &table.n, table.x, table.sxe + first,
            table.istart + first, &groups, table.nevent + first, nullptr,
            &partial, s1 + first, s0 + first);
  };
  for (size_t first = 0; first < chunks; first += width) {
    if (first > 0) poll();
    const size_t count = std::min<size_t>(width, chunks - first);
    if (count > 1)
      data.pool->run(count, [&](size_t k) { chunk(first + k); });
    else
      chunk(first);
  }
  evaluated();
  return recompose_score(beta, lam, table, s1, s0);
}

}  // namespace

float evaluate(const Prepared& data, float beta, float lam, float* s1,
               float* s0) {
  float score = 0;
  const ScoreTable table{data.n,          data.x.data(),
                         data.sxe.data(), data.istart.data(),
                         data.ngroup,     data.nevent.data()};
  if (polling()) return evaluate_polled(data, table, beta, lam, s1, s0);
  const unsigned parts =
      data.pool ? chunks_for(table, data.pool->size(), kMinChunkPairs) : 1;
  if (parts > 1) {
    split_score(table, beta, lam, parts, *data.pool, &score, s1, s0);
  } else {
    calcsc_(&beta, &lam, &data.n, data.x.data(), data.sxe.data(),
            data.istart.data(), &data.ngroup, data.nevent.data(), nullptr,
            &score, s1, s0);
  }
  return score;
}

}  // namespace vornak_model
