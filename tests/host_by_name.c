/* Opens the library by its name at run time, resolves the four routines and
 * runs the walkthrough through them. Also proves the header compiles as C. */
#include <stdio.h>
#include <string.h>

#include "vornak.h"

#if defined(_WIN32)
#include <windows.h>
#define LIBRARY_NAME "Vornak.dll"
/* A bare file name leaves the directory to the system's search order, so the library must be where
   the loader looks. */
static void *open_library(void) { return (void *)LoadLibraryA(LIBRARY_NAME); }
static void *find(void *lib, const char *name) {
  return (void *)GetProcAddress((HMODULE)lib, name);
}
#else
#include <dlfcn.h>
#if defined(__APPLE__)
#define LIBRARY_NAME "libVornak.dylib"
#else
#define LIBRARY_NAME "libVornak.so"
#endif
/* RTLD_NOW binds undefined symbols at once, so an unresolved function makes dlopen fail here and
   not at a later call. */
static void *open_library(void) { return dlopen(LIBRARY_NAME, RTLD_NOW); }
static void *find(void *lib, const char *name) { return dlsym(lib, name); }
#endif

typedef void initcx_fn(const int32_t *, const float *, int32_t *,
                       const int32_t *, int32_t *, int32_t *, float *);
typedef void calcdd_fn(const int32_t *, int32_t *, const int32_t *,
                       const int32_t *, const int32_t *);
typedef void calcsx_fn(const int32_t *, const float *, const int32_t *,
                       const int32_t *, const int32_t *, float *);
/* The last two outputs are s1, then s0. Both are float pointers, so swapping them would still
   compile. */
typedef void calcsc_fn(const float *, const float *, const int32_t *,
                       const float *, const float *, const int32_t *,
                       const int32_t *, const int32_t *, const void *, float *,
                       float *, float *);

/* The declarations in the header must match the types hosts resolve. */
static initcx_fn *const check_initcx = initcx_;
static calcdd_fn *const check_calcdd = calcdd_;
static calcsx_fn *const check_calcsx = calcsx_;
static calcsc_fn *const check_calcsc = calcsc_;

int main(void) {
  void *lib = open_library();
  if (!lib) {
    fprintf(stderr, "cannot open %s\n", LIBRARY_NAME);
    return 1;
  }
  /* Filled through void ** below, because ISO C defines no conversion from an object pointer to a
     function pointer. */
  initcx_fn *initcx;
  calcdd_fn *calcdd;
  calcsx_fn *calcsx;
  calcsc_fn *calcsc;
  *(void **)&initcx = find(lib, "initcx_");
  *(void **)&calcdd = find(lib, "calcdd_");
  *(void **)&calcsx = find(lib, "calcsx_");
  *(void **)&calcsc = find(lib, "calcsc_");
  if (!initcx || !calcdd || !calcsx || !calcsc) {
    fprintf(stderr, "a routine is missing from %s\n", LIBRARY_NAME);
    return 1;
  }

  const int32_t n = 4;
  const float time[4] = {1, 2, 2, 3}, x[4] = {1, 2, 3, 4};
  const int32_t status[4] = {1, 1, 1, 0};
  /* Four entries suffice, as each observation opens at most one group. */
  int32_t ngroup, istart[4], nevent[4], twice[4];
  float gtime[4], sxe[4], s0[4], s1[4], score;
  /* With beta 0 every observation weighs exp(0) = 1, so s0 counts the observations from a group's
     start onwards and s1 sums their x: s0 = {4, 3}, s1 = {10, 9}. */
  const float beta = 0.0f;
  /* Must run first: the other three calls read its ngroup and istart, and calcsc also needs its
     nevent and the sxe from calcsx. */
  initcx(&n, time, &ngroup, status, istart, nevent, gtime);
  calcdd(&n, twice, &ngroup, istart, status);
  calcsx(&n, x, &ngroup, istart, status, sxe);
  calcsc(&beta, NULL, &n, x, sxe, istart, &ngroup, nevent, NULL, &score, s1,
         s0);
  /* Summing status per group must repeat nevent, {1, 2}. With sxe = {1, 2 + 3}, the score is (1 -
     1 * 10/4) + (5 - 2 * 9/3) = -2.5; these values are exact in float, so != is a fair test. */
  if (ngroup != 2 || memcmp(nevent, twice, sizeof(int32_t) * 2) != 0 ||
      score != -2.5f || s0[0] != 4 || s1[1] != 9) {
    fprintf(stderr, "unexpected results from %s\n", LIBRARY_NAME);
    return 1;
  }
  (void)check_initcx, (void)check_calcdd, (void)check_calcsx,
      (void)check_calcsc;
  printf("%s: four routines resolved, score %g\n", LIBRARY_NAME, score);
  return 0;
}
