// Event covariate sums (calcsx_), through the exported routine.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "support.h"
#include "vornak.h"

namespace vornak::test {
namespace {

// Runs calcsx_ over a table of small inputs and compares each group's status-weighted sum of x bit
// for bit, with any NaN matching any NaN. Outputs go into guarded arrays, so a write past the last
// group shows too. A second test passes no groups and null inputs.
struct CovariateSumCase {
  std::string name;
  int32_t n;
  std::vector<int32_t> istart;
  std::vector<int32_t> status;
  std::vector<float> x;
  std::vector<float> sxe;
};

TEST(CovariateSums, Cases) {
  const float tiny = from_bits(1);  // smallest subnormal
  // Starts are 1-based; a group ends just before the next start, the last one at n. The
  // walkthrough's second group is thus 1*2 + 1*3 + 0*4 = 5. A zero status still multiplies, so a
  // censored NaN or infinity turns the sum into NaN.
  const std::vector<CovariateSumCase> cases = {
      {"walkthrough", 4, {1, 2}, {1, 1, 1, 0}, {1, 2, 3, 4}, {1, 5}},
      {"indicator weights its covariate",
       3,
       {1},
       {2, 1, 3},
       {1.5f, 2, -1},
       {2}},
      {"empty range is +0", 4, {2, 2}, {1, 1, 1, 1}, {1, 2, 3, 4}, {0, 9}},
      {"last group beyond n is +0", 2, {1, 3}, {1, 1}, {1, 2}, {3, 0}},
      {"NaN covariate of a censored observation",
       3,
       {1, 3},
       {1, 0, 1},
       {1, kNaN, 2},
       {kNaN, 2}},
      {"infinite covariate of a censored observation",
       2,
       {1},
       {1, 0},
       {1, kInf},
       {kNaN}},
      {"added upwards in float32", 3, {1}, {1, 1, 1}, {1e8f, 4, 4}, {1e8f}},
      {"negative zero sum stays +0 start", 1, {1}, {1}, {-0.0f}, {0.0f}},
      {"status -1 negates", 2, {1}, {1, -1}, {3, 5}, {-2}},
      {"subnormal products kept", 2, {1}, {1, 1}, {tiny, tiny}, {from_bits(2)}},
      {"status above 2^24 rounds on conversion",
       1,
       {1},
       {(1 << 24) + 1},
       {1},
       {16777216.0f}},
  };
  for (const CovariateSumCase &c : cases) {
    const int32_t ngroup = static_cast<int32_t>(c.istart.size());
    Guarded<float> sxe(c.sxe.size());
    calcsx_(&c.n, c.x.data(), &ngroup, c.istart.data(), c.status.data(),
            sxe.data());
    for (size_t g = 0; g < c.sxe.size(); ++g)
      EXPECT_TRUE(same(sxe[g], c.sxe[g]))
          << c.name << ", group " << g + 1 << ": " << sxe[g];
    EXPECT_TRUE(sxe.intact_from(c.sxe.size())) << c.name;
  }
}

TEST(CovariateSums, NoGroupsReadsOnlyNgroup) {
  for (int32_t ngroup : {0, -3, INT_MIN}) {
    // Size zero leaves canaries only, so even a write to the first element is caught.
    Guarded<float> sxe(0);
    calcsx_(nullptr, nullptr, &ngroup, nullptr, nullptr, sxe.data());
    EXPECT_TRUE(sxe.intact_from(0));
  }
}

}  // namespace
}  // namespace vornak::test
