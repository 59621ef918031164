// The routines' argument rules, shared by every target, and the choice of
// target. Nothing is cached: the CPU is asked at each call.
#include <cfenv>
#include <cmath>

#include "kernels.h"
#include "simd/target_api.h"

#if defined(__x86_64__) || defined(_M_X64)
#define VORNAK_X86_64 1
#include <immintrin.h>
#endif
#ifndef VORNAK_HAVE_PORTABLE
#define VORNAK_HAVE_PORTABLE 0
#endif
#ifndef VORNAK_HAVE_X86_TARGETS
#define VORNAK_HAVE_X86_TARGETS 0
#endif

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

// The target that runs a request for t: t itself when it runs here under the
// caller's rounding mode, otherwise the straight loop.
Target runnable(Target t) {
  return t != Target::straight && target_available(t) && rounds_to_nearest()
             ? t
             : Target::straight;
}

void risk_sums_on(Target t, float beta, int32_t n, const float *x,
                  int32_t ngroup, const int32_t *istart, float *s1, float *s0) {
  switch (runnable(t)) {
#if VORNAK_HAVE_PORTABLE
    case Target::portable:
      return portable::risk_sums(beta, n, x, ngroup, istart, s1, s0);
#endif
#if VORNAK_HAVE_X86_TARGETS
    case Target::avx2:
      return avx2::risk_sums(beta, n, x, ngroup, istart, s1, s0);
    case Target::avx512:
      return avx512::risk_sums(beta, n, x, ngroup, istart, s1, s0);
#endif
    default:
      return straight::risk_sums(beta, n, x, ngroup, istart, s1, s0);
  }
}

}  // namespace

const char *target_name(Target t) {
  switch (t) {
    case Target::straight:
      return "straight";
    case Target::portable:
      return "portable";
    case Target::avx2:
      return "avx2";
    case Target::avx512:
      return "avx512";
  }
  return "unknown";
}

#if VORNAK_HAVE_X86_TARGETS
// __builtin_cpu_init() must have run: it is idempotent and cheap, and on
// some toolchains (MinGW) the queries need it.
static bool cpu_has_avx2() {
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
static bool cpu_has_avx512() {
  return __builtin_cpu_supports("avx512f") &&
         __builtin_cpu_supports("avx512dq") &&
         __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("avx512bw") && cpu_has_avx2();
}
#endif

bool target_available(Target t) {
  switch (t) {
    case Target::straight:
      return true;
    case Target::portable:
      return VORNAK_HAVE_PORTABLE;
    case Target::avx2:
#if VORNAK_HAVE_X86_TARGETS
      __builtin_cpu_init();
      return cpu_has_avx2();
#else
      return false;
#endif
    case Target::avx512:
#if VORNAK_HAVE_X86_TARGETS
      __builtin_cpu_init();
      return cpu_has_avx512();
#else
      return false;
#endif
  }
  return false;
}

Target best_target() {
#if VORNAK_HAVE_X86_TARGETS
  __builtin_cpu_init();
  if (cpu_has_avx512()) return Target::avx512;
  if (cpu_has_avx2()) return Target::avx2;
#endif
  return VORNAK_HAVE_PORTABLE ? Target::portable : Target::straight;
}

Target calcsc_target(const int32_t *n, const int32_t *ngroup,
                     const int32_t *istart) {
  const Target best = best_target();
  const int32_t groups = *ngroup;
  if (best == Target::straight || groups <= 0) return best;
  // The straight loop pays about one exponential per (group, position) pair;
  // the vector path a fixed cost of about 25 of them plus, per position, a
  // vector exponential and the sums: about half a pair's cost with 8 lanes
  // and more, a whole one with the portable 4 (measured).
  const int64_t last = *n;
  const int64_t enough = 32 + (best == Target::portable ? last : last / 2);
  int64_t pairs = 0;
  for (int32_t g = 0; g < groups && pairs < enough; ++g) {
    if (istart[g] <= last) pairs += last - istart[g] + 1;
  }
  return pairs < enough ? Target::straight : best;
}

void exp_on(Target t, const float *v, float *e, int64_t count) {
  switch (runnable(t)) {
#if VORNAK_HAVE_PORTABLE
    case Target::portable:
      return portable::exp_floats(v, e, count);
#endif
#if VORNAK_HAVE_X86_TARGETS
    case Target::avx2:
      return avx2::exp_floats(v, e, count);
    case Target::avx512:
      return avx512::exp_floats(v, e, count);
#endif
    default:
      for (int64_t i = 0; i < count; ++i) {
        e[i] = static_cast<float>(std::exp(static_cast<double>(v[i])));
      }
  }
}

void initcx_on(Target t, const int32_t *n, const float *obstime,
               int32_t *ngroup, const int32_t *status, int32_t *istart,
               int32_t *nevent, float *gtime) {
  const int32_t count =
      straight::find_groups(*n, obstime, status, istart, gtime);
  *ngroup = count;
  calcdd_on(t, n, nevent, &count, istart, status);
}

// Group ranges are disjoint, so calcdd_ touches each position once; lanes
// would only add overhead to its short per-group loops (measured): every
// target runs the straight loop. calcsx_'s float sums must keep their order.
void calcdd_on(Target /*t*/, const int32_t *n, int32_t *gsum,
               const int32_t *ngroup, const int32_t *istart,
               const int32_t *ival) {
  const int32_t groups = *ngroup;
  if (groups > 0) straight::calcdd(*n, gsum, groups, istart, ival);
}

void calcsx_on(Target /*t*/, const int32_t *n, const float *x,
               const int32_t *ngroup, const int32_t *istart,
               const int32_t *status, float *sxe) {
  const int32_t groups = *ngroup;
  if (groups > 0) straight::calcsx(*n, x, groups, istart, status, sxe);
}

void calcsc_on(Target t, const float *beta, const float *lam, const int32_t *n,
               const float *x, const float *sxe, const int32_t *istart,
               const int32_t *ngroup, const int32_t *nevent,
               const void * /*unused*/, float *score, float *s1, float *s0) {
  const float b = *beta;
  const int32_t groups = *ngroup;
  float u = 0.0f;
  if (groups > 0) {
    risk_sums_on(t, b, *n, x, groups, istart, s1, s0);
    u = straight::score_sum(groups, sxe, nevent, s1, s0);
  }
  if (b > 0.0f) {
    u = u - *lam;
  } else if (b < 0.0f) {
    u = u + *lam;
  }
  *score = u;
}

}  // namespace vornak
