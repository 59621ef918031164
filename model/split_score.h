// One calcsc_ evaluation shared among threads: calcsc_ runs on contiguous
// chunks of groups, each with the whole n and x, and the score is then
// recomposed in float32 in group order, exactly as the routine forms it, so
// that score, s0 and s1 carry the bits of one calcsc_ call.
#ifndef VORNAK_MODEL_SPLIT_SCORE_H
#define VORNAK_MODEL_SPLIT_SCORE_H

#include <cstdint>
#include <vector>

#include "pool.h"

namespace vornak_model {

// What calcsc_ reads besides beta and lam: the covariate and the group table
// with its sums, 1-based positions as the routine takes them.
struct ScoreTable {
  int32_t n;
  const float *x;
  const float *sxe;
  const int32_t *istart;
  int32_t ngroup;
  const int32_t *nevent;
};

// (group, position) pairs calcsc_ visits for group g: n - istart[g] + 1, or
// 0 when the risk set is empty.
inline int64_t risk_pairs(int32_t n, int32_t start) {
  return start <= n ? int64_t{n} - start + 1 : 0;
}

// Boundaries of at most `parts` contiguous, non-empty chunks of groups with
// about equal risk-set pairs: chunk j is groups [b[j], b[j + 1]), b.front()
// is 0 and b.back() is ngroup. Requires ngroup > 0 and parts >= 1.
std::vector<int32_t> balanced_chunks(const ScoreTable &table, unsigned parts);

// The chunks a score evaluation on `threads` threads uses: none smaller than
// min_pairs pairs, so that a small table runs as one call.
unsigned chunks_for(const ScoreTable &table, unsigned threads,
                    int64_t min_pairs);

// The penalised score from the per-group sums, in calcsc_'s float32 order:
// u = u + sxe[g]; t = (float(nevent[g]) * s1[g]) / s0[g]; u = u - t; then
// minus lam when beta > 0, plus lam when beta < 0.
float recompose_score(float beta, float lam, const ScoreTable &table,
                      const float *s1, const float *s0);

// calcsc_(beta, lam, table...) as `parts` chunk calls on the pool, then the
// recomposition: score, s1[0..ngroup) and s0[0..ngroup) bit for bit those of
// one call. With ngroup <= 0 it is that one call.
void split_score(const ScoreTable &table, float beta, float lam, unsigned parts,
                 Pool &pool, float *score, float *s1, float *s0);

// Strata of a table: stratum k holds rows [row[k], row[k + 1]) and groups
// [group[k], group[k + 1]) (0-based), its risk sets ending at row[k + 1].
struct Strata {
  int32_t count;
  const int32_t *row;
  const int32_t *group;
};

// Stratum k's own table: its groups, with n its last row (positions stay
// those of the whole, so calcsc_ sums exactly the stratum's rows).
ScoreTable stratum_table(const ScoreTable &table, const Strata &strata,
                         int32_t k);

// Risk-set pairs of every stratum.
int64_t stratified_pairs(const ScoreTable &table, const Strata &strata);

// The chunks a stratified evaluation on `threads` threads uses, as
// chunks_for does for one stratum.
unsigned stratified_chunks_for(const ScoreTable &table, const Strata &strata,
                               unsigned threads, int64_t min_pairs);

// The stratified penalised score: each stratum's calcsc_ score at penalty 0
// (split into chunks on the pool when parts > 1, each stratum recomposed
// on its own), summed in float32 in stratum order, then lam subtracted once
// as calcsc_ subtracts it. A stratum without groups adds nothing. s1 and s0
// as the per-stratum calls give them. pool may be null when parts is 1.
float stratified_score(const ScoreTable &table, const Strata &strata,
                       float beta, float lam, unsigned parts, Pool *pool,
                       float *s1, float *s0);

// Pairs below which a chunk does not pay for waking a worker (bench/
// split_bench measures a chunk's cost against one calcsc_ call).
inline constexpr int64_t kMinChunkPairs = int64_t{1} << 22;

}  // namespace vornak_model

#endif
