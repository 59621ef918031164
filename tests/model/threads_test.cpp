// Fits on one prepared handle from many threads at once give the
// sequential results, bit for bit; a forked child fits on its parent's
// threaded handle and exits.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <dirent.h>
#include <sched.h>
#endif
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

// The tool that refuses a forked child of a threaded process to start a
// thread, or null: qemu-user (the aarch64 cross run sets QEMU_LD_PREFIX)
// aborts then, and ThreadSanitizer refuses. Limits of the tools, not of
// the pool.
const char* no_fork_with_threads() {
  if (emulated()) return "qemu-user";
#if defined(__SANITIZE_THREAD__)
  return "ThreadSanitizer";
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
  return "ThreadSanitizer";
#endif
#endif
  return nullptr;
}

// A handle whose evaluations are split among threads, alive across fork():
// the child has none of the parent's threads, gets its own on first use,
// fits with the parent's bits, frees the handle and exits; the parent's
// handle still works after the child is gone.
TEST(ModelThreads, ForkedChildFitsOnAThreadedHandle) {
  if (const char* tool = no_fork_with_threads())
    GTEST_SKIP() << "fork with threads under " << tool;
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

#ifdef __linux__
// Threads of this process now.
int live_threads() {
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return -1;
  int count = 0;
  while (const dirent* e = readdir(dir))
    if (e->d_name[0] != '.') ++count;
  closedir(dir);
  return count;
}

// The pool's threads alive now, by the name it gives them.
int pool_threads() {
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return -1;
  int count = 0;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const std::string path = std::string("/proc/self/task/") + e->d_name;
    FILE* f = std::fopen((path + "/comm").c_str(), "r");
    char name[32] = "";
    if (f && std::fgets(name, sizeof name, f) &&
        std::string(name) == "vornak-pool\n")
      ++count;
    if (f) std::fclose(f);
  }
  closedir(dir);
  return count;
}

int count_threads(void* user, int64_t, int64_t) {
  *static_cast<int*>(user) = live_threads();
  return 0;
}

// Under an affinity of k CPUs, threads = 0 means k, and no count, however
// large, starts more threads than those CPUs (nor than the work can use):
// for one large fit's handle and for a screen, whose threads are counted
// from its progress callback while they are alive. The threads are kept
// from call to call: those kept from earlier calls in this process serve
// these ones too, and only a call wanting more starts more.
TEST(ModelThreads, ThreadsAreCappedAtTheAffinityAndTheWork) {
  // qemu-user's /proc/self/task lists the emulator's host threads, which
  // come and go on their own: they cannot be counted as the pool's.
  if (emulated()) GTEST_SKIP() << "threads are not countable under qemu-user";
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  const Table large = synthetic(4, 8000, 1000000);
  const Table small = synthetic(5, 200, 50);
  std::vector<double> columns(small.x.size() * 64);
  for (size_t i = 0; i < columns.size(); ++i)
    columns[i] = small.x[i % small.x.size()] * (1 + int(i / small.n()) % 5);
  // A sanitizer's helper thread starts with the process's first thread:
  // start one here so that `before` counts it.
  std::thread([] {}).join();
  const int before = live_threads(), kept = pool_threads();
  int cpu = -1;
  for (int k = 1; k <= 3; ++k) {
    while (++cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &all)) {
    }
    if (cpu == CPU_SETSIZE) break;  // fewer CPUs here
    cpu_set_t some;
    CPU_ZERO(&some);
    for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < k; ++c)
      if (CPU_ISSET(c, &all)) CPU_SET(c, &some), ++taken;
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    for (int threads : {0, 5000, 65536}) {
      SCOPED_TRACE(std::to_string(k) + " CPUs, threads " +
                   std::to_string(threads));
      vornak_options o;
      vornak_options_init(&o);
      o.threads = threads;
      const int started = std::max(k - 1, kept) - kept;
      {
        const Handle h = prepare(large, &o);
        EXPECT_EQ(live_threads() - before, started);
      }
      int during = -1;
      std::vector<vornak_screen_row> rows(64);
      EXPECT_EQ(vornak_screen(small.n(), small.time.data(), small.status.data(),
                              columns.data(), VORNAK_FLOAT64, 64, 1, small.n(),
                              &o, 0.0, count_threads, &during, rows.data()),
                VORNAK_OK);
      EXPECT_EQ(during - before, started);
      EXPECT_EQ(pool_threads(), kept + started);
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

// After a screen on threads, which the process keeps, a forked child (as
// R's mclapply and Python's fork workers make) has none of them: it screens
// on threads of its own, counted from its progress callback, with the
// parent's bits, and exits; the parent screens on after.
TEST(ModelThreads, ForkedChildScreensOnThreadsOfItsOwn) {
  if (const char* tool = no_fork_with_threads())
    GTEST_SKIP() << "fork with threads under " << tool;
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  const Table t = synthetic(6, 300, 80);
  std::vector<double> columns(t.x.size() * 48);
  for (size_t i = 0; i < columns.size(); ++i)
    columns[i] = t.x[i % t.x.size()] * (1 + int(i / t.n()) % 7);
  vornak_options o;
  vornak_options_init(&o);
  o.threads = 4;
  const int threads = std::min(4, CPU_COUNT(&all));
  const auto run = [&](vornak_progress progress, void* user) {
    std::vector<vornak_screen_row> rows(48);
    if (vornak_screen(t.n(), t.time.data(), t.status.data(), columns.data(),
                      VORNAK_FLOAT64, 48, 1, t.n(), &o, 0.0, progress, user,
                      rows.data()) != VORNAK_OK)
      rows.clear();
    return rows;
  };
  const std::vector<vornak_screen_row> want = run(nullptr, nullptr);
  ASSERT_EQ(want.size(), 48u) << vornak_errmsg();
  const auto same = [&](const std::vector<vornak_screen_row>& rows) {
    if (rows.size() != want.size()) return false;
    for (size_t j = 0; j < rows.size(); ++j)
      if (rows[j].status != want[j].status ||
          !same_bits(rows[j].fit, want[j].fit))
        return false;
    return true;
  };
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::thread([] {}).join();  // a sanitizer's helper, as above
    const int before = live_threads();
    int during = -1;
    const std::vector<vornak_screen_row> rows = run(count_threads, &during);
    _exit(rows.empty()                     ? 2
          : !same(rows)                    ? 3
          : during - before != threads - 1 ? 4
                                           : 0);
  }
  EXPECT_EQ(wait_child(pid), 0)
      << "2: failed, 3: other bits, 4: not on " << threads << " threads";
  EXPECT_TRUE(same(run(nullptr, nullptr)));
}
#endif

// A count too large to mean anything is refused, naming the argument.
TEST(ModelThreads, AbsurdThreadCountsAreRefused) {
  const Table t = synthetic(4, 100, 50);
  for (int32_t threads : {65537, 2147483647, -1}) {
    vornak_options o;
    vornak_options_init(&o);
    o.threads = threads;
    vornak_data* d = nullptr;
    EXPECT_EQ(vornak_data_new(t.n(), t.time.data(), t.status.data(), t.x.data(),
                              VORNAK_FLOAT64, &o, &d),
              VORNAK_E_ARGUMENT);
    EXPECT_NE(std::string(vornak_errmsg())
                  .find("options.threads is " + std::to_string(threads) +
                        ": use 0 (every CPU this process may run on) or a "
                        "count from 1 to 65536"),
              std::string::npos)
        << vornak_errmsg();
  }
}

}  // namespace
}  // namespace vornak_model_test
