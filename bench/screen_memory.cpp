// Peak memory of vornak_screen beyond its input: the matrix is allocated
// and written first, then the growth of the peak resident set over the
// screen is reported, for several n and p. It should grow as n + p (the
// shared table, one prepared column per thread, one row per column), never
// as n * p. Threads: all hardware threads.
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "vornak_model.h"

namespace {

long peak_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;  // KiB on Linux
}

}  // namespace

int main() {
  std::printf(
      "| n | p | input MiB | screen's peak beyond it, MiB |\n"
      "|---:|---:|---:|---:|\n");
  // Inputs of growing size: the peak only rises, so each case's matrix
  // must lift it before the screen starts.
  const int cases[][2] = {
      {2000, 1000}, {2000, 4000}, {20000, 1000}, {200000, 200}};
  for (const auto& c : cases) {
    const int n = c[0], p = c[1];
    std::mt19937_64 rng(n + p);
    std::normal_distribution<double> normal;
    std::vector<double> time(n), x(static_cast<size_t>(n) * p);
    std::vector<int32_t> status(n);
    for (int i = 0; i < n; ++i) {
      time[i] = std::ceil(std::exp(normal(rng)) * 50);
      status[i] = rng() % 10 < 7;
    }
    for (double& v : x) v = normal(rng);
    std::vector<vornak_screen_row> rows(p);
    vornak_options o;
    vornak_options_init(&o);
    o.threads = 0;
    const long before = peak_kib();
    if (vornak_screen(n, time.data(), status.data(), x.data(), VORNAK_FLOAT64,
                      p, 1, n, &o, 0.0, nullptr, nullptr,
                      rows.data()) != VORNAK_OK) {
      std::fprintf(stderr, "%s\n", vornak_errmsg());
      return 1;
    }
    std::printf("| %d | %d | %.1f | %.1f |\n", n, p, x.size() * 8.0 / (1 << 20),
                (peak_kib() - before) / 1024.0);
  }
  return 0;
}
