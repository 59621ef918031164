// The choice of target, from the table in target_table.h. Nothing is cached:
// the CPU is asked at each call that may run a vector target.
#include <cfenv>
#include <cmath>

#include "cpu.h"
#include "kernels.h"
#include "simd/target_api.h"

#if defined(__x86_64__) || defined(_M_X64)
#define VORNAK_X86_64 1
#include <immintrin.h>
#endif

// CMake defines VORNAK_BUILT_<name> as 1 or 0 for every row of the table.
// VORNAK_IF_BUILT(name, entry) is name::entry where the target is built, else
// a null pointer, so that a target not built is never referred to.
#define VORNAK_IF_BUILT(name, entry) \
  VORNAK_IF_BUILT_I(VORNAK_BUILT_##name, name::entry)
#define VORNAK_IF_BUILT_I(built, entry) VORNAK_IF_BUILT_II(built, entry)
#define VORNAK_IF_BUILT_II(built, entry) VORNAK_IF_BUILT_##built(entry)
#define VORNAK_IF_BUILT_1(entry) &entry
#define VORNAK_IF_BUILT_0(entry) nullptr

namespace vornak {
namespace {

// The vector exponential decides float rounding assuming round to nearest;
// under any other mode everything runs on the scalar target. On x86 the SSE
// mode (MXCSR) is checked besides the one fegetround reports (x87 on some C
// libraries, whose exp may use it). Flush-to-zero and denormals-are-zero
// need no such care: the vector float operations are the straight loop's
// under the same flags, results that are not normal floats come from
// std::exp as in the straight loop, and a subnormal v read as zero gives
// e^0 = 1, as e^v rounds to 1 anyway.
bool rounds_to_nearest() {
#if VORNAK_X86_64
  if ((_mm_getcsr() & 0x6000u) != 0) return false;
#endif
  return std::fegetround() == FE_TONEAREST;
}

// What dispatch knows of a target: the one place where the table's rows
// become code.
struct About {
  const char *name;
  uint32_t needs;  // cpu::Feature bits
  bool built;
  // The vector entry points (simd/target_api.h), null for the scalar
  // target and any target not built here.
  void (*risk_sums)(float beta, int32_t n, const float *x, int32_t ngroup,
                    const int32_t *istart, float *s1, float *s0);
  float (*risk_sums_score)(float beta, int32_t n, const float *x,
                           int32_t ngroup, const int32_t *istart,
                           const float *sxe, const int32_t *nevent, float *s1,
                           float *s0);
  void (*exp_floats)(const float *v, float *e, int64_t count);
  void (*event_sums)(int32_t n, const float *x, int32_t ngroup,
                     const int32_t *istart, const int32_t *status, float *sxe);
};

About about(Target t) {
  switch (t) {
#define VORNAK_ABOUT(name, features)                \
  case Target::name:                                \
    return {#name,                                  \
            features,                               \
            VORNAK_BUILT_##name != 0,               \
            VORNAK_IF_BUILT(name, risk_sums),       \
            VORNAK_IF_BUILT(name, risk_sums_score), \
            VORNAK_IF_BUILT(name, exp_floats),      \
            VORNAK_IF_BUILT(name, event_sums)};
    VORNAK_VECTOR_TARGETS(VORNAK_ABOUT)
#undef VORNAK_ABOUT
    case Target::scalar:
      break;
  }
  return {"scalar", 0, true, nullptr, nullptr, nullptr, nullptr};
}

// Whether t is built and `features` hold what it needs.
bool runs_with(Target t, uint32_t features) {
  const About a = about(t);
  return a.built && (features & a.needs) == a.needs;
}

// Target t's vector entry points where it has them and the rounding mode
// allows them; null ones otherwise, for the scalar target. The event sums
// run in any mode.
About vector_entries(Target t) {
  const About a = about(t);
  if (a.risk_sums != nullptr && rounds_to_nearest()) return a;
  return {a.name, a.needs, a.built, nullptr, nullptr, nullptr, a.event_sums};
}

}  // namespace

const char *target_name(Target t) { return about(t).name; }

bool target_built(Target t) { return about(t).built; }

bool target_available(Target t) {
  if (t == Target::scalar) return true;
  return about(t).needs == 0 ? target_built(t)
                             : runs_with(t, cpu::cpuid_features());
}

Target best_target() {
  const uint32_t features = cpu::features();
  for (Target t : kTargets) {
    if (runs_with(t, features)) return t;
  }
  return Target::scalar;
}

Target calcsc_target(const int32_t *n, const int32_t *ngroup,
                     const int32_t *istart) {
  const int32_t groups = *ngroup;
  if (groups <= 0) return Target::scalar;
  // The plain loop pays about one exponential per (group, position) pair
  // (the scalar target less where groups share positions); the vector path
  // a fixed cost of a few dozen of them plus, per position, a vector
  // exponential and the sums: below a pair's cost with 8 lanes and more,
  // about one with the portable 4 (calcsc_bench's columns per target).
  // Asking the CPU itself, where a hypervisor traps cpuid, costs as much as
  // the plain loop on hundreds of pairs (BM_best_target): smaller tables
  // then run scalar without asking. The platform runtime's answer is cheap.
  const int64_t worth_asking = cpu::source() == cpu::Source::cpuid ? 512 : 0;
  const int64_t last = *n;
  const int64_t portable_enough = 32 + last;
  const int64_t wide_enough =
      32 + last / 2 > worth_asking ? 32 + last / 2 : worth_asking;
  int64_t pairs = 0;
  const int64_t enough =
      wide_enough > portable_enough ? wide_enough : portable_enough;
  for (int32_t g = 0; g < groups && pairs < enough; ++g) {
    if (istart[g] <= last) pairs += last - istart[g] + 1;
  }
  if (pairs < wide_enough) return Target::scalar;
  const Target best = best_target();
  return best == Target::portable && pairs < portable_enough ? Target::scalar
                                                             : best;
}

Target calcsx_target(const int32_t *n, const int32_t *ngroup,
                     const int32_t *istart) {
  // The vectors take steps as long as the vector's longest group, where the
  // straight loop's short loops over the groups overlap one another: the
  // vectors pay where groups average two positions or fewer, and on tables
  // large enough to pay for asking the CPU, which a hypervisor may trap
  // (calcsc_bench's calcsx cases).
  const int32_t groups = *ngroup;
  if (groups <= 0) return Target::scalar;
  const int64_t positions = int64_t{*n} - istart[0] + 1;
  const int64_t enough = cpu::source() == cpu::Source::cpuid ? 4096 : 64;
  if (positions < enough || positions > 2 * int64_t{groups}) {
    return Target::scalar;
  }
  return best_target();
}

void calcsx_on(Target t, const int32_t *n, const float *x,
               const int32_t *ngroup, const int32_t *istart,
               const int32_t *status, float *sxe) {
  const int32_t groups = *ngroup;
  if (groups <= 0) return;
  if (const auto sums = vector_entries(t).event_sums) {
    return sums(*n, x, groups, istart, status, sxe);
  }
  straight::calcsx(*n, x, groups, istart, status, sxe);
}

void risk_sums_on(Target t, float beta, int32_t n, const float *x,
                  int32_t ngroup, const int32_t *istart, float *s1, float *s0) {
  if (const auto sums = vector_entries(t).risk_sums) {
    return sums(beta, n, x, ngroup, istart, s1, s0);
  }
  scalar::risk_sums(beta, n, x, ngroup, istart, s1, s0);
}

float risk_sums_score_on(Target t, float beta, int32_t n, const float *x,
                         int32_t ngroup, const int32_t *istart,
                         const float *sxe, const int32_t *nevent, float *s1,
                         float *s0) {
  if (const auto sums = vector_entries(t).risk_sums_score) {
    return sums(beta, n, x, ngroup, istart, sxe, nevent, s1, s0);
  }
  risk_sums_on(Target::scalar, beta, n, x, ngroup, istart, s1, s0);
  return straight::score_sum(ngroup, sxe, nevent, s1, s0);
}

void exp_on(Target t, const float *v, float *e, int64_t count) {
  if (const auto exp = vector_entries(t).exp_floats) {
    return exp(v, e, count);
  }
  for (int64_t i = 0; i < count; ++i) {
    e[i] = static_cast<float>(std::exp(static_cast<double>(v[i])));
  }
}

}  // namespace vornak
