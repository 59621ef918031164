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
#include <utility>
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

// Seconds of one run of f: the time of `inner` runs, each f repeated
// until a first round takes 20 ms.
int inner_runs(const std::function<void()> &f) {
  using clock = std::chrono::steady_clock;
  for (int inner = 1;; inner *= 2) {
    const auto t0 = clock::now();
    for (int i = 0; i < inner; ++i) f();
    if (clock::now() - t0 > std::chrono::milliseconds(20)) return inner;
  }
}

double seconds(const std::function<void()> &f, int inner) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < inner; ++i) f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
             .count() /
         inner;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Medians of `reps` runs of a and of b, taken in turns, so that a shared
// machine's drift falls on both alike.
std::pair<double, double> median_pair(const std::function<void()> &a,
                                      const std::function<void()> &b,
                                      int reps) {
  const int ia = inner_runs(a), ib = inner_runs(b);
  std::vector<double> ta, tb;
  for (int r = 0; r < reps; ++r) {
    ta.push_back(seconds(a, ia));
    tb.push_back(seconds(b, ib));
  }
  return {median(ta), median(tb)};
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<unsigned> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  const unsigned hardware = vornak_model::resolve_threads(0);
  if (counts.empty())
    for (unsigned t = 1; t <= hardware;
         t = t < hardware && 2 * t > hardware ? hardware : 2 * t)
      counts.push_back(t);
  const float beta = 0.3f, lam = 0.1f;

  std::printf("split's own cost: one chunk against one calcsc_ call\n");
  std::printf(
      "| times | n | groups | calcsc_ ms | split, 1 chunk ms | ratio |\n"
      "|---|---:|---:|---:|---:|---:|\n");
  Pool single(1);
  for (bool tied : {false, true}) {
    for (int32_t n : {2000, 20000, 100000}) {
      const Data d = make(n, tied);
      std::vector<float> s0(d.ngroup), s1(d.ngroup);
      float score;
      const std::vector<int32_t> whole{0, d.ngroup};  // one chunk
      const auto [one, split] = median_pair(
          [&] {
            calcsc_(&beta, &lam, &d.n, d.x.data(), d.sxe.data(),
                    d.istart.data(), &d.ngroup, d.nevent.data(), nullptr,
                    &score, s1.data(), s0.data());
          },
          [&] {
            vornak_model::split_score(d.view(), beta, lam, whole, single,
                                      &score, s1.data(), s0.data());
          },
          15);
      std::printf("| %s | %d | %d | %.3f | %.3f | %.3f |\n",
                  tied ? "tied" : "distinct", n, d.ngroup, one * 1e3,
                  split * 1e3, split / one);
    }
  }

  const Data d = make(100000, false);
  std::vector<float> s0(d.ngroup), s1(d.ngroup);
  float score;
  const auto one_call = [&] {
    calcsc_(&beta, &lam, &d.n, d.x.data(), d.sxe.data(), d.istart.data(),
            &d.ngroup, d.nevent.data(), nullptr, &score, s1.data(), s0.data());
  };
  const double one = median_pair(one_call, one_call, 5).first;
  std::printf(
      "\none score evaluation, n = 100000 distinct, %d groups: "
      "calcsc_ %.2f ms\n",
      d.ngroup, one * 1e3);
  std::printf(
      "| threads | ms | speedup | speedup / threads |\n"
      "|---:|---:|---:|---:|\n");
  for (unsigned t : counts) {
    Pool pool(t);
    const std::vector<int32_t> bounds =
        vornak_model::balanced_chunks(d.view().groups(), t);
    const auto [single_call, s] = median_pair(
        one_call,
        [&] {
          vornak_model::split_score(d.view(), beta, lam, bounds, pool, &score,
                                    s1.data(), s0.data());
        },
        5);
    std::printf("| %u | %.2f | %.2f | %.2f |\n", t, s * 1e3, single_call / s,
                single_call / s / t);
  }
  return 0;
}
