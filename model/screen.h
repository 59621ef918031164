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

// Storage a thread reuses from column to column.
struct Scratch {
  Prepared prepared;
  std::vector<unsigned char> column;  // a strided column, gathered
};

// Row j of the screen for column j alone: what prepare_covariate and fit
// give for it, or the column's status when it cannot be fitted; a large
// column shares its score evaluations on `pool`.
vornak_screen_row screen_column(const Timeline& t, const Matrix& m, int64_t j,
                                const vornak_options& options, float lam,
                                Pool& pool, Scratch* scratch);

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
