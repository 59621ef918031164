// Fuzz target: the model library's C interface on arbitrary data. Times,
// statuses, covariates (double or float), missing values, options, sizes and
// null pointers of any kind must give a status or a result, never a crash, a
// hang or a read outside the arrays (each input array is its own exactly
// sized allocation, so AddressSanitizer sees any read past it). Besides, it
// aborts when
//   - a call writes past its outputs, or writes them on an error;
//   - a status is unknown, or an error has no message;
//   - a fit's counts do not add up to n, or its coef is not a float32;
//   - an estimate, from vornak_fit_at or on a path, is not what it is
//     defined to be on the library's float32 score: 0 when |U(0)| <= lam,
//     else the one with the smaller |score| of two adjacent floats where the
//     penalised score changes sign;
//   - a screen (any shape, strides, element type and thread count, a
//     progress callback that may cancel) gives a row that is not, bit for
//     bit, the fit of its column alone, a column status that the column's
//     own vornak_data_new does not explain, or adjusted p-values other than
//     vornak_p_adjust's;
//   - Kaplan-Meier steps are out of order, leave S(t) outside [0, 1] or
//     rising, or lose count of the rows at risk; adjusted p-values are not
//     NaN where p is, lie below p or beyond 1, or break p's order.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "vornak_model.h"

namespace vornak::fuzz {
namespace {

[[noreturn]] void broken(const char* call, const char* what) {
  std::fprintf(stderr, "%s: %s (%s)\n", call, what, vornak_errmsg());
  std::abort();
}

using test::Guarded;

// Fails unless `out` holds the canary from element `from` on.
template <typename T>
void check_untouched(const Guarded<T>& out, size_t from, const char* call) {
  if (!out.intact_from(from)) broken(call, "wrote outside its output");
}

bool known(vornak_status s) {
  switch (s) {
    case VORNAK_OK:
    case VORNAK_NO_ESTIMATE:
    case VORNAK_E_ARGUMENT:
    case VORNAK_E_SIZE:
    case VORNAK_E_TIME:
    case VORNAK_E_STATUS:
    case VORNAK_E_COVARIATE:
    case VORNAK_E_MISSING:
    case VORNAK_E_NO_EVENTS:
    case VORNAK_E_MEMORY:
    case VORNAK_E_INTERNAL:
    case VORNAK_E_CANCELLED:
    case VORNAK_E_SPAN:
    case VORNAK_E_PRECISION:
      return true;
  }
  return false;
}

// Checks the status and whether the outputs were written as it says.
bool succeeded(vornak_status s, const char* call) {
  if (!known(s)) broken(call, "unknown status");
  if (s == VORNAK_E_INTERNAL) broken(call, "internal error");
  const bool ok = s == VORNAK_OK || s == VORNAK_NO_ESTIMATE;
  if (!ok && vornak_errmsg()[0] == '\0') broken(call, "error without message");
  return ok;
}

const double kNaN = std::nan("");
const double kInf = HUGE_VAL;

const double kTimes[] = {0,          1,    2,    3,      1700000000, 1700000001,
                         1700000002, -5,   0.5,  1e-300, 1e300,      -1e300,
                         -0.0,       kNaN, kInf, -kInf,  5e-324};
const double kSteps[] = {0, 0, 1, 1, 2, 0.25, 1e-9, 1e-12, -1, kNaN};
const int32_t kStatus[] = {0,        1, 1, 0, 1, 2, 2, -1, VORNAK_NA_STATUS,
                           INT32_MAX};
const double kCovariates[] = {0,    1,    -1,    2,      0.5,   50,     62.5,
                              -3,   1e3,  1e-8,  1e30,   -1e30, 3.4e38, 3.5e38,
                              kNaN, kInf, -kInf, 5e-324, 1e300};
const double kLams[] = {0,    0,      0.5, 1,    5,    40,   1e3,
                        1e30, 3.5e38, -1,  -0.0, kNaN, kInf, 5e-324};
const float kScoreBetas[] = {0,  -0.0f, 0.05f, -0.05f, 1,
                             -1, 30,    1e30f, NAN,    INFINITY};

template <typename T, size_t N>
T from(Bytes& in, const T (&palette)[N]) {
  return palette[in.byte() % N];
}

std::vector<double> decode_times(Bytes& in, size_t n) {
  std::vector<double> t(n);
  const bool ordered = in.byte() < 200;
  double prev = from(in, kTimes);
  for (double& v : t) {
    v = ordered && in.byte() < 240 ? prev + from(in, kSteps) : from(in, kTimes);
    prev = v;
  }
  return t;
}

// The covariate: a few distinct values with ties, the palette's extremes,
// or a smooth spread.
std::vector<double> decode_x(Bytes& in, size_t n) {
  std::vector<double> x(n);
  const uint8_t kind = in.byte() % 4;
  const double scale = from(in, kCovariates);
  for (size_t i = 0; i < n; ++i) {
    switch (kind) {
      case 0:
        x[i] = from(in, kCovariates);
        break;
      case 1:
        x[i] = in.byte() % 3;
        break;
      case 2:
        x[i] = scale * (static_cast<double>(in.u16()) / 65536 - 0.5);
        break;
      default:
        x[i] = in.byte() < 250 ? double(in.byte()) : from(in, kCovariates);
    }
  }
  return x;
}

// The fit the library gave: internal consistency only.
void check_fit(const vornak_fit& f, vornak_status s, int64_t n,
               const char* call) {
  if ((s == VORNAK_NO_ESTIMATE) != ((f.flags & VORNAK_FIT_MONOTONE) != 0))
    broken(call, "NO_ESTIMATE and the monotone flag disagree");
  if (f.n + f.dropped != n || f.events > f.n || f.events < 1)
    broken(call, "counts do not add up");
  if (s == VORNAK_OK &&
      (!std::isfinite(f.coef) ||
       static_cast<double>(static_cast<float>(f.coef)) != f.coef))
    broken(call, "coef is not a finite float32");
  if ((f.flags & VORNAK_FIT_ZERO) && f.coef != 0)
    broken(call, "zero flag, coef not 0");
}

// The library's score at (beta, lam) into *score; false where it refuses
// one that lies beyond float32 in x's units (x in tiny or huge units).
bool score_at(const vornak_data* data, float beta, float lam, float* score) {
  const vornak_status s = vornak_score(data, beta, lam, score);
  if (s == VORNAK_E_PRECISION) return false;
  if (s != VORNAK_OK) broken("vornak_score", "fails at an estimate");
  return true;
}

// The estimate against its definition, with g(t) = s * score(s * t) for
// s = sign(U(0)): t1 < t2 adjacent, g(t1) > 0 >= g(t2), the smaller |g|
// taken, t2 on a tie. Where a score in x's units lies beyond float32 the
// definition holds on the scaled covariate, out of this check's reach.
void check_estimate(const vornak_data* data, const vornak_fit& f, float lam,
                    const char* call) {
  if (f.flags & (VORNAK_FIT_MONOTONE | VORNAK_FIT_NO_VARIATION)) return;
  const float coef = static_cast<float>(f.coef);
  float at_coef = 0, u0 = 0;
  if (!score_at(data, coef, lam, &at_coef)) {
    if (static_cast<double>(static_cast<float>(f.score)) == f.score)
      broken("vornak_score", "refuses the float32 score of a fit");
    return;
  }
  if (static_cast<float>(f.score) != at_coef)
    broken(call, "score is not the library's score at coef");
  if (!score_at(data, 0, 0, &u0)) return;
  if (coef == 0) {
    if (!(std::fabs(u0) <= lam)) broken(call, "0 outside the dead zone");
    return;
  }
  if (std::fabs(u0) <= lam) broken(call, "not 0 in the dead zone");
  const float s = u0 > 0 ? 1.0f : -1.0f;
  const float t = std::fabs(coef);
  if (coef * s < 0) broken(call, "estimate on the wrong side");
  float here = 0, down = 0, up = 0;
  if (!score_at(data, t * s, lam, &here) ||
      !score_at(data, s * std::nextafter(t, 0.0f), lam, &down) ||
      !score_at(data, s * std::nextafter(t, INFINITY), lam, &up))
    return;
  here *= s, down *= s, up *= s;
  const bool is_t2 =
      here <= 0 && down > 0 && std::fabs(here) <= std::fabs(down);
  const bool is_t1 = here > 0 && up <= 0 && std::fabs(here) < std::fabs(up);
  if (!is_t2 && !is_t1)
    broken(call, "not a sign change of the smaller |score|");
}

void exercise(const vornak_data* data, Bytes& in, int64_t n) {
  int64_t counts[4];
  if (!succeeded(vornak_data_counts(data, &counts[0], &counts[1], &counts[2],
                                    &counts[3]),
                 "vornak_data_counts"))
    broken("vornak_data_counts", "failed on a handle");
  if (counts[0] + counts[3] != n || counts[2] < 1 || counts[2] > counts[1])
    broken("vornak_data_counts", "counts do not add up");

  const size_t capacity = in.byte() % 8;
  Guarded<int64_t> rows(capacity);
  if (!succeeded(vornak_data_dropped(data, capacity ? rows.data() : nullptr,
                                     static_cast<int64_t>(capacity)),
                 "vornak_data_dropped"))
    broken("vornak_data_dropped", "failed on a handle");
  const size_t written =
      std::min<size_t>(capacity, static_cast<size_t>(counts[3]));
  check_untouched(rows, written, "vornak_data_dropped");
  for (size_t i = 0; i < written; ++i)
    if (rows[i] < 0 || rows[i] >= n || (i && rows[i] <= rows[i - 1]))
      broken("vornak_data_dropped", "rows not ascending inside 0..n-1");

  double mean;
  if (!succeeded(vornak_data_x_mean(data, &mean), "vornak_data_x_mean"))
    broken("vornak_data_x_mean", "failed on a handle");

  for (int k = in.byte() % 3; k >= 0; --k) {
    Guarded<float> score(1);
    const float beta = from(in, kScoreBetas);
    const float lam = static_cast<float>(from(in, kLams));
    if (!succeeded(vornak_score(data, beta, lam, score.data()), "vornak_score"))
      check_untouched(score, 0, "vornak_score");
    check_untouched(score, 1, "vornak_score");
  }

  Guarded<double> lambda_max(1);
  if (!succeeded(vornak_lambda_max(data, lambda_max.data()),
                 "vornak_lambda_max"))
    broken("vornak_lambda_max", "failed on a handle");
  check_untouched(lambda_max, 1, "vornak_lambda_max");

  const size_t count = in.byte() % 5;
  std::vector<double> lams(count);
  for (double& lam : lams)
    lam =
        in.byte() < 64 ? lambda_max[0] * (in.byte() % 4) / 2 : from(in, kLams);
  Guarded<vornak_fit> path(count);
  const vornak_status ps =
      vornak_path(data, count ? lams.data() : nullptr,
                  static_cast<int64_t>(count), count ? path.data() : nullptr);
  if (!succeeded(ps, "vornak_path")) {
    check_untouched(path, 0, "vornak_path");
    return;
  }
  check_untouched(path, count, "vornak_path");
  for (size_t k = 0; k < count; ++k) {
    Guarded<vornak_fit> one(1);
    const vornak_status s = vornak_fit_at(data, lams[k], one.data());
    if (!succeeded(s, "vornak_fit_at"))
      broken("vornak_fit_at", "fails where the path fits");
    check_untouched(one, 1, "vornak_fit_at");
    check_fit(one[0], s, n, "vornak_fit_at");
    check_fit(
        path[k],
        (path[k].flags & VORNAK_FIT_MONOTONE) ? VORNAK_NO_ESTIMATE : VORNAK_OK,
        n, "vornak_path");
    const float lam = static_cast<float>(lams[k]);
    check_estimate(data, one[0], lam, "vornak_fit_at");
    check_estimate(data, path[k], lam, "vornak_path");
  }
}

bool same_double(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

bool same_test(const vornak_test& a, const vornak_test& b) {
  return same_double(a.statistic, b.statistic) && same_double(a.df, b.df) &&
         same_double(a.p, b.p);
}

bool same_fit(const vornak_fit& a, const vornak_fit& b) {
  const double vornak_fit::*const kDoubles[] = {
      &vornak_fit::lam,         &vornak_fit::coef,
      &vornak_fit::score,       &vornak_fit::score0,
      &vornak_fit::information, &vornak_fit::exp_coef,
      &vornak_fit::se,          &vornak_fit::z,
      &vornak_fit::p,           &vornak_fit::lower95,
      &vornak_fit::upper95,     &vornak_fit::exp_lower95,
      &vornak_fit::exp_upper95, &vornak_fit::loglik0,
      &vornak_fit::loglik};
  for (const auto field : kDoubles)
    if (!same_double(a.*field, b.*field)) return false;
  return same_test(a.score_test, b.score_test) &&
         same_test(a.lr_test, b.lr_test) && a.n == b.n &&
         a.events == b.events && a.dropped == b.dropped && a.flags == b.flags &&
         a.direction == b.direction && a.calls == b.calls;
}

// The progress callback: checks its counts, and stops the screen at call
// `stop_at` (0: never).
struct Progress {
  int64_t p;
  int calls = 0;
  int stop_at = 0;
  int64_t done = 0;
};

int on_progress(void* user, int64_t done, int64_t total) {
  Progress& pr = *static_cast<Progress*>(user);
  if (total != pr.p || done <= pr.done || done > total)
    broken("vornak_screen", "progress counts out of order");
  pr.done = done;
  return ++pr.calls == pr.stop_at;
}

// Row j against column j prepared and fitted alone.
void check_row(const vornak_screen_row& r, int64_t n, const double* time,
               const int32_t* status, const void* column, vornak_dtype type,
               const vornak_options* options, double lam) {
  vornak_data* data = nullptr;
  const vornak_status s =
      vornak_data_new(n, time, status, column, type, options, &data);
  const int64_t index = vornak_error_row();
  switch (r.status) {
    case VORNAK_COLUMN_NON_FINITE:
    case VORNAK_COLUMN_MISSING:
      if (s != (r.status == VORNAK_COLUMN_MISSING ? VORNAK_E_MISSING
                                                  : VORNAK_E_COVARIATE) ||
          index != r.row)
        broken("vornak_screen", "a column's refusal is not its own");
      return;
    case VORNAK_COLUMN_NO_EVENTS:
      if (s != VORNAK_E_NO_EVENTS && s != VORNAK_E_SIZE)
        broken("vornak_screen", "no events, but the column alone has some");
      return;
    case VORNAK_COLUMN_OK:
    case VORNAK_COLUMN_DROPPED:
    case VORNAK_COLUMN_NO_VARIATION:
    case VORNAK_COLUMN_MONOTONE:
    case VORNAK_COLUMN_SPAN:
    case VORNAK_COLUMN_PRECISION:
      break;
    default:
      broken("vornak_screen", "unknown column status");
  }
  if (s != VORNAK_OK) broken("vornak_screen", "fits a column refused alone");
  vornak_fit fit;
  const vornak_status fs = vornak_fit_at(data, lam, &fit);
  int64_t groups;
  double mean;
  vornak_data_counts(data, nullptr, nullptr, &groups, nullptr);
  vornak_data_x_mean(data, &mean);
  vornak_data_free(data);
  if (r.status == VORNAK_COLUMN_SPAN || r.status == VORNAK_COLUMN_PRECISION) {
    if (fs !=
        (r.status == VORNAK_COLUMN_SPAN ? VORNAK_E_SPAN : VORNAK_E_PRECISION))
      broken("vornak_screen", "a column's failure is not its own fit's");
    return;
  }
  if (!succeeded(fs, "vornak_fit_at"))
    broken("vornak_screen", "fits a column vornak_fit_at cannot");
  const int32_t want = fs == VORNAK_NO_ESTIMATE ? VORNAK_COLUMN_MONOTONE
                       : (fit.flags & VORNAK_FIT_NO_VARIATION)
                           ? VORNAK_COLUMN_NO_VARIATION
                       : fit.dropped > 0 ? VORNAK_COLUMN_DROPPED
                                         : VORNAK_COLUMN_OK;
  if (r.status != want || r.row != 0 || r.groups != groups ||
      !same_double(r.x_mean, mean) || !same_fit(r.fit, fit))
    broken("vornak_screen", "a row is not the fit of its column alone");
}

// `rows` elements of m from `first` on, `stride` apart: one column.
template <typename T>
std::vector<T> gather(const std::vector<T>& m, size_t rows, size_t first,
                      int64_t stride) {
  std::vector<T> out(rows);
  for (size_t i = 0; i < rows; ++i) out[i] = m[first + i * stride];
  return out;
}

// A screen of p columns on the same time and status, in a matrix that is
// one allocation of exactly the elements its strides reach.
void screen(Bytes& in, int64_t n, size_t length, const double* time,
            const int32_t* status, vornak_options options) {
  const uint8_t shape = in.byte();
  const int64_t p = 1 + in.byte() % 6;
  int64_t rs, cs;
  switch (shape % 4) {
    case 0:  // row-major
      rs = p, cs = 1;
      break;
    case 1:  // column-major, leading dimension n or a little more
      rs = 1, cs = static_cast<int64_t>(length) + in.byte() % 3;
      break;
    case 2:  // any small strides, 0 and overlaps included
      rs = in.byte() % 4, cs = in.byte() % 4;
      break;
    default:  // one negative stride, which must be refused
      rs = (shape & 4) ? -1 : 1, cs = (shape & 4) ? 1 : -1;
  }
  const bool bad_stride = rs < 0 || cs < 0;
  const size_t elements =
      bad_stride ? 1
                 : (length - 1) * static_cast<size_t>(rs) +
                       static_cast<size_t>(p - 1) * static_cast<size_t>(cs) + 1;
  const bool as_float = shape & 8;
  const vornak_dtype type = as_float ? VORNAK_FLOAT32 : VORNAK_FLOAT64;
  const std::vector<double> values = decode_x(in, elements);
  std::vector<double> md(values);
  std::vector<float> mf(values.begin(), values.end());
  const void* x = as_float ? static_cast<const void*>(mf.data()) : md.data();

  if (in.byte() < 128) options.threads = 1 + in.byte() % 3;
  Progress progress{p};
  const uint8_t call = in.byte();
  if (call & 1) progress.stop_at = in.byte() % 3;
  const double lam = from(in, kLams);
  const uint8_t nulls = in.byte();
  static const int32_t kBadTypes[] = {-1, 2, INT32_MIN};
  Guarded<vornak_screen_row> rows(static_cast<size_t>(p));
  const vornak_status s = vornak_screen(
      n, nulls == 1 ? nullptr : time, nulls == 2 ? nullptr : status,
      nulls == 3 ? nullptr : x, (call & 2) ? type : kBadTypes[in.byte() % 3], p,
      rs, cs, (call & 4) ? nullptr : &options, lam,
      (call & 1) ? on_progress : nullptr, &progress,
      nulls == 4 ? nullptr : rows.data());
  if (s == VORNAK_NO_ESTIMATE) broken("vornak_screen", "NO_ESTIMATE");
  if (!succeeded(s, "vornak_screen")) {
    check_untouched(rows, 0, "vornak_screen");
    // A refusal of the time or status refuses every column alone too.
    // (These statuses come only once the strides have passed.)
    if (s == VORNAK_E_SIZE || s == VORNAK_E_TIME || s == VORNAK_E_STATUS ||
        s == VORNAK_E_MISSING || s == VORNAK_E_NO_EVENTS) {
      const std::vector<double> cd = gather(md, length, 0, rs);
      const std::vector<float> cf = gather(mf, length, 0, rs);
      vornak_data* data = nullptr;
      if (vornak_data_new(
              n, time, status,
              as_float ? static_cast<const void*>(cf.data()) : cd.data(), type,
              (call & 4) ? nullptr : &options, &data) == VORNAK_OK) {
        vornak_data_free(data);
        broken("vornak_screen", "refuses data that column 0 alone passes");
      }
    }
    if ((s == VORNAK_E_CANCELLED) !=
        (progress.stop_at != 0 && progress.calls == progress.stop_at))
      broken("vornak_screen", "cancelled otherwise than the callback said");
    return;
  }
  check_untouched(rows, static_cast<size_t>(p), "vornak_screen");
  if ((call & 1) && progress.done != p)
    broken("vornak_screen", "progress did not reach p");
  std::vector<double> ps(static_cast<size_t>(p)), bonferroni(ps.size()),
      bh(ps.size());
  for (size_t j = 0; j < ps.size(); ++j) ps[j] = rows[j].fit.p;
  if (vornak_p_adjust(ps.data(), p, VORNAK_ADJUST_BONFERRONI,
                      bonferroni.data()) != VORNAK_OK ||
      vornak_p_adjust(ps.data(), p, VORNAK_ADJUST_BH, bh.data()) != VORNAK_OK)
    broken("vornak_p_adjust", "refuses a screen's p-values");
  for (size_t j = 0; j < ps.size(); ++j)
    if (!same_double(rows[j].p_bonferroni, bonferroni[j]) ||
        !same_double(rows[j].p_bh, bh[j]))
      broken("vornak_screen", "adjusted p-values not vornak_p_adjust's");
  for (int64_t j = 0; j < p; ++j) {
    const size_t first = static_cast<size_t>(j * cs);
    const std::vector<double> cd = gather(md, length, first, rs);
    const std::vector<float> cf = gather(mf, length, first, rs);
    check_row(rows[static_cast<size_t>(j)], n, time, status,
              as_float ? static_cast<const void*>(cf.data()) : cd.data(), type,
              (call & 4) ? nullptr : &options, lam);
  }
}

// Prepares the data and exercises every call on the handle.
void prepare(Bytes& in, int64_t n, const std::vector<double>& time,
             const std::vector<int32_t>& status, const void* xs,
             vornak_dtype type, const vornak_options& options,
             const bool (&null_of)[4], uint8_t opt) {
  Guarded<vornak_data*> out(1);
  const vornak_status s = vornak_data_new(
      n, null_of[0] ? nullptr : time.data(),
      null_of[1] ? nullptr : status.data(), null_of[2] ? nullptr : xs, type,
      (opt & 16) ? nullptr : &options, null_of[3] ? nullptr : out.data());
  if (!succeeded(s, "vornak_data_new")) {
    check_untouched(out, 0, "vornak_data_new");
    if (vornak_errindex() < -1 || vornak_errindex() >= std::max<int64_t>(n, 1))
      broken("vornak_data_new", "error index outside the data");
    return;
  }
  if (s != VORNAK_OK) broken("vornak_data_new", "a status other than OK");
  check_untouched(out, 1, "vornak_data_new");
  vornak_data* data = out[0];
  exercise(data, in, n);
  vornak_data_free(data);
}

// Kaplan-Meier curves of the run's rows, in groups or not.
void km(Bytes& in, int64_t n, size_t length, const double* time,
        const int32_t* status, const vornak_options& options) {
  static const int32_t kGroups[] = {0, 1, 2, -7, INT32_MAX, INT32_MIN};
  std::vector<int32_t> group(length);
  for (int32_t& g : group) g = from(in, kGroups);
  const uint8_t call = in.byte();
  const size_t capacity = call & 1 ? length : in.byte() % (length + 1);
  Guarded<vornak_km_step> steps(capacity);
  Guarded<int64_t> count(1);
  const vornak_status s = vornak_km(
      n, time, status, call & 2 ? group.data() : nullptr,
      call & 4 ? nullptr : &options, call & 8 ? nullptr : steps.data(),
      static_cast<int64_t>(capacity), call & 16 ? nullptr : count.data());
  if (!succeeded(s, "vornak_km")) {
    check_untouched(steps, 0, "vornak_km");
    check_untouched(count, 0, "vornak_km");
    return;
  }
  const size_t written = static_cast<size_t>(count[0]);
  if (count[0] < 1 || written > capacity) broken("vornak_km", "bad count");
  check_untouched(steps, written, "vornak_km");
  for (size_t k = 0; k < written; ++k) {
    const vornak_km_step& a = steps[k];
    if (!(a.survival >= 0 && a.survival <= 1) || a.events < 0 ||
        a.censored < 0 || a.at_risk < a.events + a.censored || a.at_risk > n ||
        a.reserved != 0 || !std::isfinite(a.time))
      broken("vornak_km", "a step out of range");
    if (k == 0) continue;
    const vornak_km_step& b = steps[k - 1];
    if (a.group < b.group) broken("vornak_km", "groups out of order");
    if (a.group == b.group && (!(a.time > b.time) || a.survival > b.survival ||
                               a.at_risk != b.at_risk - b.events - b.censored))
      broken("vornak_km", "a curve out of order");
  }
}

// Adjusted p-values and the inflation factor of arbitrary p-values.
void summaries(Bytes& in) {
  static const double kPs[] = {0,     1,    0.5,  0.05, 0.05, 1e-300, 5e-324,
                               0.999, kNaN, kNaN, -0.0, 1.5,  -1e-9,  kInf};
  const size_t count = in.byte() % 12;
  std::vector<double> p(count);
  for (double& v : p) v = in.byte() < 200 ? from(in, kPs) : in.u16() / 65536.0;
  const int32_t method = in.byte() % 3;
  Guarded<double> out(count);
  const vornak_status s =
      vornak_p_adjust(count ? p.data() : nullptr, static_cast<int64_t>(count),
                      method, count ? out.data() : nullptr);
  if (!succeeded(s, "vornak_p_adjust")) {
    check_untouched(out, 0, "vornak_p_adjust");
  } else {
    check_untouched(out, count, "vornak_p_adjust");
    for (size_t i = 0; i < count; ++i) {
      if (std::isnan(p[i]) != std::isnan(out[i]) ||
          (!std::isnan(p[i]) &&
           !(out[i] >= p[i] * (1 - 1e-15) && out[i] <= 1)))  // m p / j
        broken("vornak_p_adjust", "an adjusted p out of place");
      for (size_t j = 0; j < count; ++j)
        if (p[i] < p[j] && out[i] > out[j])
          broken("vornak_p_adjust", "breaks the order of p");
    }
  }
  Guarded<double> lambda(1);
  if (succeeded(vornak_inflation(count ? p.data() : nullptr,
                                 static_cast<int64_t>(count), lambda.data()),
                "vornak_inflation")) {
    check_untouched(lambda, 1, "vornak_inflation");
    if (lambda[0] < 0) broken("vornak_inflation", "negative");
  } else {
    check_untouched(lambda, 0, "vornak_inflation");
  }
}

void run(const uint8_t* bytes, size_t size) {
  Bytes in(bytes, size);
  const uint8_t shape = in.byte();
  size_t length = static_cast<size_t>(decode_count(in));
  int64_t n = static_cast<int64_t>(length);
  if (shape >= 248) {  // sizes the library must refuse before reading
    static const int64_t kSizes[] = {
        0, -1, int64_t{INT32_MAX} + 1, INT64_MIN, INT64_MAX, -4096, 0, 0};
    n = kSizes[shape % 8];
    length = 1;
  }
  const std::vector<double> time = decode_times(in, length);
  std::vector<int32_t> status(length);
  for (int32_t& s : status) s = from(in, kStatus);
  const std::vector<double> x = decode_x(in, length);
  const bool as_float = in.byte() & 1;
  std::vector<float> xf(length);
  for (size_t i = 0; i < length; ++i) xf[i] = static_cast<float>(x[i]);

  vornak_options options;
  if (!succeeded(vornak_options_init(&options), "vornak_options_init"))
    broken("vornak_options_init", "failed");
  const uint8_t opt = in.byte();
  if (opt & 1) options.event = from(in, kStatus);
  if (opt & 2)
    options.missing = (opt & 4) ? VORNAK_MISSING_OMIT : in.byte() % 4 - 1;
  if (opt & 8) options.threads = in.byte() % 4 - 1;
  const uint8_t nulls = in.byte();
  const bool null_of[4] = {nulls == 1, nulls == 2, nulls == 3, nulls == 4};
  const vornak_dtype type = as_float ? VORNAK_FLOAT32 : VORNAK_FLOAT64;
  const void* xs = as_float ? static_cast<const void*>(xf.data()) : x.data();

  prepare(in, n, time, status, xs, type, options, null_of, opt);
  screen(in, n, length, time.data(), status.data(), options);
  km(in, n, length, time.data(), status.data(), options);
  summaries(in);
}

}  // namespace
}  // namespace vornak::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vornak::fuzz::run(data, size);
  return 0;
}
