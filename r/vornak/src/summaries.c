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

/* NULL, or integer codes one per row, as a fit's strata. */
static const int32_t *strata_codes(SEXP strata, SEXP time, const char *caller) {
  if (strata == R_NilValue) return NULL;
  if (TYPEOF(strata) != INTSXP || XLENGTH(strata) != XLENGTH(time))
    error("%s: strata must be NULL or integer codes, one per row", caller);
  return INTEGER(strata);
}

/* time, risk: double[n]; status: integer[n], 1 an event, 0 censored;
 * strata: NULL or integer[n]. Returns coxph's seven concordance numbers,
 * or a failure (see glue.h). */
SEXP vk_concordance(SEXP time, SEXP status, SEXP risk, SEXP strata) {
  if (TYPEOF(time) != REALSXP || TYPEOF(risk) != REALSXP ||
      TYPEOF(status) != INTSXP || XLENGTH(time) != XLENGTH(risk) ||
      XLENGTH(time) != XLENGTH(status))
    error("vk_concordance: time and risk must be double, status integer");
  const int32_t *codes = strata_codes(strata, time, "vk_concordance");
  vornak_concordance_result c;
  const vornak_status st =
      vornak_concordance_strata((int64_t)XLENGTH(time), REAL(time),
                                INTEGER(status), REAL(risk), codes, NULL, &c);
  if (st != VORNAK_OK) return vk_failure(st);
  static const char *const names[] = {"concordant", "discordant", "tied.x",
                                      "tied.y",     "tied.xy",    "concordance",
                                      "std"};
  const double values[] = {c.concordant, c.discordant,  c.tied_x, c.tied_y,
                           c.tied_xy,    c.concordance, c.std_err};
  SEXP out = PROTECT(allocVector(REALSXP, 7));
  SEXP keys = PROTECT(allocVector(STRSXP, 7));
  for (int k = 0; k < 7; ++k) {
    REAL(out)[k] = values[k];
    SET_STRING_ELT(keys, k, mkChar(names[k]));
  }
  setAttrib(out, R_NamesSymbol, keys);
  UNPROTECT(2);
  return out;
}

/* p: double[m] (NA, as NaN, stays NA and is not counted); bh: TRUE for
 * Benjamini-Hochberg, FALSE for Bonferroni. */
SEXP vk_p_adjust(SEXP p, SEXP bh) {
  if (TYPEOF(p) != REALSXP) error("vk_p_adjust: p must be double");
  SEXP out = PROTECT(allocVector(REALSXP, XLENGTH(p)));
  const vornak_status status = vornak_p_adjust(
      REAL(p), (int64_t)XLENGTH(p),
      asLogical(bh) ? VORNAK_ADJUST_BH : VORNAK_ADJUST_BONFERRONI, REAL(out));
  if (status != VORNAK_OK) error("%s", vornak_errmsg());
  UNPROTECT(1);
  return out;
}

/* time, x: double[n]; status: integer[n], 1 an event, 0 censored; beta,
 * centre: the fit's. Returns list(expected, score), one per row, or a
 * failure (glue.h). */
SEXP vk_residuals(SEXP time, SEXP status, SEXP x, SEXP beta, SEXP centre,
                  SEXP strata) {
  if (TYPEOF(time) != REALSXP || TYPEOF(x) != REALSXP ||
      TYPEOF(status) != INTSXP || XLENGTH(time) != XLENGTH(x) ||
      XLENGTH(time) != XLENGTH(status))
    error("vk_residuals: time and x must be double, status integer");
  const int32_t *codes = strata_codes(strata, time, "vk_residuals");
  const R_xlen_t n = XLENGTH(time);
  SEXP expected = PROTECT(allocVector(REALSXP, n));
  SEXP score = PROTECT(allocVector(REALSXP, n));
  const vornak_status st = vornak_residuals_strata(
      (int64_t)n, REAL(time), INTEGER(status), REAL(x), codes, asReal(beta),
      asReal(centre), NULL, REAL(expected), REAL(score));
  if (st != VORNAK_OK) {
    UNPROTECT(2);
    return vk_failure(st);
  }
  static const char *const keys[] = {"expected", "score"};
  SEXP out = PROTECT(vk_named_list(2, keys));
  SET_VECTOR_ELT(out, 0, expected);
  SET_VECTOR_ELT(out, 1, score);
  UNPROTECT(3);
  return out;
}
