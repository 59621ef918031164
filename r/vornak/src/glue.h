/* .Call entry points over the VornakModel C API, and the glue they share
 * (glue.c). */
#ifndef VORNAK_R_GLUE_H
#define VORNAK_R_GLUE_H

#include <Rinternals.h>

#include "vornak_model.h"

SEXP vk_fit(SEXP time, SEXP status, SEXP x, SEXP event, SEXP omit, SEXP lambdas,
            SEXP nlambda, SEXP ratio, SEXP threads, SEXP hook, SEXP strata);
SEXP vk_screen(SEXP time, SEXP status, SEXP x, SEXP event, SEXP omit, SEXP lam,
               SEXP threads, SEXP no_fit, SEXP hook, SEXP strata);
SEXP vk_score(SEXP time, SEXP status, SEXP x, SEXP event, SEXP omit, SEXP betas,
              SEXP lam);
SEXP vk_inflation(SEXP p);
SEXP vk_fit_flags(void);
SEXP vk_field_names(SEXP which);
SEXP vk_concordance(SEXP time, SEXP status, SEXP risk, SEXP strata);
SEXP vk_p_adjust(SEXP p, SEXP bh);
SEXP vk_residuals(SEXP time, SEXP status, SEXP x, SEXP beta, SEXP centre,
                  SEXP strata);

/* The preparation options: the status value of an event, and TRUE to omit
 * rows with a missing value (else fail at the first). */
vornak_options vk_options(SEXP event, SEXP omit);

/* R's interrupt, polled from the library's progress callback vk_poll on
 * R's thread; hook is an R function(done, total) called first (for tests),
 * or R_NilValue. total is fixed by the caller, done is offset + the
 * library's count. */
typedef struct vk_poll_state {
  SEXP hook;
  double done, total;
  R_xlen_t offset; /* what earlier calls did (a screen's earlier blocks) */
  int stopped;     /* set once an interrupt (or an error in the hook) came */
} vk_poll_state;

/* A vornak_progress: nonzero, and so cancelled, once interrupted. */
int vk_poll(void *user, int64_t done, int64_t total);

/* list(interrupted = TRUE), what a call returns when it was. */
SEXP vk_interrupted(void);

/* A list of count elements, named keys, all NULL. */
SEXP vk_named_list(int count, const char *const *keys);

/* A failure of the model library as list(status, name, message, argument,
 * row, value, reason): the code, its name, the library's sentence, and the
 * parts R words its own from (the 1-based row, 0 for none). */
SEXP vk_failure(vornak_status status);

/* A double matrix of `rows` records, one column per field of r that is a
 * number (a column status is not), named as R names them: the library's
 * names, "lambda" for the penalty weight and "flags" for a fit's status
 * bits. Rows are 1-based (NA for none). */
SEXP vk_record_matrix(const vornak_record *r, R_xlen_t rows);

/* Writes one record as row `row` of such a matrix. */
void vk_record_row(const vornak_record *r, const void *record, SEXP matrix,
                   R_xlen_t row);

/* The same fields as a named list of columns of `rows` values each, a
 * table's columns built without a matrix between: integer for the fields
 * that count (rows, sizes, codes), double for the others. */
SEXP vk_record_columns(const vornak_record *r, R_xlen_t rows);

/* Writes `count` consecutive records as rows row, row + 1, ... of such
 * columns: NaN (a statistic not defined) and a row of none as NA. */
void vk_record_set(const vornak_record *r, const void *records, R_xlen_t count,
                   SEXP columns, R_xlen_t row);

#endif
