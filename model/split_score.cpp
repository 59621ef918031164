// Compiled with the strict float flags: the recomposition must round exactly
// as calcsc_ does.
#include "split_score.h"

#include <algorithm>
#include <cmath>

#include "vornak.h"

namespace vornak_model {

namespace {

int64_t total_pairs(const Groups &groups) {
  if (groups.strata > 1) {
    int64_t total = 0;
    for (int32_t k = 0; k < groups.strata; ++k)
      total += total_pairs(stratum(groups, k));
    return total;
  }
  int64_t total = 0;
  for (int32_t g = 0; g < groups.ngroup; ++g)
    total += risk_pairs(groups.n, groups.istart[g]);
  return total;
}

}  // namespace

std::vector<int32_t> balanced_chunks(const Groups &table, unsigned parts) {
  const int64_t total = total_pairs(table);
  std::vector<int32_t> bounds{0};
  // Chunk j closes once the pairs so far reach j/parts of the total, so the
  // heavy early groups (large risk sets) get short chunks. In double: the
  // products could pass the int64 range, and the balance need not be exact.
  const double share = static_cast<double>(total) / parts;
  int64_t sum = 0;
  unsigned j = 1;
  for (int32_t g = 0; g + 1 < table.ngroup && j < parts; ++g) {
    sum += risk_pairs(table.n, table.istart[g]);
    if (sum > 0 && static_cast<double>(sum) >= share * j) {
      bounds.push_back(g + 1);
      while (j < parts && static_cast<double>(sum) >= share * j) ++j;
    }
  }
  bounds.push_back(table.ngroup);
  return bounds;
}

unsigned chunks_for(const Groups &groups, unsigned threads, int64_t min_pairs) {
  if (threads <= 1 || groups.ngroup <= 1) return 1;
  const int64_t total = total_pairs(groups);
  const int64_t fit = min_pairs > 0 ? total / min_pairs : total;
  return static_cast<unsigned>(std::clamp<int64_t>(fit, 1, threads));
}

ScorePlan plan_scores(const Groups &groups, Pool *pool) {
  ScorePlan plan;
  const unsigned parts =
      pool ? chunks_for(groups, pool->size(), kMinChunkPairs) : 1;
  if (parts > 1 && groups.strata > 1) {
    // Chunks within each stratum, about `parts` in all, shared by pairs; a
    // small stratum is one chunk, so the work also spreads across strata.
    plan.pool = pool;
    plan.bounds.assign(1, 0);
    const double total = static_cast<double>(total_pairs(groups));
    for (int32_t k = 0; k < groups.strata; ++k) {
      const Groups own = stratum(groups, k);
      if (own.ngroup == 0) continue;
      const double share =
          std::ceil(parts * (static_cast<double>(total_pairs(own)) / total));
      const std::vector<int32_t> b = balanced_chunks(
          own, static_cast<unsigned>(std::clamp<double>(share, 1, parts)));
      for (std::size_t j = 1; j < b.size(); ++j) {
        plan.bounds.push_back(groups.stratum_group[k] + b[j]);
        plan.ends.push_back(own.n);
      }
    }
  } else if (parts > 1) {
    plan.pool = pool;
    plan.bounds = balanced_chunks(groups, parts);
  }
  return plan;
}

float recompose_score(float beta, float lam, const ScoreTable &table,
                      const float *s1, const float *s0) {
  float u = 0.0f;
  for (int32_t g = 0; g < table.ngroup; ++g) {
    u = u + table.sxe[g];
    const float weighted = static_cast<float>(table.nevent[g]) * s1[g];
    const float t = weighted / s0[g];
    u = u - t;
  }
  if (beta > 0.0f) {
    u = u - lam;
  } else if (beta < 0.0f) {
    u = u + lam;
  }
  return u;
}

void score_chunk(const ScoreTable &table, float beta, float lam,
                 const std::vector<int32_t> &bounds, size_t j, float *s1,
                 float *s0) {
  const int32_t first = bounds[j];
  const int32_t groups = bounds[j + 1] - first;
  float partial;  // the chunk's own score: not the sum in group order
  calcsc_(&beta, &lam, &table.n, table.x, table.sxe + first,
          table.istart + first, &groups, table.nevent + first, nullptr,
          &partial, s1 + first, s0 + first);
}

void split_score(const ScoreTable &table, float beta, float lam,
                 const std::vector<int32_t> &bounds, Pool &pool, float *score,
                 float *s1, float *s0) {
  if (table.ngroup <= 0) {
    calcsc_(&beta, &lam, &table.n, table.x, table.sxe, table.istart,
            &table.ngroup, table.nevent, nullptr, score, s1, s0);
    return;
  }
  pool.run(bounds.size() - 1,
           [&](size_t j) { score_chunk(table, beta, lam, bounds, j, s1, s0); });
  *score = recompose_score(beta, lam, table, s1, s0);
}

float stratified_score(const ScoreTable &table, const Groups &strata,
                       float beta, float lam, const ScorePlan &plan, float *s1,
                       float *s0) {
  const float none = 0.0f;
  std::vector<float> own(static_cast<size_t>(strata.strata), 0.0f);
  if (plan.pool) {
    plan.pool->run(plan.bounds.size() - 1, [&](size_t j) {
      const int32_t first = plan.bounds[j];
      const int32_t groups = plan.bounds[j + 1] - first;
      const int32_t end = plan.ends[j];
      float partial;  // the chunk's own score: not the stratum's
      calcsc_(&beta, &none, &end, table.x, table.sxe + first,
              table.istart + first, &groups, table.nevent + first, nullptr,
              &partial, s1 + first, s0 + first);
    });
  }
  for (int32_t k = 0; k < strata.strata; ++k) {
    const int32_t g0 = strata.stratum_group[k];
    const ScoreTable t{strata.stratum_row[k + 1],
                       table.x,
                       table.sxe + g0,
                       table.istart + g0,
                       strata.stratum_group[k + 1] - g0,
                       table.nevent + g0};
    if (t.ngroup == 0) continue;
    if (plan.pool)
      own[k] = recompose_score(beta, none, t, s1 + g0, s0 + g0);
    else
      calcsc_(&beta, &none, &t.n, t.x, t.sxe, t.istart, &t.ngroup, t.nevent,
              nullptr, &own[k], s1 + g0, s0 + g0);
  }
  // In stratum order, from the first stratum with an event.
  float u = 0.0f;
  bool started = false;
  for (int32_t k = 0; k < strata.strata; ++k) {
    if (strata.stratum_group[k] == strata.stratum_group[k + 1]) continue;
    u = started ? u + own[k] : own[k];
    started = true;
  }
  if (beta > 0.0f) {
    u = u - lam;
  } else if (beta < 0.0f) {
    u = u + lam;
  }
  return u;
}

}  // namespace vornak_model
