// Risk-set sums and the penalised score (calcsc_), through the exported
// routine.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "support.h"
#include "vornak.h"

namespace vornak::test {
namespace {

struct Table {
  std::vector<float> x;
  std::vector<int32_t> istart;
  std::vector<int32_t> nevent;
  std::vector<float> sxe;
};

struct Result {
  float score;
  std::vector<float> s0, s1;
};

// Calls calcsc_ with canaries after each per-group output; lam may be null.
Result score_of(const Table &t, float beta, const float *lam,
                const void *ninth = nullptr) {
  const int32_t n = static_cast<int32_t>(t.x.size());
  const int32_t ngroup = static_cast<int32_t>(t.istart.size());
  Guarded<float> s0(t.istart.size()), s1(t.istart.size());
  float score = -1234.5f;
  calcsc_(&beta, lam, &n, t.x.data(), t.sxe.data(), t.istart.data(), &ngroup,
          t.nevent.data(), ninth, &score, s1.data(), s0.data());
  EXPECT_TRUE(s0.intact_from(t.istart.size()));
  EXPECT_TRUE(s1.intact_from(t.istart.size()));
  Result r{score, {}, {}};
  for (size_t g = 0; g < t.istart.size(); ++g) {
    r.s0.push_back(s0[g]);
    r.s1.push_back(s1[g]);
  }
  return r;
}

const Table kWalkthrough = {{1, 2, 3, 4}, {1, 2}, {1, 2}, {1, 5}};

TEST(Score, WalkthroughAtZeroIsExactWhateverLam) {
  const float lams[] = {0.5f, 1e30f, kNaN};
  for (float beta : {0.0f, -0.0f}) {
    // lam is not read at a zero beta: null is fine.
    for (const float *lam :
         {static_cast<const float *>(nullptr), &lams[0], &lams[1], &lams[2]}) {
      const Result r = score_of(kWalkthrough, beta, lam);
      EXPECT_EQ(bits(r.score), bits(-2.5f));
      EXPECT_EQ(r.s0, (std::vector<float>{4, 3}));
      EXPECT_EQ(r.s1, (std::vector<float>{10, 9}));
    }
  }
}

TEST(Score, WalkthroughAwayFromZero) {
  struct Case {
    float beta, lam, score;
    float s0[2], s1[2];
  };
  const Case cases[] = {
      {0.5f, 0.5f, -4.22489f, {16.23775f, 14.58903f}, {50.08658f, 48.43785f}},
      {-0.5f,
       0.5f,
       -0.7751102f,
       {1.332876f, 0.7263449f},
       {2.553021f, 1.946491f}},
      {0.5f, 0.0f, -3.72489f, {16.23775f, 14.58903f}, {50.08658f, 48.43785f}},
      {-0.5f, 0.0f, -1.27511f, {1.332876f, 0.7263449f}, {2.553021f, 1.946491f}},
  };
  // The quoted figures carry seven significant digits.
  auto near = [](float want) { return 1e-6f * std::fabs(want); };
  for (const Case &c : cases) {
    const Result r = score_of(kWalkthrough, c.beta, &c.lam);
    EXPECT_NEAR(r.score, c.score, near(c.score)) << "beta " << c.beta;
    for (int g = 0; g < 2; ++g) {
      EXPECT_NEAR(r.s0[g], c.s0[g], near(c.s0[g])) << "beta " << c.beta;
      EXPECT_NEAR(r.s1[g], c.s1[g], near(c.s1[g])) << "beta " << c.beta;
    }
  }
}

TEST(Score, NoGroupsGivesOnlyThePenalty) {
  const float lam = 2.0f;
  struct Case {
    float beta;
    const float *lam;
    float score;
  };
  const Case cases[] = {{0.25f, &lam, -2.0f},  {-0.25f, &lam, 2.0f},
                        {0.0f, nullptr, 0.0f}, {-0.0f, nullptr, 0.0f},
                        {kNaN, nullptr, 0.0f}, {kInf, &lam, -2.0f}};
  for (int32_t ngroup : {0, -1, INT_MIN}) {
    for (const Case &c : cases) {
      Guarded<float> s0(0), s1(0);
      float score = 99.0f;
      // Nothing but beta, ngroup and (when beta is non-zero) lam is read.
      calcsc_(&c.beta, c.lam, nullptr, nullptr, nullptr, nullptr, &ngroup,
              nullptr, nullptr, &score, s1.data(), s0.data());
      EXPECT_EQ(bits(score), bits(c.score)) << "beta " << c.beta;
      EXPECT_TRUE(s0.intact_from(0) && s1.intact_from(0));
    }
  }
}

TEST(Score, NaNBetaMakesEverythingNaNAndSkipsThePenalty) {
  const Table t = {{1, 2, 3}, {1, 2, 4}, {1, 1, 1}, {1, 2, 0}};
  const Result r = score_of(t, kNaN, nullptr);
  EXPECT_TRUE(std::isnan(r.score));
  EXPECT_TRUE(std::isnan(r.s0[0]) && std::isnan(r.s0[1]));
  EXPECT_TRUE(std::isnan(r.s1[0]) && std::isnan(r.s1[1]));
  EXPECT_EQ(bits(r.s0[2]), 0u);  // starts beyond n: empty risk set
  EXPECT_EQ(bits(r.s1[2]), 0u);
}

TEST(Score, ExponentialThresholds) {
  const float over = 88.72283935546875f;
  const float under = -103.97208404541016f;
  struct Case {
    float v;
    float e;  // exp(v) rounded to float32
  };
  const Case cases[] = {
      {over, kInf},
      {std::nextafter(over, 0.0f), from_bits(0x7f7fff84u)},
      {under, 0.0f},
      {std::nextafter(under, 0.0f), from_bits(1)},
      {1.0f, 2.71828182845904523f},
      {0.0f, 1.0f},
  };
  for (const Case &c : cases) {
    // One observation and beta 1, so v is x itself.
    const Table t = {{c.v}, {1}, {1}, {0}};
    const float lam = 0.0f;
    const Result r = score_of(t, 1.0f, &lam);
    EXPECT_EQ(bits(r.s0[0]), bits(c.e)) << "v " << c.v;
    const float s1 = c.v * c.e;
    EXPECT_TRUE(same(r.s1[0], 0.0f + s1)) << "v " << c.v;
    const float t1 = r.s1[0] / r.s0[0];
    EXPECT_TRUE(same(r.score, 0.0f - t1)) << "v " << c.v;
  }
  // Overflow and an all-zero risk set both give a NaN score.
  const float lam = 0.0f;
  EXPECT_TRUE(std::isnan(score_of({{over}, {1}, {1}, {0}}, 1.0f, &lam).score));
  EXPECT_TRUE(std::isnan(score_of({{under}, {1}, {1}, {0}}, 1.0f, &lam).score));
}

TEST(Score, EachRiskSetSummedUpwardsFromItsOwnStart) {
  // At beta 0 every exponential is 1, so s1 sums x. Upwards from the first
  // position 1e8 + 4 rounds back to 1e8 twice; a running sum from the end
  // would give 8 + 1e8 = 100000008 for the first group.
  const Table t = {{1e8f, 4, 4}, {1, 2}, {1, 1}, {1e8f, 4}};
  const Result r = score_of(t, 0.0f, nullptr);
  EXPECT_EQ(r.s1, (std::vector<float>{1e8f, 8.0f}));
  EXPECT_EQ(r.s0, (std::vector<float>{3, 2}));
}

TEST(Score, CovariateNaNReachesOnlyRiskSetsHoldingIt) {
  const Table t = {{kNaN, 1}, {1, 2}, {1, 1}, {0, 1}};
  const float lam = 0.0f;
  const Result r = score_of(t, 1.0f, &lam);
  EXPECT_TRUE(std::isnan(r.s0[0]) && std::isnan(r.s1[0]));
  EXPECT_EQ(bits(r.s0[1]), bits(2.71828182845904523f));
  EXPECT_TRUE(std::isnan(r.score));
}

TEST(Score, GroupStartingBeyondNHasEmptySumsAndNaNScore) {
  const Table t = {{1, 2}, {1, 3}, {1, 1}, {1, 0}};
  const Result r = score_of(t, 0.0f, nullptr);
  EXPECT_EQ(r.s0, (std::vector<float>{2, 0}));
  EXPECT_EQ(bits(r.s1[1]), 0u);
  EXPECT_TRUE(std::isnan(r.score));
}

TEST(Score, EventCountAboveTwoToTheTwentyFourIsRounded) {
  // float32(2^24 + 1) is 2^24, so t = 2^24 * 3 exactly; the exact count
  // would give 50331651, which rounds to 50331652.
  const Table t = {{3}, {1}, {(1 << 24) + 1}, {0}};
  const Result r = score_of(t, 0.0f, nullptr);
  EXPECT_EQ(r.score, -50331648.0f);
}

TEST(Score, NinthArgumentIsNeverRead) {
  const float lam = 0.5f;
  const void *wild = reinterpret_cast<const void *>(uintptr_t{1});
  const Result r = score_of(kWalkthrough, 0.5f, &lam, wild);
  const Result ref = score_of(kWalkthrough, 0.5f, &lam, nullptr);
  EXPECT_EQ(bits(r.score), bits(ref.score));
}

}  // namespace
}  // namespace vornak::test
