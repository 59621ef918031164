// Internal kernel interface: not exported, shared by the exported routines,
// the tests and the benchmarks. The straight loops take scalars by value,
// already read under the rules of the exported routine; the routines below
// them take every argument by address, as exported. Positions are 1-based
// as in the API.
#ifndef VORNAK_SRC_KERNELS_H
#define VORNAK_SRC_KERNELS_H

#include <cstdint>

#include "target_table.h"

namespace vornak {

// Last position of group g (0-based g), formed wide so that istart[g + 1] of
// the smallest int32 gives an empty range instead of wrapping.
inline int64_t group_end(int32_t n, int32_t ngroup, const int32_t *istart,
                         int32_t g) {
  return g + 1 < ngroup ? int64_t{istart[g + 1]} - 1 : int64_t{n};
}

// The reference: each routine as the plain loop, in the defined order.
namespace straight {

// Scans for groups and fills istart and gtime; returns the group count, or 0
// when n < 1 or no event lies among the first n observations.
int32_t find_groups(int32_t n, const float *obstime, const int32_t *status,
                    int32_t *istart, float *gtime);

// Requires ngroup > 0.
void calcdd(int32_t n, int32_t *gsum, int32_t ngroup, const int32_t *istart,
            const int32_t *ival);

// Requires ngroup > 0.
void calcsx(int32_t n, const float *x, int32_t ngroup, const int32_t *istart,
            const int32_t *status, float *sxe);

// Per-group risk-set sums s0 and s1. Requires ngroup > 0.
void risk_sums(float beta, int32_t n, const float *x, int32_t ngroup,
               const int32_t *istart, float *s1, float *s0);

// The unpenalised score from the per-group sums, in group order.
float score_sum(int32_t ngroup, const float *sxe, const int32_t *nevent,
                const float *s1, const float *s0);

}  // namespace straight

// The scalar target's sums: the straight loop's operations on the same
// values, so the same bits in any floating-point environment, with each
// position's e and x e computed once for every group at that position, a
// chunk of positions at a time, where the pairs exceed the positions by a
// quarter (one exponential per position instead of one per pair). Requires
// ngroup > 0.
namespace scalar {
void risk_sums(float beta, int32_t n, const float *x, int32_t ngroup,
               const int32_t *istart, float *s1, float *s0);
}  // namespace scalar

// Every implementation of the risk-set sums: the scalar target, and the
// vector targets of target_table.h in its order, all of which must give the
// straight loop's bits.
enum class Target : int {
  scalar,
#define VORNAK_TARGET_ENUM(name, features) name,
  VORNAK_VECTOR_TARGETS(VORNAK_TARGET_ENUM)
#undef VORNAK_TARGET_ENUM
};

// Every target, best first; the scalar target last.
inline constexpr Target kTargets[] = {
#define VORNAK_TARGET_ITEM(name, features) Target::name,
    VORNAK_VECTOR_TARGETS(VORNAK_TARGET_ITEM)
#undef VORNAK_TARGET_ITEM
        Target::scalar};

const char *target_name(Target t);

// Whether t is compiled into this build.
bool target_built(Target t);

// Whether t is compiled into this build and runs on this CPU and OS, as
// the CPU itself says (cpuid): the targets that tests and benchmarks run.
bool target_available(Target t);

// The first target of kTargets that is built and whose features the
// platform reports (cpu::features(), at each call): available, but where
// the platform reports fewer features than the CPU has (Windows under Wine,
// glibc's tunables), maybe not the first available one.
Target best_target();

// The target the exported calcsc_ runs on for this table: best_target(), or
// the scalar target when the risk sets are too small for the vector path to
// pay, in which case the CPU is not asked. Reads n and istart only when
// ngroup > 0.
Target calcsc_target(const int32_t *n, const int32_t *ngroup,
                     const int32_t *istart);

// The exported routines with their exact contracts. calcdd_ has one
// implementation: group ranges are disjoint, so it touches each position
// once and lanes would only add overhead to its short per-group loops
// (measured). calcsx_ runs on calcsx_target, calcsc_ on calcsc_target.
void initcx(const int32_t *n, const float *obstime, int32_t *ngroup,
            const int32_t *status, int32_t *istart, int32_t *nevent,
            float *gtime);
void calcdd(const int32_t *n, int32_t *gsum, const int32_t *ngroup,
            const int32_t *istart, const int32_t *ival);
void calcsx(const int32_t *n, const float *x, const int32_t *ngroup,
            const int32_t *istart, const int32_t *status, float *sxe);

// The target the exported calcsx_ runs on: best_target(), or the scalar
// target (the straight loop) for tables of long groups or too small to pay
// for asking the CPU. Reads n and istart[0] only when ngroup > 0.
Target calcsx_target(const int32_t *n, const int32_t *ngroup,
                     const int32_t *istart);

// calcsx_ on target t, which must be available; the scalar target is the
// straight loop. Every target gives its bits in any floating-point
// environment.
void calcsx_on(Target t, const int32_t *n, const float *x,
               const int32_t *ngroup, const int32_t *istart,
               const int32_t *status, float *sxe);

// calcsc_ on target t, which must be available (target_available). Under a
// rounding mode other than to nearest the scalar target runs instead.
void calcsc_on(Target t, const float *beta, const float *lam, const int32_t *n,
               const float *x, const float *sxe, const int32_t *istart,
               const int32_t *ngroup, const int32_t *nevent, const void *unused,
               float *score, float *s1, float *s0);

// The risk-set sums of calcsc_on on target t, as there. Requires ngroup > 0.
void risk_sums_on(Target t, float beta, int32_t n, const float *x,
                  int32_t ngroup, const int32_t *istart, float *s1, float *s0);

// The risk-set sums of calcsc_on on target t and the unpenalised score from
// them, sxe and nevent, as straight::score_sum gives it. Requires ngroup > 0.
float risk_sums_score_on(Target t, float beta, int32_t n, const float *x,
                         int32_t ngroup, const int32_t *istart,
                         const float *sxe, const int32_t *nevent, float *s1,
                         float *s0);

// Target t's float exponential, e[i] = (float)exp((double)v[i]), as
// calcsc_on uses it; t must be available.
void exp_on(Target t, const float *v, float *e, int64_t count);

}  // namespace vornak

#endif
