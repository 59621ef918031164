// Event-time grouping (initcx_) and wrapping group sums (calcdd_), through the
// exported routines.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "support.h"
#include "vornak.h"

namespace vornak::test {
namespace {

// One input and the table initcx_ must build from it: istart holds the 1-based positions where
// groups begin, gtime the time at each start, and nevent the statuses summed up to the next start.
// The test takes n from the size of time and the expected group count from the size of istart, so
// status must match the former and gtime and nevent the latter.
struct GroupingCase {
  std::string name;
  std::vector<float> time;
  std::vector<int32_t> status;
  std::vector<int32_t> istart;
  std::vector<float> gtime;
  std::vector<int32_t> nevent;
  // GoogleTest finds this friend through argument-dependent lookup, so a failure prints the case
  // name instead of raw bytes.
  friend void PrintTo(const GroupingCase &c, std::ostream *os) {
    *os << c.name;
  }
};

const float kPayloadNaN = from_bits(0xffc01234u);  // negative, with a payload
// The quiet bit is clear here. A copy made through an operation that quiets NaNs would yield
// 0x7fc00001 and fail the bit comparison.
const float kSignallingNaN = from_bits(0x7f800001u);

// The cases expect a group to open at the first status of exactly 1, then at each later 1 whose
// time differs from that of the observation just before it. Every status up to the next opening
// adds to nevent: statuses {1, 2, 1, 2, 2} at times 1 to 5 open groups at 1 and 3, with sums 1 + 2
// = 3 and 1 + 2 + 2 = 5.
std::vector<GroupingCase> grouping_cases() {
  return {
      {"walkthrough", {1, 2, 2, 3}, {1, 1, 1, 0}, {1, 2}, {1, 2}, {1, 2}},
      {"event after equal censored time",
       {1, 2, 2, 3},
       {1, 0, 1, 1},
       {1, 4},
       {1, 3},
       {2, 1}},
      {"leading censored shares first time",
       {1, 1, 2},
       {0, 1, 1},
       {2, 3},
       {1, 2},
       {1, 1}},
      {"two leading censored",
       {1, 2, 3, 4},
       {0, 0, 1, 1},
       {3, 4},
       {3, 4},
       {1, 1}},
      {"only event is last", {1, 2, 3}, {0, 0, 1}, {3}, {3}, {1}},
      {"single observation", {7}, {1}, {1}, {7}, {1}},
      {"plus and minus zero are equal",
       {0.0f, -0.0f, 1},
       {1, 1, 1},
       {1, 3},
       {0.0f, 1},
       {2, 1}},
      {"minus zero time copied", {-0.0f, 0.0f}, {1, 1}, {1}, {-0.0f}, {2}},
      {"NaN equals nothing",
       {1, kPayloadNaN, 2, 2},
       {1, 1, 1, 1},
       {1, 2, 3},
       {1, kPayloadNaN, 2},
       {1, 1, 2}},
      {"signalling NaN copied",
       {kSignallingNaN, kSignallingNaN},
       {1, 1},
       {1, 2},
       {kSignallingNaN, kSignallingNaN},
       {1, 1}},
      {"statuses of 2 add but open nothing",
       {1, 2, 3, 4, 5},
       {1, 2, 1, 2, 2},
       {1, 3},
       {1, 3},
       {3, 5}},
      {"status -1 subtracts", {1, 2, 3}, {1, -1, 1}, {1, 3}, {1, 3}, {0, 1}},
      {"out of order times",
       {3, 1, 2, 2, 1},
       {1, 1, 1, 1, 1},
       {1, 2, 3, 5},
       {3, 1, 2, 1},
       {1, 1, 2, 1}},
      {"compared with the previous observation, not the group",
       {1, 1, 2, 1, 1},
       {1, 0, 0, 1, 1},
       {1, 4},
       {1, 1},
       {1, 2}},
  };
}

class Grouping : public ::testing::TestWithParam<GroupingCase> {};

TEST_P(Grouping, BuildsTableAndCounts) {
  const GroupingCase &c = GetParam();
  const int32_t n = static_cast<int32_t>(c.time.size());
  const size_t groups = c.istart.size();
  Guarded<int32_t> istart(groups), nevent(groups);
  Guarded<float> gtime(groups);
  // Preset to a count no case expects, so a routine that leaves it unwritten fails.
  int32_t ngroup = -7;
  initcx_(&n, c.time.data(), &ngroup, c.status.data(), istart.data(),
          nevent.data(), gtime.data());
  // Fatal on mismatch, because the loop below would otherwise compare entries that do not belong
  // to a group.
  ASSERT_EQ(ngroup, static_cast<int32_t>(groups));
  for (size_t g = 0; g < groups; ++g) {
    EXPECT_EQ(istart[g], c.istart[g]) << "group " << g + 1;
    EXPECT_EQ(nevent[g], c.nevent[g]) << "group " << g + 1;
    // Compared as bits, since == would reject a correctly copied NaN and accept 0.0 where -0.0 is
    // expected.
    EXPECT_EQ(bits(gtime[g]), bits(c.gtime[g])) << "group " << g + 1;
  }
  EXPECT_TRUE(istart.intact_from(groups));
  EXPECT_TRUE(nevent.intact_from(groups));
  EXPECT_TRUE(gtime.intact_from(groups));
}

INSTANTIATE_TEST_SUITE_P(Cases, Grouping, ::testing::ValuesIn(grouping_cases()),
                         [](const auto &info) {
                           std::string s = info.param.name;
                           // GoogleTest takes only letters, digits and underscores in these names
                           // and needs them unique, so two cases must not differ in punctuation
                           // alone.
                           for (char &ch : s)
                             if (!std::isalnum(static_cast<unsigned char>(ch)))
                               ch = '_';
                           return s;
                         });

TEST(Grouping, NoEventLeavesZeroGroupsAndWritesNothingElse) {
  // The event just past n must not be found.
  const std::vector<float> time = {1, 2, 3, 4};
  // Among the first three there is no 1, so n = 3 also shows that 2 and -1 open no group by
  // themselves.
  const std::vector<int32_t> status = {0, 2, -1, 1};
  for (int32_t n : {3, 0, -1, INT_MIN}) {
    Guarded<int32_t> istart(0), nevent(0);
    Guarded<float> gtime(0);
    // Nonzero beforehand, so the 0 expected below has to come from the call.
    int32_t ngroup = 99;
    initcx_(&n, time.data(), &ngroup, status.data(), istart.data(),
            nevent.data(), gtime.data());
    EXPECT_EQ(ngroup, 0) << "n " << n;
    EXPECT_TRUE(istart.intact_from(0) && nevent.intact_from(0) &&
                gtime.intact_from(0));
  }
  // With n < 1 no array is read at all.
  const int32_t none = 0;
  int32_t ngroup = 5;
  initcx_(&none, nullptr, &ngroup, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(ngroup, 0);
}

// Group g sums ival over positions istart[g] to istart[g + 1] - 1, and the last group runs to n.
// With n = 4, starts {2, 2, 3} and values 1 to 4, the sums are 0, 2 and 3 + 4, while position 1
// belongs to no group.
struct SumCase {
  std::string name;
  int32_t n;
  std::vector<int32_t> istart;
  std::vector<int32_t> ival;
  std::vector<int32_t> gsum;
};

// Sums are expected modulo 2^32: INT_MIN + -1 wraps to INT_MAX, and adding 5 then wraps back to
// INT_MIN + 4.
TEST(GroupSums, RangesAndWrapping) {
  const std::vector<SumCase> cases = {
      {"walkthrough counts", 4, {1, 2}, {1, 1, 1, 0}, {1, 2}},
      {"empty range when next start equals",
       4,
       {2, 2, 3},
       {1, 2, 3, 4},
       {0, 2, 3 + 4}},
      {"empty range when next start is lower",
       4,
       {3, 1},
       {1, 2, 3, 4},
       {0, 1 + 2 + 3 + 4}},
      {"last group beyond n", 3, {1, 4}, {5, 6, 7}, {18, 0}},
      {"positions before the first group ignored", 4, {3}, {9, 9, 1, 2}, {3}},
      {"wraps past the largest int32", 2, {1}, {INT_MAX, 1}, {INT_MIN}},
      {"wraps past the smallest int32",
       3,
       {1},
       {INT_MIN, -1, 5},
       {INT_MIN + 4}},
      {"above 2^24 stays exact", 2, {1}, {(1 << 24), 1}, {(1 << 24) + 1}},
      // Saturating, or a float or clamped wide sum, ends elsewhere.
      {"wraps out and back", 3, {1}, {INT_MAX, 1, -1}, {INT_MAX}},
      {"wraps twice to zero", 4, {1}, {INT_MIN, INT_MIN, 7, -7}, {0}},
  };
  for (const SumCase &c : cases) {
    const int32_t ngroup = static_cast<int32_t>(c.istart.size());
    Guarded<int32_t> gsum(c.gsum.size());
    calcdd_(&c.n, gsum.data(), &ngroup, c.istart.data(), c.ival.data());
    for (size_t g = 0; g < c.gsum.size(); ++g)
      EXPECT_EQ(gsum[g], c.gsum[g]) << c.name << ", group " << g + 1;
    EXPECT_TRUE(gsum.intact_from(c.gsum.size())) << c.name;
  }
}

TEST(GroupSums, NoGroupsReadsOnlyNgroup) {
  for (int32_t ngroup : {0, -1, INT_MIN}) {
    Guarded<int32_t> gsum(0);
    calcdd_(nullptr, gsum.data(), &ngroup, nullptr, nullptr);
    EXPECT_TRUE(gsum.intact_from(0));
    // With gsum null as well, even a stray access to the output would fault; the call before it
    // checks that a real buffer stays untouched.
    calcdd_(nullptr, nullptr, &ngroup, nullptr, nullptr);
  }
}

}  // namespace
}  // namespace vornak::test
