// The split score evaluation against one calcsc_ call, in one run:
//   - its own cost at one chunk (the recomposition and the pool call);
//   - the speedup of one evaluation on T threads, T = 1, 2, 4, ... up to
//     the hardware threads (or the counts given on the command line).
// Medians of timed repetitions; the machine may be shared, so the ratios,
// not the times, are the figures.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "pool.h"
#include "split_score.h"
#include "vornak.h"

namespace {

using vornak_model::Pool;
using vornak_model::ScoreTable;

struct Data {
  int32_t n = 0, ngroup = 0;
  std::vector<float> x, sxe;
  std::vector<int32_t> istart, nevent;
  ScoreTable view() const {
    return {n, x.data(), sxe.data(), istart.data(), ngroup, nevent.data()};
  }
};

// Distinct times or runs of 10, about 30% events, normal covariate.
Data make(int32_t n, bool tied) {
  std::mt19937 rng(n + tied);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  std::vector<float> time(n), gtime(n);
  std::vector<int32_t> status(n);
  Data d;
  d.n = n;
  for (int32_t k = 0; k < n; ++k) {
    time[k] = static_cast<float>(tied ? k / 10 : k);
    status[k] = rng() % 10 < 3;
    d.x.push_back(normal(rng));
  }
  for (int32_t k = 0; tied && k < n; k += 10)
    std::sort(status.begin() + k, status.begin() + std::min(k + 10, n),
              std::greater<int32_t>());
  status[n - 1] = 1;
  d.istart.resize(n);
  d.nevent.resize(n);
  d.sxe.resize(n);
  initcx_(&n, time.data(), &d.ngroup, status.data(), d.istart.data(),
          d.nevent.data(), gtime.data());
  calcsx_(&n, d.x.data(), &d.ngroup, d.istart.data(), status.data(),
          d.sxe.data());
  return d;
}

// Median seconds of `reps` runs of f, each repeated until it takes 20 ms.
double median_seconds(const std::function<void()> &f, int reps) {
  using clock = std::chrono::steady_clock;
  int inner = 1;
  for (;;) {
    const auto t0 = clock::now();
    for (int i = 0; i < inner; ++i) f();
    if (clock::now() - t0 > std::chrono::milliseconds(20)) break;
    inner *= 2;
  }
  std::vector<double> times;
  for (int r = 0; r < reps; ++r) {
    const auto t0 = clock::now();
    for (int i = 0; i < inner; ++i) f();
    times.push_back(std::chrono::duration<double>(clock::now() - t0).count() /
                    inner);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<unsigned> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  const unsigned hardware = vornak_model::resolve_threads(0);
  if (counts.empty())
    for (unsigned t = 1; t <= hardware; t = t < hardware && 2 * t > hardware
                                                ? hardware : 2 * t)
      counts.push_back(t);
  const float beta = 0.3f, lam = 0.1f;

  std::printf("split's own cost: one chunk against one calcsc_ call\n");
  std::printf("| times | n | groups | calcsc_ ms | split, 1 chunk ms | ratio |\n"
              "|---|---:|---:|---:|---:|---:|\n");
  Pool single(1);
  for (bool tied : {false, true}) {
    for (int32_t n : {2000, 20000, 100000}) {
      const Data d = make(n, tied);
      std::vector<float> s0(d.ngroup), s1(d.ngroup);
      float score;
      const double one = median_seconds([&] {
        calcsc_(&beta, &lam, &d.n, d.x.data(), d.sxe.data(), d.istart.data(),
                &d.ngroup, d.nevent.data(), nullptr, &score, s1.data(),
                s0.data());
      }, 7);
      const double split = median_seconds([&] {
        vornak_model::split_score(d.view(), beta, lam, 1, single, &score,
                                  s1.data(), s0.data());
      }, 7);
      std::printf("| %s | %d | %d | %.3f | %.3f | %.3f |\n",
                  tied ? "tied" : "distinct", n, d.ngroup, one * 1e3,
                  split * 1e3, split / one);
    }
  }

  const Data d = make(100000, false);
  std::vector<float> s0(d.ngroup), s1(d.ngroup);
  float score;
  const double one = median_seconds([&] {
    calcsc_(&beta, &lam, &d.n, d.x.data(), d.sxe.data(), d.istart.data(),
            &d.ngroup, d.nevent.data(), nullptr, &score, s1.data(), s0.data());
  }, 5);
  std::printf("\none score evaluation, n = 100000 distinct, %d groups: "
              "calcsc_ %.2f ms\n", d.ngroup, one * 1e3);
  std::printf("| threads | ms | speedup | speedup / threads |\n"
              "|---:|---:|---:|---:|\n");
  for (unsigned t : counts) {
    Pool pool(t);
    const double s = median_seconds([&] {
      vornak_model::split_score(d.view(), beta, lam, t, pool, &score,
                                s1.data(), s0.data());
    }, 5);
    std::printf("| %u | %.2f | %.2f | %.2f |\n", t, s * 1e3, one / s,
                one / s / t);
  }
  return 0;
}
