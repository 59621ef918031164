// The choice of target: the CPU-feature decoding on register values, and the
// targets reported available against the features the operating system
// lists in /proc/cpuinfo, which it clears where it does not save the
// registers' state. A target chosen that the CPU lacks fails here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "cpu.h"
#include "kernels.h"

namespace vornak::test {
namespace {

using namespace cpu::bits;

constexpr uint32_t kLeaf1 = kOsxsave | kAvx | kFma;
constexpr uint32_t kLeaf7 = kAvx2 | kAvx512f;
// AVX-512 DQ, BW and VL, which the AVX-512 target does not use.
constexpr uint32_t kAvx512Others = 1u << 17 | 1u << 30 | 1u << 31;
constexpr uint64_t kAllState = kXcr0Ymm | kXcr0Zmm;

TEST(CpuDecode, NeedsTheInstructionsAndTheOperatingSystemsRegisterState) {
  struct Case {
    const char *what;
    uint32_t leaf1_ecx, leaf7_ebx;
    uint64_t xcr0;
    uint32_t want;
  };
  const Case cases[] = {
      {"everything", kLeaf1, kLeaf7, kAllState, cpu::kAvx2Fma | cpu::kAvx512},
      {"AVX2 machine", kLeaf1, kAvx2, kXcr0Ymm, cpu::kAvx2Fma},
      {"OS saves no ZMM state", kLeaf1, kLeaf7, kXcr0Ymm, cpu::kAvx2Fma},
      {"OS saves ZMM but not the opmask", kLeaf1, kLeaf7, kAllState & ~0x20u,
       cpu::kAvx2Fma},
      {"OS saves no YMM state", kLeaf1, kLeaf7, 0x3 | kXcr0Zmm, 0},
      {"OSXSAVE clear", kLeaf1 & ~kOsxsave, kLeaf7, 0, 0},
      {"no FMA", kLeaf1 & ~kFma, kLeaf7, kAllState, cpu::kAvx512},
      {"no AVX2", kLeaf1, kLeaf7 & ~kAvx2, kAllState, cpu::kAvx512},
      {"AVX-512 DQ, BW and VL without F", kLeaf1, kAvx2 | kAvx512Others,
       kAllState, cpu::kAvx2Fma},
  };
  for (const Case &c : cases)
    EXPECT_EQ(cpu::decode(c.leaf1_ecx, c.leaf7_ebx, c.xcr0), c.want) << c.what;
}

// The flags of the first processor in /proc/cpuinfo; empty when there is none.
std::set<std::string> os_cpu_flags() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    std::set<std::string> flags;
    for (std::string w; words >> w;) flags.insert(w);
    return flags;
  }
  return {};
}

// What each target needs, in the operating system's names.
bool os_runs(Target t, const std::set<std::string> &flags) {
  auto has = [&](std::initializer_list<const char *> names) {
    for (const char *n : names)
      if (!flags.count(n)) return false;
    return true;
  };
  switch (t) {
    case Target::avx512:
      return has({"avx", "avx2", "fma", "avx512f"});
    case Target::avx2:
      return has({"avx", "avx2", "fma"});
    default:
      return true;
  }
}

// Whether glibc's tunables mask CPU features on purpose in this run.
bool features_masked() {
  const char *tunables = std::getenv("GLIBC_TUNABLES");
  return tunables != nullptr && std::strstr(tunables, "hwcaps") != nullptr;
}

// Whether features() reports all that the CPU runs. Windows may know fewer
// features than the CPU has (Wine reports no AVX-512), never more.
bool reports_all() { return cpu::source() != cpu::Source::windows; }

TEST(Dispatch, ChoosesOnlyWhatTheOperatingSystemSaysTheCpuRuns) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "x86-64 only";
#endif
  if (features_masked()) GTEST_SKIP() << "GLIBC_TUNABLES masks features";
  const std::set<std::string> flags = os_cpu_flags();
  if (flags.empty()) GTEST_SKIP() << "no /proc/cpuinfo here";
  Target first = Target::scalar;
  bool found = false;
  for (Target t : kTargets) {
    const bool runs = target_built(t) && os_runs(t, flags);
    EXPECT_EQ(target_available(t), runs) << target_name(t);
    if (runs && !found) {
      first = t;
      found = true;
    }
  }
  const Target best = best_target();
  EXPECT_TRUE(target_available(best)) << target_name(best);
  if (reports_all()) {
    EXPECT_EQ(best, first) << target_name(best);
  }
}

// The platform runtime's answer, where this build reads one, is the CPU's,
// or on Windows a part of it.
TEST(Dispatch, ThePlatformAnswersAsTheCpuDoes) {
  if (features_masked()) GTEST_SKIP() << "GLIBC_TUNABLES masks features";
  const char *names[] = {"glibc", "windows", "cpuid", "none"};
  const char *source = names[static_cast<int>(cpu::source())];
  const uint32_t reported = cpu::features(), cpu = cpu::cpuid_features();
  EXPECT_EQ(reported & ~cpu, 0u) << "features from " << source;
  if (reports_all()) {
    EXPECT_EQ(reported, cpu) << "features from " << source;
  }
}

TEST(Dispatch, SmallTablesTakeTheStraightLoopLargeOnesTheBest) {
  const int32_t n = 1000;
  std::vector<int32_t> few = {n - 2}, many = {1, 2, 3};
  const int32_t one = 1, three = 3, none = 0;
  EXPECT_EQ(calcsc_target(&n, &one, few.data()), Target::scalar);
  EXPECT_EQ(calcsc_target(nullptr, &none, nullptr), Target::scalar);
  EXPECT_EQ(calcsc_target(&n, &three, many.data()), best_target());
}

TEST(Dispatch, TheTableIsInPriorityOrderWithTheStraightLoopLast) {
  ASSERT_EQ(kTargets[std::size(kTargets) - 1], Target::scalar);
  std::set<std::string> names;
  for (Target t : kTargets) names.insert(target_name(t));
  EXPECT_EQ(names.size(), std::size(kTargets));
#if defined(__GNUC__)
  EXPECT_TRUE(target_built(Target::portable));
#endif
}

}  // namespace
}  // namespace vornak::test
