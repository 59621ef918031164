/* A minimal C host: four observations, the whole call sequence, the score at
 * a few coefficients. */
#include <stdint.h>
#include <stdio.h>

#include "vornak.h"

int main(void) {
  const int32_t n = 4;
  const float time[4] = {1, 2, 2, 3};
  const int32_t status[4] = {1, 1, 1, 0};
  const float x[4] = {1, 2, 3, 4};

  /* One element per observation is enough, since a position opens at most one group; elements past
     ngroup stay unset. */
  int32_t ngroup = 0, istart[4], nevent[4];
  float gtime[4], sxe[4], s0[4], s1[4], score;
  /* Must run first, as the later calls read its table: positions 1 and 2 open groups and the tied
     event at 3 joins the second, so nevent is {1, 2}. */
  initcx_(&n, time, &ngroup, status, istart, nevent, gtime);
  /* The censored last row adds 0 * 4, so sxe is {1, 2 + 3}. */
  calcsx_(&n, x, &ngroup, istart, status, sxe);

  printf("groups %d\n", (int)ngroup);
  for (int32_t g = 0; g < ngroup; ++g)
    printf("  group %d: start %d, time %g, events %d, sxe %g\n", (int)g + 1,
           (int)istart[g], gtime[g], (int)nevent[g], sxe[g]);

  const float betas[3] = {0.0f, 0.5f, -0.5f};
  const float lam = 0.5f;
  for (int i = 0; i < 3; ++i) {
    /* At beta 0 each exponential is 1: s0 = (4, 3), s1 = (10, 9), score = 1 - 10/4 + 5 - 2*9/3 =
       -2.5. */
    calcsc_(&betas[i], &lam, &n, x, sxe, istart, &ngroup, nevent, NULL, &score,
            s1, s0);
    /* The fixed indices 0 and 1 rely on this data giving exactly two groups. */
    printf(
        "beta %+.1f lam %.1f: score %.7g  s0 (%.7g, %.7g)  s1 (%.7g, %.7g)\n",
        betas[i], lam, score, s0[0], s0[1], s1[0], s1[1]);
  }
  return 0;
}
