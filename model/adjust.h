// Multiple-testing summaries of a set of p-values: Bonferroni and
// Benjamini-Hochberg adjustment, and the genomic-inflation factor.
#ifndef VORNAK_MODEL_ADJUST_H
#define VORNAK_MODEL_ADJUST_H

#include <cstdint>

namespace vornak_model {

// Adjusted p-values as vornak_p_adjust gives them (out may be p); throws
// Error for a p outside [0, 1] or a bad method.
void p_adjust(const double* p, int64_t count, int32_t method, double* out);

// The standard normal quantile, Phi^-1(p) for p in (0, 1), to about 1e-16
// relative (Wichura's algorithm AS 241); -inf at 0, +inf at 1.
double normal_quantile(double p);

// The upper quantile of chi-square with 1 df: x with P(X > x) = p.
double chisq1_upper_quantile(double p);

// lambda_GC of p[0..count) as vornak_inflation gives it (NaN when no p is
// left); throws Error for a p outside [0, 1].
double inflation(const double* p, int64_t count);

}  // namespace vornak_model

#endif
