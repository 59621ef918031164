/*
 * Vornak: the score of the Cox proportional-hazards partial likelihood for one
 * covariate, Breslow ties, L1 penalty, in exact IEEE 754 single precision.
 *
 * Every routine is a subroutine, every argument is passed by address, every
 * array is contiguous and every position is 1-based (a[i] is memory index
 * i - 1). Observations are held in non-decreasing order of time; the library
 * neither sorts nor validates. A routine writes elements 1..ngroup of a
 * per-group output and never one after them. No output may share storage
 * with another argument of the same call. The library allocates nothing,
 * keeps no state and is safe to call from many threads on separate outputs.
 *
 * Arithmetic: every product, sum and quotient is rounded to float32 in the
 * order stated, no fused multiply-add, no regrouping. The exponential alone is
 * wider: e = (float)exp((double)v) for the float32 v = x[k] * beta. All of it
 * runs in the caller's floating-point environment.
 */
#ifndef VORNAK_H
#define VORNAK_H

#include <stdint.h>

#include "vornak_version.h" /* VORNAK_VERSION_MAJOR, _MINOR, _PATCH */

/* VORNAK_BUILDING is defined by the library's own build only. */
#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(VORNAK_BUILDING)
#define VORNAK_API __declspec(dllexport)
#else
#define VORNAK_API
#endif
#elif defined(__GNUC__)
#define VORNAK_API __attribute__((visibility("default")))
#else
#define VORNAK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * initcx_: builds the event-time group table and the event counts.
 * An event is status exactly 1. The first group opens at the first event p;
 * after it, position k opens a group when status[k] == 1 and
 * obstime[k] != obstime[k-1] as floats (+0 == -0; NaN equals nothing).
 * istart[g] is the group's first position, gtime[g] a bit copy of its time,
 * and nevent is calcdd_(n, nevent, ngroup, istart, status).
 * Positions before p belong to no group. Precondition: n >= 1 and an event
 * among the first n observations; otherwise *ngroup = 0 and nothing else is
 * written. Arrays of n elements always suffice.
 *   n        in   int32                number of observations
 *   obstime  in   float32[n]           times, non-decreasing
 *   ngroup   out  int32                number of groups
 *   status   in   int32[n]             event indicator, 1 = event
 *   istart   out  int32[>= ngroup]     first position of each group
 *   nevent   out  int32[>= ngroup]     sum of status over each group's range
 *   gtime    out  float32[>= ngroup]   time of each group, a bit copy
 */
VORNAK_API void initcx_(const int32_t *n, const float *obstime, int32_t *ngroup,
                        const int32_t *status, int32_t *istart, int32_t *nevent,
                        float *gtime);

/*
 * calcdd_: gsum[g] = ival[istart[g]] + ... + ival[end], added upwards in
 * wrapping 32-bit arithmetic, where end = istart[g+1] - 1 for g < ngroup and
 * n for the last group; an empty range gives 0. With ngroup <= 0 only ngroup
 * is read and nothing is written.
 *   n        in   int32                end of the last group's range
 *   gsum     out  int32[>= ngroup]     per-group sums
 *   ngroup   in   int32                number of groups
 *   istart   in   int32[ngroup]        first position of each group
 *   ival     in   int32[n]             values to sum
 */
VORNAK_API void calcdd_(const int32_t *n, int32_t *gsum, const int32_t *ngroup,
                        const int32_t *istart, const int32_t *ival);

/*
 * calcsx_: sxe[g] = s over the range of group g (as in calcdd_), where
 * s = s + (float)status[k] * x[k], upwards from s = 0, the product rounded
 * before the sum; every position of the range takes part whatever its
 * status. An empty range gives +0. With ngroup <= 0 only ngroup is read.
 *   n        in   int32                end of the last group's range
 *   x        in   float32[n]           covariate
 *   ngroup   in   int32                number of groups
 *   istart   in   int32[ngroup]        first position of each group
 *   status   in   int32[n]             event indicator (any value weighs)
 *   sxe      out  float32[>= ngroup]   per-group sums of status * x
 */
VORNAK_API void calcsx_(const int32_t *n, const float *x, const int32_t *ngroup,
                        const int32_t *istart, const int32_t *status,
                        float *sxe);

/*
 * calcsc_: the penalised score at beta and lam.
 * For each group g with istart[g] <= n, upwards over k = istart[g]..n:
 *   e = (float)exp((double)(x[k] * beta));  a = a + e;  b = b + x[k] * e;
 * then s0[g] = a, s1[g] = b (both +0 when istart[g] > n).
 * score = u after u = u + sxe[g]; u = u - ((float)nevent[g] * s1[g]) / s0[g]
 * for g = 1..ngroup from u = 0, then minus lam when beta > 0, plus lam when
 * beta < 0; lam is not read when beta is +-0 or NaN. With ngroup <= 0 the
 * score is 0 (penalised the same way) and s0, s1, n, x, sxe, istart, nevent
 * are not read. An exponential that overflows float32 (v >= 88.72283935546875),
 * or a risk set whose every exponential rounds to 0 (v <= -103.97208404541016
 * throughout), makes the score NaN. The ninth argument is never read; null is
 * fine.
 *   beta     in   float32              coefficient
 *   lam      in   float32              penalty weight; unread at beta +-0, NaN
 *   n        in   int32                end of every risk set
 *   x        in   float32[n]           covariate
 *   sxe      in   float32[ngroup]      from calcsx_
 *   istart   in   int32[ngroup]        from initcx_; each at least 1
 *   ngroup   in   int32                number of groups
 *   nevent   in   int32[ngroup]        from initcx_
 *   unused   -    any address          never read
 *   score    out  float32              penalised score
 *   s1       out  float32[>= ngroup]   risk-set sums of x * exp(beta * x)
 *   s0       out  float32[>= ngroup]   risk-set sums of exp(beta * x)
 */
VORNAK_API void calcsc_(const float *beta, const float *lam, const int32_t *n,
                        const float *x, const float *sxe, const int32_t *istart,
                        const int32_t *ngroup, const int32_t *nevent,
                        const void *unused, float *score, float *s1, float *s0);

#ifdef __cplusplus
}
#endif

#endif /* VORNAK_H */
