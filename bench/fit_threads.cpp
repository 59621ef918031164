// One fit on many threads, through the model library's C interface: the
// speedup of vornak_fit_at at n = 100,000 distinct times for T threads
// against one thread, in one run (medians of repeated fits), and the time
// of one fit at n = 200,000 on all threads. Arguments: thread counts
// (default 1, 2, 4, ... and all hardware threads).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "survival_data.h"
#include "vornak_model.h"

namespace {

using vornak_bench::Data;
using vornak_bench::make;

// Seconds of prepare + fit, median of `reps`; the calls of the last fit.
double fit_seconds(const Data& d, int threads, int reps, vornak_fit* fit) {
  std::vector<double> times;
  for (int r = 0; r < reps; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    vornak_options o;
    vornak_options_init(&o);
    o.threads = threads;
    vornak_data* data = nullptr;
    if (vornak_data_new(static_cast<int64_t>(d.x.size()), d.time.data(),
                        d.status.data(), d.x.data(), VORNAK_FLOAT64, &o,
                        &data) != VORNAK_OK ||
        vornak_fit_at(data, 0.0, fit) != VORNAK_OK) {
      std::fprintf(stderr, "fit failed: %s\n", vornak_errmsg());
      std::exit(1);
    }
    vornak_data_free(data);
    times.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
            .count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) {
    for (unsigned t = 1; t < hardware; t *= 2) counts.push_back(t);
    counts.push_back(hardware);
  }
  const Data d = make(100000, 1);
  vornak_fit fit;
  const double one = fit_seconds(d, 1, 5, &fit);
  std::printf(
      "one fit, n = 100000 distinct times, lam 0: %d calcsc_ calls, "
      "%.1f ms on 1 thread\n",
      fit.calls, one * 1e3);
  std::printf(
      "| threads | ms | speedup | speedup / threads |\n"
      "|---:|---:|---:|---:|\n");
  for (int t : counts) {
    const double s = fit_seconds(d, t, 5, &fit);
    std::printf("| %d | %.1f | %.2f | %.2f |\n", t, s * 1e3, one / s,
                one / s / t);
  }
  const Data big = make(200000, 2);
  const double all = fit_seconds(big, 0, 3, &fit);
  const double single = fit_seconds(big, 1, 1, &fit);
  std::printf(
      "\none fit, n = 200000 distinct times (C interface, prepare "
      "and fit): %.3f s on %u threads, %.3f s on 1 thread, coef "
      "%.9g\n",
      all, hardware, single, fit.coef);
  return 0;
}
