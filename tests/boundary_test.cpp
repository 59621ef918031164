// Positions at the ends of int32: loops that stop at the largest position,
// ends formed without wrapping, starts beyond n, and no groups at all. The
// huge arrays are sparse anonymous mappings: only the pages a test writes get
// memory, every other read sees zeros, and guard pages fault on any access
// outside the positions the array covers.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "implementations.h"
#include "reference.h"
#include "support.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VORNAK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VORNAK_SANITIZED 1
#endif
#endif

namespace vornak::test {
namespace {

// Elements for 1-based positions first..last (possibly negative), with
// `guard` bytes of inaccessible memory on each side. Never written pages
// read as zero and cost nothing.
template <typename T>
class SparseArray {
 public:
  SparseArray(int64_t first, int64_t last, size_t guard)
      : first_(first), guard_(round_up(guard)) {
    const size_t bytes =
        round_up(static_cast<size_t>(last - first + 1) * sizeof(T));
    // The array ends exactly at the upper guard, so one element past it faults.
    size_ = guard_ + bytes + guard_;
    void *p = mmap(nullptr, size_, PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return;
    region_ = static_cast<char *>(p);
    char *begin = region_ + guard_;
    if (mprotect(begin, bytes, PROT_READ | PROT_WRITE) != 0) return;
    madvise(begin, bytes, MADV_HUGEPAGE);  // fewer faults when scanned
    first_elem_ = reinterpret_cast<T *>(begin + bytes) - (last - first + 1);
    ok_ = true;
  }
  ~SparseArray() {
    if (region_) munmap(region_, size_);
  }
  SparseArray(const SparseArray &) = delete;
  SparseArray &operator=(const SparseArray &) = delete;

  bool ok() const { return ok_; }
  // What the routines get: the address of position 1.
  T *data() const { return first_elem_ + (1 - first_); }
  T &at(int64_t position) const { return first_elem_[position - first_]; }

 private:
  static size_t round_up(size_t bytes) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
  }
  int64_t first_;
  size_t guard_;
  size_t size_ = 0;
  char *region_ = nullptr;
  T *first_elem_ = nullptr;
  bool ok_ = false;
};

constexpr int32_t kMax = INT32_MAX;
constexpr int32_t kMin = INT32_MIN;
// Room below position 1 for a position that wrapped past the largest int32.
constexpr size_t kWrapGuard = size_t{1} << 34;

#define SKIP_UNLESS_SPARSE(...)                                             \
  do {                                                                      \
    if (sizeof(void *) < 8) GTEST_SKIP() << "needs a 64-bit address space"; \
    for (bool ok : {__VA_ARGS__})                                           \
      if (!ok) GTEST_SKIP() << "cannot map sparse arrays here";             \
  } while (0)

// Scanning 2^31 positions takes seconds, instrumented or emulated minutes.
#if defined(VORNAK_SANITIZED) || defined(VORNAK_EMULATED)
#define SKIP_FULL_SCAN_WHEN_SANITIZED() \
  GTEST_SKIP() << "2^31-position scans are too slow instrumented or emulated"
#else
#define SKIP_FULL_SCAN_WHEN_SANITIZED() (void)0
#endif

// A group table near the top of the positions, and the same table shifted
// down to a small copy of its window: the reference's answer on the copy is
// the answer at the top.
struct TopCase {
  int32_t n;
  std::vector<int32_t> istart;
};

const TopCase kTopCases[] = {
    {kMax, {kMax}},  // a lone group at the largest position
    {kMax, {kMax - 40, kMax - 3, kMax}},
    {kMax - 1, {kMax - 2, kMax}},  // the last group starts beyond n
    {kMax, {kMax - 5, kMax - 5, kMax - 9, kMax - 1}},  // empty, descending
};

constexpr int32_t kWindow = 64;  // positions kMax - 63 .. kMax

// Each implementation, skipped where it cannot run.
class EachImplementation : public ::testing::TestWithParam<Implementation> {
 protected:
  void SetUp() override { SKIP_UNLESS_IT_RUNS(GetParam()); }
};

class TopPositions : public EachImplementation {
 protected:
  TopPositions() : x_(1, kMax, kWrapGuard), status_(1, kMax, kWrapGuard) {}
  void SetUp() override {
    EachImplementation::SetUp();
    if (IsSkipped()) return;
    SKIP_UNLESS_SPARSE(x_.ok(), status_.ok());
    for (int32_t i = 0; i < kWindow; ++i) {
      const int64_t k = int64_t{kMax} - kWindow + 1 + i;
      x_.at(k) = small_x_[i] = 0.25f * static_cast<float>(i % 7) - 0.5f;
      status_.at(k) = small_status_[i] = i % 3 == 0 ? 2 : i % 3 - 1;
    }
  }

  // The case moved down so that position kMax - kWindow + 1 becomes 1.
  static TopCase shifted(const TopCase &c) {
    const int32_t by = kMax - kWindow;
    TopCase s{c.n - by, c.istart};
    for (int32_t &p : s.istart) p -= by;
    return s;
  }

  SparseArray<float> x_;
  SparseArray<int32_t> status_;
  float small_x_[kWindow];
  int32_t small_status_[kWindow];
};

TEST_P(TopPositions, GroupSumsStopAtTheLastPosition) {
  const Implementation &impl = GetParam();
  for (const TopCase &c : kTopCases) {
    const TopCase s = shifted(c);
    const int32_t ngroup = static_cast<int32_t>(c.istart.size());
    Guarded<int32_t> want_dd(ngroup);
    Guarded<float> want_sx(ngroup);
    reference::calcdd(&s.n, want_dd.data(), &ngroup, s.istart.data(),
                      small_status_);
    reference::calcsx(&s.n, small_x_, &ngroup, s.istart.data(), small_status_,
                      want_sx.data());
    SCOPED_TRACE("n " + std::to_string(c.n));
    Guarded<int32_t> dd(ngroup);
    Guarded<float> sx(ngroup);
    impl.calcdd(&c.n, dd.data(), &ngroup, c.istart.data(), status_.data());
    impl.calcsx(&c.n, x_.data(), &ngroup, c.istart.data(), status_.data(),
                sx.data());
    for (int32_t g = 0; g < ngroup; ++g) {
      EXPECT_EQ(dd[g], want_dd[g]) << "group " << g;
      EXPECT_TRUE(same(sx[g], want_sx[g])) << "group " << g;
    }
    EXPECT_TRUE(dd.intact_from(ngroup));
    EXPECT_TRUE(sx.intact_from(ngroup));
  }
}

TEST_P(TopPositions, RiskSetsStopAtTheLastPosition) {
  const Implementation &impl = GetParam();
  const float beta = 0.75f, lam = 0.125f;
  for (const TopCase &c : kTopCases) {
    const TopCase s = shifted(c);
    const int32_t ngroup = static_cast<int32_t>(c.istart.size());
    const std::vector<int32_t> nevent(c.istart.size(), 1);
    const std::vector<float> sxe(c.istart.size(), 0.5f);
    Guarded<float> want_s0(ngroup), want_s1(ngroup);
    float want = 0;
    reference::calcsc(&beta, &lam, &s.n, small_x_, sxe.data(), s.istart.data(),
                      &ngroup, nevent.data(), nullptr, &want, want_s1.data(),
                      want_s0.data());
    SCOPED_TRACE("n " + std::to_string(c.n));
    Guarded<float> s0(ngroup), s1(ngroup);
    float score = 0;
    impl.calcsc(&beta, &lam, &c.n, x_.data(), sxe.data(), c.istart.data(),
                &ngroup, nevent.data(), nullptr, &score, s1.data(), s0.data());
    EXPECT_TRUE(same(score, want));
    for (int32_t g = 0; g < ngroup; ++g) {
      EXPECT_TRUE(same(s0[g], want_s0[g])) << "group " << g;
      EXPECT_TRUE(same(s1[g], want_s1[g])) << "group " << g;
    }
    EXPECT_TRUE(s0.intact_from(ngroup));
    EXPECT_TRUE(s1.intact_from(ngroup));
  }
}

// initcx_ over all 2^31 - 1 observations: an event at position 1, equal
// times up to the last position, where a new time opens the second group.
TEST_P(TopPositions, GroupingScansToTheLastPosition) {
  SKIP_FULL_SCAN_WHEN_SANITIZED();
  SparseArray<float> obstime(1, kMax, kWrapGuard);
  SparseArray<int32_t> status(1, kMax, kWrapGuard);
  SKIP_UNLESS_SPARSE(obstime.ok(), status.ok());
  status.at(1) = 1;
  status.at(kMax) = 1;
  obstime.at(kMax) = 1.0f;
  const int32_t n = kMax;
  int32_t ngroup = -1;
  Guarded<int32_t> istart(2), nevent(2);
  Guarded<float> gtime(2);
  GetParam().initcx(&n, obstime.data(), &ngroup, status.data(), istart.data(),
                    nevent.data(), gtime.data());
  ASSERT_EQ(ngroup, 2);
  EXPECT_EQ(istart[0], 1);
  EXPECT_EQ(istart[1], kMax);
  EXPECT_EQ(nevent[0], 1);
  EXPECT_EQ(nevent[1], 1);
  EXPECT_EQ(bits(gtime[0]), bits(0.0f));
  EXPECT_EQ(bits(gtime[1]), bits(1.0f));
  EXPECT_TRUE(istart.intact_from(2) && nevent.intact_from(2) &&
              gtime.intact_from(2));
}

// istart[g + 1] of the smallest int32 ends group g at INT32_MIN - 1 formed
// wide: an empty range, not one that wraps to the largest position. The
// group starting there covers the negative positions up to n, so the arrays
// here are mapped from INT32_MIN on, with a few values among the zeros.
using LowestStart = EachImplementation;

TEST_P(LowestStart, EndsThePreviousGroupEmpty) {
  SKIP_FULL_SCAN_WHEN_SANITIZED();
  const int32_t n = 12;
  SparseArray<int32_t> ival(kMin, n, size_t{1} << 20);
  SparseArray<float> x(kMin, n, size_t{1} << 20);
  SKIP_UNLESS_SPARSE(ival.ok(), x.ok());
  const int64_t set[] = {kMin, kMin + 1, -1, 0, 3, 4, 5, 9, 12};
  int32_t want_last = 0;
  float want_last_sx = 0.0f;
  for (int64_t k : set) {
    ival.at(k) = static_cast<int32_t>(k % 5 + 3);
    x.at(k) = 0.5f + static_cast<float>(k % 3);
    want_last = want_last + ival.at(k);
    want_last_sx = want_last_sx + static_cast<float>(ival.at(k)) * x.at(k);
  }
  const std::vector<int32_t> istart = {3, 5, kMin, kMin, kMin};
  const int32_t ngroup = static_cast<int32_t>(istart.size());
  const int32_t v3 = ival.at(3), v4 = ival.at(4);
  const float sx34 =
      static_cast<float>(v3) * x.at(3) + static_cast<float>(v4) * x.at(4);
  const Implementation &impl = GetParam();
  Guarded<int32_t> dd(ngroup);
  Guarded<float> sx(ngroup);
  impl.calcdd(&n, dd.data(), &ngroup, istart.data(), ival.data());
  impl.calcsx(&n, x.data(), &ngroup, istart.data(), ival.data(), sx.data());
  EXPECT_EQ(dd[0], v3 + v4);
  for (int g : {1, 2, 3}) {
    EXPECT_EQ(dd[g], 0) << "group " << g;
    EXPECT_EQ(bits(sx[g]), bits(0.0f)) << "group " << g;
  }
  EXPECT_EQ(dd[4], want_last);
  EXPECT_EQ(bits(sx[0]), bits(sx34));
  EXPECT_EQ(bits(sx[4]), bits(want_last_sx));
  EXPECT_TRUE(dd.intact_from(ngroup));
  EXPECT_TRUE(sx.intact_from(ngroup));
}

// Without groups nothing but ngroup (and beta, and lam when beta has a sign)
// is read: every other argument is null.
using NoGroups = EachImplementation;

TEST_P(NoGroups, ReadNothingButTheirScalars) {
  const Implementation &impl = GetParam();
  const float lam = 0.75f;
  for (int32_t ngroup : {0, -1, kMin}) {
    SCOPED_TRACE("ngroup " + std::to_string(ngroup));
    impl.calcdd(nullptr, nullptr, &ngroup, nullptr, nullptr);
    impl.calcsx(nullptr, nullptr, &ngroup, nullptr, nullptr, nullptr);
    const struct {
      float beta;
      const float *lam;
      float score;
    } cases[] = {{0.5f, &lam, -0.75f},  {-2.0f, &lam, 0.75f},
                 {0.0f, nullptr, 0.0f}, {-0.0f, nullptr, 0.0f},
                 {kNaN, nullptr, 0.0f}, {kInf, &lam, -0.75f}};
    for (const auto &c : cases) {
      float score = -1.0f;
      impl.calcsc(&c.beta, c.lam, nullptr, nullptr, nullptr, nullptr, &ngroup,
                  nullptr, nullptr, &score, nullptr, nullptr);
      EXPECT_EQ(bits(score), bits(c.score)) << "beta " << c.beta;
    }
  }
  for (int32_t n : {0, -1, kMin}) {
    int32_t ngroup = -5;
    impl.initcx(&n, nullptr, &ngroup, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(ngroup, 0) << "n " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Each, TopPositions,
                         ::testing::ValuesIn(every_implementation()),
                         ::testing::PrintToStringParamName());
INSTANTIATE_TEST_SUITE_P(Each, LowestStart,
                         ::testing::ValuesIn(every_implementation()),
                         ::testing::PrintToStringParamName());
INSTANTIATE_TEST_SUITE_P(Each, NoGroups,
                         ::testing::ValuesIn(every_implementation()),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace vornak::test
