// Every target's float exponential against (float)std::exp((double)v) for all
// 2^32 float inputs, bit for bit (any NaN equals any NaN). Threads: the
// VORNAK_TEST_THREADS environment variable, else up to 4. Builds run under a
// CPU emulator, far slower, define VORNAK_EXP_BLOCK_STRIDE to test one block
// of consecutive floats in every that many, spread over the whole range.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "implementations.h"
#include "kernels.h"
#include "support.h"

namespace vornak {
namespace {

using test::from_bits;
using test::same;

unsigned thread_count() {
  if (const char *s = std::getenv("VORNAK_TEST_THREADS")) {
    const int n = std::atoi(s);
    if (n > 0) return static_cast<unsigned>(n);
  }
  const unsigned hw = std::thread::hardware_concurrency();
  return hw == 0 ? 1 : hw < 4 ? hw : 4;
}

struct Mismatch {
  uint32_t input;
  float got, want;
};

// Each vector target of the table; skipped where it does not run.
class ExpExhaustive : public ::testing::TestWithParam<Target> {};

INSTANTIATE_TEST_SUITE_P(Table, ExpExhaustive,
                         ::testing::ValuesIn(test::vector_targets()),
                         ::testing::PrintToStringParamName());

TEST_P(ExpExhaustive, MatchesTheLibraryExpOnEveryFloat) {
  if (const char *why = test::why_not_run(GetParam())) GTEST_SKIP() << why;
  const std::vector<Target> targets = {GetParam()};

  constexpr uint64_t kBlock = 1 << 14;
  constexpr uint64_t kBlocks = (uint64_t{1} << 32) / kBlock;
#ifdef VORNAK_EXP_BLOCK_STRIDE
  constexpr uint64_t kStride = VORNAK_EXP_BLOCK_STRIDE;
#else
  constexpr uint64_t kStride = 1;
#endif
  std::atomic<uint64_t> next{0};
  std::vector<std::vector<std::vector<Mismatch>>> found(
      thread_count(), std::vector<std::vector<Mismatch>>(targets.size()));
  std::vector<uint64_t> mismatches(targets.size() * found.size(), 0);

  auto work = [&](size_t id) {
    std::vector<float> v(kBlock), want(kBlock), got(kBlock);
    for (uint64_t b; (b = next.fetch_add(kStride)) < kBlocks;) {
      for (uint64_t i = 0; i < kBlock; ++i) {
        v[i] = from_bits(static_cast<uint32_t>(b * kBlock + i));
        want[i] = static_cast<float>(std::exp(static_cast<double>(v[i])));
      }
      for (size_t j = 0; j < targets.size(); ++j) {
        exp_on(targets[j], v.data(), got.data(), kBlock);
        for (uint64_t i = 0; i < kBlock; ++i) {
          if (same(got[i], want[i])) continue;
          ++mismatches[id * targets.size() + j];
          if (found[id][j].size() < 4) {
            found[id][j].push_back(
                {static_cast<uint32_t>(b * kBlock + i), got[i], want[i]});
          }
        }
      }
    }
  };
  std::vector<std::thread> threads;
  for (size_t id = 0; id < found.size(); ++id) threads.emplace_back(work, id);
  for (auto &th : threads) th.join();

  for (size_t j = 0; j < targets.size(); ++j) {
    uint64_t total = 0;
    for (size_t id = 0; id < found.size(); ++id) {
      total += mismatches[id * targets.size() + j];
      for (const Mismatch &m : found[id][j]) {
        ADD_FAILURE() << target_name(targets[j]) << ": input bits 0x"
                      << std::hex << m.input << std::dec << " gave " << m.got
                      << ", want " << m.want;
      }
    }
    EXPECT_EQ(total, 0u) << target_name(targets[j]);
  }
}

}  // namespace
}  // namespace vornak
