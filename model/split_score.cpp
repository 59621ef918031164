// Compiled with the strict float flags: the recomposition must round exactly
// as calcsc_ does.
#include "split_score.h"

#include <algorithm>
#include <cmath>

#include "vornak.h"

namespace vornak_model {

std::vector<int32_t> balanced_chunks(const ScoreTable &table, unsigned parts) {
  int64_t total = 0;
  for (int32_t g = 0; g < table.ngroup; ++g)
    total += risk_pairs(table.n, table.istart[g]);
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

unsigned chunks_for(const ScoreTable &table, unsigned threads,
                    int64_t min_pairs) {
  if (threads <= 1 || table.ngroup <= 1) return 1;
  int64_t total = 0;
  for (int32_t g = 0; g < table.ngroup; ++g)
    total += risk_pairs(table.n, table.istart[g]);
  const int64_t fit = min_pairs > 0 ? total / min_pairs : total;
  return static_cast<unsigned>(std::clamp<int64_t>(fit, 1, threads));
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

void split_score(const ScoreTable &table, float beta, float lam, unsigned parts,
                 Pool &pool, float *score, float *s1, float *s0) {
  if (table.ngroup <= 0) {
    calcsc_(&beta, &lam, &table.n, table.x, table.sxe, table.istart,
            &table.ngroup, table.nevent, nullptr, score, s1, s0);
    return;
  }
  const std::vector<int32_t> bounds = balanced_chunks(table, parts);
  const size_t chunks = bounds.size() - 1;
  pool.run(chunks, [&](size_t j) {
    const int32_t first = bounds[j];
    const int32_t groups = bounds[j + 1] - first;
    float partial;  // the chunk's own score: not the sum in group order
    calcsc_(&beta, &lam, &table.n, table.x, table.sxe + first,
            table.istart + first, &groups, table.nevent + first, nullptr,
            &partial, s1 + first, s0 + first);
  });
  *score = recompose_score(beta, lam, table, s1, s0);
}

ScoreTable stratum_table(const ScoreTable &table, const Strata &strata,
                         int32_t k) {
  const int32_t g0 = strata.group[k];
  return {strata.row[k + 1],
          table.x,
          table.sxe ? table.sxe + g0 : nullptr,
          table.istart + g0,
          strata.group[k + 1] - g0,
          table.nevent ? table.nevent + g0 : nullptr};
}

int64_t stratified_pairs(const ScoreTable &table, const Strata &strata) {
  int64_t total = 0;
  for (int32_t k = 0; k < strata.count; ++k) {
    const ScoreTable own = stratum_table(table, strata, k);
    for (int32_t g = 0; g < own.ngroup; ++g)
      total += risk_pairs(own.n, own.istart[g]);
  }
  return total;
}

unsigned stratified_chunks_for(const ScoreTable &table, const Strata &strata,
                               unsigned threads, int64_t min_pairs) {
  if (threads <= 1 || table.ngroup <= 1) return 1;
  const int64_t total = stratified_pairs(table, strata);
  const int64_t fit = min_pairs > 0 ? total / min_pairs : total;
  return static_cast<unsigned>(std::clamp<int64_t>(fit, 1, threads));
}

float stratified_score(const ScoreTable &table, const Strata &strata,
                       float beta, float lam, unsigned parts, Pool *pool,
                       float *s1, float *s0) {
  const float none = 0.0f;
  std::vector<float> own(static_cast<size_t>(strata.count), 0.0f);
  if (parts <= 1 || !pool) {
    for (int32_t k = 0; k < strata.count; ++k) {
      const ScoreTable t = stratum_table(table, strata, k);
      if (t.ngroup == 0) continue;
      const int32_t g0 = strata.group[k];
      calcsc_(&beta, &none, &t.n, t.x, t.sxe, t.istart, &t.ngroup, t.nevent,
              nullptr, &own[k], s1 + g0, s0 + g0);
    }
  } else {
    // Chunks within each stratum, about `parts` in all, shared by pairs; a
    // small stratum is one chunk, so work also spreads across strata.
    struct Chunk {
      int32_t stratum, first, groups;
    };
    std::vector<Chunk> chunks;
    const double total = static_cast<double>(
        std::max<int64_t>(1, stratified_pairs(table, strata)));
    for (int32_t k = 0; k < strata.count; ++k) {
      const ScoreTable t = stratum_table(table, strata, k);
      if (t.ngroup == 0) continue;
      int64_t pairs = 0;
      for (int32_t g = 0; g < t.ngroup; ++g)
        pairs += risk_pairs(t.n, t.istart[g]);
      const unsigned share = static_cast<unsigned>(std::clamp<double>(
          std::ceil(parts * (static_cast<double>(pairs) / total)), 1, parts));
      const std::vector<int32_t> bounds = balanced_chunks(t, share);
      for (size_t j = 0; j + 1 < bounds.size(); ++j)
        chunks.push_back(
            {k, strata.group[k] + bounds[j], bounds[j + 1] - bounds[j]});
    }
    pool->run(chunks.size(), [&](size_t j) {
      const Chunk &c = chunks[j];
      const int32_t end = strata.row[c.stratum + 1];
      float partial;  // the chunk's own score: not the stratum's
      calcsc_(&beta, &none, &end, table.x, table.sxe + c.first,
              table.istart + c.first, &c.groups, table.nevent + c.first,
              nullptr, &partial, s1 + c.first, s0 + c.first);
    });
    for (int32_t k = 0; k < strata.count; ++k) {
      const ScoreTable t = stratum_table(table, strata, k);
      if (t.ngroup == 0) continue;
      const int32_t g0 = strata.group[k];
      own[k] = recompose_score(beta, none, t, s1 + g0, s0 + g0);
    }
  }
  // In stratum order, from the first stratum with an event.
  float u = 0.0f;
  bool started = false;
  for (int32_t k = 0; k < strata.count; ++k) {
    if (strata.group[k] == strata.group[k + 1]) continue;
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
