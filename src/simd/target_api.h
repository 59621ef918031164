// What a vector target must define, and its entry points.
//
// A target is one translation unit, src/<name>/kernels.cpp, compiled with
// its own instruction-set flags (src/<name>/target.cmake). Inside namespace
// vornak::<name> it defines, for the kernel bodies it then includes
// (simd/exp.inc, then simd/risk_sums.inc, and simd/event_sums.inc where
// it pays, with what that file names):
//   VORNAK_VECTOR_TYPES(bytes)  its register width (simd/vector_types.h);
//   kRegs                       registers of groups per tile;
//   splat(float), splat(int32)  every lane set to one value;
//   add_alt(acc, p)             acc + p bit for bit, maybe on other ports;
//   mul_add(a, b, c)            a * b + c on doubles, fused where it can be;
//   min_d(a, b), max_d(a, b)    a < b ? a : b and a > b ? a : b on doubles;
//   any_lane(VI)                whether any lane is non-zero;
//   widen_low(VF), widen_high(VF), narrow(VD, VD)
//                               float halves to doubles and back
//                               (simd/generic_convert.inc does it generically).
// The bodies then define the entry points declared below. Only targets.cpp
// calls them, after asking the CPU. Requirements as for vornak::straight.
#ifndef VORNAK_SRC_SIMD_TARGET_API_H
#define VORNAK_SRC_SIMD_TARGET_API_H

#include <cstdint>

#include "target_table.h"

#define VORNAK_DECLARE_TARGET(name, features)                                  \
  namespace vornak::name {                                                     \
  /* s0 and s1 of every group; requires ngroup > 0 and round to nearest. */    \
  void risk_sums(float beta, int32_t n, const float *x, int32_t ngroup,        \
                 const int32_t *istart, float *s1, float *s0);                 \
  /* The same, returning the unpenalised score from them and sxe, nevent. */   \
  float risk_sums_score(float beta, int32_t n, const float *x, int32_t ngroup, \
                        const int32_t *istart, const float *sxe,               \
                        const int32_t *nevent, float *s1, float *s0);          \
  /* e[i] = (float)exp((double)v[i]); requires round to nearest. */            \
  void exp_floats(const float *v, float *e, int64_t count);                    \
  /* calcsx_'s sums in any floating-point environment; requires ngroup > 0. */ \
  void event_sums(int32_t n, const float *x, int32_t ngroup,                   \
                  const int32_t *istart, const int32_t *status, float *sxe);   \
  }

VORNAK_VECTOR_TARGETS(VORNAK_DECLARE_TARGET)

#undef VORNAK_DECLARE_TARGET

#endif
