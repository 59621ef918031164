// Shared helpers of the model library's tests: data sets and a handle that
// frees itself.
#ifndef VORNAK_TESTS_MODEL_SUPPORT_H
#define VORNAK_TESTS_MODEL_SUPPORT_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "vornak_model.h"

namespace vornak_model_test {

// Under qemu-user (the aarch64 cross run sets QEMU_LD_PREFIX): a test that
// needs real threads or billions of operations skips there.
inline bool emulated() { return std::getenv("QEMU_LD_PREFIX") != nullptr; }

struct Table {
  std::vector<double> time, x;
  std::vector<int32_t> status;
  int64_t n() const { return static_cast<int64_t>(time.size()); }
};

// data/stanford-heart.csv: time, status, age.
inline Table heart() {
  Table t;
  FILE* f = std::fopen(HEART_CSV, "r");
  EXPECT_NE(f, nullptr) << HEART_CSV;
  if (!f) return t;
  char line[256];
  if (!std::fgets(line, sizeof line, f)) line[0] = 0;  // header
  double a, b, c;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "%lf,%lf,%lf", &a, &b, &c) == 3) {
      t.time.push_back(a);
      t.status.push_back(static_cast<int32_t>(b));
      t.x.push_back(c);
    }
  std::fclose(f);
  return t;
}

// n observations in random order; times from `distinct` values (ties when
// fewer than n), about 30% censored, a covariate with an effect of `effect`.
inline Table synthetic(unsigned seed, int n, int distinct, double effect = 0.5,
                       double offset = 0) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Table t;
  for (int i = 0; i < n; ++i) {
    const double x = 4 * unit(rng) - 2;
    const double life = -std::log(1 - unit(rng)) * std::exp(-effect * x);
    t.time.push_back(std::ceil(life * distinct / 3));
    t.status.push_back(unit(rng) < 0.7 ? 1 : 0);
    t.x.push_back(x + offset);
  }
  t.status[0] = 1;
  return t;
}

struct Free {
  void operator()(vornak_data* d) const { vornak_data_free(d); }
};
using Handle = std::unique_ptr<vornak_data, Free>;

inline Handle prepare(const Table& t, const vornak_options* options = nullptr) {
  vornak_data* d = nullptr;
  const vornak_status s =
      vornak_data_new(t.n(), t.time.data(), t.status.data(), t.x.data(),
                      VORNAK_FLOAT64, options, &d);
  EXPECT_EQ(s, VORNAK_OK) << vornak_errmsg();
  return Handle(d);
}

inline vornak_fit fit_at(const vornak_data* d, double lam,
                         vornak_status want = VORNAK_OK) {
  vornak_fit f;
  std::memset(&f, 0, sizeof f);
  EXPECT_EQ(vornak_fit_at(d, lam, &f), want) << vornak_errmsg();
  return f;
}

inline float score(const vornak_data* d, float beta, float lam) {
  float s = NAN;
  EXPECT_EQ(vornak_score(d, beta, lam, &s), VORNAK_OK) << vornak_errmsg();
  return s;
}

// The table's covariate rounded to float32, and a handle on it passed as
// VORNAK_FLOAT32.
inline Handle prepare_float32(const Table& t, std::vector<float>& x32) {
  x32.assign(t.x.begin(), t.x.end());
  vornak_data* d = nullptr;
  EXPECT_EQ(vornak_data_new(t.n(), t.time.data(), t.status.data(), x32.data(),
                            VORNAK_FLOAT32, nullptr, &d),
            VORNAK_OK)
      << vornak_errmsg();
  return Handle(d);
}

// Bits of two fits equal, NaN payloads included.
inline bool same_bits(const vornak_fit& a, const vornak_fit& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace vornak_model_test

#endif
