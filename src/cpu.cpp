// CPU features, read at each call from the platform runtime where it has
// them, else from cpuid and xgetbv. Built with the baseline instruction set:
// only integer instructions run before the answer.
#include "cpu.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#define VORNAK_CPUID 1
#else
#define VORNAK_CPUID 0
#endif

#if VORNAK_CPUID && VORNAK_GLIBC_CPU_FEATURES
// The header is C; clang's C++ has no _Bool, which it spells bool.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#define VORNAK_SOURCE_GLIBC 1
#elif VORNAK_CPUID && defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// Older headers lack them; older systems answer FALSE to them.
#ifndef PF_AVX_INSTRUCTIONS_AVAILABLE
#define PF_AVX_INSTRUCTIONS_AVAILABLE 39
#endif
#ifndef PF_AVX2_INSTRUCTIONS_AVAILABLE
#define PF_AVX2_INSTRUCTIONS_AVAILABLE 40
#endif
#ifndef PF_AVX512F_INSTRUCTIONS_AVAILABLE
#define PF_AVX512F_INSTRUCTIONS_AVAILABLE 41
#endif
#define VORNAK_SOURCE_WINDOWS 1
#endif

namespace vornak::cpu {

uint32_t decode(uint32_t leaf1_ecx, uint32_t leaf7_ebx, uint64_t xcr0) {
  using namespace bits;
  if ((leaf1_ecx & kOsxsave) == 0) return 0;
  if ((xcr0 & kXcr0Ymm) != kXcr0Ymm) return 0;
  uint32_t found = 0;
  const uint32_t avx2 = kAvx | kFma;
  if ((leaf1_ecx & avx2) == avx2 && (leaf7_ebx & kAvx2) != 0) found |= kAvx2Fma;
  if ((xcr0 & kXcr0Zmm) == kXcr0Zmm && (leaf7_ebx & kAvx512f) != 0) {
    found |= kAvx512;
  }
  return found;
}

uint32_t cpuid_features() {
#if VORNAK_CPUID
  // Two cpuid instructions: where a hypervisor traps them each may cost
  // microseconds, so no more are asked than needed.
  unsigned a, b, c, d;
  __cpuid(1, a, b, c, d);  // leaf 1 exists on every x86-64 CPU
  const uint32_t leaf1_ecx = c;
  const uint32_t needed = bits::kOsxsave | bits::kAvx;
  if ((leaf1_ecx & needed) != needed) return 0;  // xgetbv would fault
  uint32_t lo, hi;
  __asm__ __volatile__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  const uint64_t xcr0 = (uint64_t{hi} << 32) | lo;
  if ((xcr0 & bits::kXcr0Ymm) != bits::kXcr0Ymm) return 0;
  // OSXSAVE implies XSAVE, whose state is described by leaf 0xd, so the
  // CPU has leaf 7 without asking leaf 0 for the highest one.
  __cpuid_count(7, 0, a, b, c, d);
  return decode(leaf1_ecx, b, xcr0);
#else
  return 0;
#endif
}

#if VORNAK_SOURCE_GLIBC

Source source() { return Source::glibc; }

// What glibc found at start-up. A feature is active when the CPU has it, the
// kernel saves its register state (XCR0) and no glibc.cpu.hwcaps tunable
// masks it.
uint32_t features() {
  uint32_t found = 0;
  if (CPU_FEATURE_ACTIVE(AVX) && CPU_FEATURE_ACTIVE(AVX2) &&
      CPU_FEATURE_ACTIVE(FMA)) {
    found |= kAvx2Fma;
  }
  if (CPU_FEATURE_ACTIVE(AVX512F)) found |= kAvx512;
  return found;
}

#elif VORNAK_SOURCE_WINDOWS

Source source() { return Source::windows; }

// What Windows reports, counting the register state it saves. A system that
// knows these flags reports AVX wherever it runs; one that reports no AVX
// may not know them, so the CPU is asked. Windows has no flag for FMA,
// which every processor with AVX2 has.
uint32_t features() {
  if (!IsProcessorFeaturePresent(PF_AVX_INSTRUCTIONS_AVAILABLE)) {
    return cpuid_features();
  }
  uint32_t found = 0;
  if (IsProcessorFeaturePresent(PF_AVX2_INSTRUCTIONS_AVAILABLE)) {
    found |= kAvx2Fma;
  }
  if (IsProcessorFeaturePresent(PF_AVX512F_INSTRUCTIONS_AVAILABLE)) {
    found |= kAvx512;
  }
  return found;
}

#else

Source source() { return VORNAK_CPUID ? Source::cpuid : Source::none; }

uint32_t features() { return cpuid_features(); }

#endif

}  // namespace vornak::cpu
