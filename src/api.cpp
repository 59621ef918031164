// The four exported routines: they read their scalar arguments under the
// rules of each routine and hand the work to the kernels.
#define VORNAK_BUILDING
#include "vornak.h"

#include "kernels.h"

namespace k = vornak::straight;

extern "C" {

VORNAK_API void initcx_(const int32_t *n, const float *obstime,
                        int32_t *ngroup, const int32_t *status,
                        int32_t *istart, int32_t *nevent, float *gtime) {
  const int32_t count = k::find_groups(*n, obstime, status, istart, gtime);
  *ngroup = count;
  if (count > 0) k::calcdd(*n, nevent, count, istart, status);
}

VORNAK_API void calcdd_(const int32_t *n, int32_t *gsum, const int32_t *ngroup,
                        const int32_t *istart, const int32_t *ival) {
  const int32_t groups = *ngroup;
  if (groups > 0) k::calcdd(*n, gsum, groups, istart, ival);
}

VORNAK_API void calcsx_(const int32_t *n, const float *x, const int32_t *ngroup,
                        const int32_t *istart, const int32_t *status,
                        float *sxe) {
  const int32_t groups = *ngroup;
  if (groups > 0) k::calcsx(*n, x, groups, istart, status, sxe);
}

VORNAK_API void calcsc_(const float *beta, const float *lam, const int32_t *n,
                        const float *x, const float *sxe, const int32_t *istart,
                        const int32_t *ngroup, const int32_t *nevent,
                        const void * /*unused*/, float *score, float *s1,
                        float *s0) {
  const float b = *beta;
  const int32_t groups = *ngroup;
  float u = 0.0f;
  if (groups > 0) {
    k::risk_sums(b, *n, x, groups, istart, s1, s0);
    u = k::score_sum(groups, sxe, nevent, s1, s0);
  }
  if (b > 0.0f) {
    u = u - *lam;
  } else if (b < 0.0f) {
    u = u + *lam;
  }
  *score = u;
}

}  // extern "C"
