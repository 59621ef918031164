/* Screening through the model library: one fit per column of a matrix.
 * R's interrupt is polled from the library's progress callback, on the
 * calling thread, inside R_ToplevelExec so that no R error jumps over the
 * library's frames: an interrupt cancels the screen, and the R error
 * follows once the library has returned. */
#include <string.h>

#include <R.h>
#include <Rinternals.h>

#include "glue.h"
#include "vornak_model.h"

/* Columns of the screen matrix, in the order and under the names of the
 * command line's screen rows; see R/screen.R. */
static const char *const screen_columns[] = {
    "row", "lam", "coef", "exp_coef", "se", "z", "p", "lower95", "upper95",
    "exp_lower95", "exp_upper95", "loglik0", "loglik", "score_test",
    "score_test_p", "lr_test", "lr_test_p", "n", "events", "dropped",
    "groups", "x_mean", "score", "score0", "information", "direction",
    "calls"};
#define SCREEN_COLUMNS (int)(sizeof screen_columns / sizeof screen_columns[0])

static void check_interrupt(void *unused) {
  (void)unused;
  R_CheckUserInterrupt();
}

/* Nonzero, and so cancelled, once the user has interrupted. */
static int poll_interrupt(void *interrupted, int64_t done, int64_t total) {
  (void)done;
  (void)total;
  if (R_ToplevelExec(check_interrupt, NULL) == FALSE) *(int *)interrupted = 1;
  return *(int *)interrupted;
}

static void screen_row(const vornak_screen_row *r, double *out, R_xlen_t j,
                       R_xlen_t p) {
  const vornak_fit *f = &r->fit;
  const double v[SCREEN_COLUMNS] = {
      r->row >= 0 ? (double)(r->row + 1) : NA_REAL, f->lam, f->coef,
      f->exp_coef, f->se, f->z, f->p, f->lower95, f->upper95, f->exp_lower95,
      f->exp_upper95, f->loglik0, f->loglik, f->score_test.statistic,
      f->score_test.p, f->lr_test.statistic, f->lr_test.p, (double)f->n,
      (double)f->events, (double)f->dropped, (double)r->groups, r->x_mean,
      f->score, f->score0, f->information, (double)f->direction,
      (double)f->calls};
  for (int c = 0; c < SCREEN_COLUMNS; ++c) out[j + c * p] = v[c];
}

/*
 * time: double[n]; status: integer[n]; x: double n x p matrix (columns are
 * covariates); event, omit as for vk_fit; lam: the penalty of every fit;
 * threads: 0 for all hardware threads. Returns list(fits = p x K matrix,
 * status = the columns' status names) or a failure (see fit.c).
 */
SEXP vk_screen(SEXP time, SEXP status, SEXP x, SEXP event, SEXP omit,
               SEXP lam, SEXP threads) {
  if (TYPEOF(time) != REALSXP || TYPEOF(status) != INTSXP ||
      TYPEOF(x) != REALSXP || !isMatrix(x) || XLENGTH(time) != XLENGTH(status) ||
      (R_xlen_t)nrows(x) != XLENGTH(time))
    error("vk_screen: time and x (a matrix of as many rows) must be double, status integer");
  const R_xlen_t n = XLENGTH(time), p = ncols(x);

  SEXP fits = PROTECT(allocMatrix(REALSXP, (int)p, SCREEN_COLUMNS));
  SEXP dims = PROTECT(allocVector(VECSXP, 2));
  SEXP colnames = PROTECT(allocVector(STRSXP, SCREEN_COLUMNS));
  for (int c = 0; c < SCREEN_COLUMNS; ++c)
    SET_STRING_ELT(colnames, c, mkChar(screen_columns[c]));
  SET_VECTOR_ELT(dims, 1, colnames);
  setAttrib(fits, R_DimNamesSymbol, dims);
  SEXP statuses = PROTECT(allocVector(STRSXP, p));
  vornak_screen_row *rows =
      (vornak_screen_row *)R_alloc((size_t)(p > 0 ? p : 1), sizeof(vornak_screen_row));

  vornak_options options = vk_options(event, omit);
  options.threads = asInteger(threads);

  int interrupted = 0;
  const vornak_status st = vornak_screen(
      (int64_t)n, REAL(time), INTEGER(status), REAL(x), VORNAK_FLOAT64,
      (int64_t)p, 1, (int64_t)n, &options, asReal(lam), poll_interrupt,
      &interrupted, rows);
  if (interrupted) error("vornak_screen: interrupted by the user");
  if (st != VORNAK_OK) {
    SEXP out = vk_failure(st);
    UNPROTECT(4);
    return out;
  }
  for (R_xlen_t j = 0; j < p; ++j) {
    screen_row(&rows[j], REAL(fits), j, p);
    SET_STRING_ELT(statuses, j, mkChar(vornak_column_status_name(rows[j].status)));
  }
  SEXP out = PROTECT(allocVector(VECSXP, 2));
  SEXP names = PROTECT(allocVector(STRSXP, 2));
  SET_STRING_ELT(names, 0, mkChar("fits"));
  SET_STRING_ELT(names, 1, mkChar("status"));
  SET_VECTOR_ELT(out, 0, fits);
  SET_VECTOR_ELT(out, 1, statuses);
  setAttrib(out, R_NamesSymbol, names);
  UNPROTECT(6);
  return out;
}
