// One pass of the four routines in the order a host calls them, with
// everything it produces, for comparing implementations.
#ifndef VORNAK_TESTS_PIPELINE_H
#define VORNAK_TESTS_PIPELINE_H

#include <cstdint>
#include <functional>
#include <vector>

#include "implementations.h"
#include "support.h"

namespace vornak::test {

struct Observations {
  std::vector<float> obstime, x;
  std::vector<int32_t> status;
  int32_t n() const { return static_cast<int32_t>(x.size()); }
};

struct Results {
  int32_t ngroup = 0;
  std::vector<int32_t> istart, nevent, gsum;
  std::vector<float> gtime, sxe, s0, s1, score;

  // Equal bit for bit, any NaN equal to any NaN.
  bool operator==(const Results &o) const {
    auto same_floats = [](const std::vector<float> &a,
                          const std::vector<float> &b) {
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i])) return false;
      return true;
    };
    return ngroup == o.ngroup && istart == o.istart && nevent == o.nevent &&
           gsum == o.gsum && same_floats(gtime, o.gtime) &&
           same_floats(sxe, o.sxe) && same_floats(s0, o.s0) &&
           same_floats(s1, o.s1) && same_floats(score, o.score);
  }
  bool operator!=(const Results &o) const { return !(*this == o); }
};

// initcx_, calcdd_ on the statuses, calcsx_, then calcsc_ at each beta;
// after_call, when given, runs after every call with the routine's name.
inline Results run_all(
    const Implementation &r, const Observations &o,
    const std::vector<float> &betas, float lam,
    const std::function<void(const char *)> &after_call = {}) {
  const int32_t n = o.n();
  auto done = [&](const char *routine) {
    if (after_call) after_call(routine);
  };
  Results out;
  out.istart.resize(n);
  out.nevent.resize(n);
  out.gsum.resize(n);
  out.gtime.resize(n);
  out.sxe.resize(n);
  out.s0.resize(n * betas.size());
  out.s1.resize(n * betas.size());
  r.initcx(&n, o.obstime.data(), &out.ngroup, o.status.data(),
           out.istart.data(), out.nevent.data(), out.gtime.data());
  done("initcx_");
  r.calcdd(&n, out.gsum.data(), &out.ngroup, out.istart.data(),
           o.status.data());
  done("calcdd_");
  r.calcsx(&n, o.x.data(), &out.ngroup, out.istart.data(), o.status.data(),
           out.sxe.data());
  done("calcsx_");
  for (size_t b = 0; b < betas.size(); ++b) {
    float score = 0;
    r.calcsc(&betas[b], &lam, &n, o.x.data(), out.sxe.data(), out.istart.data(),
             &out.ngroup, out.nevent.data(), nullptr, &score,
             out.s1.data() + b * n, out.s0.data() + b * n);
    out.score.push_back(score);
    done("calcsc_");
  }
  return out;
}

}  // namespace vornak::test

#endif
