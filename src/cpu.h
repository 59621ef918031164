// What this CPU and its operating system support, asked afresh at each call:
// nothing is cached, so the library runs no initialisation of its own and
// holds no data. Where the platform runtime has already found the features
// at its own start-up, features() reads its answer (glibc 2.33 and later,
// Windows); elsewhere it asks the CPU (cpuid and xgetbv on x86), which a
// hypervisor may trap at each call.
#ifndef VORNAK_SRC_CPU_H
#define VORNAK_SRC_CPU_H

#include <cstdint>

namespace vornak::cpu {

// Each feature includes the operating system's support for the register
// state it uses (XCR0), without which its instructions fault.
enum Feature : uint32_t {
  kAvx2Fma = 1u << 0,  // AVX, AVX2 and FMA; YMM state enabled
  kAvx512 = 1u << 1,   // AVX-512 F; opmask and ZMM state enabled
};

// Which source features() reads in this build.
enum class Source { glibc, windows, cpuid, none };
Source source();

// The Feature bits of this machine, from source().
uint32_t features();

// The Feature bits from cpuid and xgetbv; 0 where cpuid is not available.
uint32_t cpuid_features();

// The Feature bits that the registers read by cpuid_features() describe:
// ECX of cpuid leaf 1, EBX of leaf 7 subleaf 0, and XCR0 (0 when OSXSAVE is
// clear, as xgetbv may not run then).
uint32_t decode(uint32_t leaf1_ecx, uint32_t leaf7_ebx, uint64_t xcr0);

// The register bits decode() reads.
namespace bits {
constexpr uint32_t kFma = 1u << 12, kOsxsave = 1u << 27, kAvx = 1u << 28;
constexpr uint32_t kAvx2 = 1u << 5, kAvx512f = 1u << 16;
constexpr uint64_t kXcr0Ymm = 0x6;   // SSE and AVX state
constexpr uint64_t kXcr0Zmm = 0xe0;  // opmask, upper ZMM0-15, ZMM16-31
}  // namespace bits

}  // namespace vornak::cpu

#endif
