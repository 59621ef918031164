// The four routines with their exported contracts, assembled directly from the
// straight loops: the oracle every target and the exported routines must match.
// The argument rules (no groups, the penalty) are restated here, not shared
// with the targets, so that a fault in the targets' own handling shows.
#ifndef VORNAK_TESTS_REFERENCE_H
#define VORNAK_TESTS_REFERENCE_H

#include <cstdint>

#include "kernels.h"

namespace vornak::reference {

inline void calcdd(const int32_t *n, int32_t *gsum, const int32_t *ngroup,
                   const int32_t *istart, const int32_t *ival) {
  const int32_t groups = *ngroup;
  if (groups > 0) straight::calcdd(*n, gsum, groups, istart, ival);
}

inline void initcx(const int32_t *n, const float *obstime, int32_t *ngroup,
                   const int32_t *status, int32_t *istart, int32_t *nevent,
                   float *gtime) {
  const int32_t groups =
      straight::find_groups(*n, obstime, status, istart, gtime);
  *ngroup = groups;
  calcdd(n, nevent, &groups, istart, status);
}

inline void calcsx(const int32_t *n, const float *x, const int32_t *ngroup,
                   const int32_t *istart, const int32_t *status, float *sxe) {
  const int32_t groups = *ngroup;
  if (groups > 0) straight::calcsx(*n, x, groups, istart, status, sxe);
}

inline void calcsc(const float *beta, const float *lam, const int32_t *n,
                   const float *x, const float *sxe, const int32_t *istart,
                   const int32_t *ngroup, const int32_t *nevent,
                   const void * /*unused*/, float *score, float *s1,
                   float *s0) {
  const float b = *beta;
  const int32_t groups = *ngroup;
  float u = 0.0f;
  if (groups > 0) {
    straight::risk_sums(b, *n, x, groups, istart, s1, s0);
    u = straight::score_sum(groups, sxe, nevent, s1, s0);
  }
  if (b > 0.0f) u = u - *lam;
  if (b < 0.0f) u = u + *lam;
  *score = u;
}

}  // namespace vornak::reference

#endif
