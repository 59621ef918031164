/* The reference for the Fortran hosts: reads a time,status,x CSV file, orders
 * it (by time, events before censored observations at equal times, otherwise
 * in file order), runs the routines and prints every output as bits, in the
 * layout the Fortran programs print. Usage: sample_bits FILE */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vornak.h"

#define MAXOBS 1000

static uint32_t bits(float f) {
  uint32_t u;
  memcpy(&u, &f, sizeof u);
  return u;
}

/* True when observation a goes after observation b. */
static int after(float ta, int32_t sa, float tb, int32_t sb) {
  return ta > tb || (ta == tb && sa < sb);
}

int main(int argc, char **argv) {
  static float t[MAXOBS], x[MAXOBS], gtime[MAXOBS], sxe[MAXOBS], s0[MAXOBS],
      s1[MAXOBS];
  static int32_t st[MAXOBS], istart[MAXOBS], nevent[MAXOBS];
  if (argc != 2) {
    fprintf(stderr, "usage: sample_bits FILE\n");
    return 2;
  }
  FILE *f = fopen(argv[1], "r");
  if (!f) {
    perror(argv[1]);
    return 1;
  }
  char line[256];
  if (!fgets(line, sizeof line, f)) return 1; /* the header */
  int32_t n = 0;
  while (n < MAXOBS && fgets(line, sizeof line, f)) {
    char *p = line, *end;
    float ti = strtof(p, &end);
    if (end == p || *end != ',') continue;
    long si = strtol(end + 1, &p, 10);
    if (*p != ',') continue;
    float xi = strtof(p + 1, &end);
    /* Insertion: stable, since an equal key never moves past another. */
    int32_t k = n++;
    while (k > 0 && after(t[k - 1], st[k - 1], ti, (int32_t)si)) {
      t[k] = t[k - 1];
      st[k] = st[k - 1];
      x[k] = x[k - 1];
      --k;
    }
    t[k] = ti;
    st[k] = (int32_t)si;
    x[k] = xi;
  }
  fclose(f);

  int32_t ngroup = 0;
  initcx_(&n, t, &ngroup, st, istart, nevent, gtime);
  calcsx_(&n, x, &ngroup, istart, st, sxe);
  printf("n %d\nngroup %d\n", (int)n, (int)ngroup);
  for (int32_t g = 0; g < ngroup; ++g)
    printf("group %d %d %d %08X %08X\n", (int)g + 1, (int)istart[g],
           (int)nevent[g], (unsigned)bits(gtime[g]), (unsigned)bits(sxe[g]));

  /* The same coefficients and penalties as the Fortran programs. */
  const float betas[4] = {0.0f, 0.03f, 0.0545f, -0.02f};
  const float lams[2] = {0.0f, 50.0f};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 2; ++j) {
      float score;
      calcsc_(&betas[i], &lams[j], &n, x, sxe, istart, &ngroup, nevent, NULL,
              &score, s1, s0);
      printf("score %08X %08X %08X\n", (unsigned)bits(betas[i]),
             (unsigned)bits(lams[j]), (unsigned)bits(score));
      for (int32_t g = 0; g < ngroup; ++g)
        printf("sums %d %08X %08X\n", (int)g + 1, (unsigned)bits(s0[g]),
               (unsigned)bits(s1[g]));
    }
  return 0;
}
