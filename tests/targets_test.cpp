// Every target the CPU runs, through the internal interface, against the
// straight loop bit for bit (any NaN equals any NaN), calcsx_'s sums and
// calcsc_'s risk-set sums and score, on data of many shapes,
// under the caller's rounding modes and flush-to-zero flags; and the exported
// calcsc_ against the straight loop.
#include <gtest/gtest.h>

#include <cfenv>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "implementations.h"
#include "kernels.h"
#include "lanes16_kernels.h"
#include "reference.h"
#include "support.h"
#include "vornak.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define VORNAK_TEST_X86 1
#endif

namespace vornak::test {
namespace {

struct Data {
  std::string name;
  std::vector<float> x;
  std::vector<int32_t> status;
  std::vector<int32_t> istart, nevent;
  std::vector<float> sxe;
};

// Groups from times, the table by the straight loop.
void group(Data &d, const std::vector<float> &time) {
  const int32_t n = static_cast<int32_t>(time.size());
  int32_t ngroup = 0;
  d.istart.assign(n, 0);
  d.nevent.assign(n, 0);
  std::vector<float> gtime(n);
  initcx(&n, time.data(), &ngroup, d.status.data(), d.istart.data(),
         d.nevent.data(), gtime.data());
  d.istart.resize(ngroup);
  d.nevent.resize(ngroup);
  d.sxe.assign(ngroup, 0.0f);
  calcsx(&n, d.x.data(), &ngroup, d.istart.data(), d.status.data(),
         d.sxe.data());
}

enum class Times { distinct, ties, heavy_ties };

// n observations with covariates from `pick`, statuses from `status_of`.
template <typename Pick, typename Status>
Data make(const std::string &name, int n, Times times, Pick pick,
          Status status_of, uint32_t seed = 1) {
  std::mt19937 rng(seed);
  Data d{name + " n=" + std::to_string(n), {}, {}, {}, {}, {}};
  std::vector<float> time(n);
  for (int k = 0; k < n; ++k) {
    const int div = times == Times::distinct ? 1
                    : times == Times::ties   ? 3
                                             : 50;
    time[k] = static_cast<float>(k / div);
    d.x.push_back(pick(rng, k));
    d.status.push_back(status_of(rng, k));
  }
  d.status[n - 1] = 1;  // at least one event
  group(d, time);
  return d;
}

float normal(std::mt19937 &rng, int) {
  return std::normal_distribution<float>(0.0f, 1.0f)(rng);
}
float wide(std::mt19937 &rng, int) {
  return std::uniform_real_distribution<float>(-6.0f, 6.0f)(rng);
}
int32_t events(std::mt19937 &, int) { return 1; }
int32_t mostly_events(std::mt19937 &rng, int) { return rng() % 4 != 0; }

// Covariates from a list of awkward values, mixed with ordinary ones.
float awkward(std::mt19937 &rng, int) {
  static const float kValues[] = {kNaN,
                                  kInf,
                                  -kInf,
                                  0.0f,
                                  -0.0f,
                                  1e-45f,
                                  -1e-45f,
                                  1e-40f,
                                  -3e-39f,
                                  1.17549435e-38f,
                                  100.0f,
                                  -100.0f,
                                  88.72283935546875f,
                                  88.7228317f,
                                  -103.972084f,
                                  -103.97208f,
                                  3e38f,
                                  -3e38f,
                                  1.0f,
                                  -1.0f};
  const uint32_t r = rng() % 40;
  return r < 20 ? kValues[r] : normal(rng, 0);
}

std::vector<Data> shapes() {
  std::vector<Data> all;
  const int sizes[] = {1,   2,   3,   5,   7,   8,   9,    15,   16,   17,  31,
                       33,  47,  48,  49,  63,  64,  65,   96,   97,   100, 191,
                       193, 255, 256, 511, 512, 513, 1000, 1025, 1537, 3001};
  for (int n : sizes) {
    all.push_back(make("distinct", n, Times::distinct, normal, events, n));
  }
  for (int n : {50, 300, 1200, 2600}) {
    all.push_back(make("ties", n, Times::ties, wide, mostly_events, n));
    all.push_back(
        make("heavy ties", n, Times::heavy_ties, normal, mostly_events, n));
    all.push_back(
        make("awkward x", n, Times::distinct, awkward, mostly_events, n));
    all.push_back(make("leading censored", n, Times::distinct, normal,
                       [n](std::mt19937 &, int k) { return k > n / 3; }));
    all.push_back(make("status 2 and -1", n, Times::ties, normal,
                       [](std::mt19937 &rng, int) {
                         const int32_t v[] = {1, 0, 2, -1, 1};
                         return v[rng() % 5];
                       }));
  }
  // Tables no grouping builds: unsorted, repeated starts, starts beyond n.
  for (int n : {40, 700, 2100}) {
    Data d = make("unsorted table", n, Times::distinct, wide, events, n);
    std::mt19937 rng(n);
    for (size_t g = d.istart.size(); g > 1; --g) {
      std::swap(d.istart[g - 1], d.istart[rng() % g]);
    }
    for (size_t g = 0; g < d.istart.size(); g += 7) {
      const int32_t beyond[] = {n + 1, n + 1000, INT32_MAX, d.istart[0]};
      d.istart[g] = beyond[(g / 7) % 4];
    }
    all.push_back(d);
  }
  Data late = make("every start beyond n", 20, Times::distinct, normal, events);
  for (int32_t &s : late.istart) s = INT32_MAX;
  all.push_back(late);
  return all;
}

const float kBetas[] = {0.0f,    -0.0f, 0.5f,   -0.5f, 1.0f,   -1.0f, 1e-30f,
                        -1e-45f, 20.0f, -30.0f, 3e38f, -3e38f, kNaN,  1e-20f};

struct Out {
  float score = 0;
  Guarded<float> s0, s1;
  explicit Out(size_t ngroup) : s0(ngroup), s1(ngroup) {}
};

Out run(Target t, const Data &d, float beta) {
  const int32_t n = static_cast<int32_t>(d.x.size());
  const int32_t ngroup = static_cast<int32_t>(d.istart.size());
  const float lam = 0.25f;
  Out o(d.istart.size());
  calcsc_on(t, &beta, &lam, &n, d.x.data(), d.sxe.data(), d.istart.data(),
            &ngroup, d.nevent.data(), nullptr, &o.score, o.s1.data(),
            o.s0.data());
  return o;
}

// The plain loop's results, which every target must give.
Out run_reference(const Data &d, float beta) {
  const int32_t n = static_cast<int32_t>(d.x.size());
  const int32_t ngroup = static_cast<int32_t>(d.istart.size());
  const float lam = 0.25f;
  Out o(d.istart.size());
  reference::calcsc(&beta, &lam, &n, d.x.data(), d.sxe.data(), d.istart.data(),
                    &ngroup, d.nevent.data(), nullptr, &o.score, o.s1.data(),
                    o.s0.data());
  return o;
}

// Compares target t with the straight loop on every shape (up to max_n
// observations) and beta, in the current floating-point environment.
void expect_straight_bits(Target t, const std::string &env,
                          size_t max_n = SIZE_MAX) {
  for (const Data &d : shapes()) {
    if (d.x.size() > max_n) continue;
    for (float beta : kBetas) {
      const Out want = run_reference(d, beta);
      {
        const Out got = run(t, d, beta);
        const std::string where = std::string(target_name(t)) + " " + env +
                                  " " + d.name +
                                  " beta=" + std::to_string(beta);
        const size_t ngroup = d.istart.size();
        ASSERT_TRUE(got.s0.intact_from(ngroup)) << where;
        ASSERT_TRUE(got.s1.intact_from(ngroup)) << where;
        EXPECT_TRUE(same(got.score, want.score))
            << where << ": " << got.score << " vs " << want.score;
        for (size_t g = 0; g < ngroup; ++g) {
          ASSERT_TRUE(same(got.s0[g], want.s0[g]) &&
                      same(got.s1[g], want.s1[g]))
              << where << " group " << g << ": s0 " << got.s0[g] << " vs "
              << want.s0[g] << ", s1 " << got.s1[g] << " vs " << want.s1[g];
        }
      }
    }
  }
}

// Tables for calcsx_ besides shapes(): groups of one position, of mixed
// lengths with some long ones, one group of every position, positions before
// the first group, empty groups; indicators beyond 0 and 1; covariates NaN,
// infinite, -0, subnormal; sizes about the vector widths and the blocks of
// flags.
std::vector<Data> sums_tables() {
  std::vector<Data> all;
  const int sizes[] = {1,   2,   3,   4,   5,    7,    8,    9,    15,   16,
                       17,  31,  32,  33,  63,   64,   65,   100,  511,  512,
                       513, 527, 528, 529, 1023, 1024, 1025, 1100, 1537, 3001};
  for (int n : sizes) {
    for (int shape = 0; shape < 6; ++shape) {
      std::mt19937 rng(n * 5 + shape);
      Data d;
      d.name =
          "sums shape " + std::to_string(shape) + " n=" + std::to_string(n);
      const int first = shape == 4 ? 1 + n / 3 : 1;
      for (int k = 1; k <= n; ++k) {
        d.x.push_back(k % 3 == 0 ? awkward(rng, k) : normal(rng, k));
        const int32_t v[] = {1, 0, 2, -1, 1, (1 << 24) + 1, 1, 3};
        d.status.push_back(shape == 2 ? v[rng() % 8] : rng() % 4 != 0);
        const bool start = shape == 0   ? true
                           : shape == 1 ? rng() % (k % 97 < 40 ? 40 : 3) == 0
                           : shape == 3 ? false
                                        : rng() % 2 == 0;
        if (k == first || (k > first && start)) d.istart.push_back(k);
      }
      // Empty ranges: each start twice, which the vectors leave to the
      // plain loop.
      if (shape == 5) {
        for (size_t g = d.istart.size(); g-- > 0;) {
          d.istart.insert(d.istart.begin() + g, d.istart[g]);
        }
      }
      d.sxe.assign(d.istart.size(), 0.0f);
      all.push_back(d);
    }
  }
  return all;
}

// Whether every non-empty group range lies within positions 1 ... n, as
// calcsx_'s caller guarantees (some of shapes() are tables for calcsc_ only).
bool ranges_within(const Data &d) {
  const int32_t n = static_cast<int32_t>(d.x.size());
  const int32_t ngroup = static_cast<int32_t>(d.istart.size());
  for (int32_t g = 0; g < ngroup; ++g) {
    const int64_t end = group_end(n, ngroup, d.istart.data(), g);
    if (end >= d.istart[g] && (d.istart[g] < 1 || end > n)) return false;
  }
  return true;
}

// Compares calcsx_ on target t (or with `lanes16`, the 16-lane generic
// bodies) with the straight loop on every table, in the current
// floating-point environment.
void expect_event_sums_bits(Target t, const std::string &env,
                            bool lanes16 = false) {
  std::vector<Data> tables = sums_tables();
  for (Data &d : shapes()) tables.push_back(d);
  for (const Data &d : tables) {
    if (!ranges_within(d)) continue;
    const int32_t n = static_cast<int32_t>(d.x.size());
    const int32_t ngroup = static_cast<int32_t>(d.istart.size());
    Guarded<float> want(ngroup), got(ngroup);
    reference::calcsx(&n, d.x.data(), &ngroup, d.istart.data(), d.status.data(),
                      want.data());
    if (lanes16) {
      lanes16::event_sums(n, d.x.data(), ngroup, d.istart.data(),
                          d.status.data(), got.data());
    } else {
      calcsx_on(t, &n, d.x.data(), &ngroup, d.istart.data(), d.status.data(),
                got.data());
    }
    const std::string where =
        (lanes16 ? std::string("lanes16") : std::string(target_name(t))) + " " +
        env + " " + d.name;
    ASSERT_TRUE(got.intact_from(ngroup)) << where;
    for (int32_t g = 0; g < ngroup; ++g) {
      ASSERT_TRUE(same(got[g], want[g]))
          << where << " group " << g << ": " << got[g] << " vs " << want[g];
    }
  }
}

// Shapes small enough for the slower exponential of directed rounding.
constexpr size_t kEnvMaxN = 700;

// The kernel bodies at 16 lanes and 12 registers, run on any CPU.
TEST(Targets, SixteenLaneBodiesMatchStraight) {
  for (const Data &d : shapes()) {
    const int32_t n = static_cast<int32_t>(d.x.size());
    const int32_t ngroup = static_cast<int32_t>(d.istart.size());
    for (float beta : kBetas) {
      const Out want = run_reference(d, beta);
      Out got(d.istart.size());
      lanes16::risk_sums(beta, n, d.x.data(), ngroup, d.istart.data(),
                         got.s1.data(), got.s0.data());
      ASSERT_TRUE(got.s0.intact_from(ngroup) && got.s1.intact_from(ngroup));
      for (int32_t g = 0; g < ngroup; ++g) {
        ASSERT_TRUE(same(got.s0[g], want.s0[g]) && same(got.s1[g], want.s1[g]))
            << d.name << " beta " << beta << " group " << g;
      }
      // The score summed inside the sweep, as the AVX-512 target does.
      const float u = lanes16::risk_sums_score(
          beta, n, d.x.data(), ngroup, d.istart.data(), d.sxe.data(),
          d.nevent.data(), got.s1.data(), got.s0.data());
      const float want_u =
          straight::score_sum(ngroup, d.sxe.data(), d.nevent.data(),
                              want.s1.data(), want.s0.data());
      ASSERT_TRUE(same(u, want_u)) << d.name << " beta " << beta;
    }
  }
  // The event sums, in every rounding mode.
  const std::pair<int, const char *> modes[] = {{FE_TONEAREST, "nearest"},
                                                {FE_UPWARD, "upward"},
                                                {FE_DOWNWARD, "downward"},
                                                {FE_TOWARDZERO, "toward zero"}};
  for (auto [mode, name] : modes) {
    ASSERT_EQ(std::fesetround(mode), 0);
    expect_event_sums_bits(Target::scalar, name, true);
    std::fesetround(FE_TONEAREST);
  }
  // The exponential on every 4099th float and its neighbours.
  std::vector<float> v, e;
  for (uint64_t b = 0; b < (uint64_t{1} << 32); b += 4099) {
    v.push_back(from_bits(static_cast<uint32_t>(b)));
  }
  e.resize(v.size());
  lanes16::exp_floats(v.data(), e.data(), static_cast<int64_t>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) {
    ASSERT_TRUE(same(e[i], static_cast<float>(std::exp(double{v[i]}))))
        << "bits " << bits(v[i]);
  }
}

TEST(Targets, StraightAndPortableAlwaysRun) {
  EXPECT_TRUE(target_available(Target::scalar));
#if defined(__GNUC__)
  EXPECT_TRUE(target_available(Target::portable));
#endif
  EXPECT_TRUE(target_available(best_target()));
}

// Each target of the table, the scalar one too (each position's
// exponential shared among its groups where that pays); skipped where it
// does not run.
class EachTarget : public ::testing::TestWithParam<Target> {
 protected:
  void SetUp() override {
    if (const char *why = why_not_run(GetParam())) GTEST_SKIP() << why;
  }
};

INSTANTIATE_TEST_SUITE_P(Table, EachTarget, ::testing::ValuesIn(kTargets),
                         ::testing::PrintToStringParamName());

TEST_P(EachTarget, RiskSumsAndScoreMatchStraight) {
  expect_straight_bits(GetParam(), "nearest");
}

TEST_P(EachTarget, EventSumsMatchStraight) {
  expect_event_sums_bits(GetParam(), "nearest");
}

TEST_P(EachTarget, OtherRoundingModesMatchStraight) {
  const std::pair<int, const char *> modes[] = {{FE_UPWARD, "upward"},
                                                {FE_DOWNWARD, "downward"},
                                                {FE_TOWARDZERO, "toward zero"}};
  for (auto [mode, name] : modes) {
    ASSERT_EQ(std::fesetround(mode), 0);
    expect_straight_bits(GetParam(), name, kEnvMaxN);
    expect_event_sums_bits(GetParam(), name);
    std::fesetround(FE_TONEAREST);
  }
}

#if VORNAK_TEST_X86
// The SSE control register alone, as a host may set it with intrinsics.
class Mxcsr {
 public:
  explicit Mxcsr(unsigned set, unsigned clear = 0) : saved_(_mm_getcsr()) {
    _mm_setcsr((saved_ & ~clear) | set);
  }
  ~Mxcsr() { _mm_setcsr(saved_); }

 private:
  unsigned saved_;
};

constexpr unsigned kFlushToZero = 0x8000, kDenormalsAreZero = 0x0040;
constexpr unsigned kRoundingBits = 0x6000;

TEST_P(EachTarget, SseRoundingModeAloneMatchesStraight) {
  for (unsigned mode : {0x2000u, 0x4000u, 0x6000u}) {
    Mxcsr csr(mode, kRoundingBits);
    expect_straight_bits(GetParam(), "mxcsr rounding " + std::to_string(mode),
                         kEnvMaxN);
    expect_event_sums_bits(GetParam(),
                           "mxcsr rounding " + std::to_string(mode));
  }
}

TEST_P(EachTarget, FlushToZeroAndDenormalsAreZeroMatchStraight) {
  for (unsigned flags :
       {kFlushToZero, kDenormalsAreZero, kFlushToZero | kDenormalsAreZero}) {
    Mxcsr csr(flags);
    expect_straight_bits(GetParam(), "mxcsr flags " + std::to_string(flags));
    expect_event_sums_bits(GetParam(), "mxcsr flags " + std::to_string(flags));
  }
}
#endif

TEST(Targets, ExportedCalcscMatchesStraight) {
  for (const Data &d : shapes()) {
    for (float beta : kBetas) {
      const Out want = run_reference(d, beta);
      const int32_t n = static_cast<int32_t>(d.x.size());
      const int32_t ngroup = static_cast<int32_t>(d.istart.size());
      const float lam = 0.25f;
      Out got(d.istart.size());
      calcsc_(&beta, &lam, &n, d.x.data(), d.sxe.data(), d.istart.data(),
              &ngroup, d.nevent.data(), nullptr, &got.score, got.s1.data(),
              got.s0.data());
      ASSERT_TRUE(got.s0.intact_from(d.istart.size()) &&
                  got.s1.intact_from(d.istart.size()));
      EXPECT_TRUE(same(got.score, want.score)) << d.name << " " << beta;
      for (size_t g = 0; g < d.istart.size(); ++g) {
        ASSERT_TRUE(same(got.s0[g], want.s0[g]) && same(got.s1[g], want.s1[g]))
            << d.name << " beta " << beta << " group " << g;
      }
    }
  }
}

}  // namespace
}  // namespace vornak::test
