// The routines' argument rules, shared by every target: what is read, what
// is written, and the penalty.
#include "kernels.h"

namespace vornak {

// Groups come first because the event counts are summed over the starts that find_groups writes.
// Without a status of 1 the count is 0, and calcdd then writes nothing to nevent.
void initcx(const int32_t *n, const float *obstime, int32_t *ngroup,
            const int32_t *status, int32_t *istart, int32_t *nevent,
            float *gtime) {
  const int32_t count =
      straight::find_groups(*n, obstime, status, istart, gtime);
  *ngroup = count;
  // Sums the status values themselves, so statuses 1, 0, 1 in a group give 2.
  calcdd(n, nevent, &count, istart, status);
}

void calcdd(const int32_t *n, int32_t *gsum, const int32_t *ngroup,
            const int32_t *istart, const int32_t *ival) {
  const int32_t groups = *ngroup;
  // Tested before n is dereferenced, so the other pointers may be null when there are no groups.
  if (groups > 0) straight::calcdd(*n, gsum, groups, istart, ival);
}

void calcsx(const int32_t *n, const float *x, const int32_t *ngroup,
            const int32_t *istart, const int32_t *status, float *sxe) {
  calcsx_on(calcsx_target(n, ngroup, istart), n, x, ngroup, istart, status,
            sxe);
}

void calcsc_on(Target t, const float *beta, const float *lam, const int32_t *n,
               const float *x, const float *sxe, const int32_t *istart,
               const int32_t *ngroup, const int32_t *nevent,
               const void * /*unused*/, float *score, float *s1, float *s0) {
  const float b = *beta;
  const int32_t groups = *ngroup;
  float u = 0.0f;
  if (groups > 0) {
    u = risk_sums_score_on(t, b, *n, x, groups, istart, sxe, nevent, s1, s0);
  }
  // A beta of zero or NaN fails both tests, leaving lam unread.
  if (b > 0.0f) {
    u = u - *lam;
  } else if (b < 0.0f) {
    u = u + *lam;
  }
  *score = u;
}

}  // namespace vornak
