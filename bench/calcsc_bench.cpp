// Throughput of calcsc_ per target and through the exported routine:
// (group, position) pairs per nanosecond, pairs = sum over groups of
// n - istart + 1, as a fraction of the target's own add limit (a loop of
// nothing but the two additions per pair, on the target's registers and as
// many accumulators as its kernel holds) and, for the exported routine, as a
// ratio to the straight loop, each measured beside the case itself. Every
// figure is the fastest of its batches, which a busy host can only slow down.
// `limit/<target>` and `limit_registers/<target>` print the limits alone.
// `calcsx/<target>/<shape>/<n>`: calcsx_ on each target and exported, rows
// per nanosecond and the ratio to the straight loop timed beside it.
#include <benchmark/benchmark.h>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "kernels.h"
#include "reference.h"
#include "vornak.h"

namespace {

using vornak::Target;

struct Data {
  std::vector<float> x, sxe;
  std::vector<int32_t> istart, nevent;
  double pairs = 0;
  double positions = 0;  // swept once per call, an exponential each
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
  d.positions = n - *std::min_element(d.istart.begin(), d.istart.end()) + 1;
  return d;
}

// The add limits: lane additions into vector accumulators, half for s0 and
// half for s1 as in the kernel, each position adding its two values (e and
// x e in the kernel; kLimitLen of each, p and q), on as many accumulators as
// the target's kernel holds. Where the target adds with FMA too, every
// accumulator alternates between an add and fma(v, 1, acc), so that both
// kinds of port share the work and each chain sees the mean of their
// latencies. kLoad false: the values stay in registers, which shows what
// loading them costs. Each returns the lane additions it made.
constexpr int kLimitLen = 512;

#if defined(__x86_64__) || defined(_M_X64)
// AVX2: 16 registers, the 14 accumulators and the two values, so the 1 of
// fma(v, 1, acc) comes from memory.
constexpr int kAvx2Accumulators = 14;

__attribute__((target("avx2,fma"))) inline __m256 fma_add(__m256 acc,
                                                          __m256 v) {
  static const __m256 kOne = {1, 1, 1, 1, 1, 1, 1, 1};
  asm("vfmadd231ps %[one], %[v], %[acc]"
      : [acc] "+x"(acc)
      : [v] "x"(v), [one] "m"(kOne));
  return acc;
}

template <bool kLoad>
__attribute__((target("avx2,fma"))) double add_limit_avx2(const float *p,
                                                          const float *q,
                                                          int64_t reps) {
  // Two arrays of 7, as the kernel keeps them (GCC keeps no larger array of
  // vectors in registers).
  constexpr int kHalf = kAvx2Accumulators / 2;
  __m256 a[kHalf], b[kHalf];
  for (int i = 0; i < kHalf; ++i) {
    a[i] = _mm256_setzero_ps();
    b[i] = a[i];
  }
  __m256 fixed_p = _mm256_broadcast_ss(p), fixed_q = _mm256_broadcast_ss(q);
  for (int64_t rep = 0; rep < reps; ++rep) {
    for (int k = 0; k < kLimitLen; k += 2) {
      // One value at a time, so that 16 registers hold all.
      for (int j = 0; j < 2; ++j) {
        __m256 vq = kLoad ? _mm256_broadcast_ss(q + k + j) : fixed_q;
        asm("" : "+x"(vq));  // a value the compiler cannot fold
#pragma GCC unroll 16
        for (int i = 0; i < kHalf; ++i) {
          b[i] = j ? _mm256_add_ps(b[i], vq) : fma_add(b[i], vq);
        }
        __m256 vp = kLoad ? _mm256_broadcast_ss(p + k + j) : fixed_p;
        asm("" : "+x"(vp));
#pragma GCC unroll 16
        for (int i = 0; i < kHalf; ++i) {
          a[i] = j ? fma_add(a[i], vp) : _mm256_add_ps(a[i], vp);
        }
      }
    }
  }
  __m256 sum = _mm256_setzero_ps();
#pragma GCC unroll 16
  for (int i = 0; i < kHalf; ++i) {
    sum = _mm256_add_ps(sum, _mm256_add_ps(a[i], b[i]));
  }
  float out[8];
  _mm256_storeu_ps(out, sum);
  benchmark::DoNotOptimize(out);
  return 8.0 * kAvx2Accumulators * kLimitLen * static_cast<double>(reps);
}

// AVX-512: 32 registers, so the kernel's 24 accumulators, the value and the
// 1 of fma(v, 1, acc) all stay in registers.
constexpr int kAvx512Accumulators = 24;

template <bool kLoad>
__attribute__((target("avx512f"))) double add_limit_avx512(const float *p,
                                                           const float *q,
                                                           int64_t reps) {
  constexpr int kHalf = kAvx512Accumulators / 2;
  __m512 a[kHalf], b[kHalf];
  for (int i = 0; i < kHalf; ++i) {
    a[i] = _mm512_setzero_ps();
    b[i] = a[i];
  }
  __m512 one = _mm512_set1_ps(1.0f);
  asm("" : "+v"(one));  // not a constant, so the FMAs stay FMAs
  __m512 fixed_p = _mm512_set1_ps(*p), fixed_q = _mm512_set1_ps(*q);
  for (int64_t rep = 0; rep < reps; ++rep) {
    for (int k = 0; k < kLimitLen; k += 2) {
      for (int j = 0; j < 2; ++j) {
        __m512 vq = kLoad ? _mm512_set1_ps(q[k + j]) : fixed_q;
        asm("" : "+v"(vq));
#pragma GCC unroll 16
        for (int i = 0; i < kHalf; ++i) {
          b[i] = j ? _mm512_add_ps(b[i], vq) : _mm512_fmadd_ps(vq, one, b[i]);
        }
        __m512 vp = kLoad ? _mm512_set1_ps(p[k + j]) : fixed_p;
        asm("" : "+v"(vp));
#pragma GCC unroll 16
        for (int i = 0; i < kHalf; ++i) {
          a[i] = j ? _mm512_fmadd_ps(vp, one, a[i]) : _mm512_add_ps(a[i], vp);
        }
      }
    }
  }
  __m512 sum = _mm512_setzero_ps();
#pragma GCC unroll 16
  for (int i = 0; i < kHalf; ++i) {
    sum = _mm512_add_ps(sum, _mm512_add_ps(a[i], b[i]));
  }
  float out[16];
  _mm512_storeu_ps(out, sum);
  benchmark::DoNotOptimize(out);
  return 16.0 * kAvx512Accumulators * kLimitLen * static_cast<double>(reps);
}
#endif

// The portable target's: plain adds on the baseline's 16-byte vectors, on
// its kernel's 12 accumulators.
constexpr int kPortableAccumulators = 12;

template <bool kLoad>
double add_limit_generic(const float *p, const float *q, int64_t reps) {
  typedef float V __attribute__((vector_size(16)));
  constexpr int kHalf = kPortableAccumulators / 2;
  V a[kHalf] = {}, b[kHalf] = {};
  for (int64_t rep = 0; rep < reps; ++rep) {
    for (int k = 0; k < kLimitLen; ++k) {
      const float sp = p[kLoad ? k : 0], sq = q[kLoad ? k : 0];
      const V vp = {sp, sp, sp, sp}, vq = {sq, sq, sq, sq};
#pragma GCC unroll 16
      for (int i = 0; i < kHalf; ++i) {
        a[i] = a[i] + vp;
        b[i] = b[i] + vq;
      }
    }
  }
  benchmark::DoNotOptimize(a);
  benchmark::DoNotOptimize(b);
  return 4.0 * kPortableAccumulators * kLimitLen * static_cast<double>(reps);
}

// Lane additions of one pass of target t's limit loop.
double limit_adds_per_rep(Target t) {
  switch (t) {
#if defined(__x86_64__) || defined(_M_X64)
    case Target::avx512:
      return 16.0 * kAvx512Accumulators * kLimitLen;
    case Target::avx2:
      return 8.0 * kAvx2Accumulators * kLimitLen;
#endif
    default:
      return 4.0 * kPortableAccumulators * kLimitLen;
  }
}

// Lane additions of `reps` passes of target t's limit loop; the scalar
// target's is the portable one's.
double add_limit(Target t, bool load, int64_t reps) {
  static const std::vector<float> p(kLimitLen, 1e-7f), q(kLimitLen, 2e-7f);
  switch (t) {
#if defined(__x86_64__) || defined(_M_X64)
    case Target::avx512:
      return load ? add_limit_avx512<true>(p.data(), q.data(), reps)
                  : add_limit_avx512<false>(p.data(), q.data(), reps);
    case Target::avx2:
      return load ? add_limit_avx2<true>(p.data(), q.data(), reps)
                  : add_limit_avx2<false>(p.data(), q.data(), reps);
#endif
    default:
      return load ? add_limit_generic<true>(p.data(), q.data(), reps)
                  : add_limit_generic<false>(p.data(), q.data(), reps);
  }
}

using Clock = std::chrono::steady_clock;

// Nanoseconds of `count` calls.
template <typename Call>
double time_calls(int64_t count, Call call) {
  const auto begin = Clock::now();
  for (int64_t i = 0; i < count; ++i) call();
  return std::chrono::duration<double, std::nano>(Clock::now() - begin).count();
}

// Longer than any batch takes.
constexpr double kNever = 1e300;

// The straight loop's ratio beside the exported routine, up to this size.
constexpr int32_t kStraightMax = 2000;

// What run() times besides a Target: the exported calcsc_, or the plain loop
// that defines the results (the tests' oracle, one exponential per pair).
constexpr int kExported = -1, kStraight = -2;

// target: a Target, kExported or kStraight. Each iteration times a batch of
// calls, then the target's add limit loop for about as many pairs (the exported
// routine's is that of the best target here), and for the exported routine up
// to kStraightMax the straight loop, so that the fractions and ratios compare
// rates measured at the same moment of a shared host.
void run(benchmark::State &state, int target, int32_t n, bool tied) {
  const Data d = make(n, tied);
  const int32_t ngroup = static_cast<int32_t>(d.istart.size());
  std::vector<float> s0(ngroup), s1(ngroup);
  const float beta = 0.3f, lam = 0.1f;
  float score = 0;
  auto straight = [&] {
    vornak::reference::calcsc(&beta, &lam, &n, d.x.data(), d.sxe.data(),
                              d.istart.data(), &ngroup, d.nevent.data(),
                              nullptr, &score, s1.data(), s0.data());
    benchmark::DoNotOptimize(score);
    benchmark::ClobberMemory();
  };
  auto call = [&] {
    if (target == kStraight) return straight();
    if (target == kExported) {
      calcsc_(&beta, &lam, &n, d.x.data(), d.sxe.data(), d.istart.data(),
              &ngroup, d.nevent.data(), nullptr, &score, s1.data(), s0.data());
    } else {
      vornak::calcsc_on(static_cast<Target>(target), &beta, &lam, &n,
                        d.x.data(), d.sxe.data(), d.istart.data(), &ngroup,
                        d.nevent.data(), nullptr, &score, s1.data(), s0.data());
    }
    benchmark::DoNotOptimize(score);
    benchmark::ClobberMemory();
  };
  // Batches of at least 20000 pairs, so that reading the clock costs little.
  const int64_t batch = 1 + static_cast<int64_t>(20000 / d.pairs);
  const Target limit_of =
      target >= 0 ? static_cast<Target>(target) : vornak::best_target();
  const double limit_pairs_per_rep = limit_adds_per_rep(limit_of) / 2;
  const int64_t limit_reps =
      1 + static_cast<int64_t>(d.pairs * batch / limit_pairs_per_rep);
  const bool with_straight = target == kExported && n <= kStraightMax;
  // The fastest batch of each, which a busy host can only slow down.
  double ns = kNever, limit_ns = kNever, limit_pairs = 0, straight_ns = kNever;
  for (auto _ : state) {
    ns = std::min(ns, time_calls(batch, call));
    limit_ns = std::min(limit_ns, time_calls(1, [&] {
                          limit_pairs =
                              add_limit(limit_of, true, limit_reps) / 2;
                        }));
    if (with_straight) {
      straight_ns = std::min(straight_ns, time_calls(batch, straight));
    }
  }
  const double per_ns = d.pairs * static_cast<double>(batch) / ns;
  state.counters["groups"] = ngroup;
  state.counters["pairs"] = d.pairs;
  state.counters["positions"] = d.positions;
  state.counters["pairs_per_ns"] = per_ns;
  state.counters["of_limit"] = per_ns / (limit_pairs / limit_ns);
  if (with_straight) state.counters["x_straight"] = straight_ns / ns;
}

// Pairs per nanosecond of target t's limit: two lane additions per pair.
void limit(benchmark::State &state, Target t, bool load) {
  double pairs = 0, ns = kNever;
  for (auto _ : state) {
    ns = std::min(ns,
                  time_calls(1, [&] { pairs = add_limit(t, load, 64) / 2; }));
  }
  state.counters["pairs_per_ns"] = pairs / ns;
}

// Nanoseconds per value of each target's exponential, over a chunk of the
// sweep's length: its share of a call is this times n.
void exp_rate(benchmark::State &state, Target t) {
  std::vector<float> v(2048), e(v.size());
  for (size_t i = 0; i < v.size(); ++i) v[i] = -8.0f + 16.0f * i / v.size();
  double ns = kNever;
  for (auto _ : state) {
    ns = std::min(ns, time_calls(1, [&] {
                    vornak::exp_on(t, v.data(), e.data(),
                                   static_cast<int64_t>(v.size()));
                    benchmark::DoNotOptimize(e.data());
                    benchmark::ClobberMemory();
                  }));
  }
  // In seconds, as a rate counter would give it; the fastest call.
  state.counters["ns_per_value"] = ns * 1e-9 / static_cast<double>(v.size());
}

// calcsx_'s tables: distinct times with 30% or 70% events (the screen
// benchmark's shape), runs of 10 tied times, or one group of every row.
std::vector<int32_t> sums_table(int32_t n, const std::string &shape,
                                std::vector<int32_t> &status) {
  std::mt19937 rng(n);
  status.assign(n, 0);
  std::vector<int32_t> istart;
  for (int32_t k = 0; k < n; ++k) {
    const bool start = shape == "events30"   ? rng() % 10 < 3
                       : shape == "events70" ? rng() % 10 < 7
                       : shape == "tied"     ? k % 10 == 0
                                             : k == 0;
    status[k] = shape == "tied" ? rng() % 10 < 3 : start;
    if (start || k == 0) istart.push_back(k + 1);
  }
  return istart;
}

void run_sums(benchmark::State &state, int target, int32_t n,
              const std::string &shape) {
  std::vector<int32_t> status;
  const std::vector<int32_t> istart = sums_table(n, shape, status);
  std::mt19937 rng(1);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  std::vector<float> x(n);
  for (float &v : x) v = normal(rng);
  const int32_t ngroup = static_cast<int32_t>(istart.size());
  std::vector<float> sxe(ngroup);
  auto with = [&](auto sums) {
    return [&, sums] {
      sums(&n, x.data(), &ngroup, istart.data(), status.data(), sxe.data());
      benchmark::DoNotOptimize(sxe.data());
      benchmark::ClobberMemory();
    };
  };
  auto straight = with(vornak::reference::calcsx);
  auto call = [&] {
    if (target == kExported) return with(calcsx_)();
    vornak::calcsx_on(static_cast<Target>(target), &n, x.data(), &ngroup,
                      istart.data(), status.data(), sxe.data());
    benchmark::DoNotOptimize(sxe.data());
    benchmark::ClobberMemory();
  };
  const int64_t batch = 1 + 20000 / n;
  double ns = kNever, straight_ns = kNever;
  for (auto _ : state) {
    ns = std::min(ns, time_calls(batch, call));
    straight_ns = std::min(straight_ns, time_calls(batch, straight));
  }
  state.counters["groups"] = ngroup;
  state.counters["rows_per_ns"] = n * static_cast<double>(batch) / ns;
  state.counters["x_straight"] = straight_ns / ns;
}

void register_all() {
  for (Target t : vornak::kTargets) {
    if (!vornak::target_available(t)) continue;
    benchmark::RegisterBenchmark(
        ("exp/" + std::string(vornak::target_name(t))).c_str(),
        [t](benchmark::State &s) { exp_rate(s, t); })
        ->UseRealTime();
  }
  for (Target t : vornak::kTargets) {
    if (t == Target::scalar || !vornak::target_available(t)) continue;
    for (bool load : {true, false}) {
      benchmark::RegisterBenchmark(
          ((load ? "limit/" : "limit_registers/") +
           std::string(vornak::target_name(t)))
              .c_str(),
          [t, load](benchmark::State &s) { limit(s, t, load); })
          ->Unit(benchmark::kMicrosecond)
          ->UseRealTime();
    }
  }
  for (const std::string shape : {"events30", "events70", "tied", "one"}) {
    for (int32_t n : {1000, 20000}) {
      auto add = [&](const std::string &name, int target) {
        benchmark::RegisterBenchmark(
            ("calcsx/" + name + "/" + shape + "/" + std::to_string(n)).c_str(),
            [target, n, shape](benchmark::State &s) {
              run_sums(s, target, n, shape);
            })
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
      };
      for (Target t : vornak::kTargets) {
        if (t != Target::scalar && vornak::target_available(t))
          add(vornak::target_name(t), static_cast<int>(t));
      }
      add("exported", kExported);
    }
  }
  // The straight loop and the scalar target only where their ratios mean
  // something (the straight loop takes about 10 s per call at n = 100000).
  const int32_t sizes[] = {16, 64, 256, 1000, 2000, 20000, 100000};
  for (bool tied : {false, true}) {
    for (int32_t n : sizes) {
      const std::string shape = tied ? "tied" : "distinct";
      auto add = [&](const std::string &name, int target) {
        benchmark::RegisterBenchmark(
            (name + "/" + shape + "/" + std::to_string(n)).c_str(),
            [target, n, tied](benchmark::State &s) { run(s, target, n, tied); })
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
      };
      if (n <= kStraightMax) add("straight", kStraight);
      for (Target t : vornak::kTargets) {
        if (!vornak::target_available(t)) continue;
        if (t == Target::scalar && n > kStraightMax) continue;
        add(vornak::target_name(t), static_cast<int>(t));
      }
      add("exported", kExported);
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
