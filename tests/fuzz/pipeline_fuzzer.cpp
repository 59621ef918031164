// Fuzz target: the routines in the order a host uses them. Observations of
// any bit pattern go through initcx_; its table feeds calcdd_, calcsx_ and
// calcsc_. Every implementation must give the reference's bits and write
// nothing past the elements it owns.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "implementations.h"

namespace vornak::fuzz {
namespace {

// The four vectors hold max(n, 0) elements each, so they are empty when n is 0 or negative.
struct Observations {
  int32_t n;
  std::vector<float> obstime, x;
  std::vector<int32_t> status, ival;
};

// n is 1..4096; now and then 0 or negative, with nothing to read.
Observations decode(Bytes &in) {
  Observations o;
  const uint8_t shape = in.byte();
  const int32_t count = decode_count(in);
  // A shape byte of 8 or more keeps the count. Below 8, a multiple of three becomes 0 and other
  // counts change sign: 9 gives 0, 10 gives -10.
  o.n = shape >= 8 ? count : count % 3 == 0 ? 0 : -count;
  const int32_t len = o.n > 0 ? o.n : 0;
  // These calls draw on the same byte stream, so their order decides which input bytes become
  // which array. Reordering them changes what a saved input means.
  o.obstime = decode_times(in, len);
  o.status = decode_ints(in, len);
  o.x = decode_floats(in, len);
  o.ival = decode_ints(in, len);
  return o;
}

// data() of an empty vector may be null or not, so the empty case is pinned to null here.
template <typename T>
T *or_null(std::vector<T> &v) {
  return v.empty() ? nullptr : v.data();
}

// Inputs must come back unchanged.
void check_unchanged(const char *impl, const Observations &before,
                     const Observations &after) {
  const size_t len = before.obstime.size();
  check_same(impl, "obstime", before.obstime.data(), after.obstime.data(), len,
             false);
  check_same(impl, "status", before.status.data(), after.status.data(), len);
  check_same(impl, "x", before.x.data(), after.x.data(), len, false);
  check_same(impl, "ival", before.ival.data(), after.ival.data(), len);
}

void run(const uint8_t *data, size_t size) {
  Bytes in(data, size);
  Observations o = decode(in);
  // Copied before any routine runs, as the routines get pointers into o itself. Those pointers
  // stay valid because o's vectors are not resized afterwards.
  const Observations pristine = o;
  const float beta = pick(in, kBetas, 160);
  const float lam = pick(in, kFloats);
  const size_t len = o.obstime.size();
  const int32_t *n = &o.n;
  const float *obstime = or_null(o.obstime), *x = or_null(o.x);
  const int32_t *status = or_null(o.status), *ival = or_null(o.ival);

  // The reference run.
  int32_t ngroup = -7;
  test::Guarded<int32_t> istart(len), nevent(len), dsum(len);
  test::Guarded<float> gtime(len), sxe(len), s0(len), s1(len);
  reference::initcx(n, obstime, &ngroup, status, istart.data(), nevent.data(),
                    gtime.data());
  // A zero or negative group count becomes 0 before the cast, since a negative one would turn into
  // a huge size_t.
  const size_t groups = ngroup > 0 ? static_cast<size_t>(ngroup) : 0;
  const bool any = groups > 0;
  const int32_t *table = when(any, istart.data());
  reference::calcdd(when(any, n), when(any, dsum.data()), &ngroup, table,
                    when(any, ival));
  reference::calcsx(when(any, n), when(any, x), &ngroup, table,
                    when(any, status), when(any, sxe.data()));

  // calcsc_ on a suffix of the table that keeps the run fast.
  const int32_t from =
      any ? affordable_suffix(o.n, istart.data(), ngroup, kRiskBudget) : 0;
  // With ngroup 10 and from 7, calcsc_ gets the last three groups, 7 to 9.
  const int32_t sc_groups = any ? ngroup - from : 0;
  const bool sc_any = sc_groups > 0;
  // The test is false for NaN as well as for both zeros, which beta != 0 would not be.
  const float *lam_arg = when(beta > 0.0f || beta < 0.0f, &lam);
  // Only the per-group arrays move up by from. n and x are still passed whole, and the istart
  // entries keep their values.
  const float *sc_sxe = when(sc_any, sxe.data() + from);
  const int32_t *sc_istart = when(sc_any, istart.data() + from);
  const int32_t *sc_nevent = when(sc_any, nevent.data() + from);
  float score = -1.0f;
  reference::calcsc(&beta, lam_arg, when(sc_any, n), when(sc_any, x), sc_sxe,
                    sc_istart, &sc_groups, sc_nevent, kUnreadable, &score,
                    when(sc_any, s1.data()), when(sc_any, s0.data()));

  for (const test::Implementation &impl : test::implementations()) {
    const char *name = impl.name().c_str();
    int32_t got_ngroup = -7;
    // Fresh buffers for each implementation, so results left by the one before cannot pass for its
    // own.
    test::Guarded<int32_t> got_istart(len), got_nevent(len), got_dsum(len);
    test::Guarded<float> got_gtime(len), got_sxe(len), got_s0(len), got_s1(len);

    impl.initcx(n, obstime, &got_ngroup, status, got_istart.data(),
                got_nevent.data(), got_gtime.data());
    check_same(name, "ngroup", &ngroup, &got_ngroup, 1);
    // Lengths come from the reference's group count, so just the filled part of each array is
    // compared.
    check_same(name, "istart", istart.data(), got_istart.data(), groups);
    check_same(name, "nevent", nevent.data(), got_nevent.data(), groups);
    check_same(name, "gtime", gtime.data(), got_gtime.data(), groups, false);
    check_canaries(name, "istart", got_istart, groups);
    check_canaries(name, "nevent", got_nevent, groups);
    check_canaries(name, "gtime", got_gtime, groups);

    // The later routines get the reference's ngroup, table and sums, not this implementation's
    // own, so a difference is pinned to the routine that made it.
    impl.calcdd(when(any, n), when(any, got_dsum.data()), &ngroup, table,
                when(any, ival));
    check_same(name, "gsum", dsum.data(), got_dsum.data(), groups);
    check_canaries(name, "gsum", got_dsum, groups);

    impl.calcsx(when(any, n), when(any, x), &ngroup, table, when(any, status),
                when(any, got_sxe.data()));
    check_same(name, "sxe", sxe.data(), got_sxe.data(), groups);
    check_canaries(name, "sxe", got_sxe, groups);

    // Starts from another value than the reference's -1, so a score left unwritten by both still
    // differs. ngroup starts at -7 on both sides, so there the same omission compares equal.
    float got_score = -2.0f;
    impl.calcsc(&beta, lam_arg, when(sc_any, n), when(sc_any, x), sc_sxe,
                sc_istart, &sc_groups, sc_nevent, kUnreadable, &got_score,
                when(sc_any, got_s1.data()), when(sc_any, got_s0.data()));
    const size_t sc = static_cast<size_t>(sc_groups);
    check_same(name, "score", &score, &got_score, 1);
    // Outputs start at element 0 even when the input groups start at from, so the first sc
    // elements are the ones to compare.
    check_same(name, "s0", s0.data(), got_s0.data(), sc);
    check_same(name, "s1", s1.data(), got_s1.data(), sc);
    check_canaries(name, "s0", got_s0, sc);
    check_canaries(name, "s1", got_s1, sc);

    // Checked after all four calls of each implementation. A change made by the reference run
    // would also show up here, under the first implementation's name.
    check_unchanged(name, pristine, o);
  }
}

}  // namespace
}  // namespace vornak::fuzz

// The observations and output buffers are locals of run, so none of them carry over to the next
// input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vornak::fuzz::run(data, size);
  return 0;
}
