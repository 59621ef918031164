#include "screen.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "adjust.h"
#include "error.h"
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
vornak_screen_row unfitted(float lam, vornak_column_status status,
                           int64_t row) {
  vornak_screen_row r{};
  vornak_fit& f = r.fit;
  f.lam = lam;
  f.coef = f.score = f.score0 = f.information = kNaN;
  f.exp_coef = f.se = f.z = f.p = kNaN;
  f.lower95 = f.upper95 = f.exp_lower95 = f.exp_upper95 = kNaN;
  f.loglik0 = f.loglik = kNaN;
  f.score_test = f.lr_test = {kNaN, 1.0, kNaN};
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
                                Scratch* scratch) {
  Prepared* prepared = &scratch->prepared;
  try {
    prepare_covariate(t, column(m, t.rows, j, scratch->column), m.type, options,
                      prepared);
  } catch (const Error& e) {
    switch (e.status) {
      case VORNAK_E_COVARIATE:
        return unfitted(lam, VORNAK_COLUMN_NON_FINITE, e.index + 1);
      case VORNAK_E_MISSING:
        return unfitted(lam, VORNAK_COLUMN_MISSING, e.index + 1);
      case VORNAK_E_NO_EVENTS:
      case VORNAK_E_SIZE:
        return unfitted(lam, VORNAK_COLUMN_NO_EVENTS, 0);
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
    status = fit(*prepared, lam, 0.0, &r.fit, &warning);
  r.x_mean = prepared->x_mean;
  r.groups = prepared->ngroup;
  r.row = 0;
  if (status == VORNAK_E_SPAN || status == VORNAK_E_PRECISION)
    return unfitted(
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
  const int64_t threads = pool.size();
  // Without a callback one round does every column. With one, rounds grow
  // until each takes about a tenth of a second, so that the callback runs
  // that often and the workers seldom wait at the end of a round.
  int64_t round = progress ? threads : m.p;
  for (int64_t done = 0; done < m.p;) {
    const int64_t count = std::min(round, m.p - done);
    // Blocks of consecutive columns, several per thread for the balance;
    // each block prepares its columns in one scratch.
    const int64_t blocks = std::min(count, 4 * threads);
    const auto begin = clock::now();
    pool.run(static_cast<std::size_t>(blocks), [&](std::size_t b) {
      Scratch scratch;
      scratch.prepared.pool = &pool;  // a large column shares evaluations
      const int64_t lo = done + count * static_cast<int64_t>(b) / blocks;
      const int64_t hi = done + count * static_cast<int64_t>(b + 1) / blocks;
      for (int64_t j = lo; j < hi; ++j)
        rows[j] = screen_column(t, m, j, options, lam, &scratch);
    });
    done += count;
    if (progress) {
      if (progress(user, done, m.p) != 0)
        fail(VORNAK_E_CANCELLED, "the screen was cancelled after " +
                                     std::to_string(done) + " of " +
                                     std::to_string(m.p) + " columns");
      const double seconds =
          std::chrono::duration<double>(clock::now() - begin).count();
      const double per_column = seconds / count;
      round = std::max<int64_t>(
          threads,
          per_column > 0 ? static_cast<int64_t>(0.1 / per_column) : round * 2);
    }
  }
  adjust(rows, options.no_fit != 0);
  return rows;
}

}  // namespace vornak_model
