// One calcsc_ evaluation shared among threads: calcsc_ runs on contiguous
// chunks of groups, each with the whole n and x, and the score is then
// recomposed in float32 in group order, exactly as the routine forms it, so
// that score, s0 and s1 carry the bits of one calcsc_ call.
#ifndef VORNAK_MODEL_SPLIT_SCORE_H
#define VORNAK_MODEL_SPLIT_SCORE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pool.h"

namespace vornak_model {

// What the cost of an evaluation depends on: n and the groups' first
// positions (1-based).
struct Groups {
  int32_t n;
  const int32_t *istart;
  int32_t ngroup;
  // Strata, when more than one: stratum k holds rows [stratum_row[k],
  // stratum_row[k + 1]) and groups [stratum_group[k], stratum_group[k + 1])
  // (0-based), its risk sets ending at its last row.
  int32_t strata = 1;
  const int32_t *stratum_row = nullptr;
  const int32_t *stratum_group = nullptr;
};

// Stratum k of `groups` alone: its groups, n its last row (positions stay
// those of the whole, so calcsc_ sums exactly the stratum's rows).
inline Groups stratum(const Groups &groups, int32_t k) {
  const int32_t g0 = groups.stratum_group[k];
  return {groups.stratum_row[k + 1], groups.istart + g0,
          groups.stratum_group[k + 1] - g0};
}

// What calcsc_ reads besides beta and lam: the covariate and the group table
// with its sums, 1-based positions as the routine takes them.
struct ScoreTable {
  int32_t n;
  const float *x;
  const float *sxe;
  const int32_t *istart;
  int32_t ngroup;
  const int32_t *nevent;

  Groups groups() const { return {n, istart, ngroup}; }
};

// (group, position) pairs calcsc_ visits for group g: n - istart[g] + 1, or
// 0 when the risk set is empty.
inline int64_t risk_pairs(int32_t n, int32_t start) {
  return start <= n ? int64_t{n} - start + 1 : 0;
}

// Boundaries of at most `parts` contiguous, non-empty chunks of groups with
// about equal risk-set pairs: chunk j is groups [b[j], b[j + 1]), b.front()
// is 0 and b.back() is ngroup. Requires ngroup > 0 and parts >= 1.
std::vector<int32_t> balanced_chunks(const Groups &groups, unsigned parts);

// The chunks a score evaluation on `threads` threads uses: none smaller than
// min_pairs pairs, so that a small table runs as one call.
unsigned chunks_for(const Groups &groups, unsigned threads, int64_t min_pairs);

// How every score evaluation of one data set runs, decided once with the
// data: on `pool` in the chunks `bounds` (balanced_chunks; stratified, within
// each stratum), or, with no pool, in one calcsc_ call (one per stratum).
struct ScorePlan {
  Pool *pool = nullptr;
  std::vector<int32_t> bounds;
  std::vector<int32_t> ends;  // stratified: each chunk's last row (its n)
};

// The plan for `groups` on `pool` (may be null): split where chunks_for
// gives more than one chunk of kMinChunkPairs on the pool's threads.
ScorePlan plan_scores(const Groups &groups, Pool *pool);

// The penalised score from the per-group sums, in calcsc_'s float32 order:
// u = u + sxe[g]; t = (float(nevent[g]) * s1[g]) / s0[g]; u = u - t; then
// minus lam when beta > 0, plus lam when beta < 0.
float recompose_score(float beta, float lam, const ScoreTable &table,
                      const float *s1, const float *s0);

// Chunk j of `bounds` alone: calcsc_ on groups [bounds[j], bounds[j + 1])
// with the whole n and x, writing their s1 and s0 (its own score is not the
// sum in group order: recompose_score gives that once every chunk is done).
void score_chunk(const ScoreTable &table, float beta, float lam,
                 const std::vector<int32_t> &bounds, size_t j, float *s1,
                 float *s0);

// calcsc_(beta, lam, table...) as one call per chunk of `bounds`
// (balanced_chunks of the table) on the pool, then the recomposition:
// score, s1[0..ngroup) and s0[0..ngroup) bit for bit those of one call.
// With ngroup <= 0 it is that one call.
void split_score(const ScoreTable &table, float beta, float lam,
                 const std::vector<int32_t> &bounds, Pool &pool, float *score,
                 float *s1, float *s0);

// The stratified penalised score on `strata` (Groups with strata > 1):
// each stratum's calcsc_ score at penalty 0 (on the plan's chunks when it
// has a pool, each stratum then recomposed on its own), summed in float32
// in stratum order, then lam subtracted once as calcsc_ subtracts it. A
// stratum without groups adds nothing. s1 and s0 are those of the
// per-stratum calls.
float stratified_score(const ScoreTable &table, const Groups &strata,
                       float beta, float lam, const ScorePlan &plan, float *s1,
                       float *s0);

// Pairs below which a chunk does not pay for waking a worker (bench/
// split_bench measures a chunk's cost against one calcsc_ call).
inline constexpr int64_t kMinChunkPairs = int64_t{1} << 22;

}  // namespace vornak_model

#endif
