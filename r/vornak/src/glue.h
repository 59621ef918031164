/* .Call entry points over the VornakModel C API. */
#ifndef VORNAK_R_GLUE_H
#define VORNAK_R_GLUE_H

#include <Rinternals.h>

SEXP vk_fit(SEXP time, SEXP status, SEXP x, SEXP event, SEXP omit,
            SEXP lambdas, SEXP nlambda, SEXP ratio);
SEXP vk_score(SEXP time, SEXP status, SEXP x, SEXP event, SEXP omit,
              SEXP betas, SEXP lam);

#endif
