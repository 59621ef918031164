// Fuzz target: calcdd_, calcsx_ and calcsc_ on arbitrary group tables, not
// only those initcx_ builds: empty and descending ranges, starts at 0, beyond
// n and at the int32 extremes, ngroup of any sign. Tables keep the callers'
// guarantees: a non-empty range of calcdd_/calcsx_ lies within 1..n, and
// every start given to calcsc_ is at least 1.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "implementations.h"

namespace vornak::fuzz {
namespace {

// Starts near the previous one, at the array's ends and at the extremes.
std::vector<int32_t> decode_starts(Bytes &in, int32_t n, int32_t ngroup) {
  std::vector<int32_t> istart(static_cast<size_t>(ngroup));
  int64_t prev = 1;
  for (int32_t &s : istart) {
    int64_t v;
    const uint8_t kind = in.byte() % 16;
    switch (kind) {
      case 0:
        v = prev;
        break;
      case 1:
        v = 1;
        break;
      case 2:
        v = n;
        break;
      case 3:
        v = int64_t{n} + 1;
        break;
      case 4:
        v = 0;
        break;
      case 5:
        v = INT32_MIN;
        break;
      case 6:
        v = INT32_MAX;
        break;
      case 7:
        v = static_cast<int32_t>(in.u32());
        break;
      case 8:
        v = prev - in.byte() % 4;
        break;
      default:
        v = prev + in.byte() % (kind * 4);
        break;
    }
    s = static_cast<int32_t>(v < INT32_MIN   ? INT32_MIN
                             : v > INT32_MAX ? INT32_MAX
                                             : v);
    prev = s;
  }
  return istart;
}

// Makes every non-empty range lie within 1..n, from the last group down:
// an offending group is given the next group's start, which empties it.
void keep_ranges_inside(int32_t n, std::vector<int32_t> &istart) {
  if (istart.empty()) return;
  int32_t &last = istart.back();
  if (last < 1) last = 1;
  for (size_t g = istart.size() - 1; g-- > 0;) {
    const int64_t start = istart[g], end = int64_t{istart[g + 1]} - 1;
    if (end >= start && (start < 1 || end > n)) istart[g] = istart[g + 1];
  }
}

// calcsc_ needs every start to be at least 1.
std::vector<int32_t> positive_starts(std::vector<int32_t> istart) {
  for (int32_t &s : istart) {
    if (s < 1) s = s == INT32_MIN ? INT32_MAX : 1 - s;
  }
  return istart;
}

void run(const uint8_t *data, size_t size) {
  Bytes in(data, size);
  const int32_t n = decode_count(in);
  const uint8_t shape = in.byte();
  int32_t ngroup;
  if (shape < 12) {
    static const int32_t kNone[] = {0, -1, -2, INT32_MIN, -4096};
    ngroup = kNone[shape % 5];
  } else {
    ngroup = 1 + in.u16() % (shape < 128 ? 16 : 2048);
  }
  const bool any = ngroup > 0;
  const size_t groups = any ? static_cast<size_t>(ngroup) : 0;

  const std::vector<float> x = decode_floats(in, n);
  const std::vector<int32_t> status = decode_ints(in, n);
  std::vector<int32_t> istart = decode_starts(in, n, any ? ngroup : 0);
  keep_ranges_inside(n, istart);
  std::vector<int32_t> sc_istart = positive_starts(istart);
  const std::vector<int32_t> nevent = decode_ints(in, any ? ngroup : 0);
  const std::vector<float> sxe = decode_floats(in, any ? ngroup : 0);
  const float beta = pick(in, kBetas, 160);
  const float lam = pick(in, kFloats);
  const float *lam_arg = when(beta > 0.0f || beta < 0.0f, &lam);

  const int32_t from =
      any ? affordable_suffix(n, sc_istart.data(), ngroup, kRiskBudget) : 0;
  const int32_t sc_groups = any ? ngroup - from : ngroup;
  const bool sc_any = sc_groups > 0;
  const size_t sc = sc_any ? static_cast<size_t>(sc_groups) : 0;

  // Nothing but ngroup is read without groups: every other pointer is null.
  struct Run {
    test::Guarded<int32_t> gsum;
    test::Guarded<float> sxe, s0, s1;
    float score = -1.0f;
  };
  auto call = [&](const test::Implementation &impl, Run &r) {
    impl.calcdd(when(any, &n), when(any, r.gsum.data()), &ngroup,
                when(any, istart.data()), when(any, status.data()));
    impl.calcsx(when(any, &n), when(any, x.data()), &ngroup,
                when(any, istart.data()), when(any, status.data()),
                when(any, r.sxe.data()));
    impl.calcsc(&beta, lam_arg, when(sc_any, &n), when(sc_any, x.data()),
                when(sc_any, sxe.data() + from),
                when(sc_any, sc_istart.data() + from), &sc_groups,
                when(sc_any, nevent.data() + from), kUnreadable, &r.score,
                when(sc_any, r.s1.data()), when(sc_any, r.s0.data()));
  };

  Run want{test::Guarded<int32_t>(groups), test::Guarded<float>(groups),
           test::Guarded<float>(sc), test::Guarded<float>(sc)};
  call(test::Implementation::reference(), want);

  for (const test::Implementation &impl : test::implementations()) {
    const char *name = impl.name().c_str();
    Run got{test::Guarded<int32_t>(groups), test::Guarded<float>(groups),
            test::Guarded<float>(sc), test::Guarded<float>(sc)};
    call(impl, got);
    check_same(name, "gsum", want.gsum.data(), got.gsum.data(), groups);
    check_same(name, "sxe", want.sxe.data(), got.sxe.data(), groups);
    check_same(name, "score", &want.score, &got.score, 1);
    check_same(name, "s0", want.s0.data(), got.s0.data(), sc);
    check_same(name, "s1", want.s1.data(), got.s1.data(), sc);
    check_canaries(name, "gsum", got.gsum, groups);
    check_canaries(name, "sxe", got.sxe, groups);
    check_canaries(name, "s0", got.s0, sc);
    check_canaries(name, "s1", got.s1, sc);
  }
}

}  // namespace
}  // namespace vornak::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vornak::fuzz::run(data, size);
  return 0;
}
