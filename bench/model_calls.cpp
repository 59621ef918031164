// calcsc_ calls per fit of the model library's solver (a count, not a
// timing): median and maximum over cold fits at several lam, on the sample
// data and on synthetic sets with and without tied times.
//   model_calls [SAMPLE_CSV] [--max-n N]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "vornak_model.h"

namespace {

struct Data {
  std::vector<double> time, x;
  std::vector<int32_t> status;
};

Data read_sample(const char* path) {
  Data d;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // time,status,age
  while (std::getline(in, line)) {
    double t, s, a;
    if (std::sscanf(line.c_str(), "%lf,%lf,%lf", &t, &s, &a) != 3) continue;
    d.time.push_back(t);
    d.status.push_back(static_cast<int32_t>(s));
    d.x.push_back(a);
  }
  return d;
}

// n observations, 30% censored, a normal covariate with a true effect of
// 0.5; "tied": times rounded into about n / 10 distinct values.
Data synthetic(int n, bool tied, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> unit;
  Data d;
  for (int i = 0; i < n; ++i) {
    const double x = normal(rng);
    double t = -std::log(unit(rng)) * std::exp(-0.5 * x);
    if (tied) t = std::ceil(t * n / 40.0);
    d.time.push_back(t);
    d.status.push_back(unit(rng) < 0.7 ? 1 : 0);
    d.x.push_back(x);
  }
  return d;
}

// Calls of cold fits at lam = fraction * lambda_max for each fraction.
void fits(const Data& d, std::vector<int>& calls) {
  vornak_data* data = nullptr;
  if (vornak_data_new(static_cast<int64_t>(d.x.size()), d.time.data(),
                      d.status.data(), d.x.data(), VORNAK_FLOAT64, nullptr,
                      &data) != VORNAK_OK) {
    std::fprintf(stderr, "model_calls: %s\n", vornak_errmsg());
    std::exit(1);
  }
  double lambda_max = 0;
  vornak_lambda_max(data, &lambda_max);
  for (double fraction : {0.0, 0.1, 0.5, 0.9}) {
    vornak_fit fit;
    const vornak_status s = vornak_fit_at(data, fraction * lambda_max, &fit);
    if (s != VORNAK_OK) {
      std::fprintf(stderr, "model_calls: %s\n", vornak_errmsg());
      std::exit(1);
    }
    calls.push_back(fit.calls);
  }
  vornak_data_free(data);
}

void report(const char* name, int n, std::vector<int> calls) {
  std::sort(calls.begin(), calls.end());
  const std::size_t m = calls.size();
  const double median =
      m % 2 ? calls[m / 2] : 0.5 * (calls[m / 2 - 1] + calls[m / 2]);
  std::printf("| %s | %d | %zu | %g | %d |\n", name, n, m, median,
              calls.back());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const char* sample = "data/stanford-heart.csv";
  int max_n = 100000;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--max-n") && i + 1 < argc)
      max_n = std::atoi(argv[++i]);
    else
      sample = argv[i];
  }
  std::printf("| data | n | fits | median calls | max calls |\n");
  std::printf("|---|---:|---:|---:|---:|\n");
  std::vector<int> calls;
  fits(read_sample(sample), calls);
  report("sample", 69, calls);
  for (int n : {1000, 10000, 100000}) {
    if (n > max_n) break;
    const int sets = n >= 100000 ? 3 : 10;
    for (bool tied : {false, true}) {
      calls.clear();
      for (int seed = 0; seed < sets; ++seed)
        fits(synthetic(n, tied, 1000u * n + seed), calls);
      report(tied ? "synthetic, tied" : "synthetic, distinct", n, calls);
    }
  }
  return 0;
}
