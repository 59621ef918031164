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

/*
 * time: double[n]; status: integer[n]; x: double n x p matrix (columns are
 * covariates); event, omit as for vk_fit; lam: the penalty of every fit;
 * threads: 0 for all hardware threads; hook: NULL, or an R function called
 * with (done, total) at each poll, before the interrupt check (for tests).
 * Returns list(fits = p x K matrix of the row's fields (glue.h), status =
 * the columns' status names), list(interrupted = TRUE), or a failure
 * (glue.h).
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

  const vornak_record *record = vornak_screen_row_record();
  SEXP fits = PROTECT(vk_record_matrix(record, p));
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
    vk_record_row(record, &rows[j], fits, j);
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
