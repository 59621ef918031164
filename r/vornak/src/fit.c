/* Fits and scores through the model library (R/cox.R, R/path.R and
 * R/score.R call them). Every R allocation happens before the prepared data
 * exists, and the handle is freed before anything can raise an R error, so
 * no library state outlives a .Call and an error never leaks a handle. The
 * fits go to an R_alloc buffer, which R reclaims after the call. */
#include <R.h>
#include <Rinternals.h>
#include <math.h>
#include <string.h>

#include "glue.h"
#include "vornak_model.h"

/*
 * time, x: double[n]; status: integer[n] (NA missing); event: the status
 * value of an event; omit: TRUE drops rows with a missing value, FALSE
 * fails at the first. lambdas: the penalties in order, or NULL for nlambda
 * values from lambda_max down to ratio * lambda_max, evenly on the log
 * scale; threads: as options.threads; hook: as for vk_screen. R's interrupt
 * is polled during each score evaluation (glue.c). Returns list(fits = matrix
 * of the fit's fields (glue.h), status = the fits' status names, dropped =
 * 1-based rows, x_mean, lambda_max, groups), list(interrupted = TRUE) or a
 * failure (glue.h).
 */
SEXP vk_fit(SEXP time, SEXP status, SEXP x, SEXP event, SEXP omit, SEXP lambdas,
            SEXP nlambda, SEXP ratio, SEXP threads, SEXP hook, SEXP strata) {
  if (strata != R_NilValue &&
      (TYPEOF(strata) != INTSXP || XLENGTH(strata) != XLENGTH(time)))
    error("vk_fit: strata must be NULL or integer codes, one per row");
  if (TYPEOF(time) != REALSXP || TYPEOF(x) != REALSXP ||
      TYPEOF(status) != INTSXP || XLENGTH(time) != XLENGTH(x) ||
      XLENGTH(time) != XLENGTH(status))
    error(
        "vk_fit: time and x must be double and status integer, of one length");
  const R_xlen_t n = XLENGTH(time);
  const int grid = isNull(lambdas);
  const R_xlen_t count = grid ? (R_xlen_t)asInteger(nlambda) : XLENGTH(lambdas);
  if (hook != R_NilValue && !isFunction(hook))
    error("vk_fit: hook must be NULL or a function");
  if (!grid && TYPEOF(lambdas) != REALSXP)
    error("vk_fit: lambdas must be double");
  if (count < 1 || count == NA_INTEGER)
    error("vk_fit: at least one lambda is needed");
  const double min_ratio = asReal(ratio);

  /* Everything R gives is allocated now, before the handle. */
  const vornak_record *record = vornak_fit_record();
  SEXP fits = PROTECT(vk_record_matrix(record, count));
  SEXP statuses = PROTECT(allocVector(STRSXP, count));
  SEXP notes = PROTECT(allocVector(STRSXP, count));
  SEXP dropped = PROTECT(allocVector(INTSXP, n));
  vornak_fit *buffer = (vornak_fit *)R_alloc((size_t)count, sizeof(vornak_fit));
  double *lams = (double *)R_alloc((size_t)count, sizeof(double));
  int64_t *rows = (int64_t *)R_alloc((size_t)(n > 0 ? n : 1), sizeof(int64_t));

  vornak_options options = vk_options(event, omit);
  options.threads = asInteger(threads);
  vk_poll_state state = {hook, 0, 0, 0, 0};

  /* No R API call from here until the handle is freed. */
  vornak_data *data = NULL;
  vornak_status st = vornak_data_new_strata_progress(
      (int64_t)n, REAL(time), INTEGER(status), REAL(x), VORNAK_FLOAT64,
      strata == R_NilValue ? NULL : INTEGER(strata), &options, vk_poll, &state,
      &data);
  char warning[1024] = "";
  double lambda_max = NA_REAL, x_mean = NA_REAL;
  int64_t groups = 0, ndropped = 0;
  if (st == VORNAK_OK) st = vornak_lambda_max(data, &lambda_max);
  if (st == VORNAK_OK) st = vornak_data_x_mean(data, &x_mean);
  if (st == VORNAK_OK)
    st = vornak_data_counts(data, NULL, NULL, &groups, &ndropped);
  if (st == VORNAK_OK) st = vornak_data_dropped(data, rows, (int64_t)n);
  if (st == VORNAK_OK) {
    for (R_xlen_t i = 0; i < count; ++i)
      lams[i] = grid ? (count == 1
                            ? lambda_max
                            : lambda_max * pow(min_ratio,
                                               (double)i / (double)(count - 1)))
                     : REAL(lambdas)[i];
    /* One fit is vornak_fit_at's, where a monotone likelihood is a result
     * with the fit written, not a failure. */
    st = count == 1
             ? vornak_fit_at_progress(data, lams[0], vk_poll, &state, buffer)
             : vornak_path_progress(data, lams, (int64_t)count, vk_poll, &state,
                                    buffer);
    if (st == VORNAK_NO_ESTIMATE) {
      /* The first fit without estimate: the library's sentence. */
      strncpy(warning, vornak_error_reason(), sizeof warning - 1);
      warning[sizeof warning - 1] = '\0';
      st = VORNAK_OK;
    }
  }
  vornak_data_free(data);
  if (state.stopped) {
    UNPROTECT(4);
    return vk_interrupted();
  }
  if (st != VORNAK_OK) {
    SEXP out = vk_failure(st);
    UNPROTECT(4);
    return out;
  }

  for (R_xlen_t i = 0; i < count; ++i) {
    vk_record_row(record, &buffer[i], fits, i);
    SET_STRING_ELT(statuses, i,
                   mkChar(vornak_fit_status_name(buffer[i].flags)));
    SET_STRING_ELT(notes, i, mkChar(vornak_fit_note(&buffer[i])));
  }
  for (int64_t i = 0; i < ndropped; ++i)
    INTEGER(dropped)[i] = (int)(rows[i] + 1);
  SEXP kept = PROTECT(xlengthgets(dropped, (R_xlen_t)ndropped));
  static const char *const keys[] = {"fits",       "status",  "note",
                                     "warning",    "dropped", "x_mean",
                                     "lambda_max", "groups"};
  SEXP out = PROTECT(vk_named_list(8, keys));
  SET_VECTOR_ELT(out, 0, fits);
  SET_VECTOR_ELT(out, 1, statuses);
  SET_VECTOR_ELT(out, 2, notes);
  SET_VECTOR_ELT(out, 3, mkString(warning));
  SET_VECTOR_ELT(out, 4, kept);
  SET_VECTOR_ELT(out, 5, ScalarReal(x_mean));
  SET_VECTOR_ELT(out, 6, ScalarReal(lambda_max));
  SET_VECTOR_ELT(out, 7, ScalarReal((double)groups));
  UNPROTECT(6);
  return out;
}

/*
 * The library's float32 penalised score of the centred covariate at each
 * beta (rounded to float32) and lam, or a failure.
 */
SEXP vk_score(SEXP time, SEXP status, SEXP x, SEXP event, SEXP omit, SEXP betas,
              SEXP lam) {
  if (TYPEOF(time) != REALSXP || TYPEOF(x) != REALSXP ||
      TYPEOF(status) != INTSXP || TYPEOF(betas) != REALSXP ||
      XLENGTH(time) != XLENGTH(x) || XLENGTH(time) != XLENGTH(status))
    error("vk_score: time, x and betas must be double and status integer");
  const R_xlen_t count = XLENGTH(betas);
  SEXP scores = PROTECT(allocVector(REALSXP, count));
  const vornak_options options = vk_options(event, omit);
  const float penalty = (float)asReal(lam);

  /* No R API call from here until the handle is freed. */
  vornak_data *data = NULL;
  vornak_status st =
      vornak_data_new((int64_t)XLENGTH(time), REAL(time), INTEGER(status),
                      REAL(x), VORNAK_FLOAT64, &options, &data);
  for (R_xlen_t i = 0; st == VORNAK_OK && i < count; ++i) {
    float score;
    st = vornak_score(data, (float)REAL(betas)[i], penalty, &score);
    REAL(scores)[i] = score;
  }
  vornak_data_free(data);
  if (st != VORNAK_OK) {
    SEXP out = vk_failure(st);
    UNPROTECT(1);
    return out;
  }
  UNPROTECT(1);
  return scores;
}
