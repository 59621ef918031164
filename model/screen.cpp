#include "screen.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "adjust.h"
#include "error.h"
#include "evaluate.h"
#include "fit.h"

namespace vornak_model {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

template <typename T>
const T* gather(const T* x, int64_t rows, int64_t stride,
                std::vector<unsigned char>& buffer) {
  buffer.resize(static_cast<std::size_t>(rows) * sizeof(T));
  T* out = reinterpret_cast<T*>(buffer.data());
  for (int64_t i = 0; i < rows; ++i) out[i] = x[i * stride];
  return out;
}

// Column j as contiguous values: in place, or gathered into `buffer`.
const void* column(const Matrix& m, int64_t rows, int64_t j,
                   std::vector<unsigned char>& buffer) {
  if (m.type == VORNAK_FLOAT32) {
    const float* c = static_cast<const float*>(m.x) + j * m.col_stride;
    return m.row_stride == 1 ? c : gather(c, rows, m.row_stride, buffer);
  }
  const double* c = static_cast<const double*>(m.x) + j * m.col_stride;
  return m.row_stride == 1 ? c : gather(c, rows, m.row_stride, buffer);
}

// A row for a column that cannot be fitted: NaN fields, zero counts.
vornak_screen_row unfitted_row(float lam, vornak_column_status status,
                               int64_t row) {
  vornak_screen_row r{};
  r.fit = unfitted(lam);
  r.x_mean = kNaN;
  r.status = status;
  r.row = row;
  return r;
}

// The rows' p-values (Wald, or the score test's in a score-test screen)
// adjusted over all of them.
void adjust(std::vector<vornak_screen_row>& rows, bool score_test) {
  std::vector<double> p(rows.size()), out(rows.size());
  for (std::size_t j = 0; j < rows.size(); ++j)
    p[j] = score_test ? rows[j].fit.score_test.p : rows[j].fit.p;
  p_adjust(p.data(), static_cast<int64_t>(p.size()), VORNAK_ADJUST_BONFERRONI,
           out.data());
  for (std::size_t j = 0; j < rows.size(); ++j) rows[j].p_bonferroni = out[j];
  p_adjust(p.data(), static_cast<int64_t>(p.size()), VORNAK_ADJUST_BH,
           out.data());
  for (std::size_t j = 0; j < rows.size(); ++j) rows[j].p_bh = out[j];
}

}  // namespace

vornak_screen_row screen_column(const Timeline& t, const Matrix& m, int64_t j,
                                const vornak_options& options, float lam,
                                Pool& pool, Scratch* scratch) {
  Prepared* prepared = &scratch->prepared;
  try {
    prepare_covariate(t, column(m, t.rows, j, scratch->column), m.type, options,
                      prepared, !options.no_fit);
    plan_and_score0(*prepared, &pool);  // a large column shares evaluations
  } catch (const Error& e) {
    switch (e.status) {
      case VORNAK_E_COVARIATE:
        return unfitted_row(lam, VORNAK_COLUMN_NON_FINITE, e.index + 1);
      case VORNAK_E_MISSING:
        return unfitted_row(lam, VORNAK_COLUMN_MISSING, e.index + 1);
      case VORNAK_E_NO_EVENTS:
      case VORNAK_E_SIZE:
        return unfitted_row(lam, VORNAK_COLUMN_NO_EVENTS, 0);
      default:
        throw;
    }
  }
  vornak_screen_row r{};
  std::string warning;
  vornak_status status = VORNAK_OK;
  if (options.no_fit)
    r.fit = score_test_only(*prepared, lam);
  else
    status = fit(*prepared, lam, &r.fit, &warning);
  r.x_mean = prepared->x_mean;
  r.groups = prepared->ngroup;
  r.row = 0;
  if (status == VORNAK_E_SPAN || status == VORNAK_E_PRECISION)
    return unfitted_row(
        lam,
        status == VORNAK_E_SPAN ? VORNAK_COLUMN_SPAN : VORNAK_COLUMN_PRECISION,
        0);
  r.status = status == VORNAK_NO_ESTIMATE ? VORNAK_COLUMN_MONOTONE
             : r.fit.flags & VORNAK_FIT_NO_VARIATION
                 ? VORNAK_COLUMN_NO_VARIATION
             : r.fit.dropped > 0 ? VORNAK_COLUMN_DROPPED
                                 : VORNAK_COLUMN_OK;
  return r;
}

std::vector<vornak_screen_row> screen(const Timeline& t, const Matrix& m,
                                      const vornak_options& options, float lam,
                                      Pool& pool, vornak_progress progress,
                                      void* user) {
  using clock = std::chrono::steady_clock;
  std::vector<vornak_screen_row> rows(static_cast<std::size_t>(m.p));
  // Every participant takes the next column until none is left, so that all
  // stay busy to the last column whatever the columns cost; the calling
  // thread calls `progress` between its columns, after its first and then
  // about every tenth of a second, with no barrier for the others.
  std::atomic<int64_t> next{0}, done{0};
  std::atomic<bool> stop{false};
  const std::thread::id caller = std::this_thread::get_id();
  pool.run(pool.size(), [&](std::size_t) {
    Scratch scratch;
    const bool polls = progress && std::this_thread::get_id() == caller;
    clock::time_point poll_at = clock::now();
    try {
      while (!stop.load(std::memory_order_relaxed)) {
        const int64_t j = next.fetch_add(1, std::memory_order_relaxed);
        if (j >= m.p) break;
        rows[j] = screen_column(t, m, j, options, lam, pool, &scratch);
        const int64_t finished = done.fetch_add(1) + 1;
        if (polls && clock::now() >= poll_at && finished < m.p) {
          if (progress(user, finished, m.p) != 0) stop = true;
          poll_at = clock::now() + std::chrono::milliseconds(100);
        }
      }
    } catch (...) {
      stop = true;  // the others stop too; the pool rethrows this
      throw;
    }
  });
  const int64_t finished = done.load();
  if (stop || (progress && progress(user, finished, m.p) != 0))
    fail(VORNAK_E_CANCELLED, "the screen was cancelled after " +
                                 std::to_string(finished) + " of " +
                                 std::to_string(m.p) + " columns");
  adjust(rows, options.no_fit != 0);
  return rows;
}

}  // namespace vornak_model
