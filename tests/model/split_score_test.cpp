// One score evaluation split among threads against one calcsc_ call, bit for
// bit, on tables of every shape; the chunk balance; the pool underneath.
#include "split_score.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "pool.h"
#include "support.h"
#include "vornak.h"

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
#include <xmmintrin.h>
#define VORNAK_TEST_X86 1
#endif

namespace vornak::test {
namespace {

using vornak_model::Pool;
using vornak_model::ScoreTable;

// A group table with its sums, owning its arrays.
struct Table {
  std::string name;
  int32_t n = 0, ngroup = 0;
  std::vector<float> x, sxe;
  std::vector<int32_t> istart, nevent;
  ScoreTable view() const {
    return {n, x.data(), sxe.data(), istart.data(), ngroup, nevent.data()};
  }
};

// The table initcx_ and calcsx_ build from ordered observations.
Table from_observations(std::string name, const std::vector<float> &time,
                        const std::vector<int32_t> &status,
                        const std::vector<float> &x) {
  Table t;
  t.name = std::move(name);
  t.n = static_cast<int32_t>(x.size());
  t.x = x;
  t.istart.resize(t.n);
  t.nevent.resize(t.n);
  std::vector<float> gtime(t.n);
  initcx_(&t.n, time.data(), &t.ngroup, status.data(), t.istart.data(),
          t.nevent.data(), gtime.data());
  t.sxe.resize(t.n);
  calcsx_(&t.n, t.x.data(), &t.ngroup, t.istart.data(), status.data(),
          t.sxe.data());
  return t;
}

// n observations; times in runs of `run` (1: distinct), events first within
// a run, about `events` of them an event, covariate normal times `scale`.
Table random_table(std::string name, int32_t n, int run, double events,
                   float scale, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> normal(0.0f, scale);
  std::bernoulli_distribution event(events);
  std::vector<float> time(n), x(n);
  std::vector<int32_t> status(n);
  for (int32_t k = 0; k < n; ++k) {
    time[k] = static_cast<float>(k / run);
    x[k] = normal(rng);
  }
  for (int32_t k = 0; k < n; k += run) {
    int e = 0;
    for (int32_t i = k; i < std::min(n, k + run); ++i) e += event(rng);
    for (int32_t i = k; i < std::min(n, k + run); ++i) status[i] = i - k < e;
  }
  status[n - 1] = 1;
  return from_observations(std::move(name), time, status, x);
}

// A table written by hand, not by initcx_.
Table raw_table(std::string name, std::vector<float> x,
                std::vector<int32_t> istart, std::vector<int32_t> nevent,
                std::vector<float> sxe, int32_t ngroup) {
  Table t{std::move(name),  static_cast<int32_t>(x.size()),
          ngroup,           std::move(x),
          std::move(sxe),   std::move(istart),
          std::move(nevent)};
  return t;
}

std::vector<Table> tables() {
  std::vector<Table> t;
  t.push_back(random_table("distinct", 3000, 1, 0.3, 1.0f, 1));
  t.push_back(random_table("ties of 10", 3000, 10, 0.5, 1.0f, 2));
  t.push_back(random_table("heavy ties", 2000, 400, 0.9, 1.0f, 3));
  t.push_back(random_table("all events", 700, 1, 1.0, 2.0f, 4));
  t.push_back(random_table("few events", 2500, 1, 0.01, 1.0f, 5));
  t.push_back(random_table("wide covariate", 1500, 3, 0.4, 30.0f, 6));
  t.push_back(from_observations("single group", {1, 1, 1, 1, 1},
                                {1, 1, 0, 0, 0}, {0.5f, -1, 2, 3, -4}));
  t.push_back(from_observations("one observation", {2}, {1}, {0.25f}));
  t.push_back(from_observations("last is the only event", {1, 2, 3, 4},
                                {0, 0, 0, 1}, {1, 2, 3, 4}));
  t.push_back(from_observations("status 2 and -1", {1, 2, 3, 4, 5, 6},
                                {1, 2, -1, 1, 2, 1}, {1, -2, 3, 0.5f, 2, 1}));
  // An infinite exponential at any beta > 0.3: NaN quotients from then on.
  t.push_back(from_observations("overflowing exponential", {1, 2, 3, 4, 5},
                                {1, 1, 1, 0, 1}, {1, 2, 300, -1, 0.5f}));
  // Every exponential of the late risk sets rounds to 0 at beta > 1.
  t.push_back(from_observations("vanishing risk sets", {1, 2, 3, 4},
                                {1, 1, 1, 1}, {10, -200, -300, -400}));
  t.push_back(from_observations("NaN covariate", {1, 2, 3, 4, 5, 6},
                                {1, 0, 1, 1, 0, 1}, {1, 2, NAN, 4, 5, 6}));
  // Starts past n (empty risk sets, 0/0), repeated, descending, and at the
  // int32 extremes.
  t.push_back(raw_table("empty risk sets", {1, 2, 3, 4}, {1, 5, 3, 9, 2},
                        {1, 1, 2, 1, 1}, {1, 0, 5, 2, 1}, 5));
  t.push_back(raw_table("every start past n", {1, 2}, {3, 4, 2147483647},
                        {1, 1, 1}, {1, 2, 3}, 3));
  t.push_back(raw_table("starts out of order", {1, 2, 3, 4, 5, 6},
                        {6, 1, 4, 4, 2, 1}, {1, 2, 1, 3, 1, 1},
                        {0.5f, 1, 2, 1, 0, 3}, 6));
  t.push_back(raw_table("event count past 2^24", {1, 2, 3}, {1, 2},
                        {16777217, -5}, {1, 2}, 2));
  t.push_back(raw_table("no groups", {1, 2, 3}, {1}, {1}, {1}, 0));
  t.push_back(raw_table("negative ngroup", {1, 2, 3}, {1}, {1}, {1}, -4));
  return t;
}

const float kBetas[] = {0.0f, -0.0f, 0.3f, -1.25f, 2.0f, -0.01f, NAN};
const float kLams[] = {0.0f, 0.5f};
const unsigned kThreads[] = {1, 2, 3, 7, 16};

// calcsc_ on one call, outputs guarded past ngroup.
struct Outputs {
  float score;
  Guarded<float> s1, s0;
  explicit Outputs(const Table &t)
      : score(from_bits(0x7fa5a5a5u)), s1(t.n + 1), s0(t.n + 1) {}
};

// Same bits; NaN against NaN compares the payload too.
::testing::AssertionResult same_bits(float got, float want) {
  if (bits(got) == bits(want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << std::hexfloat << got << " (0x" << std::hex << bits(got)
         << ") != " << want << " (0x" << bits(want) << ")";
}

void expect_split_matches(const Table &t, Pool &pool, unsigned parts) {
  const ScoreTable view = t.view();
  const std::vector<int32_t> bounds =
      t.ngroup > 0 ? vornak_model::balanced_chunks(view.groups(), parts)
                   : std::vector<int32_t>{};
  for (float beta : kBetas) {
    for (float lam : kLams) {
      SCOPED_TRACE(t.name + ", beta " + std::to_string(beta) + ", lam " +
                   std::to_string(lam) + ", " + std::to_string(parts) +
                   " chunks");
      Outputs want(t), got(t);
      calcsc_(&beta, &lam, &t.n, t.x.data(), t.sxe.data(), t.istart.data(),
              &t.ngroup, t.nevent.data(), nullptr, &want.score, want.s1.data(),
              want.s0.data());
      vornak_model::split_score(view, beta, lam, bounds, pool, &got.score,
                                got.s1.data(), got.s0.data());
      ASSERT_TRUE(same_bits(got.score, want.score));
      for (int32_t g = 0; g < std::max(t.ngroup, 0); ++g) {
        ASSERT_TRUE(same_bits(got.s0[g], want.s0[g])) << "s0, group " << g;
        ASSERT_TRUE(same_bits(got.s1[g], want.s1[g])) << "s1, group " << g;
      }
      const size_t end = std::max(t.ngroup, 0);
      EXPECT_TRUE(got.s0.intact_from(end) && got.s1.intact_from(end))
          << "written past ngroup";
    }
  }
}

TEST(SplitScore, EveryThreadCountGivesTheBitsOfOneCall) {
  const std::vector<Table> all = tables();
  for (unsigned threads : kThreads) {
    Pool pool(threads);
    for (const Table &t : all) expect_split_matches(t, pool, threads);
  }
}

TEST(SplitScore, MoreChunksThanThreadsAndTheAutomaticChoice) {
  const std::vector<Table> all = tables();
  Pool pool(3);
  for (const Table &t : all) {
    expect_split_matches(t, pool, 16);
    expect_split_matches(t, pool,
                         vornak_model::chunks_for(t.view().groups(), 3, 1000));
  }
}

// Under every rounding mode, and on x86 with subnormals flushed, a worker's
// chunk rounds as the caller does.
TEST(SplitScore, WorkersTakeTheCallersFloatingPointEnvironment) {
  const Table t = random_table("ties of 5", 2000, 5, 0.5, 1.0f, 9);
  Pool pool(4);
  for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO, FE_TONEAREST}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    expect_split_matches(t, pool, 4);
  }
  std::fesetround(FE_TONEAREST);
#ifdef VORNAK_TEST_X86
  // Covariates whose products and sums are subnormal.
  Table tiny = t;
  for (float &v : tiny.x) v *= 1e-38f;
  for (float &v : tiny.sxe) v *= 1e-38f;
  const unsigned saved = _mm_getcsr();
  _mm_setcsr(saved | 0x8040u);  // flush to zero, denormals are zero
  expect_split_matches(tiny, pool, 4);
  _mm_setcsr(saved);
#endif
}

TEST(SplitScore, ChunksAreContiguousAndBalancedByRiskSetPairs) {
  for (const Table &t : tables()) {
    if (t.ngroup <= 0) continue;
    int64_t total = 0, heaviest = 0;
    for (int32_t g = 0; g < t.ngroup; ++g) {
      const int64_t p = vornak_model::risk_pairs(t.n, t.istart[g]);
      total += p;
      heaviest = std::max(heaviest, p);
    }
    for (unsigned parts : {1u, 2u, 3u, 7u, 16u, 1000u}) {
      SCOPED_TRACE(t.name + ", " + std::to_string(parts) + " parts");
      const std::vector<int32_t> b =
          vornak_model::balanced_chunks(t.view().groups(), parts);
      ASSERT_GE(b.size(), 2u);
      ASSERT_LE(b.size() - 1, parts);
      EXPECT_EQ(b.front(), 0);
      EXPECT_EQ(b.back(), t.ngroup);
      for (size_t j = 0; j + 1 < b.size(); ++j) {
        ASSERT_LT(b[j], b[j + 1]) << "empty chunk " << j;
        int64_t pairs = 0;
        for (int32_t g = b[j]; g < b[j + 1]; ++g)
          pairs += vornak_model::risk_pairs(t.n, t.istart[g]);
        EXPECT_LE(pairs, total / parts + heaviest) << "chunk " << j;
      }
    }
  }
  // Distinct times: the early groups carry most pairs, so the first of
  // four chunks holds far fewer groups than the last.
  const Table d = random_table("distinct", 3000, 1, 0.3, 1.0f, 1);
  const std::vector<int32_t> b =
      vornak_model::balanced_chunks(d.view().groups(), 4);
  ASSERT_EQ(b.size(), 5u);
  EXPECT_LT(2 * (b[1] - b[0]), b[4] - b[3]);
}

TEST(SplitScore, SmallTablesRunAsOneCall) {
  const Table t = random_table("distinct", 3000, 1, 0.3, 1.0f, 1);
  EXPECT_EQ(vornak_model::chunks_for(t.view().groups(), 1, 0), 1u);
  EXPECT_EQ(vornak_model::chunks_for(t.view().groups(), 16, int64_t{1} << 40),
            1u);
  EXPECT_EQ(vornak_model::chunks_for(t.view().groups(), 16, 1), 16u);
  EXPECT_EQ(vornak_model::chunks_for(tables().back().view().groups(), 16, 1),
            1u);  // no groups
}

TEST(Pool, RunsEveryTaskOnceFromConcurrentAndNestedCallers) {
  Pool pool(4);
  constexpr int kCallers = 6, kTasks = 200;
  std::vector<std::atomic<int>> hits(kCallers * kTasks * 3);
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c) {
    callers.emplace_back([&, c] {
      pool.run(kTasks, [&](size_t i) {
        hits[(c * kTasks + i) * 3].fetch_add(1);
        // A task that waits on the pool itself must not stall it.
        pool.run(2, [&](size_t k) {
          hits[(c * kTasks + i) * 3 + 1 + k].fetch_add(1);
        });
      });
    });
  }
  for (std::thread &t : callers) t.join();
  for (size_t i = 0; i < hits.size(); ++i) ASSERT_EQ(hits[i].load(), 1) << i;
}

TEST(Pool, RethrowsTheFirstFailureAfterEveryTaskAndStaysUsable) {
  Pool pool(3);
  std::atomic<int> ran{0};
  EXPECT_THROW(pool.run(50,
                        [&](size_t i) {
                          ran.fetch_add(1);
                          if (i == 7) throw std::runtime_error("task 7");
                        }),
               std::runtime_error);
  EXPECT_GE(ran.load(), 1);
  EXPECT_LE(ran.load(), 50);
  std::atomic<int> again{0};
  pool.run(50, [&](size_t) { again.fetch_add(1); });
  EXPECT_EQ(again.load(), 50);
}

TEST(Pool, TasksRunInTheCallersRoundingModeAndWorkersKeepTheirOwn) {
  Pool pool(4);
  std::vector<int> seen(64, -1);
  ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
  pool.run(seen.size(), [&](size_t i) {
    seen[i] = std::fegetround();
    std::this_thread::yield();
  });
  std::fesetround(FE_TONEAREST);
  for (int mode : seen) EXPECT_EQ(mode, FE_UPWARD);
  pool.run(seen.size(), [&](size_t i) { seen[i] = std::fegetround(); });
  for (int mode : seen) EXPECT_EQ(mode, FE_TONEAREST);
}

// The threads a run's tasks ran on, and whether each had run a task of an
// earlier run (marked in its own thread-local flag).
thread_local bool marked = false;
struct Seen {
  std::mutex mutex;
  std::set<std::thread::id> threads;
  int unmarked = 0;
  void note(bool mark) {
    std::lock_guard<std::mutex> lock(mutex);
    threads.insert(std::this_thread::get_id());
    if (!marked) ++unmarked;
    if (mark) marked = true;
  }
};

// Runs `count` tasks on `pool`, each held until `together` of them have
// started (or ten seconds have passed), so that they run on `together`
// distinct threads.
void run_together(Pool &pool, size_t count, size_t together, Seen &seen,
                  bool mark) {
  std::mutex mutex;
  std::condition_variable all_in;
  size_t in = 0;
  pool.run(count, [&](size_t) {
    seen.note(mark);
    std::unique_lock<std::mutex> lock(mutex);
    if (++in == together) all_in.notify_all();
    all_in.wait_for(lock, std::chrono::seconds(10),
                    [&] { return in >= together; });
  });
}

// The workers a pool starts are kept parked when it is gone, and the next
// pool runs on them; a pool asking for fewer gets no more than it asks,
// however many are kept.
TEST(Pool, WorkersAreKeptForTheNextPoolWhichGetsNoMoreThanItAsks) {
  Seen first;
  {
    Pool wide(6);
    run_together(wide, 6, 6, first, true);
  }
  ASSERT_EQ(first.threads.size(), 6u) << "the system refused a thread";
  for (unsigned threads : {3u, 6u, 2u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    Pool pool(threads);
    Seen seen;
    run_together(pool, 40, threads, seen, false);
    EXPECT_EQ(seen.threads.size(), threads);
    EXPECT_EQ(seen.unmarked, 0) << "a task ran on a thread started anew";
  }
}

// While one pool has the kept workers, another pool, run from one of its
// tasks or from another thread meanwhile, runs on threads of its own: every
// task of each once, none of the others' on a kept worker, and none on more
// threads than it asks.
TEST(Pool, APoolThatFindsTheKeptWorkersTakenRunsOnItsOwn) {
  Seen warm;
  {
    Pool wide(4);
    run_together(wide, 4, 4, warm, true);
  }
  Pool outer(4), inner(3), beside(3);
  Seen outer_seen, beside_seen;
  std::atomic<int> on_kept{0}, too_wide{0};
  std::vector<std::atomic<int>> hits(40 + 10 * 30 + 30);
  outer.run(40, [&](size_t i) {
    outer_seen.note(false);
    hits[i].fetch_add(1);
    if (i == 0) {
      std::thread other([&] {
        beside.run(30, [&](size_t k) {
          hits[40 + 10 * 30 + k].fetch_add(1);
          if (marked) on_kept.fetch_add(1);
          beside_seen.note(false);
        });
      });
      other.join();
    }
    if (i % 4 != 0) return;
    const std::thread::id caller = std::this_thread::get_id();
    Seen seen;
    inner.run(30, [&](size_t k) {
      hits[40 + (i / 4) * 30 + k].fetch_add(1);
      if (std::this_thread::get_id() != caller && marked) on_kept.fetch_add(1);
      seen.note(false);
    });
    if (seen.threads.size() > 3) too_wide.fetch_add(1);
  });
  for (size_t i = 0; i < hits.size(); ++i) ASSERT_EQ(hits[i].load(), 1) << i;
  EXPECT_EQ(outer_seen.unmarked, 0) << "the outer pool had no kept worker";
  EXPECT_LE(outer_seen.threads.size(), 4u);
  EXPECT_LE(beside_seen.threads.size(), 3u);
  EXPECT_EQ(too_wide.load(), 0);
  EXPECT_EQ(on_kept.load(), 0);
}

// A run returns once its slowest task has finished, whether the caller
// waits for it awake or asleep: tasks of a few microseconds and of several
// milliseconds, run after run.
TEST(Pool, ARunReturnsOnceItsSlowestTaskHasFinished) {
  Pool pool(4);
  for (int ms : {0, 3}) {
    std::atomic<int> finished{0};
    for (int round = 1; round <= 3; ++round) {
      pool.run(4, [&](size_t i) {
        if (i > 0)
          std::this_thread::sleep_for(std::chrono::milliseconds(ms * i));
        finished.fetch_add(1);
      });
      ASSERT_EQ(finished.load(), 4 * round) << ms << " ms";
    }
  }
}

TEST(Pool, ThreadCounts) {
  // A request gets at most the CPUs this process may run on (2 on a
  // 2-CPU machine), and 0 gets all of them.
  const unsigned cpus = vornak_model::available_cpus();
  EXPECT_EQ(vornak_model::resolve_threads(3), std::min(3u, cpus));
  EXPECT_EQ(vornak_model::resolve_threads(1), 1u);
  EXPECT_EQ(vornak_model::resolve_threads(0), cpus);
  EXPECT_EQ(Pool(1).size(), 1u);
  EXPECT_EQ(Pool(5).size(), 5u);
}

}  // namespace
}  // namespace vornak::test
