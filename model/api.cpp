// The C interface: argument checks, handles, and no exception across it.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "error.h"
#include "evaluate.h"
#include "fit.h"
#include "pool.h"
#include "prepared.h"
#include "screen.h"
#include "split_score.h"
#include "validation.h"
#include "vornak_model.h"

// The handle behind the C interface. It owns both members, and pool stays null when one thread is
// to do the evaluations.
struct vornak_data {
  vornak_model::Prepared prepared;
  std::unique_ptr<vornak_model::Pool> pool;  // when evaluations are split
};

namespace vornak_model {
namespace {

// Returns a reference into the handle, valid only until vornak_data_free. The null check throws,
// so calls belong inside a guarded body.
const Prepared& prepared(const vornak_data* data) {
  if (!data) fail_argument(VORNAK_E_ARGUMENT, "data", "is a null pointer");
  return data->prepared;
}

// A template so that one check serves typed, void and output pointers; name is the argument the
// caller will see reported.
template <typename T>
void need(const T* pointer, const char* name) {
  if (!pointer) fail_argument(VORNAK_E_ARGUMENT, name, "is a null pointer");
}

// lam as the library takes it: a finite float32 >= 0. index: the element of
// lams, or -1 for lam.
float penalty(double lam, const char* name, int64_t index = -1) {
  // Written as a negation so that NaN fails too. The upper bound also stops infinity and has to be
  // tested before the cast, since converting a double beyond float32's range is undefined.
  if (!(lam >= 0) || lam > FLT_MAX)
    fail_value(VORNAK_E_ARGUMENT, name, index, lam,
               "the penalty weight must be finite and >= 0, and at most "
               "float32's largest value, 3.40282347e+38");
  return static_cast<float>(lam);
}

// The warning of a fit without estimate, as the accessors give it; lams[i]
// named on a path.
void warn(const std::string& warning, int64_t index) {
  // Recording instead of throwing lets the caller return a status with its results already
  // written. A negative index means a single fit and leaves the message without a prefix; index 2
  // puts "lams[2]: " in front while the reason stays the bare warning.
  if (index < 0) return record(Error{VORNAK_NO_ESTIMATE, warning});
  record(Error{VORNAK_NO_ESTIMATE,
               "lams[" + std::to_string(index) + "]: " + warning, index, "lams",
               std::numeric_limits<double>::quiet_NaN(), warning});
}

}  // namespace
}  // namespace vornak_model

using namespace vornak_model;

extern "C" {

// Returns string literals, so the caller must not free them. A code without a case falls through
// to the final return.
const char* vornak_strerror(int32_t status) {
  switch (status) {
    case VORNAK_OK:
      return "success";
    case VORNAK_NO_ESTIMATE:
      return "no finite estimate (monotone likelihood)";
    case VORNAK_E_ARGUMENT:
      return "bad argument";
    case VORNAK_E_SIZE:
      return "bad number of observations";
    case VORNAK_E_TIME:
      return "a time is not finite";
    case VORNAK_E_STATUS:
      return "a status is not an event or censoring code";
    case VORNAK_E_COVARIATE:
      return "a covariate is not finite or beyond float32";
    case VORNAK_E_MISSING:
      return "a missing value";
    case VORNAK_E_NO_EVENTS:
      return "no events";
    case VORNAK_E_MEMORY:
      return "out of memory";
    case VORNAK_E_INTERNAL:
      return "internal error";
    case VORNAK_E_CANCELLED:
      return "cancelled by the caller";
    case VORNAK_E_SPAN:
      return "x spans more than float32 can hold at this estimate: rescale "
             "it";
    case VORNAK_E_PRECISION:
      return "x's values are below float32's precision: rescale it";
  }
  return "unknown status";
}

const char* vornak_model_version(void) { return VORNAK_MODEL_VERSION; }

const char* vornak_errmsg(void) { return recorded().message; }

int64_t vornak_errindex(void) { return recorded().index; }

const char* vornak_error_argument(void) { return recorded().argument; }

// Rows count from 1, so index 4 reads as row 5, and the index -1 used for errors without an
// element reads as 0.
int64_t vornak_error_row(void) { return recorded().index + 1; }

double vornak_error_value(void) { return recorded().value; }

const char* vornak_error_reason(void) { return recorded().reason; }

// A null argument makes options_or_defaults supply the defaults, and the entry points that take
// options pass theirs through the same function.
vornak_status vornak_options_init(vornak_options* options) {
  return guarded([&] {
    need(options, "options");
    *options = options_or_defaults(nullptr);
    return VORNAK_OK;
  });
}

// The unstratified form: null strata is the only difference from the call it forwards to.
vornak_status vornak_data_new(int64_t n, const double* time,
                              const int32_t* status, const void* x,
                              int32_t x_type, const vornak_options* options,
                              vornak_data** out) {
  return vornak_data_new_strata(n, time, status, x, x_type, nullptr, options,
                                out);
}

vornak_status vornak_data_new_strata(int64_t n, const double* time,
                                     const int32_t* status, const void* x,
                                     int32_t x_type, const int32_t* strata,
                                     const vornak_options* options,
                                     vornak_data** out) {
  return guarded([&] {
    need(out, "out");
    const vornak_options o = options_or_defaults(options);
    // Held by a unique_ptr until release below, so an exception in any later step frees the
    // half-built handle and leaves *out unwritten.
    auto data = std::make_unique<vornak_data>();
    // The steps depend on each other: the covariate is prepared against this timeline, the number
    // of parts comes from the prepared groups, and planning needs both the prepared data and the
    // pool.
    const Timeline t = timeline(n, time, status, o, x, x_type, strata);
    Prepared& p = data->prepared;
    prepare_covariate(t, x, x_type, o, &p);
    // Threads only where a score evaluation is large enough to share, and
    // no more than its chunks.
    const unsigned parts =
        chunks_for(p.groups(), resolve_threads(o.threads), kMinChunkPairs);
    // A single part needs no pool, and the call below then receives a null pointer.
    if (parts > 1) data->pool = std::make_unique<Pool>(parts);
    plan_and_score0(p, data->pool.get());
    *out = data.release();
    return VORNAK_OK;
  });
}

// Null is accepted, as delete ignores it. Members are destroyed in reverse order, so the pool goes
// before the prepared data.
void vornak_data_free(vornak_data* data) { delete data; }

// The outputs are optional: a null one is skipped, so a caller can ask for just the counts it
// wants. Only data is required.
vornak_status vornak_data_counts(const vornak_data* data, int64_t* n,
                                 int64_t* events, int64_t* groups,
                                 int64_t* dropped) {
  return guarded([&] {
    const Prepared& p = prepared(data);
    if (n) *n = p.n;
    if (events) *events = p.events;
    if (groups) *groups = p.ngroup;
    if (dropped) *dropped = static_cast<int64_t>(p.dropped.size());
    return VORNAK_OK;
  });
}

vornak_status vornak_data_strata(const vornak_data* data, int64_t* strata,
                                 int64_t* without_events) {
  return guarded([&] {
    const Prepared& p = prepared(data);
    if (strata) *strata = p.strata;
    if (without_events) *without_events = p.strata_without_events;
    return VORNAK_OK;
  });
}

// Copies at most capacity entries and doesn't report a shortfall: with 5 dropped rows and capacity
// 2 the first 2 are written. The full number comes from vornak_data_counts.
vornak_status vornak_data_dropped(const vornak_data* data, int64_t* rows,
                                  int64_t capacity) {
  return guarded([&] {
    const Prepared& p = prepared(data);
    if (capacity < 0)
      fail(VORNAK_E_ARGUMENT,
           "capacity is " + std::to_string(capacity) + ": it must be >= 0");
    // With capacity 0 nothing is written, so rows may then be null.
    if (capacity > 0) need(rows, "rows");
    const int64_t count =
        std::min<int64_t>(capacity, static_cast<int64_t>(p.dropped.size()));
    for (int64_t i = 0; i < count; ++i) rows[i] = p.dropped[i];
    return VORNAK_OK;
  });
}

vornak_status vornak_data_x_mean(const vornak_data* data, double* mean) {
  return guarded([&] {
    const Prepared& p = prepared(data);
    need(mean, "mean");
    *mean = p.x_mean;
    return VORNAK_OK;
  });
}

vornak_status vornak_score(const vornak_data* data, float beta, float lam,
                           float* score) {
  return guarded([&] {
    const Prepared& p = prepared(data);
    need(score, "score");
    const float weight = penalty(lam, "lam");
    // One entry per group, as work space for evaluate; both are discarded on return.
    std::vector<float> s1(p.ngroup), s0(p.ngroup);
    // In x's units: the scaled covariate's score at s * beta, times s.
    const double s = p.x_scale;
    // Scaling keeps the products unchanged. With s = 4, beta 0.5 and weight 2, z_beta is 2 and
    // z_lam is 0.5, so z_lam * z_beta is 1, the same as weight * beta.
    const float z_beta = static_cast<float>(beta * s);
    const float z_lam = static_cast<float>(weight / s);
    const double value = evaluate(p, z_beta, z_lam, s1.data(), s0.data()) * s;
    // In tiny or huge units the score can leave float32's range, where its
    // rounding would underflow or overflow: refused rather than rounded.
    if (std::isfinite(value) && double(static_cast<float>(value)) != value)
      fail(VORNAK_E_PRECISION,
           "the score at beta " + show(beta) + " is about " + show(value) +
               " in x's units, beyond what a float32 holds; rescale x "
               "(multiply or divide it by a power of ten), or read the "
               "fit's score0, a double");
    *score = static_cast<float>(value);
    return VORNAK_OK;
  });
}

// score0 belongs to the scaled covariate, so multiplying by x_scale brings it into x's units, as
// vornak_score does with its own result. The sign is dropped, and the product is formed and
// returned in double.
vornak_status vornak_lambda_max(const vornak_data* data, double* lambda_max) {
  return guarded([&] {
    const Prepared& p = prepared(data);
    need(lambda_max, "lambda_max");
    *lambda_max = std::fabs(double(p.score0) * p.x_scale);
    return VORNAK_OK;
  });
}

vornak_status vornak_fit_at(const vornak_data* data, double lam,
                            vornak_fit* out) {
  return guarded([&] {
    const Prepared& p = prepared(data);
    need(out, "fit");
    std::string warning;
    const vornak_status status = fit(p, penalty(lam, "lam"), out, &warning);
    // The missing estimate arrives as a status with a warning text, not as an exception, so it is
    // recorded here for the error accessors. The -1 marks that there is no lams element to name.
    if (status != VORNAK_OK) warn(warning, -1);
    return status;
  });
}

// Fits each penalty in the order given. A penalty without a finite estimate doesn't stop the path,
// while any other failure abandons it with fits untouched.
vornak_status vornak_path(const vornak_data* data, const double* lams,
                          int64_t count, vornak_fit* fits) {
  return guarded([&] {
    const Prepared& p = prepared(data);
    if (count < 0)
      fail(VORNAK_E_ARGUMENT,
           "count is " + std::to_string(count) + ": it must be >= 0");
    // Returns before the pointer checks, so an empty path may pass null lams and fits.
    if (count == 0) return VORNAK_OK;
    need(lams, "lams");
    need(fits, "fits");
    // All penalties are validated before the first fit, so a bad last element is reported without
    // any fitting done.
    std::vector<float> weights(static_cast<std::size_t>(count));
    for (int64_t i = 0; i < count; ++i)
      weights[i] = penalty(lams[i], "lams", i);
    // Results collect here first, so a failure midway can't leave the caller's array partly
    // filled.
    std::vector<vornak_fit> done(static_cast<std::size_t>(count));
    vornak_status result = VORNAK_OK;
    std::string first_warning;
    int64_t first = -1;
    for (int64_t i = 0; i < count; ++i) {
      std::string warning;
      const vornak_status status = fit(p, weights[i], &done[i], &warning);
      // Statuses other than a missing estimate end the path. The throw carries the index, so the
      // caller learns which element failed.
      if (status != VORNAK_OK && status != VORNAK_NO_ESTIMATE)
        throw Error{
            status, "lams[" + std::to_string(i) + "]: " + warning, i,
            "lams", std::numeric_limits<double>::quiet_NaN(),      warning};
      // Only the first missing estimate is kept for the report. If lams[1] and lams[2] both lack
      // one, all fits are still returned and the recorded index is 1.
      if (status != VORNAK_OK && result == VORNAK_OK) {
        result = status;
        first_warning = warning;
        first = i;
      }
    }
    for (int64_t i = 0; i < count; ++i) fits[i] = done[i];
    // Recorded once the loop is over, so the report describes the path as a whole.
    if (result != VORNAK_OK) warn(first_warning, first);
    return result;
  });
}

// Forwards with null strata, as vornak_data_new does for a single covariate.
vornak_status vornak_screen(int64_t n, const double* time,
                            const int32_t* status, const void* x,
                            int32_t x_type, int64_t p, int64_t row_stride,
                            int64_t col_stride, const vornak_options* options,
                            double lam, vornak_progress progress, void* user,
                            vornak_screen_row* rows) {
  return vornak_screen_strata(n, time, status, x, x_type, p, row_stride,
                              col_stride, nullptr, options, lam, progress, user,
                              rows);
}

// Screens the p columns of one matrix against the same outcome. Time, status and strata are
// processed into a single timeline that serves all columns, and the results reach rows only if the
// whole screen succeeds.
vornak_status vornak_screen_strata(
    int64_t n, const double* time, const int32_t* status, const void* x,
    int32_t x_type, int64_t p, int64_t row_stride, int64_t col_stride,
    const int32_t* strata, const vornak_options* options, double lam,
    vornak_progress progress, void* user, vornak_screen_row* rows) {
  return guarded([&] {
    const vornak_options o = options_or_defaults(options);
    const float weight = penalty(lam, "lam");
    if (p < 1)
      fail(VORNAK_E_ARGUMENT, "p is " + std::to_string(p) +
                                  ": the matrix needs at least one column");
    need(x, "x");
    need(rows, "rows");
    // Checked here because the timeline call below gets a null x and a fixed type, so it never
    // sees the caller's x_type.
    if (x_type != VORNAK_FLOAT64 && x_type != VORNAK_FLOAT32)
      fail(VORNAK_E_ARGUMENT, "x_type is " + std::to_string(x_type) +
                                  ": use VORNAK_FLOAT64 or VORNAK_FLOAT32");
    // Zero strides pass; only negative ones are refused.
    if (row_stride < 0 || col_stride < 0)
      fail(VORNAK_E_ARGUMENT, "the strides of x are " +
                                  std::to_string(row_stride) + " (rows) and " +
                                  std::to_string(col_stride) +
                                  " (columns): they must be >= 0");
    // Built without a covariate, since no single column may decide which observations the shared
    // timeline holds.
    const Timeline t =
        timeline(n, time, status, o, nullptr, VORNAK_FLOAT64, strata);
    // Fewer threads than columns only help when one column's score
    // evaluations are large enough to share.
    const unsigned threads = resolve_threads(o.threads);
    // Asks whether one column's evaluation would split into more than one chunk at this thread
    // count.
    const bool share = chunks_for(t.groups(), threads, kMinChunkPairs) > 1;
    // With 8 threads and 3 columns the pool gets 3 when evaluations aren't shared and 8 when they
    // are. The minimum is taken in 64 bits, so a very large p isn't truncated before the
    // comparison, and the result can't exceed threads.
    Pool pool(share ? threads
                    : static_cast<unsigned>(std::min<int64_t>(threads, p)));
    const std::vector<vornak_screen_row> done =
        screen(t, Matrix{x, x_type, p, row_stride, col_stride}, o, weight, pool,
               progress, user);
    // Reached only when screen returns normally. The caller's array needs room for as many rows as
    // done holds.
    std::copy(done.begin(), done.end(), rows);
    return VORNAK_OK;
  });
}

// Names the outcome of a single column, whereas vornak_strerror describes the status of a whole
// call. Unlisted codes give "unknown", so the result is never null.
const char* vornak_column_status_name(int32_t status) {
  switch (status) {
    case VORNAK_COLUMN_OK:
      return "ok";
    case VORNAK_COLUMN_DROPPED:
      return "dropped";
    case VORNAK_COLUMN_NO_VARIATION:
      return "no_variation";
    case VORNAK_COLUMN_MONOTONE:
      return "monotone";
    case VORNAK_COLUMN_NON_FINITE:
      return "non_finite";
    case VORNAK_COLUMN_MISSING:
      return "missing";
    case VORNAK_COLUMN_NO_EVENTS:
      return "no_events";
    case VORNAK_COLUMN_SPAN:
      return "span";
    case VORNAK_COLUMN_PRECISION:
      return "precision";
  }
  return "unknown";
}

}  // extern "C"
