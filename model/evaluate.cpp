#include "evaluate.h"

#include "split_score.h"
#include "vornak.h"

namespace vornak_model {

float evaluate(const Prepared& data, float beta, float lam, float* s1,
               float* s0) {
  float score = 0;
  const ScoreTable table{data.n,          data.x.data(),
                         data.sxe.data(), data.istart.data(),
                         data.ngroup,     data.nevent.data()};
  if (data.strata > 1) {
    const Strata strata{data.strata, data.stratum_row.data(),
                        data.stratum_group.data()};
    const unsigned parts =
        data.pool ? stratified_chunks_for(table, strata, data.pool->size(),
                                          kMinChunkPairs)
                  : 1;
    return stratified_score(table, strata, beta, lam, parts, data.pool, s1, s0);
  }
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
