/*
 * VornakModel: one-covariate Cox models on top of the Vornak routines.
 *
 * The host layer that every Vornak host (command line, Python, R) shares:
 * it validates and orders raw survival data, holds it prepared, finds the
 * L1-penalised estimate with one solver, and computes the inference
 * statistics a Cox user reads.
 *
 * What is float32-exact and what is not:
 *   - every score, s0 and s1 comes from the exported routines initcx_,
 *     calcsx_ and calcsc_ of libVornak, on the centred and scaled covariate
 *     (below), so vornak_score() and the estimate carry the library's bits;
 *   - the estimate is a float32 value, defined by the float32 score alone
 *     (vornak_fit_at), and given only where the float64 likelihood agrees
 *     with it;
 *   - every other statistic (information, standard error, z, p, confidence
 *     limits, log partial likelihoods, score and likelihood-ratio tests) is a
 *     float64 host statistic, computed from the ordered, centred data in
 *     double precision. These are accurate, not bit-defined: they use the
 *     platform's exp, log and erfc. The information is
 *     I(coef) = sum over groups of d (S2/S0 - (S1/S0)^2), each risk set kept
 *     as a running weighted mean and sum of squared deviations with weights
 *     exp(coef x - m) rescaled as the running maximum m grows (where coef
 *     lies within 1e-4 / max|x - c| of the solver's last such pass, by
 *     Taylor's formula from that pass, to within 1e-12 of it; loglik
 *     likewise); se = 1/sqrt(I),
 *     the 95% limits coef -+ 1.959963984540054 se, and a test's p (1 df) is
 *     erfc(sqrt(statistic / 2)).
 *
 * Data preparation:
 *   - observations are ordered by time, stably, with events before censored
 *     observations at equal times;
 *   - the library receives the dense rank of each distinct time (modulo
 *     2^24), not the time itself, so that times which differ only beyond
 *     float32 precision (epoch seconds, say) never merge into false ties:
 *     the rank is exact below 2^24 distinct times, and initcx_ compares
 *     neighbours only, so no false tie arises above it either; times are
 *     reported in the caller's units;
 *   - rows before the first event time are at risk of no event: they enter
 *     no sum and change no result (they still count in n);
 *   - the covariate is centred at c, its mean over the rows at risk (from
 *     the first event time on; summed in time order, in double), and scaled
 *     by s, a power of two: the library receives z = (x - c) / s, computed
 *     in double and rounded to float32. s is 1 when the largest |x - c| at
 *     risk lies in [2^-16, 2^16), else the power of two that brings it into
 *     [1, 2). The partial likelihood, and so the estimate and every
 *     statistic, do not change when x is shifted; the centring keeps
 *     exp(beta * x) inside the float32 range wherever the estimate can be
 *     represented, and the scale keeps tiny or huge units inside float32's
 *     precision. Dividing by a power of two changes no bit of any product,
 *     exponential or sum that stays in float32's normal range, so for
 *     covariates that need no scale s = 1 and nothing changes;
 *   - the float32 score in x's units is U(beta) = s * U_z(s * beta) at
 *     penalty lam / s, where U_z is calcsc_'s score of z (both exact
 *     multiplications by a power of two while in float32's normal range);
 *     every float32 score a fit reports (score0, score) is that value,
 *     exactly, in double.
 *
 * Errors: every function returns a vornak_status. On failure nothing is
 * written to the caller's outputs, no handle is left half-built, and
 * vornak_errmsg() gives a sentence naming the argument, the 0-based
 * observation index and the value. No C++ exception crosses this interface;
 * an allocation failure is VORNAK_E_MEMORY. VORNAK_NO_ESTIMATE is a result,
 * not a failure: the outputs are written and vornak_errmsg() holds the
 * warning (naming the direction) for the host to show.
 *
 * Threads: options.threads threads share each score evaluation of a large
 * data set (calcsc_ on chunks of groups of about equal risk-set sizes, the
 * score then recomposed in calcsc_'s float32 order), with the same bits as
 * one call; small data runs on the calling thread. A prepared vornak_data
 * is immutable. Any number of threads may call vornak_score, vornak_fit_at,
 * vornak_path and the accessors on one handle at once; vornak_data_free
 * must not run concurrently with any other call on that handle. The error
 * message is kept per thread. Handles survive fork(): a child process
 * starts threads of its own when it first needs them.
 *
 * Worker threads are started on first need and kept parked between calls
 * (using no CPU there) for the next call to reuse; a call takes no more of
 * them than its own thread count, and the process keeps as many as its
 * largest call has used. They, and the calling thread of one call at a
 * time, keep the storage of their last screen (see vornak_screen). A call
 * that finds them busy with another (on another host thread, or from a
 * screen's progress callback) runs on threads of its own, stopped when the
 * call ends (a handle's when the handle is freed). The library is never
 * unloaded while they live: on Linux it is linked nodelete, on Windows it
 * pins itself when it first starts them.
 */
#ifndef VORNAK_MODEL_H
#define VORNAK_MODEL_H

#include <stddef.h>
#include <stdint.h>

#include "vornak.h"

#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(VORNAK_MODEL_BUILDING)
#define VORNAK_MODEL_API __declspec(dllexport)
#else
#define VORNAK_MODEL_API
#endif
#elif defined(__GNUC__)
#define VORNAK_MODEL_API __attribute__((visibility("default")))
#else
#define VORNAK_MODEL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes. 0 is success; VORNAK_NO_ESTIMATE is a result, not an error:
 * the fit's outputs are written (see vornak_fit). */
typedef enum vornak_status {
  VORNAK_OK = 0,
  VORNAK_NO_ESTIMATE = 1,  /* monotone likelihood: no finite estimate */
  VORNAK_E_ARGUMENT = 10,  /* null pointer, bad option, lam < 0, ... */
  VORNAK_E_SIZE = 11,      /* n = 0, n > INT32_MAX, or nothing left */
  VORNAK_E_TIME = 12,      /* a non-finite time */
  VORNAK_E_STATUS = 13,    /* a status other than 0, 1 or the event code */
  VORNAK_E_COVARIATE = 14, /* a non-finite covariate, or beyond float32 */
  VORNAK_E_MISSING = 15,   /* a missing value under VORNAK_MISSING_FAIL */
  VORNAK_E_NO_EVENTS = 16, /* no observation is an event */
  VORNAK_E_MEMORY = 17,    /* an allocation failed */
  VORNAK_E_INTERNAL = 18,  /* a fault of the library; please report it */
  VORNAK_E_CANCELLED = 19, /* the caller's progress callback stopped it */
  VORNAK_E_SPAN = 20,      /* x spans more than float32 can hold at the
                              estimate: exp(beta x) over the rows at risk
                              leaves float32's range near the root */
  VORNAK_E_PRECISION = 21  /* x's units put the estimate beyond float32, or
                              x's variation below float32's precision: the
                              float32 root would not be the likelihood's */
} vornak_status;

/* Element type of a covariate array. */
typedef enum vornak_dtype {
  VORNAK_FLOAT64 = 0,
  VORNAK_FLOAT32 = 1
} vornak_dtype;

/* Missing values, chosen as R's na.action: fail at the first, or omit the
 * row. Missing is NaN in time or covariate, VORNAK_NA_STATUS in status. A
 * row omitted for its covariate alone still has its time and status checked. */
typedef enum vornak_missing {
  VORNAK_MISSING_FAIL = 0,
  VORNAK_MISSING_OMIT = 1
} vornak_missing;

#define VORNAK_NA_STATUS INT32_MIN

/* A missing stratum code (see vornak_data_new_strata). */
#define VORNAK_NA_STRATUM INT32_MIN

/* Preparation options; vornak_options_init() gives the defaults. */
typedef struct vornak_options {
  int32_t event;   /* status value that marks an event (default 1); the
                      values 0 and 1, where not the event code, mark
                      censoring; any other value is an error */
  int32_t missing; /* a vornak_missing (default VORNAK_MISSING_FAIL) */
  int32_t threads; /* for the fits on this data: 0 every CPU this
                      process may run on (its affinity), 1 (default) the
                      calling thread only, N at most N; 0 .. 65536. Never
                      more threads than those CPUs, nor than the work can
                      use. Each score evaluation of a large data set is
                      shared among them, with the bits of one calcsc_ call.
                      The worker threads are kept parked between calls and
                      reused (see Threads above) */
  int32_t no_fit;  /* screens only (vornak_data_new ignores it): 0
                      (default) fits every column; 1 gives the score test
                      at beta 0 alone, with no estimate: one calcsc_ call
                      and one pass of the float64 statistics per column
                      (see VORNAK_FIT_SCORE_TEST_ONLY) */
} vornak_options;

/* Prepared data: ordered, validated, centred, group table built. Opaque. */
typedef struct vornak_data vornak_data;

/* Bits of vornak_fit.flags. */
#define VORNAK_FIT_NO_VARIATION \
  0x1u                           /* x equal at risk: coef 0, statistics NaN */
#define VORNAK_FIT_MONOTONE 0x2u /* no finite estimate; see direction */
#define VORNAK_FIT_ZERO 0x4u     /* lam >= |U(0)|: estimate exactly 0 */
#define VORNAK_FIT_SCORE_TEST_ONLY 0x8u /* no estimate sought (no_fit) */

/* A test statistic with one degree of freedom and its chi-square p. */
typedef struct vornak_test {
  double statistic;
  double df;
  double p;
} vornak_test;

/* One fit at one lam. Fields not defined are NaN:
 *   - with VORNAK_FIT_MONOTONE, everything that needs coef (coef, score,
 *     information, the Wald statistics, loglik, lr_test); score0, loglik0
 *     and score_test stay defined;
 *   - with VORNAK_FIT_NO_VARIATION, every statistic but loglik0 and loglik
 *     (equal): coef is 0, score and score0 are U(0);
 *   - at lam > 0, the fields marked "lam = 0 only";
 *   - with VORNAK_FIT_SCORE_TEST_ONLY, everything but lam, score0, loglik0,
 *     score_test and the counts (calls is 0): the fields the record tables
 *     mark VORNAK_FIELD_NEEDS_ESTIMATE; with VORNAK_FIT_NO_VARIATION
 *     beside it, the score test too.
 * The float64 statistics come from the ordered, centred data in double;
 * score_test uses the float64 U(0) (score0 is the float32 one). */
typedef struct vornak_fit {
  double lam;         /* the penalty weight fitted, as float32 */
  double coef;        /* the float32 estimate, exactly */
  double score;       /* the float32 penalised score at coef, exactly */
  double score0;      /* the float32 score U(0), exactly */
  double information; /* float64 observed information I(coef) */
  /* lam = 0 only: */
  double exp_coef, se, z, p; /* se = 1/sqrt(I), z = coef/se, p two-sided */
  double lower95, upper95;   /* 95% confidence limits of coef */
  double exp_lower95, exp_upper95; /* and of exp(coef) */
  /* any lam: */
  double loglik0;         /* float64 log partial likelihood (Breslow) at 0 */
  double loglik;          /* and at coef (unpenalised) */
  vornak_test score_test; /* U(0)^2 / I(0) */
  vornak_test lr_test;    /* 2 (loglik - loglik0); lam = 0 only */
  int64_t n;              /* observations used */
  int64_t events;         /* events among them */
  int64_t dropped;        /* rows omitted for missing values */
  uint32_t flags;         /* VORNAK_FIT_* */
  int32_t direction;      /* VORNAK_FIT_MONOTONE: +1 if the likelihood keeps
                             rising as coef -> +inf, -1 as coef -> -inf; else 0 */
  int32_t calls;          /* calcsc_ evaluations this fit used; U(0) is computed
                             once, by vornak_data_new, and not counted */
  int32_t strata;         /* strata among the rows used (1 unstratified),
                             those without an event included */
} vornak_fit;

/* ---- What each result record holds, for hosts that show or map it ----
 *
 * A record (vornak_fit, vornak_screen_row, vornak_km_step) is described by
 * a table of its fields, in the order hosts show them (as columns, JSON
 * members or attributes): a name, the field's type, its byte offset from
 * the start of the record and a sentence saying what it means. A member of
 * a nested vornak_test is named "test.member" ("score_test.statistic").
 * Every byte of a record that is not padding belongs to one field. */

/* Types of a field, and how hosts show them. */
typedef enum vornak_field_type {
  VORNAK_FIELD_FLOAT32 = 0,    /* double holding a float32 value exactly: shown
                                  with the 9 digits that read back */
  VORNAK_FIELD_FLOAT64 = 1,    /* double: shown with every digit (17) */
  VORNAK_FIELD_INT64 = 2,      /* int64_t */
  VORNAK_FIELD_INT32 = 3,      /* int32_t */
  VORNAK_FIELD_FIT_STATUS = 4, /* uint32_t VORNAK_FIT_* bits, shown as
                                  vornak_fit_status_name() of them */
  VORNAK_FIELD_COLUMN_STATUS = 5, /* int32_t vornak_column_status, shown as
                                     vornak_column_status_name() of it */
  VORNAK_FIELD_ROW = 6 /* int64_t 1-based input row, 0 (shown as missing)
                          for none */
} vornak_field_type;

/* Flags of a field: VORNAK_FIELD_NEEDS_ESTIMATE marks one that only an
 * estimate defines; a score-test screen's rows leave it NaN (calls and
 * direction 0). */
#define VORNAK_FIELD_NEEDS_ESTIMATE 0x1u

typedef struct vornak_field {
  const char *name;
  int32_t type; /* a vornak_field_type */
  int32_t size; /* bytes */
  int64_t offset;
  const char *doc;
  uint32_t flags; /* VORNAK_FIELD_* bits */
} vornak_field;

typedef struct vornak_record {
  const char *name; /* the C type, "vornak_fit" */
  int64_t size;     /* sizeof the record */
  int64_t count;    /* fields */
  const vornak_field *fields;
} vornak_record;

/* The tables of vornak_fit, vornak_screen_row and vornak_km_step; static,
 * never NULL. */
VORNAK_MODEL_API const vornak_record *vornak_fit_record(void);
VORNAK_MODEL_API const vornak_record *vornak_screen_row_record(void);
VORNAK_MODEL_API const vornak_record *vornak_km_step_record(void);

/* The name of a fit's status from its flags: "monotone", "no_variation" or
 * "ok". */
VORNAK_MODEL_API const char *vornak_fit_status_name(uint32_t flags);

/* The name of a status code (a vornak_status): "ok", "no_estimate",
 * "argument", "size", "time", "status", "covariate", "missing",
 * "no_events", "memory", "internal", "cancelled", "span", "precision";
 * "unknown" for any other
 * value. */
VORNAK_MODEL_API const char *vornak_status_name(int32_t status);

/* The message of the last failing call on this thread ("" if none), or the
 * warning of the last VORNAK_NO_ESTIMATE; valid until the next such call on
 * this thread. */
VORNAK_MODEL_API const char *vornak_errmsg(void);

/* The 0-based observation index that the last failure on this thread names,
 * or -1 when it names none. */
VORNAK_MODEL_API int64_t vornak_errindex(void);

/* The parts of the last failure (or warning) on this thread, for hosts that
 * word their own messages; valid as vornak_errmsg() is.
 *   argument  the argument it names: "time", "status", "x", "group", "n",
 *             "lam", "lams", "event" (options.event: a status coded 1/2
 *             where 2 is not the event code), "options.missing", "p",
 *             "method", ...; "" when it names none
 *   row       the 1-based row of the input (for lams and p, the 1-based
 *             element)
 *             it names, 0 for none: vornak_errindex() + 1
 *   value     the value at fault; NaN for none, and for a missing value
 *   reason    what is wrong, without the argument, row and value ("times
 *             must be finite"; for a missing value "missing"); the whole
 *             message when the failure names no argument */
VORNAK_MODEL_API const char *vornak_error_argument(void);
VORNAK_MODEL_API int64_t vornak_error_row(void);
VORNAK_MODEL_API double vornak_error_value(void);
VORNAK_MODEL_API const char *vornak_error_reason(void);

/* The sentence every host shows beside a fit without an estimate or
 * without variation: "no finite estimate: the likelihood keeps rising as
 * coef goes to +infinity" (or -infinity), "the covariate does not vary:
 * coef 0, no statistics"; "" for any other fit. */
VORNAK_MODEL_API const char *vornak_fit_note(const vornak_fit *fit);

/* A fixed sentence for a status code (a vornak_status; any other value
 * gives "unknown status"). */
VORNAK_MODEL_API const char *vornak_strerror(int32_t status);

/* "1.0.0": the version of this library. */
VORNAK_MODEL_API const char *vornak_model_version(void);

/* Fills *options with the defaults. */
VORNAK_MODEL_API vornak_status vornak_options_init(vornak_options *options);

/*
 * Prepares one data set.
 *   n        in   number of observations, 1 .. INT32_MAX
 *   time     in   double[n], finite (NaN is missing)
 *   status   in   int32[n], 0/1 or the event code (VORNAK_NA_STATUS missing)
 *   x        in   double[n] or float[n] as x_type says, finite and within
 *                 the float32 range (NaN is missing)
 *   x_type   in   VORNAK_FLOAT64 or VORNAK_FLOAT32 (a vornak_dtype, passed
 *                 as int32_t so that any value a host passes is checked)
 *   options  in   or NULL for the defaults
 *   out      out  the handle; set only on VORNAK_OK
 */
VORNAK_MODEL_API vornak_status vornak_data_new(int64_t n, const double *time,
                                               const int32_t *status,
                                               const void *x, int32_t x_type,
                                               const vornak_options *options,
                                               vornak_data **out);

/*
 * Prepares one stratified data set: as vornak_data_new, each row also in
 * the stratum strata[i].
 *   strata   in   int32[n] stratum codes (VORNAK_NA_STRATUM missing), or
 *                 NULL for one stratum. Strata are taken in ascending code
 *                 order; hosts map text or factor levels to codes in their
 *                 sorted order. A missing code is a missing value, omitted
 *                 or an error as options->missing says.
 * Each stratum keeps its own baseline hazard: its rows are ordered and
 * grouped on their own, and its risk sets end at its last row. The float32
 * score is defined bit for bit: calcsc_ is called once per stratum at
 * penalty 0 (on the stratum's rows alone), the strata's scores are summed in
 * float32 in stratum order, and then lam * sign(beta) is subtracted once,
 * as calcsc_ subtracts it. A stratum without an event contributes nothing
 * (its rows count in n). The float64 statistics are sums over the strata.
 * With one stratum, everything equals vornak_data_new's bit for bit.
 */
VORNAK_MODEL_API vornak_status
vornak_data_new_strata(int64_t n, const double *time, const int32_t *status,
                       const void *x, int32_t x_type, const int32_t *strata,
                       const vornak_options *options, vornak_data **out);

/* Strata of the prepared data: among the rows used, and those of them with
 * no event. Any pointer may be NULL. */
VORNAK_MODEL_API vornak_status vornak_data_strata(const vornak_data *data,
                                                  int64_t *strata,
                                                  int64_t *without_events);

/* Frees a handle; NULL is fine. */
VORNAK_MODEL_API void vornak_data_free(vornak_data *data);

/* Sizes of the prepared data: observations used, events, groups (distinct
 * event times) and rows dropped for missing values. Any pointer may be
 * NULL. */
VORNAK_MODEL_API vornak_status vornak_data_counts(const vornak_data *data,
                                                  int64_t *n, int64_t *events,
                                                  int64_t *groups,
                                                  int64_t *dropped);

/* The 0-based input indices of the dropped rows, ascending.
 *   rows   out  int64[capacity]; the first min(capacity, dropped) are
 *               written; may be NULL when capacity is 0 */
VORNAK_MODEL_API vornak_status vornak_data_dropped(const vornak_data *data,
                                                   int64_t *rows,
                                                   int64_t capacity);

/* The centre c of the covariate: its mean over the rows at risk (rows
 * before the first event time left out). */
VORNAK_MODEL_API vornak_status vornak_data_x_mean(const vornak_data *data,
                                                  double *mean);

/* The library's float32 penalised score of the centred covariate at
 * (beta, lam >= 0 and finite), from one calcsc_ call: bit for bit the
 * routine's result. For a scaled covariate (s != 1, see the data
 * preparation above) it is s * calcsc_(z, s * beta, lam / s), exactly:
 * VORNAK_E_PRECISION where that product lies beyond float32 (x in tiny or
 * huge units). */
VORNAK_MODEL_API vornak_status vornak_score(const vornak_data *data, float beta,
                                            float lam, float *score);

/*
 * The L1-penalised estimate at lam (finite, >= 0, rounded to float32) and
 * its statistics.
 * The estimate is defined on the scaled covariate z = (x - c) / s (see the
 * data preparation above). It is 0 when |U_z(0)| <= lam / s; otherwise,
 * with q = sign(U_z(0)) and g(t) = q * (calcsc_'s float32 penalised score
 * of z at beta q * t and penalty lam / s rounded to float32), it is
 * q * t / s for two adjacent float32 values t1 < t2 with
 * g(t1) > 0 >= g(t2), both finite: of the two, the one with the smaller
 * |g|, t2 on a tie (so an exact 0 is taken, the first of a run of zeros).
 * For s = 1 this is the root of the float32 score of x - c itself. Where g
 * crosses 0 more than once (float32 rounding near the root), any crossing
 * qualifies; the solver is deterministic. Found by steps on a third-order
 * model of the float64 score (from its information and the information's
 * first two derivatives, one pass of the data per step) to the float64
 * root, then, from the float nearest it, Newton and Illinois steps on the
 * float32 score inside a bracket, closed on adjacent floats.
 * The estimate is given (VORNAK_OK) only where the float64 likelihood
 * agrees: |U64(coef) - lam sign(coef)| <= 0.05 sqrt(I64(coef)), with U64
 * and I64 its float64 score and information (for an estimate of 0,
 * |U64(0)| - lam <= 0.05 sqrt(I64(0))): the float64 root lies within 0.05
 * standard errors of the estimate, so every statistic reported belongs to
 * it.
 * Returns VORNAK_NO_ESTIMATE, with *fit written (coef and the statistics
 * that need it NaN, flags VORNAK_FIT_MONOTONE, direction set, the score test
 * defined), when there is no finite estimate: at lam = 0 when every event
 * has the largest (or smallest) covariate of its risk set (compared in
 * double), the float64 likelihood rising without end in that direction.
 * Fails, writing nothing, with VORNAK_E_SPAN when near the root
 * exp(beta * x) over the rows at risk leaves float32's range (an outlier
 * at risk, a sentinel value), so that the float32 score has no root there;
 * and with VORNAK_E_PRECISION when the root is no normal float32 in x's
 * units (x in tiny or huge units) or the float32 root disagrees with the
 * float64 likelihood otherwise. Their messages say what to change in x.
 */
VORNAK_MODEL_API vornak_status vornak_fit_at(const vornak_data *data,
                                             double lam, vornak_fit *fit);

/* lambda_max = |U(0)| (the float32 score in x's units, see above), the
 * smallest lam whose estimate is 0. */
VORNAK_MODEL_API vornak_status vornak_lambda_max(const vornak_data *data,
                                                 double *lambda_max);

/*
 * A lambda path: fits at lams[0..count-1], in the order given, each the fit
 * vornak_fit_at gives, bit for bit.
 *   lams   in   double[count], each >= 0
 *   fits   out  vornak_fit[count]
 * A fit without estimate on the path is no failure: every fit is written,
 * its flags say so, and the call returns VORNAK_NO_ESTIMATE with the first
 * such warning. On an error nothing is written; a fit failing with
 * VORNAK_E_SPAN or VORNAK_E_PRECISION fails the call, its message naming
 * its lam.
 */
VORNAK_MODEL_API vornak_status vornak_path(const vornak_data *data,
                                           const double *lams, int64_t count,
                                           vornak_fit *fits);

/*
 * Screening: one fit for each of p covariates on one time and status.
 *
 * The rows, their order and the event-time table are built once; each
 * column is then prepared as vornak_data_new would prepare it alone
 * (missing values, checks, centring at its own mean) and fitted at lam as
 * vornak_fit_at fits it, so row j equals, bit for bit, the fit of column j
 * by itself. A column that cannot be fitted gets a status of its own and
 * never stops the others. Results do not depend on the thread count. The
 * rows carry the Wald p-values adjusted for the p tests (Bonferroni and
 * Benjamini-Hochberg, in float64).
 */

/* Status of one column. */
typedef enum vornak_column_status {
  VORNAK_COLUMN_OK = 0,           /* fitted */
  VORNAK_COLUMN_DROPPED = 1,      /* fitted without fit.dropped rows that
                                     have a missing value (omit) */
  VORNAK_COLUMN_NO_VARIATION = 2, /* constant: coef 0, statistics NaN */
  VORNAK_COLUMN_MONOTONE = 3,     /* no finite estimate; fit.direction */
  VORNAK_COLUMN_NON_FINITE = 4,   /* the value at `row` is not finite or
                                     beyond float32 (row 0: the column's
                                     sums overflow float32) */
  VORNAK_COLUMN_MISSING = 5,      /* a missing value at `row` (fail) */
  VORNAK_COLUMN_NO_EVENTS = 6,    /* no event is left once the rows
                                     missing this covariate are omitted */
  VORNAK_COLUMN_SPAN = 7,         /* the fit fails with VORNAK_E_SPAN */
  VORNAK_COLUMN_PRECISION = 8     /* the fit fails with VORNAK_E_PRECISION */
} vornak_column_status;

/* One row of a screen. For the statuses from VORNAK_COLUMN_NON_FINITE on,
 * fit.lam is set, every other double (x_mean too) is NaN, the tests' df 1,
 * and the integers but row and status are 0.
 * In a score-test screen (options->no_fit = 1) every fitted row has
 * VORNAK_FIT_SCORE_TEST_ONLY in fit.flags and only the fields that flag
 * leaves defined; its status is never VORNAK_COLUMN_MONOTONE (no estimate
 * is sought), and the adjusted p-values adjust fit.score_test.p. Each
 * defined field has the bits of the full screen's row. */
typedef struct vornak_screen_row {
  vornak_fit fit;      /* the fit of this column alone */
  double x_mean;       /* the mean it was centred at (vornak_data_x_mean) */
  int64_t groups;      /* distinct event times of its rows */
  int64_t row;         /* the 1-based input row the status names, or 0 */
  int32_t status;      /* a vornak_column_status */
  double p_bonferroni; /* fit.p (a score-test screen: fit.score_test.p) */
  double p_bh;         /* adjusted over the screen's p columns as
                          vornak_p_adjust adjusts them: a NaN p stays NaN
                          and is not counted among the tests */
} vornak_screen_row;

/* Called on the thread that called vornak_screen, between the blocks of
 * columns that thread fits (a block is up to eight columns: after its first
 * block, then about ten times a second while the work lasts, and once at the
 * end), with the columns done so far and p; the other threads keep working
 * meanwhile. A nonzero return stops the screen: it returns
 * VORNAK_E_CANCELLED and writes nothing. */
typedef int (*vornak_progress)(void *user, int64_t done, int64_t total);

/*
 * Screens the p columns of x.
 *   n, time, status  as for vornak_data_new; a bad time or status, or a
 *                    missing one under VORNAK_MISSING_FAIL, fails the call
 *   x        in   the n x p matrix, double or float as x_type says: element
 *                 (i, j), 0-based, at x[i * row_stride + j * col_stride]
 *                 (column-major with leading dimension ld: 1, ld; row-major:
 *                 p, 1); strides in elements, >= 0
 *   p        in   number of columns, >= 1
 *   options  in   or NULL for the defaults; options->threads threads work
 *                 through the columns (0: every available CPU);
 *                 options->no_fit = 1 gives each column's score test alone
 *   lam      in   the penalty weight of every fit, finite, >= 0
 *   progress in   or NULL; user is passed to it
 *   rows     out  vornak_screen_row[p]; written only on VORNAK_OK
 * Memory beyond the inputs: O(n) for the shared table and for each thread
 * (a block of up to eight prepared columns, fewer where n is large, gathered
 * there from x), O(p) for the rows; the matrix is never copied. A thread's
 * storage is kept for its next screen (see Threads above), up to 65,536
 * rows' worth: a screen of taller columns leaves none behind.
 */
VORNAK_MODEL_API vornak_status
vornak_screen(int64_t n, const double *time, const int32_t *status,
              const void *x, int32_t x_type, int64_t p, int64_t row_stride,
              int64_t col_stride, const vornak_options *options, double lam,
              vornak_progress progress, void *user, vornak_screen_row *rows);

/*
 * vornak_data_new, vornak_fit_at and vornak_path with a progress callback,
 * so that a long preparation (its score at 0) or fit can be cancelled. progress
 * is called on the calling thread at the start of each score evaluation and, on
 * a large data set, between rounds of chunks of its groups (about 10^9 risk-set
 * pairs each), with the score evaluations done so far and 0. A nonzero return
 * stops the fit: the call returns VORNAK_E_CANCELLED and writes nothing.
 * Otherwise the results are bit for bit those of the calls without; progress
 * NULL is those calls.
 */
VORNAK_MODEL_API vornak_status vornak_data_new_progress(
    int64_t n, const double *time, const int32_t *status, const void *x,
    int32_t x_type, const vornak_options *options, vornak_progress progress,
    void *user, vornak_data **out);
/* And vornak_data_new_strata so. */
VORNAK_MODEL_API vornak_status vornak_data_new_strata_progress(
    int64_t n, const double *time, const int32_t *status, const void *x,
    int32_t x_type, const int32_t *strata, const vornak_options *options,
    vornak_progress progress, void *user, vornak_data **out);
VORNAK_MODEL_API vornak_status vornak_fit_at_progress(const vornak_data *data,
                                                      double lam,
                                                      vornak_progress progress,
                                                      void *user,
                                                      vornak_fit *fit);
VORNAK_MODEL_API vornak_status
vornak_path_progress(const vornak_data *data, const double *lams, int64_t count,
                     vornak_progress progress, void *user, vornak_fit *fits);

/* vornak_screen stratified: strata as for vornak_data_new_strata, one code
 * per row (NULL: one stratum); each column is fitted as
 * vornak_data_new_strata would prepare it alone. A missing stratum code
 * fails the call or omits the row, as a missing time does. */
VORNAK_MODEL_API vornak_status vornak_screen_strata(
    int64_t n, const double *time, const int32_t *status, const void *x,
    int32_t x_type, int64_t p, int64_t row_stride, int64_t col_stride,
    const int32_t *strata, const vornak_options *options, double lam,
    vornak_progress progress, void *user, vornak_screen_row *rows);

/* "ok", "dropped", "no_variation", "monotone", "non_finite", "missing",
 * "no_events", "span", "precision", or "unknown" for another value. */
VORNAK_MODEL_API const char *vornak_column_status_name(int32_t status);

#ifdef __cplusplus
}
#endif

/* ---- Summaries for plots and screens: adjusted p-values, inflation,
 * Kaplan-Meier curves. Float64 host statistics, like the fit's. They hold
 * no state: any number of threads may call them at once. ---- */

#ifdef __cplusplus
extern "C" {
#endif

/* Methods of vornak_p_adjust. */
typedef enum vornak_adjust {
  VORNAK_ADJUST_BONFERRONI = 0, /* min(1, m p) */
  VORNAK_ADJUST_BH = 1          /* Benjamini-Hochberg step-up (FDR) */
} vornak_adjust;

/*
 * Adjusted p-values for multiple testing, in float64.
 *   p       in   double[count], each in [0, 1] or NaN
 *   count   in   >= 0
 *   method  in   a vornak_adjust
 *   out     out  double[count]; may be p itself
 * A NaN p (a covariate whose test is undefined) is missing: its adjusted
 * value is NaN and it does not count among the m tests. Bonferroni gives
 * min(1, m p); Benjamini-Hochberg gives, for the p of rank i among the m in
 * ascending order, min(1, min over ranks j >= i of m p_(j) / j), so equal
 * p-values get equal adjusted values.
 */
VORNAK_MODEL_API vornak_status vornak_p_adjust(const double *p, int64_t count,
                                               int32_t method, double *out);

/*
 * The genomic-inflation factor lambda_GC of a set of p-values:
 * median(chi-square(1 df) upper quantile of p) / 0.4549364231195724, the
 * median of the chi-square(1) distribution. About 1 when the tests follow
 * their null distribution; above 1 when they are inflated.
 *   p       in   double[count], each in [0, 1] or NaN (NaN is left out)
 *   lambda  out  NaN when no p is left
 * The median of an even number of values is the mean of the middle two.
 */
VORNAK_MODEL_API vornak_status vornak_inflation(const double *p, int64_t count,
                                                double *lambda);

/* Harrell's concordance of a risk score with right-censored times. Pair
 * counts are doubles (exact to 2^53). */
typedef struct vornak_concordance_result {
  double concordant;  /* comparable pairs, the shorter time of higher risk */
  double discordant;  /* comparable pairs, the shorter time of lower risk */
  double tied_x;      /* comparable pairs of equal risk */
  double tied_y;      /* events at one time, of unequal risk (not compared) */
  double tied_xy;     /* events at one time, of equal risk (not compared) */
  double concordance; /* (concordant + tied_x / 2) / comparable pairs */
  double std_err;     /* infinitesimal-jackknife standard error of it */
} vornak_concordance_result;

/*
 * The concordance C of risk (a linear predictor, higher meaning shorter
 * survival) with time and status. A pair is comparable when its shorter
 * time is an event; a censored time equal to an event's counts as the
 * longer. Events at one time are not compared.
 *   n, time, status, options  as for vornak_km (options: event, missing)
 *   risk      in   double[n], finite (NaN is missing)
 *   out       out  written on VORNAK_OK
 * O(n log n) time, O(n) memory.
 */
VORNAK_MODEL_API vornak_status vornak_concordance(
    int64_t n, const double *time, const int32_t *status, const double *risk,
    const vornak_options *options, vornak_concordance_result *out);

/* vornak_concordance stratified, as a stratified fit's: strata as for
 * vornak_data_new_strata, one code per row (NULL: one stratum;
 * VORNAK_NA_STRATUM missing). Only pairs within a stratum are compared;
 * their counts pool into one C, and its standard error is that pooled C's. */
VORNAK_MODEL_API vornak_status vornak_concordance_strata(
    int64_t n, const double *time, const int32_t *status, const double *risk,
    const int32_t *strata, const vornak_options *options,
    vornak_concordance_result *out);

/*
 * What a fitted one-covariate model gives each observation through the
 * Breslow estimate of its baseline hazard, in float64:
 *   expected  out  double[n]: exp(beta (x - centre)) H(t), the events the
 *                  fit expects of the row by its time (H the baseline
 *                  cumulative hazard: the sum over event times s <= t of
 *                  d(s) / S0(s)); the martingale residual is the event
 *                  indicator less it
 *   score     out  double[n]: the score residual, the row's term of U(beta)
 *                  with its share of every risk set it is in
 *   n, time, status, options  as for vornak_km (options: event, missing);
 *   x  the covariate (NaN missing); beta the coefficient; centre where x
 *   is centred (the expected events do not depend on it)
 * A row left out for a missing value gets NaN. Written only on VORNAK_OK.
 */
VORNAK_MODEL_API vornak_status vornak_residuals(
    int64_t n, const double *time, const int32_t *status, const double *x,
    double beta, double centre, const vornak_options *options, double *expected,
    double *score);

/* vornak_residuals of a stratified fit: strata as for
 * vornak_data_new_strata, one code per row (NULL: one stratum;
 * VORNAK_NA_STRATUM missing); each stratum has its own risk sets and
 * baseline hazard, as the fit's likelihood has. */
VORNAK_MODEL_API vornak_status vornak_residuals_strata(
    int64_t n, const double *time, const int32_t *status, const double *x,
    const int32_t *strata, double beta, double centre,
    const vornak_options *options, double *expected, double *score);

/* One step of a Kaplan-Meier curve: a distinct time in one group. */
typedef struct vornak_km_step {
  double time;      /* in the caller's units */
  double survival;  /* S(t), the estimate just after time */
  double std_err;   /* Greenwood standard error of S(t); NaN once S is 0 */
  int64_t at_risk;  /* observations with time >= this time */
  int64_t events;   /* events at this time */
  int64_t censored; /* censored at this time (at risk here, gone after) */
  int32_t group;    /* the group's label */
  int32_t reserved; /* 0 */
} vornak_km_step;

/*
 * Kaplan-Meier estimates of the survival function, one curve per group.
 *   n         in   number of observations, 1 .. INT32_MAX
 *   time      in   double[n], finite (NaN is missing); any order
 *   status    in   int32[n], coded as for vornak_data_new (options->event;
 *                  VORNAK_NA_STATUS missing)
 *   group     in   int32[n] group labels (INT32_MIN missing), or NULL for
 *                  one curve with label 0
 *   options   in   or NULL for the defaults; event and missing are used
 *   steps     out  vornak_km_step[capacity]: every distinct time of each
 *                  group, censored-only times included, groups in ascending
 *                  label order, times ascending within a group
 *   capacity  in   capacity >= n always suffices
 *   count     out  the steps written
 * A group with no event is a flat curve at 1. Missing values follow
 * options->missing; omitted rows are in no curve.
 */
VORNAK_MODEL_API vornak_status vornak_km(int64_t n, const double *time,
                                         const int32_t *status,
                                         const int32_t *group,
                                         const vornak_options *options,
                                         vornak_km_step *steps,
                                         int64_t capacity, int64_t *count);

#ifdef __cplusplus
}
#endif

#endif /* VORNAK_MODEL_H */
