// Fits on one prepared handle from many threads at once give the
// sequential results, bit for bit.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "model_support.h"

namespace vornak_model_test {
namespace {

TEST(ModelThreads, ConcurrentFitsOnOneHandle) {
  const Handle h = prepare(synthetic(9, 3000, 400));
  double lambda_max = 0;
  vornak_lambda_max(h.get(), &lambda_max);
  const std::vector<double> lams = {0, 0.2 * lambda_max, 0.7 * lambda_max,
                                    1.5 * lambda_max};
  std::vector<vornak_fit> want(lams.size());
  for (std::size_t i = 0; i < lams.size(); ++i)
    want[i] = fit_at(h.get(), lams[i]);

  constexpr int kThreads = 8;
  std::atomic<int> waiting{kThreads};
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int id = 0; id < kThreads; ++id)
    threads.emplace_back([&, id] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      for (int round = 0; round < 3; ++round)
        for (std::size_t i = 0; i < lams.size(); ++i) {
          const std::size_t j = (i + id) % lams.size();
          vornak_fit f;
          if (vornak_fit_at(h.get(), lams[j], &f) != VORNAK_OK ||
              !same_bits(f, want[j]))
            ++mismatches[id];
        }
      std::vector<vornak_fit> path(lams.size());
      if (vornak_path(h.get(), lams.data(), lams.size(), path.data()) !=
          VORNAK_OK)
        ++mismatches[id];
    });
  for (std::thread& t : threads) t.join();
  for (int id = 0; id < kThreads; ++id)
    EXPECT_EQ(mismatches[id], 0) << "thread " << id;
}

TEST(ModelThreads, ErrorMessagesArePerThread) {
  const double time[] = {1, 2};
  const int32_t status[] = {0, 0};
  const double x[] = {0, 1};
  vornak_data* d = nullptr;
  ASSERT_EQ(vornak_data_new(2, time, status, x, VORNAK_FLOAT64, nullptr, &d),
            VORNAK_E_NO_EVENTS);
  std::thread([] { EXPECT_STREQ(vornak_errmsg(), ""); }).join();
  EXPECT_NE(std::string(vornak_errmsg()).find("no events"), std::string::npos);
}

}  // namespace
}  // namespace vornak_model_test
