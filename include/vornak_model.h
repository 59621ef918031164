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
 *     calcsx_ and calcsc_ of libVornak, on the centred covariate (below),
 *     so vornak_score() and the estimate carry the library's bits;
 *   - the estimate is a float32 value, defined by the float32 score alone
 *     (vornak_fit_at);
 *   - every other statistic (information, standard error, z, p, confidence
 *     limits, log partial likelihoods, score and likelihood-ratio tests) is a
 *     float64 host statistic, computed from the ordered, centred data in
 *     double precision. These are accurate, not bit-defined.
 *
 * Data preparation:
 *   - observations are ordered by time, stably, with events before censored
 *     observations at equal times;
 *   - the library receives the dense rank of each distinct time, not the
 *     time itself, so that times which differ only beyond float32 precision
 *     (epoch seconds, say) never merge into false ties; times are reported
 *     in the caller's units;
 *   - the covariate is centred at its mean (over the rows kept) before it is
 *     rounded to float32. The partial likelihood, and so the score, the
 *     estimate and every statistic, do not change when x is shifted; the
 *     centring keeps exp(beta * x) inside the float32 range.
 *
 * Errors: every function returns a vornak_status. On failure nothing is
 * written to the caller's outputs, no handle is left half-built, and
 * vornak_errmsg() gives a sentence naming the argument, the 0-based
 * observation index and the value. No C++ exception crosses this interface;
 * an allocation failure is VORNAK_E_MEMORY. VORNAK_NO_ESTIMATE is a result,
 * not a failure: the outputs are written and vornak_errmsg() holds the
 * warning (naming the direction) for the host to show.
 *
 * Threads: a prepared vornak_data is immutable. Any number of threads may
 * call vornak_score, vornak_fit_at, vornak_path and the accessors on one
 * handle at once; vornak_data_free must not run concurrently with any other
 * call on that handle. The error message is kept per thread.
 */
#ifndef VORNAK_MODEL_H
#define VORNAK_MODEL_H

#include <stddef.h>
#include <stdint.h>

#include "vornak.h"

#if defined(_WIN32) || defined(__CYGWIN__)
#  if defined(VORNAK_MODEL_BUILDING)
#    define VORNAK_MODEL_API __declspec(dllexport)
#  else
#    define VORNAK_MODEL_API
#  endif
#elif defined(__GNUC__)
#  define VORNAK_MODEL_API __attribute__((visibility("default")))
#else
#  define VORNAK_MODEL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes. 0 is success; VORNAK_NO_ESTIMATE is a result, not an error:
 * the fit's outputs are written (see vornak_fit). */
typedef enum vornak_status {
  VORNAK_OK = 0,
  VORNAK_NO_ESTIMATE = 1,   /* monotone likelihood: no finite estimate */
  VORNAK_E_ARGUMENT = 10,   /* null pointer, bad option, lam < 0, ... */
  VORNAK_E_SIZE = 11,       /* n = 0, n > INT32_MAX, or nothing left */
  VORNAK_E_TIME = 12,       /* a non-finite time */
  VORNAK_E_STATUS = 13,     /* a status other than 0, 1 or the event code */
  VORNAK_E_COVARIATE = 14,  /* a non-finite covariate, or beyond float32 */
  VORNAK_E_MISSING = 15,    /* a missing value under VORNAK_MISSING_FAIL */
  VORNAK_E_NO_EVENTS = 16,  /* no observation is an event */
  VORNAK_E_MEMORY = 17,     /* an allocation failed */
  VORNAK_E_INTERNAL = 18    /* a fault of the library; please report it */
} vornak_status;

/* Element type of a covariate array. */
typedef enum vornak_dtype { VORNAK_FLOAT64 = 0, VORNAK_FLOAT32 = 1 } vornak_dtype;

/* Missing values, chosen as R's na.action: fail at the first, or omit the
 * row. Missing is NaN in time or covariate, VORNAK_NA_STATUS in status. */
typedef enum vornak_missing {
  VORNAK_MISSING_FAIL = 0,
  VORNAK_MISSING_OMIT = 1
} vornak_missing;

#define VORNAK_NA_STATUS INT32_MIN

/* Preparation options; vornak_options_init() gives the defaults. */
typedef struct vornak_options {
  int32_t event;   /* status value that marks an event (default 1); the
                      values 0 and 1, where not the event code, mark
                      censoring; any other value is an error */
  int32_t missing; /* a vornak_missing (default VORNAK_MISSING_FAIL) */
  int32_t threads; /* for the fits on this data: 0 all hardware threads,
                      1 (default) the calling thread only; >= 0. For now
                      every fit runs on the calling thread alone */
} vornak_options;

/* Prepared data: ordered, validated, centred, group table built. Opaque. */
typedef struct vornak_data vornak_data;

/* Bits of vornak_fit.flags. */
#define VORNAK_FIT_NO_VARIATION 0x1u /* x constant: coef 0, statistics NaN */
#define VORNAK_FIT_MONOTONE 0x2u     /* no finite estimate; see direction */
#define VORNAK_FIT_ZERO 0x4u         /* lam >= |U(0)|: estimate exactly 0 */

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
 *   - at lam > 0, the fields marked "lam = 0 only".
 * The float64 statistics come from the ordered, centred data in double;
 * score_test uses the float64 U(0) (score0 is the float32 one). */
typedef struct vornak_fit {
  double lam;        /* the penalty weight fitted, as float32 */
  double coef;       /* the float32 estimate, exactly */
  double score;      /* the float32 penalised score at coef, exactly */
  double score0;     /* the float32 score U(0), exactly */
  double information; /* float64 observed information I(coef) */
  /* lam = 0 only: */
  double exp_coef, se, z, p;     /* se = 1/sqrt(I), z = coef/se, p two-sided */
  double lower95, upper95;       /* 95% confidence limits of coef */
  double exp_lower95, exp_upper95; /* and of exp(coef) */
  /* any lam: */
  double loglik0;    /* float64 log partial likelihood (Breslow) at 0 */
  double loglik;     /* and at coef (unpenalised) */
  vornak_test score_test; /* U(0)^2 / I(0) */
  vornak_test lr_test;    /* 2 (loglik - loglik0); lam = 0 only */
  int64_t n;         /* observations used */
  int64_t events;    /* events among them */
  int64_t dropped;   /* rows omitted for missing values */
  uint32_t flags;    /* VORNAK_FIT_* */
  int32_t direction; /* VORNAK_FIT_MONOTONE: +1 if the likelihood keeps
                        rising as coef -> +inf, -1 as coef -> -inf; else 0 */
  int32_t calls;     /* calcsc_ evaluations this fit used; U(0) is computed
                        once, by vornak_data_new, and not counted */
} vornak_fit;

/* The message of the last failing call on this thread ("" if none), or the
 * warning of the last VORNAK_NO_ESTIMATE; valid until the next such call on
 * this thread. */
VORNAK_MODEL_API const char *vornak_errmsg(void);

/* The 0-based observation index that the last failure on this thread names,
 * or -1 when it names none. */
VORNAK_MODEL_API int64_t vornak_errindex(void);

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
                                               const void *x,
                                               int32_t x_type,
                                               const vornak_options *options,
                                               vornak_data **out);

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

/* The mean the covariate was centred at. */
VORNAK_MODEL_API vornak_status vornak_data_x_mean(const vornak_data *data,
                                                  double *mean);

/* The library's float32 penalised score of the centred covariate at
 * (beta, lam >= 0 and finite), from one calcsc_ call: bit for bit the
 * routine's result. */
VORNAK_MODEL_API vornak_status vornak_score(const vornak_data *data,
                                            float beta, float lam,
                                            float *score);

/*
 * The L1-penalised estimate at lam (finite, >= 0, rounded to float32) and
 * its statistics.
 * The estimate: 0 when |U(0)| <= lam; otherwise, with s = sign(U(0)) and
 * g(t) = s * (the float32 penalised score at s * t), s * t for two adjacent
 * float32 values t1 < t2 with g(t1) > 0 >= g(t2): of the two, the one with
 * the smaller |g|, t2 on a tie (so an exact 0 is taken, the first of a run
 * of zeros). Where g crosses 0 more than once (float32 rounding near the
 * root), any crossing qualifies; the solver is deterministic. Found by
 * Newton steps on the float64 score and information to the float64 root,
 * then, from the float nearest it, Newton and Illinois steps on the float32
 * score inside a bracket, closed on adjacent floats.
 * Returns VORNAK_NO_ESTIMATE, with *fit written (coef and the statistics
 * that need it NaN, flags VORNAK_FIT_MONOTONE, direction set, the score test
 * defined), when there is no finite estimate: at lam = 0 when every event
 * has the largest (or smallest) covariate of its risk set, or at any lam
 * when g keeps its sign as far as exp(beta * x) stays inside float32.
 */
VORNAK_MODEL_API vornak_status vornak_fit_at(const vornak_data *data,
                                             double lam, vornak_fit *fit);

/* lambda_max = |U(0)| (float32), the smallest lam whose estimate is 0. */
VORNAK_MODEL_API vornak_status vornak_lambda_max(const vornak_data *data,
                                                 double *lambda_max);

/*
 * A lambda path: fits at lams[0..count-1], in the order given, each started
 * from the previous estimate. The warm start shortens only the float64
 * Newton steps, which converge to the same root to within ~1e-13; the
 * float32 search starts from the float nearest that root, so each fit is
 * the one vornak_fit_at gives unless the root lies that close to the
 * midpoint between two floats.
 *   lams   in   double[count], each >= 0
 *   fits   out  vornak_fit[count]
 * A fit without estimate on the path is no failure: every fit is written,
 * its flags say so, and the call returns VORNAK_NO_ESTIMATE with the first
 * such warning. On an error nothing is written.
 */
VORNAK_MODEL_API vornak_status vornak_path(const vornak_data *data,
                                           const double *lams, int64_t count,
                                           vornak_fit *fits);

#ifdef __cplusplus
}
#endif

#endif /* VORNAK_MODEL_H */
