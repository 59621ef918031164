// A screen on many threads, through the model library's C interface: its
// speed-up on T threads against one thread, in one run, at n = 1,000
// distinct times and p = 50, 200 and 2,000 columns; the full screen with and
// without a progress callback (hosts pass one to poll for interrupts), and
// the score-test screen (options.no_fit). The thread counts take turns, one
// screen each, round after round, so that a change in the machine's load
// reaches all of them; the figures are medians over the rounds, with the
// process's CPU time beside, which grows with T where the threads get in
// each other's way. Arguments: thread counts (default 1, 2, 4, ... and every
// CPU this process may run on; run it under taskset to choose them), and
// "rows" for a row-major matrix (numpy's layout) instead of a column-major
// one.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

struct Screen {
  const vornak_bench::Data* d;
  const std::vector<double>* x;
  int64_t p;
  bool rows;  // row-major
  bool progress, no_fit;
};

// Seconds of one screen, and CPU seconds of the process meanwhile.
std::pair<double, double> run(const Screen& s, int threads,
                              std::vector<vornak_screen_row>& out) {
  const int64_t n = static_cast<int64_t>(s.d->time.size());
  vornak_options o;
  vornak_options_init(&o);
  o.threads = threads;
  o.no_fit = s.no_fit;
  const std::clock_t cpu0 = std::clock();
  const auto t0 = std::chrono::steady_clock::now();
  if (vornak_screen(n, s.d->time.data(), s.d->status.data(), s.x->data(),
                    VORNAK_FLOAT64, s.p, s.rows ? s.p : 1, s.rows ? 1 : n, &o,
                    0.0, s.progress ? keep_going : nullptr, nullptr,
                    out.data()) != VORNAK_OK) {
    std::fprintf(stderr, "screen failed: %s\n", vornak_errmsg());
    std::exit(1);
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
          .count();
  return {wall, double(std::clock() - cpu0) / CLOCKS_PER_SEC};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The table of one kind of screen: every count of `counts`, in turns.
void table(const Screen& s, const std::vector<int>& counts, int rounds) {
  std::vector<vornak_screen_row> out(static_cast<size_t>(s.p));
  std::vector<std::vector<double>> wall(counts.size()), cpu(counts.size());
  run(s, counts.front(), out);  // pages and caches warm
  for (int r = 0; r < rounds; ++r)
    for (size_t c = 0; c < counts.size(); ++c) {
      const auto [w, u] = run(s, counts[c], out);
      wall[c].push_back(w);
      cpu[c].push_back(u);
    }
  const double one = median(wall.front());
  std::printf(
      "\n%s screen, n = %zu distinct times, p = %lld (%s), %s progress "
      "callback: %.2f ms on %d thread%s\n"
      "| threads | ms | speed-up | speed-up / threads | CPU ms |\n"
      "|---:|---:|---:|---:|---:|\n",
      s.no_fit ? "score-test" : "full", s.d->time.size(),
      static_cast<long long>(s.p), s.rows ? "row-major" : "column-major",
      s.progress ? "with a" : "no", one * 1e3, counts.front(),
      counts.front() == 1 ? "" : "s");
  for (size_t c = 0; c < counts.size(); ++c) {
    const double m = median(wall[c]);
    std::printf("| %d | %.2f | %.2f | %.2f | %.2f |\n", counts[c], m * 1e3,
                one / m, one / m / counts[c], median(cpu[c]) * 1e3);
  }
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
  bool rows = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "rows") == 0)
      rows = true;
    else
      counts.push_back(std::atoi(argv[i]));
  }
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
        x[rows ? i * p + j : j * n + i] =
            normal(rng) + (j % 4 == 0 ? d.x[i] : 0.0);
    const int rounds = p >= 2000 ? 7 : 21;
    for (const auto& [progress, no_fit] :
         {std::pair{false, false}, {true, false}, {false, true}})
      table({&d, &x, p, rows, progress, no_fit}, counts,
            no_fit ? 3 * rounds : rounds);
  }
  return 0;
}
