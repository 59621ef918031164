// In every rounding mode, and with subnormals flushed or treated as zero,
// each implementation gives what the reference gives in the same floating-
// point environment, and leaves the caller's environment as it found it.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "pipeline.h"

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
#include <xmmintrin.h>
#define VORNAK_X86 1
#endif

namespace vornak::test {
namespace {

#ifdef VORNAK_X86
constexpr unsigned kFtz = 0x8000, kDaz = 0x0040;
constexpr unsigned kMxcsrFlags = 0x003f;  // status bits, free to change
#else
constexpr unsigned kFtz = 0, kDaz = 0;
#endif

struct Environment {
  const char *name;
  int rounding;
  unsigned mxcsr_modes;  // FTZ and DAZ bits to set (x86)
};

const Environment kEnvironments[] = {
    {"nearest", FE_TONEAREST, 0},
    {"upward", FE_UPWARD, 0},
    {"downward", FE_DOWNWARD, 0},
    {"towardzero", FE_TOWARDZERO, 0},
    {"ftz", FE_TONEAREST, kFtz},
    {"daz", FE_TONEAREST, kDaz},
    {"ftz_daz", FE_TONEAREST, kFtz | kDaz},
    {"upward_ftz_daz", FE_UPWARD, kFtz | kDaz},
    {"towardzero_ftz", FE_TOWARDZERO, kFtz},
};

void PrintTo(const Environment &env, std::ostream *os) { *os << env.name; }

// The control state a call must leave alone: rounding mode, and on x86 the
// MXCSR control bits (masks, rounding, FTZ, DAZ) and the x87 control word.
struct ControlState {
  int rounding = 0;
  unsigned mxcsr = 0;
  unsigned short x87 = 0;

  static ControlState now() {
    ControlState s;
    s.rounding = std::fegetround();
#ifdef VORNAK_X86
    s.mxcsr = _mm_getcsr() & ~kMxcsrFlags;
#if defined(__GNUC__)
    __asm__ volatile("fnstcw %0" : "=m"(s.x87));
#endif
#endif
    return s;
  }
  bool operator==(const ControlState &o) const {
    return rounding == o.rounding && mxcsr == o.mxcsr && x87 == o.x87;
  }
};

// Puts an environment in place for the scope's lifetime.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const Environment &env) {
    std::fegetenv(&saved_);
#ifdef VORNAK_X86
    saved_mxcsr_ = _mm_getcsr();
    _mm_setcsr((saved_mxcsr_ & ~(kFtz | kDaz)) | env.mxcsr_modes);
#endif
    std::fesetround(env.rounding);
  }
  ~ScopedEnvironment() {
    std::fesetenv(&saved_);
#ifdef VORNAK_X86
    _mm_setcsr(saved_mxcsr_);
#endif
  }
  ScopedEnvironment(const ScopedEnvironment &) = delete;
  ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

 private:
  std::fenv_t saved_;
  unsigned saved_mxcsr_ = 0;
};

// Data where the rounding direction shows: mixed magnitudes and signs,
// ties, weights other than 1; and covariates, sums and exponentials in the
// subnormal range, where flushing shows.
std::vector<Observations> data_sets() {
  std::mt19937 rng(7);
  auto uniform = [&](float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(rng);
  };
  Observations mixed, tiny;
  float t = 0.0f;
  for (int k = 0; k < 700; ++k) {
    if (rng() % 3 == 0) t += 0.25f;
    mixed.obstime.push_back(t);
    tiny.obstime.push_back(t);
    mixed.status.push_back(static_cast<int32_t>(rng() % 5) - 1);
    tiny.status.push_back(rng() % 4 ? 1 : 0);
    const float scale = k % 7 == 0 ? 1e4f : k % 5 == 0 ? 1e-3f : 1.0f;
    mixed.x.push_back(uniform(-3.0f, 3.0f) * scale);
    // Large covariates make exp(beta * x) subnormal at negative beta; the
    // others are subnormal themselves.
    tiny.x.push_back(k % 2 ? uniform(40.0f, 60.0f)
                           : uniform(-1.0f, 1.0f) * 1e-39f);
  }
  return {mixed, tiny};
}

const std::vector<float> kBetas = {0.3f, -1.7f, -2.0f, 1e-3f, 0.0f, 0.9f};
constexpr float kLam = 0.1f;

// Runs the pipeline in the environment, failing the test if any call
// changes the control state.
Results run_in(const Environment &env, const Implementation &impl,
               const Observations &o) {
  ScopedEnvironment scoped(env);
  const ControlState before = ControlState::now();
  std::vector<std::string> changed;
  Results r = run_all(impl, o, kBetas, kLam, [&](const char *routine) {
    if (!(ControlState::now() == before)) changed.push_back(routine);
  });
  for (const std::string &routine : changed)
    ADD_FAILURE() << impl.name() << " " << routine
                  << " changed the floating-point control state";
  return r;
}

class FloatEnvironment
    : public ::testing::TestWithParam<std::tuple<Environment, Implementation>> {
};

TEST_P(FloatEnvironment, MatchesTheReference) {
  const auto &[env, impl] = GetParam();
#ifndef VORNAK_X86
  if (env.mxcsr_modes) GTEST_SKIP() << "flush-to-zero modes are x86 only";
#endif
  SKIP_UNLESS_IT_RUNS(impl);
  for (const Observations &o : data_sets())
    EXPECT_TRUE(run_in(env, impl, o) ==
                run_in(env, Implementation::reference(), o));
}

INSTANTIATE_TEST_SUITE_P(
    Environments, FloatEnvironment,
    ::testing::Combine(::testing::ValuesIn(kEnvironments),
                       ::testing::ValuesIn(every_implementation())),
    [](const auto &info) {
      return std::string(std::get<0>(info.param).name) + "_" +
             std::get<1>(info.param).name();
    });

// The comparison above means something only if the environments change the
// reference's results on this data.
TEST(FloatEnvironment, EnvironmentsChangeTheReference) {
  const std::vector<Observations> sets = data_sets();
  const Implementation ref = Implementation::reference();
  const Results nearest = run_in(kEnvironments[0], ref, sets[0]);
  for (size_t e = 1; e < 4; ++e)
    EXPECT_TRUE(run_in(kEnvironments[e], ref, sets[0]) != nearest)
        << kEnvironments[e].name;
#ifdef VORNAK_X86
  const Results tiny = run_in(kEnvironments[0], ref, sets[1]);
  for (size_t e = 4; e < 7; ++e)
    EXPECT_TRUE(run_in(kEnvironments[e], ref, sets[1]) != tiny)
        << kEnvironments[e].name;
#endif
}

}  // namespace
}  // namespace vornak::test
