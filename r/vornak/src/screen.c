/* Screening through the model library: one fit per column of a matrix.
 *
 * R's interrupt is polled from the library's progress callback, which the
 * library calls on this thread between rounds of columns. The poll runs
 * inside R_ToplevelExec, so that the jump of an interrupt (or of an error
 * in the hook) ends at that boundary and never crosses the library's C++
 * frames; the callback then cancels the screen, and R raises the interrupt
 * once the library has returned (R/screen.R). Every R allocation but the
 * poll's own short-lived ones happens before the library is called. */
#include <R.h>
#include <Rinternals.h>

#include "glue.h"
#include "vornak_model.h"

/* The columns of the fits matrix, in order: a fit's fields under the
 * command line's names, p followed by its adjusted values (R/library.R
 * puts x and status first). */
static const char *const screen_columns[] = {"row",
                                             "lam",
                                             "coef",
                                             "exp_coef",
                                             "se",
                                             "z",
                                             "p",
                                             "p_bonferroni",
                                             "p_bh",
                                             "lower95",
                                             "upper95",
                                             "exp_lower95",
                                             "exp_upper95",
                                             "loglik0",
                                             "loglik",
                                             "score_test.statistic",
                                             "score_test.df",
                                             "score_test.p",
                                             "lr_test.statistic",
                                             "lr_test.df",
                                             "lr_test.p",
                                             "n",
                                             "events",
                                             "dropped",
                                             "groups",
                                             "x_mean",
                                             "score",
                                             "score0",
                                             "information",
                                             "direction",
                                             "calls"};
#define SCREEN_COLUMNS (int)(sizeof screen_columns / sizeof screen_columns[0])

typedef struct poll_state {
  SEXP hook; /* R function(done, total) called first, or R_NilValue */
  double done, total;
  int stopped; /* set once an interrupt (or an error in the hook) came */
} poll_state;

static void poll_body(void *data) {
  poll_state *s = (poll_state *)data;
  if (s->hook != R_NilValue) {
    SEXP done = PROTECT(ScalarReal(s->done));
    SEXP total = PROTECT(ScalarReal(s->total));
    SEXP call = PROTECT(lang3(s->hook, done, total));
    eval(call, R_BaseEnv);
    UNPROTECT(3);
  }
  R_CheckUserInterrupt();
}

/* The library's progress callback: nonzero, and so cancelled, once the
 * poll has been interrupted. */
static int poll(void *user, int64_t done, int64_t total) {
  poll_state *s = (poll_state *)user;
  s->done = (double)done;
  s->total = (double)total;
  if (!s->stopped && !R_ToplevelExec(poll_body, s)) s->stopped = 1;
  return s->stopped;
}

static void screen_row(const vornak_screen_row *r, double *out, R_xlen_t j,
                       R_xlen_t p) {
  const vornak_fit *f = &r->fit;
  const double v[SCREEN_COLUMNS] = {
      r->row >= 0 ? (double)(r->row + 1) : NA_REAL,
      f->lam,
      f->coef,
      f->exp_coef,
      f->se,
      f->z,
      f->p,
      r->p_bonferroni,
      r->p_bh,
      f->lower95,
      f->upper95,
      f->exp_lower95,
      f->exp_upper95,
      f->loglik0,
      f->loglik,
      f->score_test.statistic,
      f->score_test.df,
      f->score_test.p,
      f->lr_test.statistic,
      f->lr_test.df,
      f->lr_test.p,
      (double)f->n,
      (double)f->events,
      (double)f->dropped,
      (double)r->groups,
      r->x_mean,
      f->score,
      f->score0,
      f->information,
      (double)f->direction,
      (double)f->calls};
  for (int c = 0; c < SCREEN_COLUMNS; ++c) out[j + c * p] = v[c];
}

/*
 * time: double[n]; status: integer[n]; x: double n x p matrix (columns are
 * covariates); event, omit as for vk_fit; lam: the penalty of every fit;
 * threads: 0 for all hardware threads; hook: NULL, or an R function called
 * with (done, total) at each poll, before the interrupt check (for tests).
 * Returns list(fits = p x K matrix, status = the columns' status names),
 * list(interrupted = TRUE), or a failure (see fit.c). Rows are 1-based.
 */
SEXP vk_screen(SEXP time, SEXP status, SEXP x, SEXP event, SEXP omit, SEXP lam,
               SEXP threads, SEXP hook) {
  if (TYPEOF(time) != REALSXP || TYPEOF(status) != INTSXP ||
      TYPEOF(x) != REALSXP || !isMatrix(x) ||
      XLENGTH(time) != XLENGTH(status) || (R_xlen_t)nrows(x) != XLENGTH(time))
    error(
        "vk_screen: time and x (a matrix of as many rows) must be double, "
        "status integer");
  if (hook != R_NilValue && !isFunction(hook))
    error("vk_screen: hook must be NULL or a function");
  const R_xlen_t n = XLENGTH(time), p = ncols(x);
  if (p < 1) error("vk_screen: x has no columns");

  SEXP fits = PROTECT(vk_named_columns((int)p, SCREEN_COLUMNS, screen_columns));
  SEXP statuses = PROTECT(allocVector(STRSXP, p));
  vornak_screen_row *rows =
      (vornak_screen_row *)R_alloc((size_t)p, sizeof(vornak_screen_row));

  vornak_options options = vk_options(event, omit);
  options.threads = asInteger(threads);
  poll_state state = {hook, 0, 0, 0};

  /* Beyond the poll, no R API call until the library returns. */
  const vornak_status st = vornak_screen(
      (int64_t)n, REAL(time), INTEGER(status), REAL(x), VORNAK_FLOAT64,
      (int64_t)p, 1, (int64_t)n, &options, asReal(lam), poll, &state, rows);

  if (state.stopped) {
    static const char *const keys[] = {"interrupted"};
    SEXP out = PROTECT(vk_named_list(1, keys));
    SET_VECTOR_ELT(out, 0, ScalarLogical(TRUE));
    UNPROTECT(3);
    return out;
  }
  if (st != VORNAK_OK) {
    SEXP out = vk_failure(st);
    UNPROTECT(2);
    return out;
  }
  for (R_xlen_t j = 0; j < p; ++j) {
    screen_row(&rows[j], REAL(fits), j, p);
    SET_STRING_ELT(statuses, j,
                   mkChar(vornak_column_status_name(rows[j].status)));
  }
  static const char *const keys[] = {"fits", "status"};
  SEXP out = PROTECT(vk_named_list(2, keys));
  SET_VECTOR_ELT(out, 0, fits);
  SET_VECTOR_ELT(out, 1, statuses);
  UNPROTECT(3);
  return out;
}
