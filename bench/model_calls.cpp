// calcsc_ calls per fit of the model library's solver (a count, not a
// timing): median, mean and maximum over cold fits at several lam, on the
// sample data and on synthetic sets with and without tied times. U(0), computed
// once when the data is prepared, is not counted.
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
// `effect` (0.5, or 0 for the columns of a screen that have none); "tied":
// times rounded into about n / 10 distinct values.
Data synthetic(int n, bool tied, unsigned seed, double effect = 0.5) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> unit;
  Data d;
  for (int i = 0; i < n; ++i) {
    const double x = normal(rng);
    double t = -std::log(unit(rng)) * std::exp(-effect * x);
    if (tied) t = std::ceil(t * n / 40.0);
    d.time.push_back(t);
    d.status.push_back(unit(rng) < 0.7 ? 1 : 0);
    d.x.push_back(x);
  }
  return d;
}

// Cold fits at lam = fraction * lambda_max, in three bands: unpenalised,
// penalised up to 0.9 lambda_max, and close to lambda_max, where the
// estimate is small and the float32 score's steps (an ulp of lam) span many
// floats of beta.
const std::vector<std::vector<double>> kBands = {
    {0.0}, {0.1, 0.3, 0.5, 0.7, 0.9}, {0.99, 0.999}};

using Calls = std::vector<std::vector<int>>;  // per band

void fits(const Data& d, Calls& calls) {
  vornak_data* data = nullptr;
  if (vornak_data_new(static_cast<int64_t>(d.x.size()), d.time.data(),
                      d.status.data(), d.x.data(), VORNAK_FLOAT64, nullptr,
                      &data) != VORNAK_OK) {
    std::fprintf(stderr, "model_calls: %s\n", vornak_errmsg());
    std::exit(1);
  }
  double lambda_max = 0;
  vornak_lambda_max(data, &lambda_max);
  calls.resize(kBands.size());
  for (std::size_t b = 0; b < kBands.size(); ++b)
    for (double fraction : kBands[b]) {
      vornak_fit fit;
      if (vornak_fit_at(data, fraction * lambda_max, &fit) != VORNAK_OK) {
        std::fprintf(stderr, "model_calls: %s\n", vornak_errmsg());
        std::exit(1);
      }
      calls[b].push_back(fit.calls);
    }
  vornak_data_free(data);
}

std::string median_mean_max(std::vector<int> calls) {
  std::sort(calls.begin(), calls.end());
  const std::size_t m = calls.size();
  const double median =
      m % 2 ? calls[m / 2] : 0.5 * (calls[m / 2 - 1] + calls[m / 2]);
  double sum = 0;
  for (int c : calls) sum += c;
  char text[64];
  std::snprintf(text, sizeof text, "%g / %.2f / %d", median, sum / m,
                calls.back());
  return text;
}

void report(const char* name, int n, int sets, const Calls& calls) {
  std::printf("| %s | %d | %d", name, n, sets);
  for (const std::vector<int>& band : calls)
    std::printf(" | %s", median_mean_max(band).c_str());
  std::printf(" |\n");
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
  std::printf(
      "| data | n | data sets | lam = 0 | 0.1-0.9 lambda_max | "
      "0.99-0.999 lambda_max |\n");
  std::printf("|---|---:|---:|---:|---:|---:|\n");
  Calls calls;
  fits(read_sample(sample), calls);
  report("sample", 69, 1, calls);
  for (int n : {1000, 2000, 10000, 100000}) {
    if (n > max_n) break;
    const int sets = n >= 100000 ? 3 : 10;
    for (bool tied : {false, true}) {
      calls.clear();
      for (int seed = 0; seed < sets; ++seed)
        fits(synthetic(n, tied, 1000u * n + seed), calls);
      report(tied ? "synthetic, tied" : "synthetic, distinct", n, sets, calls);
    }
    if (n == 1000) {  // a screen's usual column: no effect
      calls.clear();
      for (int seed = 0; seed < 100; ++seed)
        fits(synthetic(n, false, 7000u + seed, 0.0), calls);
      report("synthetic, no effect", n, 100, calls);
    }
  }
  return 0;
}
