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
#define VORNAK_BUILT(name) VORNAK_BUILT_##name

namespace vornak {
namespace {

// The vector exponential decides float rounding assuming round to nearest;
// under any other mode everything runs on the straight loop. On x86 the SSE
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

// The CPU features target t needs.
uint32_t needed_features(Target t) {
  switch (t) {
#define VORNAK_NEEDS(name, features) \
  case Target::name:                 \
    return features;
    VORNAK_VECTOR_TARGETS(VORNAK_NEEDS)
#undef VORNAK_NEEDS
    case Target::straight:
      break;
  }
  return 0;
}

// Whether t is built and `features` hold what it needs.
bool runs_with(Target t, uint32_t features) {
  const uint32_t needed = needed_features(t);
  return target_built(t) && (features & needed) == needed;
}

}  // namespace

const char *target_name(Target t) {
  switch (t) {
#define VORNAK_NAME(name, features) \
  case Target::name:                \
    return #name;
    VORNAK_VECTOR_TARGETS(VORNAK_NAME)
#undef VORNAK_NAME
    case Target::straight:
      return "straight";
  }
  return "unknown";
}

bool target_built(Target t) {
  switch (t) {
#define VORNAK_IS_BUILT(name, features) \
  case Target::name:                    \
    return VORNAK_BUILT(name);
    VORNAK_VECTOR_TARGETS(VORNAK_IS_BUILT)
#undef VORNAK_IS_BUILT
    case Target::straight:
      return true;
  }
  return false;
}

bool target_available(Target t) {
  if (t == Target::straight) return true;
  return needed_features(t) == 0 ? target_built(t)
                                 : runs_with(t, cpu::cpuid_features());
}

Target best_target() {
  const uint32_t features = cpu::features();
  for (Target t : kTargets) {
    if (runs_with(t, features)) return t;
  }
  return Target::straight;
}

Target calcsc_target(const int32_t *n, const int32_t *ngroup,
                     const int32_t *istart) {
  const int32_t groups = *ngroup;
  if (groups <= 0) return Target::straight;
  // The plain loop pays about one exponential per (group, position) pair
  // (the straight target less where groups share positions, risk_sums_on);
  // the vector path a fixed cost of about 25 of them plus, per position, a
  // vector exponential and the sums: about half a pair's cost with 8 lanes
  // and more, a whole one with the portable 4 (measured). Asking the CPU
  // itself costs microseconds where a hypervisor traps cpuid, the plain
  // loop's time for hundreds of pairs: smaller tables then run straight
  // without asking. The platform runtime answers in nanoseconds.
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
  if (pairs < wide_enough) return Target::straight;
  const Target best = best_target();
  return best == Target::portable && pairs < portable_enough ? Target::straight
                                                             : best;
}

namespace {

// Whether sharing each position's exponential among its groups pays: its
// second pass adds each pair's two sums at their latency, about a seventh of
// an exponential, so it pays once the pairs exceed the positions swept by a
// quarter (measured: 0.9 times the plain loop's speed at one group, 1.07
// times at a quarter more pairs, 1.6 times at twice as many).
bool sharing_pays(int32_t n, int32_t ngroup, const int32_t *istart) {
  int64_t first = int64_t{n} + 1;
  for (int32_t g = 0; g < ngroup; ++g) {
    if (istart[g] < first) first = istart[g];
  }
  const int64_t positions = int64_t{n} - first + 1;
  const int64_t enough = positions + positions / 4;
  int64_t pairs = 0;
  for (int32_t g = 0; g < ngroup && pairs < enough; ++g) {
    if (istart[g] <= n) pairs += int64_t{n} - istart[g] + 1;
  }
  return positions > 0 && pairs >= enough;
}

}  // namespace

void risk_sums_on(Target t, float beta, int32_t n, const float *x,
                  int32_t ngroup, const int32_t *istart, float *s1, float *s0) {
  if (t != Target::straight && rounds_to_nearest()) {
    switch (t) {
#define VORNAK_RISK_SUMS(name, features)                          \
  case Target::name:                                              \
    if constexpr (VORNAK_BUILT(name)) {                           \
      return name::risk_sums(beta, n, x, ngroup, istart, s1, s0); \
    }                                                             \
    break;
      VORNAK_VECTOR_TARGETS(VORNAK_RISK_SUMS)
#undef VORNAK_RISK_SUMS
      case Target::straight:
        break;
    }
  }
  if (sharing_pays(n, ngroup, istart)) {
    straight::risk_sums_shared(beta, n, x, ngroup, istart, s1, s0);
  } else {
    straight::risk_sums(beta, n, x, ngroup, istart, s1, s0);
  }
}

void exp_on(Target t, const float *v, float *e, int64_t count) {
  if (t != Target::straight && rounds_to_nearest()) {
    switch (t) {
#define VORNAK_EXP(name, features)          \
  case Target::name:                        \
    if constexpr (VORNAK_BUILT(name)) {     \
      return name::exp_floats(v, e, count); \
    }                                       \
    break;
      VORNAK_VECTOR_TARGETS(VORNAK_EXP)
#undef VORNAK_EXP
      case Target::straight:
        break;
    }
  }
  for (int64_t i = 0; i < count; ++i) {
    e[i] = static_cast<float>(std::exp(static_cast<double>(v[i])));
  }
}

}  // namespace vornak
