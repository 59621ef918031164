/* Screening through the model library: one fit per column of a matrix.
 *
 * R's interrupt is polled from the library's progress callback (glue.c),
 * which the library calls on this thread between rounds of columns. Every
 * R allocation but the poll's own short-lived ones happens before the
 * library is called. */
#include <R.h>
#include <Rinternals.h>
#include <limits.h>
#include <math.h>
#include <string.h>

#include "glue.h"
#include "vornak_model.h"

/* A numeric column as the library reads it: double, integer or logical,
 * not a factor. */
static int numeric_column(SEXP v) {
  return (TYPEOF(v) == REALSXP || TYPEOF(v) == INTSXP || TYPEOF(v) == LGLSXP) &&
         !isFactor(v);
}

/* Column j of x (a matrix, or a list of columns) as n doubles, NA as NaN. */
static void gather(SEXP x, R_xlen_t n, R_xlen_t j, double *out) {
  const int list = TYPEOF(x) == VECSXP;
  SEXP v = list ? VECTOR_ELT(x, j) : x;
  const R_xlen_t base = list ? 0 : j * n;
  if (TYPEOF(v) == REALSXP) {
    memcpy(out, REAL(v) + base, (size_t)n * sizeof(double));
  } else {
    const int *in = TYPEOF(v) == INTSXP ? INTEGER(v) : LOGICAL(v);
    for (R_xlen_t i = 0; i < n; ++i)
      out[i] = in[base + i] == NA_INTEGER ? NAN : (double)in[base + i];
  }
}

/* The p a screen's row adjusts: the score test's where no estimate was
 * sought. */
static double row_p(const vornak_screen_row *r) {
  return r->fit.flags & VORNAK_FIT_SCORE_TEST_ONLY ? r->fit.score_test.p
                                                   : r->fit.p;
}

/* Columns screened per call of the library: the call's rows, and the
 * gathered copy of its columns where x is not a double matrix read in
 * place, stay within a fortieth of the input's size (or 1 MiB, at least
 * one column), so that the screen needs little memory beyond its input and
 * its result. */
static R_xlen_t block_columns(SEXP x, R_xlen_t n, R_xlen_t p, int direct) {
  const int list = TYPEOF(x) == VECSXP;
  const double bytes = list || TYPEOF(x) == REALSXP ? 8 : 4;
  double budget = (double)n * (double)p * bytes / 40;
  if (budget < 1 << 20) budget = 1 << 20;
  const double column =
      sizeof(vornak_screen_row) + (direct ? 0 : (double)n * sizeof(double));
  const double block = budget / column;
  return block < 1 ? 1 : block > (double)p ? p : (R_xlen_t)block;
}

/* The column of a named list called name. */
static double *column_named(SEXP columns, const char *name) {
  SEXP names = getAttrib(columns, R_NamesSymbol);
  for (R_xlen_t c = 0; c < XLENGTH(columns); ++c)
    if (strcmp(CHAR(STRING_ELT(names, c)), name) == 0)
      return REAL(VECTOR_ELT(columns, c));
  error("vk_screen: no column %s", name);
}

/*
 * time: double[n]; status: integer[n]; x: the n x p covariates, a double
 * matrix (read in place), an integer or logical matrix, or a list of p
 * numeric columns of length n (a data frame); event, omit as for vk_fit;
 * lam: the penalty of every fit; threads: 0 for every CPU it may run on;
 * no_fit: TRUE for the score test at beta 0 alone, no estimate; hook:
 * NULL, or an R function called with (done, total) at each poll, before the
 * interrupt check (for tests). Returns list(table = the rows' fields as
 * named columns of p values (glue.h), status = the columns' status names),
 * list(interrupted = TRUE), list(column = the 1-based column that is not
 * numeric), or a failure (glue.h).
 */
SEXP vk_screen(SEXP time, SEXP status, SEXP x, SEXP event, SEXP omit, SEXP lam,
               SEXP threads, SEXP no_fit, SEXP hook, SEXP strata) {
  if (strata != R_NilValue &&
      (TYPEOF(strata) != INTSXP || XLENGTH(strata) != XLENGTH(time)))
    error("vk_screen: strata must be NULL or integer codes, one per row");
  const int list = TYPEOF(x) == VECSXP;
  if (TYPEOF(time) != REALSXP || TYPEOF(status) != INTSXP ||
      XLENGTH(time) != XLENGTH(status) ||
      !(list || (isMatrix(x) && numeric_column(x) &&
                 (R_xlen_t)nrows(x) == XLENGTH(time))))
    error(
        "vk_screen: time must be double, status integer, and x a numeric "
        "matrix of as many rows or a list of columns");
  if (hook != R_NilValue && !isFunction(hook))
    error("vk_screen: hook must be NULL or a function");
  const R_xlen_t n = XLENGTH(time), p = list ? XLENGTH(x) : ncols(x);
  if (p < 1) error("vk_screen: x has no columns");
  if (p > INT_MAX) error("vk_screen: x has more than INT_MAX columns");
  for (R_xlen_t j = 0; list && j < p; ++j) {
    SEXP v = VECTOR_ELT(x, j);
    if (!numeric_column(v) || XLENGTH(v) != n || isMatrix(v)) {
      static const char *const keys[] = {"column"};
      SEXP out = PROTECT(vk_named_list(1, keys));
      SET_VECTOR_ELT(out, 0, ScalarReal((double)(j + 1)));
      UNPROTECT(1);
      return out;
    }
  }

  const vornak_record *record = vornak_screen_row_record();
  SEXP columns = PROTECT(vk_record_columns(record, p));
  SEXP statuses = PROTECT(allocVector(STRSXP, p));
  double *bonferroni = column_named(columns, "p_bonferroni");
  double *bh = column_named(columns, "p_bh");
  const int direct = !list && TYPEOF(x) == REALSXP;
  const R_xlen_t block = block_columns(x, n, p, direct);
  vornak_screen_row *rows =
      (vornak_screen_row *)R_alloc((size_t)block, sizeof(vornak_screen_row));
  double *buffer =
      direct ? NULL : (double *)R_alloc((size_t)(n * block), sizeof(double));
  /* Each column's p, for the adjustments over every block. */
  double *adjusted =
      block < p ? (double *)R_alloc((size_t)p, sizeof(double)) : NULL;

  vornak_options options = vk_options(event, omit);
  options.threads = asInteger(threads);
  options.no_fit = asLogical(no_fit) == TRUE;
  vk_poll_state state = {hook, 0, (double)p, 0, 0};

  /* Beyond the poll, no R API call while the library works; each block's
   * rows go into the result's columns once it has returned. */
  vornak_status st = VORNAK_OK;
  for (R_xlen_t j0 = 0; st == VORNAK_OK && !state.stopped && j0 < p;
       j0 += block) {
    const R_xlen_t count = p - j0 < block ? p - j0 : block;
    for (R_xlen_t j = 0; !direct && j < count; ++j)
      gather(x, n, j0 + j, buffer + j * n);
    state.offset = j0;
    st = vornak_screen_strata((int64_t)n, REAL(time), INTEGER(status),
                              direct ? REAL(x) + j0 * n : buffer,
                              VORNAK_FLOAT64, (int64_t)count, 1, (int64_t)n,
                              strata == R_NilValue ? NULL : INTEGER(strata),
                              &options, asReal(lam), vk_poll, &state, rows);
    if (st != VORNAK_OK || state.stopped) break;
    vk_record_set(record, rows, count, columns, j0);
    for (R_xlen_t j = 0; j < count; ++j) {
      SET_STRING_ELT(statuses, j0 + j,
                     mkChar(vornak_column_status_name(rows[j].status)));
      if (adjusted != NULL) adjusted[j0 + j] = row_p(&rows[j]);
    }
  }
  /* Blocks adjust p over their own columns: adjusted again over all. */
  if (adjusted != NULL && st == VORNAK_OK && !state.stopped) {
    st = vornak_p_adjust(adjusted, (int64_t)p, VORNAK_ADJUST_BONFERRONI,
                         bonferroni);
    if (st == VORNAK_OK)
      st = vornak_p_adjust(adjusted, (int64_t)p, VORNAK_ADJUST_BH, bh);
    for (R_xlen_t j = 0; st == VORNAK_OK && j < p; ++j) {
      if (ISNAN(bonferroni[j])) bonferroni[j] = NA_REAL;
      if (ISNAN(bh[j])) bh[j] = NA_REAL;
    }
  }

  if (state.stopped) {
    UNPROTECT(2);
    return vk_interrupted();
  }
  if (st != VORNAK_OK) {
    SEXP out = vk_failure(st);
    UNPROTECT(2);
    return out;
  }
  static const char *const keys[] = {"table", "status"};
  SEXP out = PROTECT(vk_named_list(2, keys));
  SET_VECTOR_ELT(out, 0, columns);
  SET_VECTOR_ELT(out, 1, statuses);
  UNPROTECT(3);
  return out;
}
