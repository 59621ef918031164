/* A consumer of the installed package: the four-observation example. */
#include <stdio.h>
#include <vornak.h>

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
  printf("groups %d score %g\n", (int)ngroup, score);
  return ngroup == 2 && score == -2.5f ? 0 : 1;
}
