// Entry points of the vector targets. Each target lives in its own namespace
// and translation unit, compiled for its instruction set; only targets.cpp
// calls them, after asking the CPU. Requirements as for vornak::straight.
#ifndef VORNAK_SRC_SIMD_TARGET_API_H
#define VORNAK_SRC_SIMD_TARGET_API_H

#include <cstdint>

#define VORNAK_DECLARE_TARGET(ns)                                           \
  namespace vornak::ns {                                                    \
  /* s0 and s1 of every group; requires ngroup > 0 and round to nearest. */ \
  void risk_sums(float beta, int32_t n, const float *x, int32_t ngroup,     \
                 const int32_t *istart, float *s1, float *s0);              \
  /* e[i] = (float)exp((double)v[i]); requires round to nearest. */         \
  void exp_floats(const float *v, float *e, int64_t count);                 \
  }

VORNAK_DECLARE_TARGET(portable)
VORNAK_DECLARE_TARGET(avx2)
VORNAK_DECLARE_TARGET(avx512)

#undef VORNAK_DECLARE_TARGET

#endif
