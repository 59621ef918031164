/* .Call entry points over the VornakModel C API. */
#ifndef VORNAK_R_GLUE_H
#define VORNAK_R_GLUE_H

#include <Rinternals.h>

#include "vornak_model.h"

SEXP vk_fit(SEXP time, SEXP status, SEXP x, SEXP event, SEXP omit, SEXP lambdas,
            SEXP nlambda, SEXP ratio, SEXP threads);
SEXP vk_screen(SEXP time, SEXP status, SEXP x, SEXP event, SEXP omit, SEXP lam,
               SEXP threads, SEXP hook);
SEXP vk_score(SEXP time, SEXP status, SEXP x, SEXP event, SEXP omit, SEXP betas,
              SEXP lam);
SEXP vk_inflation(SEXP p);
SEXP vk_concordance(SEXP time, SEXP status, SEXP risk);
SEXP vk_p_adjust(SEXP p, SEXP bh);

/* The preparation options: the status value of an event, and TRUE to omit
 * rows with a missing value (else fail at the first). */
vornak_options vk_options(SEXP event, SEXP omit);

/* A double matrix of rows x columns, its columns named. */
SEXP vk_named_columns(int rows, int columns, const char *const *names);

/* A list of count elements, named keys, all NULL. */
SEXP vk_named_list(int count, const char *const *keys);

/* A failure of the model library as list(status, index, message). */
SEXP vk_failure(vornak_status status);

#endif
