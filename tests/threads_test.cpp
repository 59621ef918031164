// Many threads calling all four routines at once, on shared read-only inputs
// and outputs of their own, get exactly the sequential results.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "pipeline.h"

namespace vornak::test {
namespace {

constexpr int kThreads = 12;
constexpr int kRounds = 6;
const std::vector<float> kBetas = {0.0f, 0.3f, -1.25f};
constexpr float kLam = 0.5f;

Observations make_observations(int32_t n) {
  Observations o;
  std::mt19937 rng(20240611);
  float t = 0.0f;
  for (int32_t k = 0; k < n; ++k) {
    // Time advances on about one draw in three, so 1500 observations share roughly 500 distinct
    // times; steps of 0.5 are exact in float, so tied times compare equal.
    if (rng() % 3 == 0) t += 0.5f;  // ties in between
    o.obstime.push_back(t);
    o.status.push_back(rng() % 4 == 0 ? 0 : 1);
    o.x.push_back(std::uniform_real_distribution<float>(-2.0f, 2.0f)(rng));
  }
  return o;
}

class Threads : public ::testing::TestWithParam<Implementation> {};

TEST_P(Threads, ConcurrentCallsGiveTheSequentialResults) {
  const Implementation &impl = GetParam();
  SKIP_UNLESS_IT_RUNS(impl);
  const Observations shared = make_observations(1500);
  // Computed once before any thread starts; afterwards the threads only read it and the shared
  // observations.
  const Results want =
      run_all(Implementation::reference(), shared, kBetas, kLam);
  // A fatal assertion returns from the test, so it must come before the threads exist: destroying
  // a joinable std::thread terminates the program.
  ASSERT_GT(want.ngroup, 100);

  std::atomic<int> waiting{kThreads};
  // Each thread writes only its own element, and the main thread reads them after joining, so no
  // lock is needed.
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int id = 0; id < kThreads; ++id) {
    // The id is copied because the loop variable changes while threads run.
    threads.emplace_back([&, id] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();  // start together
      for (int round = 0; round < kRounds; ++round)
        if (run_all(impl, shared, kBetas, kLam) != want) ++mismatches[id];
    });
  }
  for (std::thread &t : threads) t.join();
  for (int id = 0; id < kThreads; ++id)
    EXPECT_EQ(mismatches[id], 0) << "thread " << id;
}

INSTANTIATE_TEST_SUITE_P(Each, Threads,
                         ::testing::ValuesIn(every_implementation()),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace vornak::test
