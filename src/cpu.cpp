// CPU features from cpuid and xgetbv, read at each call. Built with the
// baseline instruction set: only integer instructions run before the answer.
#include "cpu.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#define VORNAK_CPUID 1
#endif

namespace vornak::cpu {

uint32_t decode(uint32_t leaf1_ecx, uint32_t leaf7_ebx, uint64_t xcr0) {
  using namespace bits;
  if ((leaf1_ecx & kOsxsave) == 0) return 0;
  if ((xcr0 & kXcr0Ymm) != kXcr0Ymm) return 0;
  uint32_t found = 0;
  const uint32_t avx2 = kAvx | kFma;
  if ((leaf1_ecx & avx2) == avx2 && (leaf7_ebx & kAvx2) != 0) found |= kAvx2Fma;
  const uint32_t avx512 = kAvx512f | kAvx512dq | kAvx512bw | kAvx512vl;
  if ((xcr0 & kXcr0Zmm) == kXcr0Zmm && (leaf7_ebx & avx512) == avx512) {
    found |= kAvx512;
  }
  return found;
}

uint32_t features() {
#if VORNAK_CPUID
  // Two cpuid instructions: where a hypervisor traps them each may cost a
  // microsecond, so no more are asked than needed.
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

}  // namespace vornak::cpu
