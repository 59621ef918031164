// The cost per call of choosing a target: the exported calcsc_ asks for the
// CPU's features (glibc, Windows, or cpuid and xgetbv) at every call whose
// table is large enough for a vector target. Measured beside the straight loop
// on the smallest table that asks, in the same run, so the ratio says what
// detection adds to such a call.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "cpu.h"
#include "kernels.h"

namespace {

void BM_cpu_features(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(vornak::cpu::features());
}
BENCHMARK(BM_cpu_features);

void BM_best_target(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(vornak::best_target());
}
BENCHMARK(BM_best_target);

// n = 512, one group from position 1: 512 pairs, the smallest table for
// which calcsc_target asks the CPU itself (cpuid), and large enough for it
// to ask the platform runtime.
struct SmallTable {
  std::vector<float> x = std::vector<float>(512, 0.25f), sxe = {1.0f};
  std::vector<int32_t> istart = {1}, nevent = {1};
  int32_t n = 512, ngroup = 1;
};

void BM_calcsc_target_small(benchmark::State &state) {
  const SmallTable t;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        vornak::calcsc_target(&t.n, &t.ngroup, t.istart.data()));
  }
}
BENCHMARK(BM_calcsc_target_small);

void BM_scalar_calcsc_small(benchmark::State &state) {
  const SmallTable t;
  float s0 = 0, s1 = 0, score = 0;
  const float beta = 0.3f, lam = 0.0f;
  for (auto _ : state) {
    vornak::calcsc_on(vornak::Target::scalar, &beta, &lam, &t.n, t.x.data(),
                      t.sxe.data(), t.istart.data(), &t.ngroup, t.nevent.data(),
                      nullptr, &score, &s1, &s0);
    benchmark::DoNotOptimize(score);
  }
}
BENCHMARK(BM_scalar_calcsc_small);

}  // namespace
