// A screen on many threads, through the model library's C interface: its
// speed-up on T threads against one thread, in one run (medians of repeated
// screens), at n = 1,000 distinct times and p = 50, 200 and 2,000 columns,
// with and without a progress callback (hosts pass one to poll for
// interrupts); the process's CPU time beside, which grows with T where the
// threads get in each other's way. Arguments: thread counts (default 1, 2, 4,
// ... and every CPU this process may run on; run it under taskset to choose
// them).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

#include "survival_data.h"
#include "vornak_model.h"

namespace {

int keep_going(void*, int64_t, int64_t) { return 0; }

struct Timing {
  double wall;  // seconds, the median
  double cpu;   // CPU seconds of the process, the mean
};

// One screen of the n x p column-major matrix x, timed over reps.
Timing screen_seconds(const vornak_bench::Data& d, const std::vector<double>& x,
                      int64_t p, int threads, bool progress, int reps) {
  const int64_t n = static_cast<int64_t>(d.time.size());
  std::vector<vornak_screen_row> rows(static_cast<size_t>(p));
  std::vector<double> times;
  vornak_options o;
  vornak_options_init(&o);
  o.threads = threads;
  const std::clock_t cpu0 = std::clock();
  for (int r = 0; r < reps; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    if (vornak_screen(n, d.time.data(), d.status.data(), x.data(),
                      VORNAK_FLOAT64, p, 1, n, &o, 0.0,
                      progress ? keep_going : nullptr, nullptr,
                      rows.data()) != VORNAK_OK) {
      std::fprintf(stderr, "screen failed: %s\n", vornak_errmsg());
      std::exit(1);
    }
    times.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
            .count());
  }
  std::sort(times.begin(), times.end());
  const double cpu = double(std::clock() - cpu0) / CLOCKS_PER_SEC / reps;
  return {times[times.size() / 2], cpu};
}

// The CPUs this process may run on, which threads = 0 takes.
int cpus() {
#ifdef __linux__
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#endif
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) {
    for (int t = 1; t < cpus(); t *= 2) counts.push_back(t);
    counts.push_back(cpus());
  }
  const int n = 1000;
  const vornak_bench::Data d = vornak_bench::make(n, 3);
  std::mt19937_64 rng(4);
  std::normal_distribution<double> normal;
  for (int64_t p : {50, 200, 2000}) {
    std::vector<double> x(static_cast<size_t>(n * p));
    for (int64_t j = 0; j < p; ++j)
      for (int i = 0; i < n; ++i)
        x[j * n + i] = normal(rng) + (j % 4 == 0 ? d.x[i] : 0.0);
    const int reps = p >= 2000 ? 5 : 21;
    for (bool progress : {false, true}) {
      const Timing one = screen_seconds(d, x, p, 1, progress, reps);
      std::printf(
          "\nscreen, n = %d distinct times, p = %lld, %s progress callback: "
          "%.2f ms on 1 thread\n"
          "| threads | ms | speed-up | speed-up / threads | CPU ms |\n"
          "|---:|---:|---:|---:|---:|\n",
          n, static_cast<long long>(p), progress ? "with a" : "no",
          one.wall * 1e3);
      for (int t : counts) {
        const Timing s = screen_seconds(d, x, p, t, progress, reps);
        std::printf("| %d | %.2f | %.2f | %.2f | %.2f |\n", t, s.wall * 1e3,
                    one.wall / s.wall, one.wall / s.wall / t, s.cpu * 1e3);
      }
    }
  }
  return 0;
}
