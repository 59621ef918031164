#include "screen.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include "adjust.h"
#include "error.h"
#include "evaluate.h"
#include "fit.h"
#include "moments.h"
#include "solver.h"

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

// Columns j0 .. j0 + w - 1 on the timeline's rows in time order, as
// doubles, into out[0 .. w): the input read in its own order, each kept
// row's values stored at its time-order position (position[i], -1 for a
// row dropped). Row by row where a row's values lie side by side, so that
// each cache line read serves every column of the block.
template <typename T>
void gather_ordered(const Matrix& m, int64_t rows, const int32_t* position,
                    int64_t j0, int w, double* const* out) {
  const T* x = static_cast<const T*>(m.x) + j0 * m.col_stride;
  const int64_t rs = m.row_stride, cs = m.col_stride;
  if (w > 1 && cs == 1) {
    // Rows far apart are far apart in memory too: their lines are asked
    // for some rows ahead: the lines of a row's first and last values (a
    // block's values need not start a line).
    constexpr int64_t kAhead = 48;
    for (int64_t i = 0; i < rows; ++i) {
#if defined(__GNUC__)
      if (i + kAhead < rows) {
        __builtin_prefetch(x + (i + kAhead) * rs);
        __builtin_prefetch(x + (i + kAhead) * rs + w - 1);
      }
#endif
      const int32_t k = position[i];
      if (k < 0) continue;
      const T* row = x + i * rs;
      for (int l = 0; l < w; ++l) out[l][k] = row[l];
    }
    return;
  }
  for (int l = 0; l < w; ++l) {
    const T* c = x + l * cs;
    double* o = out[l];
    for (int64_t i = 0; i < rows; ++i)
      if (position[i] >= 0) o[position[i]] = c[i * rs];
  }
}

// Prepares column j into data and its score0 (the shared plan when no value
// is missing): its row of the screen when it cannot be fitted, else none.
bool prepare(const Timeline& t, const Matrix& m, int64_t j,
             const vornak_options& options, const double* values,
             const Survey& survey, const ScorePlan& plan, float lam, Pool& pool,
             Scratch& scratch, Prepared& data, vornak_screen_row* row) {
  try {
    if (survey.in_range) {
      prepare_ordered(t, values, survey, &data, !options.no_fit);
      data.plan = plan;
    } else {
      // A value missing or out of range: the column on its own, as a fit
      // would take it.
      prepare_covariate(t, column(m, t.rows, j, scratch.column), m.type,
                        options, &data, !options.no_fit);
      scratch.rows[kBlock] = std::max(scratch.rows[kBlock], t.rows);
      data.plan = plan_scores(data.groups(), &pool);
    }
    // A large column shares its evaluations on the pool.
    scratch.s1.resize(data.ngroup);
    scratch.s0.resize(data.ngroup);
    score0(data, scratch.s1.data(), scratch.s0.data());
  } catch (const Error& e) {
    switch (e.status) {
      case VORNAK_E_COVARIATE:
        *row = unfitted_row(lam, VORNAK_COLUMN_NON_FINITE, e.index + 1);
        return false;
      case VORNAK_E_MISSING:
        *row = unfitted_row(lam, VORNAK_COLUMN_MISSING, e.index + 1);
        return false;
      case VORNAK_E_NO_EVENTS:
      case VORNAK_E_SIZE:
        *row = unfitted_row(lam, VORNAK_COLUMN_NO_EVENTS, 0);
        return false;
      default:
        throw;
    }
  }
  return true;
}

// The row of prepared data: its fit, or its score test alone (from its
// moments at beta 0 when given).
vornak_screen_row result(const Prepared& data, const vornak_options& options,
                         float lam, const Moments* m0 = nullptr,
                         const Moments* pass = nullptr) {
  vornak_screen_row r{};
  std::string warning;
  vornak_status status = VORNAK_OK;
  if (options.no_fit)
    r.fit = m0 ? score_test_only(data, lam, *m0) : score_test_only(data, lam);
  else if (m0)
    status = fit(data, lam, *m0, pass, &r.fit, &warning);
  else
    status = fit(data, lam, &r.fit, &warning);
  r.x_mean = data.x_mean;
  r.groups = data.ngroup;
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

// The scratch of one thread for one screen: the one its keep (pool.h)
// holds from the thread's last screen, which finds its storage sized and in
// memory, else a new one. Given back to the keep when the screen ends on
// the thread, unless it holds more than kKeepRows: a screen of huge columns
// leaves no lasting memory behind.
class ThreadScratch {
 public:
  ThreadScratch() : keep_(thread_keep()) {
    if (Scratch* kept =
            keep_ ? dynamic_cast<Scratch*>(keep_->get()) : nullptr) {
      keep_->release();
      scratch_.reset(kept);
      // Tables copied from another screen's timeline, which may have lived
      // at this one's address.
      for (Prepared& lane : scratch_->lanes) lane.tables = nullptr;
    } else {
      scratch_ = std::make_unique<Scratch>();
    }
  }
  ~ThreadScratch() {
    if (keep_ && !*keep_ && scratch_->held() <= kKeepRows)
      *keep_ = std::move(scratch_);
  }
  ThreadScratch(const ThreadScratch&) = delete;
  ThreadScratch& operator=(const ThreadScratch&) = delete;

  Scratch* get() const { return scratch_.get(); }

 private:
  std::unique_ptr<Keep>* keep_;
  std::unique_ptr<Scratch> scratch_;
};

}  // namespace

int64_t Scratch::held() const {
  int64_t sum = 0;
  for (int64_t r : rows) sum += r;
  return sum;
}

void screen_block(const Timeline& t, const Matrix& m, int64_t j0, int w,
                  const vornak_options& options, float lam,
                  const int32_t* position, const ScorePlan& plan, Pool& pool,
                  Scratch* scratch, vornak_screen_row* rows) {
  const std::size_t n = t.order.size();
  // Each column in its own Prepared's x64, which its preparation then
  // centres in place.
  double* values[kBlock];
  for (int l = 0; l < w; ++l) {
    scratch->lanes[l].x64.resize(n);
    values[l] = scratch->lanes[l].x64.data();
    scratch->rows[l] = std::max<int64_t>(scratch->rows[l], n);
  }
  if (m.type == VORNAK_FLOAT32)
    gather_ordered<float>(m, t.rows, position, j0, w, values);
  else
    gather_ordered<double>(m, t.rows, position, j0, w, values);
  Survey surveys[kBlock];
  survey(t.groups(), values, w, surveys);
  // The columns on the timeline's own rows share the passes of the
  // moments: a score-test screen's one, a full screen's at 0 and the
  // solver's first.
  const double *x64[kBlock], *sxe64[kBlock];
  int shared[kBlock], count = 0;
  for (int l = 0; l < w; ++l) {
    Prepared& data = scratch->lanes[l];
    if (!prepare(t, m, j0 + l, options, values[l], surveys[l], plan, lam, pool,
                 *scratch, data, &rows[l]))
      continue;
    if (data.tables == &t) {
      x64[count] = data.x64.data();
      sxe64[count] = data.sxe64.data();
      shared[count++] = l;
    } else {
      rows[l] = result(data, options, lam);
    }
  }
  if (count == 0) return;
  const Prepared& tables = scratch->lanes[shared[0]];
  Moments m0[kBlock];
  if (options.no_fit) {
    score_test_moments(tables, x64, sxe64, count, m0);
    for (int i = 0; i < count; ++i)
      rows[shared[i]] = result(scratch->lanes[shared[i]], options, lam, &m0[i]);
    return;
  }
  const double zero[kBlock] = {};
  moments(tables, x64, sxe64, zero, count, m0);
  // The solver's first passes, of the columns that make one.
  const double *x1[kBlock], *sxe1[kBlock];
  double beta[kBlock];
  int wants[kBlock], passes = 0;
  for (int i = 0; i < count; ++i) {
    const double b = first_pass(scratch->lanes[shared[i]], lam, m0[i]);
    if (std::isnan(b)) continue;
    x1[passes] = x64[i], sxe1[passes] = sxe64[i], beta[passes] = b;
    wants[passes++] = i;
  }
  Moments first[kBlock];
  moments(tables, x1, sxe1, beta, passes, first);
  const Moments* pass[kBlock] = {};
  for (int p = 0; p < passes; ++p) pass[wants[p]] = &first[p];
  for (int i = 0; i < count; ++i)
    rows[shared[i]] =
        result(scratch->lanes[shared[i]], options, lam, &m0[i], pass[i]);
}

std::vector<vornak_screen_row> screen(const Timeline& t, const Matrix& m,
                                      const vornak_options& options, float lam,
                                      Pool& pool, vornak_progress progress,
                                      void* user) {
  using clock = std::chrono::steady_clock;
  std::vector<vornak_screen_row> rows(static_cast<std::size_t>(m.p));
  // The score plan of every column with no value missing: the timeline's.
  const ScorePlan plan = plan_scores(t.groups(), &pool);
  // Each input row's position in time order, -1 for a row dropped.
  std::vector<int32_t> position(static_cast<std::size_t>(t.rows), -1);
  for (std::size_t k = 0; k < t.order.size(); ++k)
    position[t.order[k]] = static_cast<int32_t>(k);
  // Every participant takes the next block of columns until none is left,
  // blocks shrinking towards the end so that all stay busy to the last
  // column whatever the columns cost; the calling thread calls `progress`
  // between its blocks, after its first and then about every tenth of a
  // second, with no barrier for the others. Blocks are narrower where n is
  // large, so that a thread's scratch stays a few prepared columns.
  const int64_t share = 2 * static_cast<int64_t>(pool.size());
  const int64_t widest = std::clamp<int64_t>(
      kBlockRows / static_cast<int64_t>(t.order.size()), 1, kBlock);
  std::atomic<int64_t> next{0}, done{0};
  std::atomic<bool> stop{false};
  const std::thread::id caller = std::this_thread::get_id();
  pool.run(pool.size(), [&](std::size_t) {
    const ThreadScratch scratch;
    const bool polls = progress && std::this_thread::get_id() == caller;
    clock::time_point poll_at = clock::now();
    try {
      while (!stop.load(std::memory_order_relaxed)) {
        int64_t j = next.load(std::memory_order_relaxed), w = 0;
        do {
          w = std::clamp<int64_t>((m.p - j) / share, 1, widest);
        } while (j < m.p && !next.compare_exchange_weak(
                                j, j + w, std::memory_order_relaxed));
        if (j >= m.p) break;
        screen_block(t, m, j, static_cast<int>(w), options, lam,
                     position.data(), plan, pool, scratch.get(), &rows[j]);
        const int64_t finished = done.fetch_add(w) + w;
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
