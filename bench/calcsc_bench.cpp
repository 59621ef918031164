// Throughput of calcsc_ per target and through the exported routine, on the
// same data as the straight loop in the same run. Reports (group, position)
// pairs per nanosecond, pairs = sum over groups of n - istart + 1, and, once
// the straight loop has run on the same data, the ratio to it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kernels.h"
#include "vornak.h"

namespace {

using vornak::Target;

struct Data {
  std::vector<float> x, sxe;
  std::vector<int32_t> istart, nevent;
  double pairs = 0;
};

// Times distinct or in runs of 10, events first within a run; about 30%
// events, so n = 20000 distinct gives about 6000 groups.
Data make(int32_t n, bool tied) {
  std::mt19937 rng(n + tied);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  std::vector<float> time(n);
  std::vector<int32_t> status(n);
  Data d;
  for (int32_t k = 0; k < n; ++k) {
    time[k] = static_cast<float>(tied ? k / 10 : k);
    status[k] = rng() % 10 < 3;
    d.x.push_back(normal(rng));
  }
  if (tied) {
    for (int32_t k = 0; k < n; k += 10) {
      std::sort(status.begin() + k, status.begin() + std::min(k + 10, n),
                std::greater<int32_t>());
    }
  }
  status[n - 1] = 1;
  int32_t ngroup = 0;
  std::vector<float> gtime(n);
  d.istart.resize(n);
  d.nevent.resize(n);
  initcx_(&n, time.data(), &ngroup, status.data(), d.istart.data(),
          d.nevent.data(), gtime.data());
  d.istart.resize(ngroup);
  d.nevent.resize(ngroup);
  d.sxe.resize(ngroup);
  calcsx_(&n, d.x.data(), &ngroup, d.istart.data(), status.data(),
          d.sxe.data());
  for (int32_t s : d.istart) d.pairs += n - s + 1;
  return d;
}

std::map<std::pair<int32_t, bool>, double> &straight_rate() {
  static std::map<std::pair<int32_t, bool>, double> rates;
  return rates;
}

// target < 0: the exported calcsc_.
void run(benchmark::State &state, int target, int32_t n, bool tied) {
  const Data d = make(n, tied);
  const int32_t ngroup = static_cast<int32_t>(d.istart.size());
  std::vector<float> s0(ngroup), s1(ngroup);
  const float beta = 0.3f, lam = 0.1f;
  float score = 0;
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (target < 0) {
      calcsc_(&beta, &lam, &n, d.x.data(), d.sxe.data(), d.istart.data(),
              &ngroup, d.nevent.data(), nullptr, &score, s1.data(), s0.data());
    } else {
      vornak::calcsc_on(static_cast<Target>(target), &beta, &lam, &n,
                        d.x.data(), d.sxe.data(), d.istart.data(), &ngroup,
                        d.nevent.data(), nullptr, &score, s1.data(), s0.data());
    }
    benchmark::DoNotOptimize(score);
    benchmark::ClobberMemory();
  }
  const std::chrono::duration<double, std::nano> elapsed =
      std::chrono::steady_clock::now() - begin;
  const double per_ns = d.pairs * state.iterations() / elapsed.count();
  state.counters["groups"] = ngroup;
  state.counters["pairs"] = d.pairs;
  // Pairs per second: printed as e.g. 11.7G/s, which is 11.7 pairs per ns.
  state.counters["pair_rate"] = benchmark::Counter(
      d.pairs * state.iterations(), benchmark::Counter::kIsRate);
  double &straight = straight_rate()[{n, tied}];
  if (target == static_cast<int>(Target::straight)) straight = per_ns;
  if (straight > 0) state.counters["x_straight"] = per_ns / straight;
}

void register_all() {
  const int32_t sizes[] = {16, 256, 4096, 20000, 100000};
  for (bool tied : {false, true}) {
    for (int32_t n : sizes) {
      const std::string shape = tied ? "tied" : "distinct";
      // The straight loop first: the others' ratios need its rate.
      std::vector<Target> order = {Target::straight};
      for (Target t : vornak::kTargets)
        if (t != Target::straight) order.push_back(t);
      for (Target t : order) {
        if (!vornak::target_available(t)) continue;
        benchmark::RegisterBenchmark((std::string(vornak::target_name(t)) +
                                      "/" + shape + "/" + std::to_string(n))
                                         .c_str(),
                                     [t, n, tied](benchmark::State &s) {
                                       run(s, static_cast<int>(t), n, tied);
                                     })
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
      }
      benchmark::RegisterBenchmark(
          ("exported/" + shape + "/" + std::to_string(n)).c_str(),
          [n, tied](benchmark::State &s) { run(s, -1, n, tied); })
          ->Unit(benchmark::kMicrosecond)
          ->UseRealTime();
    }
  }
}

}  // namespace

int main(int argc, char **argv) {
  register_all();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
