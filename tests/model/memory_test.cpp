// Every allocation of a call fails in turn: each failure is VORNAK_E_MEMORY
// with nothing written and nothing leaked (the sanitizer build checks the
// leaks), until the call succeeds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "model_support.h"

namespace {

// Allocations to let through before failing; negative: never fail.
thread_local long t_allow = -1;

void* allocate(std::size_t size) {
  if (t_allow == 0) throw std::bad_alloc();
  if (t_allow > 0) --t_allow;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace vornak_model_test {
namespace {

// Runs call() with the k-th allocation failing, k = 0, 1, ... until it
// succeeds; every earlier run must fail with VORNAK_E_MEMORY. Returns k.
template <typename Call>
long fail_each_allocation(Call call) {
  for (long k = 0;; ++k) {
    t_allow = k;
    const vornak_status s = call();
    const bool exhausted = t_allow == 0;
    t_allow = -1;
    if (s == VORNAK_OK || s == VORNAK_NO_ESTIMATE) return k;
    EXPECT_EQ(s, VORNAK_E_MEMORY)
        << "allocation " << k << ": " << vornak_errmsg();
    EXPECT_TRUE(exhausted);
    EXPECT_NE(std::string(vornak_errmsg()).find("out of memory"),
              std::string::npos);
    if (s != VORNAK_E_MEMORY || k > 10000) return k;
  }
}

TEST(Memory, EveryAllocationFailureIsAStatus) {
  const Table t = heart();
  vornak_data* const untouched = reinterpret_cast<vornak_data*>(0x1);
  vornak_data* d = untouched;
  const long data_allocations = fail_each_allocation([&] {
    const vornak_status s =
        vornak_data_new(t.n(), t.time.data(), t.status.data(), t.x.data(),
                        VORNAK_FLOAT64, nullptr, &d);
    if (s != VORNAK_OK) {
      EXPECT_EQ(d, untouched);
    }
    return s;
  });
  EXPECT_GT(data_allocations, 5);
  const Handle h(d);

  vornak_fit f;
  std::memset(&f, 0x5a, sizeof f);
  const vornak_fit before = f;
  EXPECT_GT(fail_each_allocation([&] {
              const vornak_status s = vornak_fit_at(h.get(), 0, &f);
              if (s == VORNAK_E_MEMORY) {
                EXPECT_TRUE(same_bits(f, before));
              }
              return s;
            }),
            0);
  const double lams[] = {0, 10, 200};
  vornak_fit path[3];
  EXPECT_GT(
      fail_each_allocation([&] { return vornak_path(h.get(), lams, 3, path); }),
      0);
  EXPECT_TRUE(same_bits(path[0], fit_at(h.get(), 0)));

  // A screen on the calling thread alone (the failures are counted per
  // thread), two columns: x and 2x, row-major; and the Kaplan-Meier curve.
  std::vector<double> matrix;
  for (double x : t.x) matrix.insert(matrix.end(), {x, 2 * x});
  vornak_options one;
  vornak_options_init(&one);
  one.threads = 1;
  vornak_screen_row rows[2];
  std::memset(rows, 0x5a, sizeof rows);
  unsigned char untouched_rows[sizeof rows];
  std::memcpy(untouched_rows, rows, sizeof rows);
  EXPECT_GT(fail_each_allocation([&] {
              const vornak_status s = vornak_screen(
                  t.n(), t.time.data(), t.status.data(), matrix.data(),
                  VORNAK_FLOAT64, 2, 2, 1, &one, 0, nullptr, nullptr, rows);
              if (s != VORNAK_OK) {
                EXPECT_EQ(std::memcmp(rows, untouched_rows, sizeof rows), 0);
              }
              return s;
            }),
            2);
  EXPECT_TRUE(same_bits(rows[0].fit, fit_at(h.get(), 0)));
  std::vector<vornak_km_step> steps(t.time.size());
  int64_t count = 0;
  EXPECT_GT(fail_each_allocation([&] {
              return vornak_km(t.n(), t.time.data(), t.status.data(), nullptr,
                               nullptr, steps.data(),
                               static_cast<int64_t>(steps.size()), &count);
            }),
            0);
  EXPECT_GT(count, 0);
}

}  // namespace
}  // namespace vornak_model_test
