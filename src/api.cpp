// The four exported routines. calcsx_ and calcsc_ run on the best target for
// this CPU and table; the others have one implementation.
#include "kernels.h"
#include "vornak.h"

extern "C" {

// Fills ngroup, istart and nevent, which the routines below only read, so it has to run before
// them on a new table.
VORNAK_API void initcx_(const int32_t *n, const float *obstime, int32_t *ngroup,
                        const int32_t *status, int32_t *istart, int32_t *nevent,
                        float *gtime) {
  vornak::initcx(n, obstime, ngroup, status, istart, nevent, gtime);
}

// Positions are 1-based and a group ends just before the next one starts, the last at n: with n =
// 10 and istart = {1, 4}, the groups cover 1 to 3 and 4 to 10.
VORNAK_API void calcdd_(const int32_t *n, int32_t *gsum, const int32_t *ngroup,
                        const int32_t *istart, const int32_t *ival) {
  vornak::calcdd(n, gsum, ngroup, istart, ival);
}

VORNAK_API void calcsx_(const int32_t *n, const float *x, const int32_t *ngroup,
                        const int32_t *istart, const int32_t *status,
                        float *sxe) {
  // The sxe filled here is an input of calcsc_, so this call comes first.
  vornak::calcsx(n, x, ngroup, istart, status, sxe);
}

VORNAK_API void calcsc_(const float *beta, const float *lam, const int32_t *n,
                        const float *x, const float *sxe, const int32_t *istart,
                        const int32_t *ngroup, const int32_t *nevent,
                        const void *unused, float *score, float *s1,
                        float *s0) {
  // Chosen again at each call, since the answer depends on the table as well as the CPU.
  vornak::calcsc_on(vornak::calcsc_target(n, ngroup, istart), beta, lam, n, x,
                    sxe, istart, ngroup, nevent, unused, score, s1, s0);
}

}  // extern "C"
