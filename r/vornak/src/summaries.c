/* The genomic-inflation factor of a screen's p-values, through the model
 * library (a screen's rows carry their adjusted p-values already). */
#include <R.h>
#include <Rinternals.h>

#include "glue.h"
#include "vornak_model.h"

/* p: double[m] (NA, as NaN, is left out). */
SEXP vk_inflation(SEXP p) {
  if (TYPEOF(p) != REALSXP) error("vk_inflation: p must be double");
  double lambda = 0;
  const vornak_status status =
      vornak_inflation(REAL(p), (int64_t)XLENGTH(p), &lambda);
  if (status != VORNAK_OK) error("%s", vornak_errmsg());
  return ScalarReal(lambda);
}
