// The vector targets of the kernels, best first. The exported routines run
// on the first target that is built and whose CPU features this machine and
// its operating system support, else on the straight loop. Dispatch, the
// tests, the benchmark and the fuzzers all take the targets from this table;
// cmake/SimdTargets.cmake reads its rows too.
//
// A row is X(name, features): `name` is the target's folder src/<name>/ and
// its namespace vornak::<name>; `features` the cpu::Feature bits it needs
// (cpu.h). Adding a target means a row here and a folder holding
//   kernels.cpp   what src/simd/target_api.h says a target must define;
//   target.cmake  where the target builds and with which compiler flags.
#ifndef VORNAK_SRC_TARGET_TABLE_H
#define VORNAK_SRC_TARGET_TABLE_H

// clang-format off
#define VORNAK_VECTOR_TARGETS(X)                    \
  X(avx512, cpu::kAvx512 | cpu::kAvx2Fma)           \
  X(avx2, cpu::kAvx2Fma)                            \
  X(portable, 0)
// clang-format on

#endif
