/* A consumer of the library, installed (tests/package) or embedded
 * (tests/embed): the four-observation example, and the
 * version macros of its header. */
#include <stdio.h>
#include <vornak.h>

#if !defined(VORNAK_VERSION_MAJOR) || VORNAK_VERSION_MAJOR < 1
#error "vornak.h gives no VORNAK_VERSION_MAJOR"
#endif

int main(void) {
  const int32_t n = 4;
  const float time[4] = {1, 2, 2, 3}, x[4] = {1, 2, 3, 4};
  const int32_t status[4] = {1, 1, 1, 0};
  int32_t ngroup = 0, istart[4], nevent[4];
  float gtime[4], sxe[4], s0[4], s1[4], score = 0;
  const float beta = 0, lam = 0.5f;

  initcx_(&n, time, &ngroup, status, istart, nevent, gtime);
  calcsx_(&n, x, &ngroup, istart, status, sxe);
  calcsc_(&beta, &lam, &n, x, sxe, istart, &ngroup, nevent, NULL, &score, s1,
          s0);
  printf("Vornak %d.%d.%d: groups %d score %g\n", VORNAK_VERSION_MAJOR,
         VORNAK_VERSION_MINOR, VORNAK_VERSION_PATCH, (int)ngroup, score);
  return ngroup == 2 && score == -2.5f ? 0 : 1;
}
