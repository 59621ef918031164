// Screening: one fit for each column of a covariate matrix, on one shared
// timeline, the columns spread over a pool of threads.
#ifndef VORNAK_MODEL_SCREEN_H
#define VORNAK_MODEL_SCREEN_H

#include <cstdint>
#include <vector>

#include "pool.h"
#include "prepared.h"
#include "vornak_model.h"

namespace vornak_model {

// The covariate matrix: element (i, j) at x[i * row_stride + j * col_stride]
// (in elements of type), p columns of the timeline's rows.
struct Matrix {
  const void* x;
  int32_t type;
  int64_t p, row_stride, col_stride;
};

// Columns a thread takes together: gathered row by row (a cache line of
// doubles each), surveyed and prepared side by side; fewer where their rows
// would pass kBlockRows.
inline constexpr int kBlock = 8;
inline constexpr int64_t kBlockRows = int64_t{1} << 15;

// Storage a thread reuses from block to block, and keeps from screen to
// screen (pool.h's thread_keep).
struct Scratch : Keep {
  Prepared lanes[kBlock];
  std::vector<unsigned char> column;  // a strided column, gathered
  std::vector<float> s1, s0;          // the sums of an evaluation
  // The most rows each lane and the column buffer were sized for: their
  // storage is O(rows) each.
  int64_t rows[kBlock + 1] = {};
  int64_t held() const;  // their sum
};

// A thread keeps its scratch after a screen unless it holds more rows than
// this: what a block of kBlockRows leaves, twice over.
inline constexpr int64_t kKeepRows = 2 * kBlockRows;

// Rows j0 .. j0 + w - 1 (w <= kBlock) of the screen into rows[0 .. w),
// each what prepare_covariate and fit give for its column alone, or the
// column's status when it cannot be fitted. position[i] is input row i's
// position in t.order (-1: dropped); `plan` is the timeline's score plan
// on `pool`, where a large column shares its score evaluations.
void screen_block(const Timeline& t, const Matrix& m, int64_t j0, int w,
                  const vornak_options& options, float lam,
                  const int32_t* position, const ScorePlan& plan, Pool& pool,
                  Scratch* scratch, vornak_screen_row* rows);

// Every column, on the pool, then the rows' adjusted p-values; `progress`
// (may be null) is called on the calling thread between its columns,
// and a nonzero return stops the screen with VORNAK_E_CANCELLED. Throws
// Error.
std::vector<vornak_screen_row> screen(const Timeline& t, const Matrix& m,
                                      const vornak_options& options, float lam,
                                      Pool& pool, vornak_progress progress,
                                      void* user);

}  // namespace vornak_model

#endif
