// Exact float32 results derived apart from the library's code: the table
// below is printed by python/tests/exact_oracle.py, a numpy float32 oracle,
// and each case is chosen so that every reordering the contract rules out
// (a product not rounded before its sum, an integer product in double
// rather than float32, a double accumulator, another summation order)
// changes the bits; that script's test shows it does. The straight loop,
// which every target is compared with, is pinned here.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support.h"
#include "vornak.h"

namespace vornak::test {
namespace {

std::vector<float> floats(const std::vector<uint32_t> &bit_patterns) {
  std::vector<float> v;
  for (uint32_t b : bit_patterns) v.push_back(from_bits(b));
  return v;
}

struct SxCase {
  std::vector<uint32_t> x;
  std::vector<int32_t> istart, status;
  std::vector<uint32_t> sxe;
};

const SxCase kSxCases[] = {
    {{0xc0400000u, 0x3f800001u}, {1}, {1, 3}, {0x35000000u}},
    {{0x40400000u, 0x3f000000u}, {1}, {16777217, 1}, {0x4c400000u}},
    {{0x4cbebc20u, 0x40800000u, 0x40800000u, 0x3f800000u},
     {1, 4},
     {1, 1, 1, 1},
     {0x4cbebc20u, 0x3f800000u}},
};

TEST(ExactBits, CovariateSums) {
  for (const SxCase &c : kSxCases) {
    const std::vector<float> x = floats(c.x);
    const int32_t n = static_cast<int32_t>(x.size());
    const int32_t ngroup = static_cast<int32_t>(c.istart.size());
    Guarded<float> sxe(c.sxe.size());
    calcsx_(&n, x.data(), &ngroup, c.istart.data(), c.status.data(),
            sxe.data());
    for (size_t g = 0; g < c.sxe.size(); ++g)
      EXPECT_EQ(bits(sxe[g]), c.sxe[g]) << "n " << n << ", group " << g + 1;
  }
}

struct ScCase {
  uint32_t beta, lam;
  std::vector<uint32_t> x, sxe;
  std::vector<int32_t> istart, nevent;
  uint32_t score;
  std::vector<uint32_t> s1, s0;
};

const ScCase kScCases[] = {
    {0xbf1c28f6u,
     0x3e800000u,
     {0xc017ae14u, 0xbf5eb852u, 0x40133333u, 0xbfe8f5c3u, 0x3f91eb85u,
      0x3f0ccccdu},
     {0xbd8f5c29u, 0xc02851ecu, 0xbedc28f6u},
     {1, 4, 5},
     {2, 1, 3},
     0xbf9a90bau,
     {0xc1789194u, 0xc091f94au, 0x3f7642cau},
     {0x412708b1u, 0x4087f657u, 0x3f9b5f9du}},
    {0x3f333333u,
     0x3e800000u,
     {0x3e99999au, 0xbff33333u, 0x401ccccdu, 0x3f1c28f6u, 0xbf451eb8u,
      0x3fa66666u},
     {0x3e99999au, 0x3f0ccccdu, 0x3fa66666u},
     {1, 2, 6},
     {1, 2, 16777217},
     0xcba66667u,
     {0x41899319u, 0x41869d20u, 0x404eb215u},
     {0x413a7b72u, 0x4126be4cu, 0x401eff24u}},
};

TEST(ExactBits, RiskSumsAndScore) {
  for (const ScCase &c : kScCases) {
    const std::vector<float> x = floats(c.x), sxe = floats(c.sxe);
    const float beta = from_bits(c.beta), lam = from_bits(c.lam);
    const int32_t n = static_cast<int32_t>(x.size());
    const int32_t ngroup = static_cast<int32_t>(c.istart.size());
    Guarded<float> s0(c.s0.size()), s1(c.s1.size());
    float score = 0;
    calcsc_(&beta, &lam, &n, x.data(), sxe.data(), c.istart.data(), &ngroup,
            c.nevent.data(), nullptr, &score, s1.data(), s0.data());
    EXPECT_EQ(bits(score), c.score) << "beta " << beta;
    for (size_t g = 0; g < c.s0.size(); ++g) {
      EXPECT_EQ(bits(s0[g]), c.s0[g]) << "beta " << beta << ", group " << g + 1;
      EXPECT_EQ(bits(s1[g]), c.s1[g]) << "beta " << beta << ", group " << g + 1;
    }
  }
}

}  // namespace
}  // namespace vornak::test
