/* Adjusted p-values and the inflation factor through the model library. */
#include <R.h>
#include <Rinternals.h>

#include "glue.h"
#include "vornak_model.h"

static void check_p(SEXP p, const char *caller) {
  if (TYPEOF(p) != REALSXP) error("%s: p must be double", caller);
}

/* p: double[m] (NA, as NaN, is missing); method: 0 Bonferroni, 1 BH. */
SEXP vk_p_adjust(SEXP p, SEXP method) {
  check_p(p, "vk_p_adjust");
  SEXP out = PROTECT(allocVector(REALSXP, XLENGTH(p)));
  const vornak_status status = vornak_p_adjust(
      REAL(p), (int64_t)XLENGTH(p), (int32_t)asInteger(method), REAL(out));
  UNPROTECT(1);
  if (status != VORNAK_OK) error("%s", vornak_errmsg());
  return out;
}

SEXP vk_inflation(SEXP p) {
  check_p(p, "vk_inflation");
  double lambda = 0;
  const vornak_status status =
      vornak_inflation(REAL(p), (int64_t)XLENGTH(p), &lambda);
  if (status != VORNAK_OK) error("%s", vornak_errmsg());
  return ScalarReal(lambda);
}
