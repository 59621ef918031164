// Fits on one prepared handle from many threads at once give the
// sequential results, bit for bit; a forked child fits on its parent's
// threaded handle and exits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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

#ifndef _WIN32
// The child's exit code (128 + signal when killed), or -1 when it had not
// ended after a minute: then it hangs, and is killed.
int wait_child(pid_t pid) {
  int status = 0;
  for (int tries = 0; tries < 6000; ++tries) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// A handle whose evaluations are split among threads, alive across fork():
// the child has none of the parent's threads, gets its own on first use,
// fits with the parent's bits, frees the handle and exits; the parent's
// handle still works after the child is gone.
TEST(ModelThreads, ForkedChildFitsOnAThreadedHandle) {
  const Table t = synthetic(4, 8000, 1000000);
  for (int threads : {4, 2}) {
    vornak_options o;
    vornak_options_init(&o);
    o.threads = threads;
    Handle h = prepare(t, &o);
    const vornak_fit want = fit_at(h.get(), 0.0);
    for (bool fit_first : {true, false}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " +
                   (fit_first ? "fit" : "free") + " first");
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        int code = 0;
        if (fit_first) {
          vornak_fit f;
          if (vornak_fit_at(h.get(), 0.0, &f) != VORNAK_OK)
            code = 2;
          else if (!same_bits(f, want))
            code = 3;
        }
        vornak_data_free(h.release());
        _exit(code);
      }
      EXPECT_EQ(wait_child(pid), 0);
      EXPECT_TRUE(same_bits(fit_at(h.get(), 0.0), want));
    }
  }
}
#endif

}  // namespace
}  // namespace vornak_model_test
