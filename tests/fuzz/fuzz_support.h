// Decoding fuzzer bytes into routine arguments, and checks that abort on the
// first difference from the reference.
#ifndef VORNAK_FUZZ_FUZZ_SUPPORT_H
#define VORNAK_FUZZ_FUZZ_SUPPORT_H

#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "support.h"

namespace vornak::fuzz {

using test::from_bits;

// Reads the input front to back; once it runs out, a generator seeded from
// the first bytes supplies the rest, so short inputs still describe long
// arrays and every input decodes to the same calls every time.
class Bytes {
 public:
  Bytes(const uint8_t *data, size_t size) : p_(data), left_(size) {
    for (size_t i = 0; i < size && i < 8; ++i) state_ = state_ * 131 + data[i];
  }

  uint8_t byte() {
    if (left_ == 0) return static_cast<uint8_t>(generated() >> 56);
    --left_;
    return *p_++;
  }
  uint16_t u16() { return static_cast<uint16_t>(byte() | byte() << 8); }
  uint32_t u32() { return u16() | static_cast<uint32_t>(u16()) << 16; }

 private:
  uint64_t generated() {  // splitmix64
    uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }

  const uint8_t *p_;
  size_t left_;
  uint64_t state_ = 0x243f6a8885a308d3u;
};

// An observation count of 1..4096, mostly small: short arrays run fast and
// still cover every remainder of a vector width; long ones come now and then.
inline int32_t decode_count(Bytes &in) {
  const uint16_t raw = in.u16();
  const int32_t limit = raw < 0xc000 ? 64 : raw < 0xf800 ? 512 : 4096;
  return 1 + static_cast<int32_t>(in.u16() % limit);
}

// Most selector values pick an interesting value, the rest take raw bits.
template <typename T, size_t N>
T pick(Bytes &in, const T (&palette)[N], uint8_t raw_from = 192) {
  const uint8_t sel = in.byte();
  if (sel < raw_from) return palette[sel % N];
  const uint32_t raw = in.u32();
  if constexpr (sizeof(T) == sizeof(float) && std::is_floating_point_v<T>) {
    return from_bits(raw);
  } else {
    return static_cast<T>(raw);
  }
}

// Floats where rounding, ranges and special values matter; the two
// thresholds are where exp(v) overflows float32 and where it first rounds
// to 0.
inline const float kFloats[] = {0.0f,
                                -0.0f,
                                1.0f,
                                -1.0f,
                                0.5f,
                                2.0f,
                                3.0f,
                                -2.5f,
                                0.1f,
                                1e-3f,
                                100.0f,
                                88.72283935546875f,
                                -103.97208404541016f,
                                1e30f,
                                -1e30f,
                                16777216.0f,
                                from_bits(0x7fc00000u),
                                from_bits(0xffc00001u),
                                from_bits(0x7f800000u),
                                from_bits(0xff800000u),
                                from_bits(0x7f7fffffu),
                                from_bits(0x00800000u),
                                from_bits(0x00000001u),
                                from_bits(0x80000001u),
                                from_bits(0x007fffffu)};

inline const int32_t kStatuses[] = {
    0, 1, 1, 1, 0, 1, 2, -1, INT32_MIN, INT32_MAX, 16777217, 1 << 30};

inline const float kBetas[] = {0.0f,
                               -0.0f,
                               0.5f,
                               -0.5f,
                               1e-3f,
                               1.0f,
                               -1.0f,
                               3.0f,
                               -20.0f,
                               1e-30f,
                               from_bits(0x00000001u),
                               from_bits(0x7fc00000u),
                               from_bits(0x7f800000u),
                               from_bits(0xff800000u)};

// Times: mostly non-decreasing with ties (steps from the palette, 0 often),
// sometimes any bit pattern.
inline std::vector<float> decode_times(Bytes &in, int32_t n) {
  static const float kSteps[] = {0.0f, 0.0f,  0.0f,  1.0f,
                                 0.5f, 1e-7f, -0.0f, from_bits(0x7fc00000u),
                                 -1.0f};
  std::vector<float> t(static_cast<size_t>(n));
  const bool ordered = in.byte() < 224;
  float prev = pick(in, kFloats);
  for (float &v : t) {
    v = ordered ? prev + pick(in, kSteps, 240) : pick(in, kFloats);
    prev = v;
  }
  return t;
}

inline std::vector<float> decode_floats(Bytes &in, int32_t n) {
  std::vector<float> v(static_cast<size_t>(n));
  for (float &f : v) f = pick(in, kFloats);
  return v;
}

inline std::vector<int32_t> decode_ints(Bytes &in, int32_t n) {
  std::vector<int32_t> v(static_cast<size_t>(n));
  for (int32_t &i : v) i = pick(in, kStatuses);
  return v;
}

// `expected` names where the wanted bits come from.
[[noreturn]] inline void fail(const char *impl, const char *what, size_t i,
                              uint32_t want, uint32_t got,
                              const char *expected = "reference") {
  std::fprintf(stderr, "%s: %s[%zu] is 0x%08" PRIx32 ", %s 0x%08" PRIx32 "\n",
               impl, what, i, got, expected, want);
  std::abort();
}

inline uint32_t bits_of(float f) { return test::bits(f); }
inline uint32_t bits_of(int32_t i) { return static_cast<uint32_t>(i); }

// Equal element for element; floats bit for bit unless both are NaN.
template <typename T>
void check_same(const char *impl, const char *what, const T *want, const T *got,
                size_t count, bool nan_equal = true) {
  for (size_t i = 0; i < count; ++i) {
    if (bits_of(want[i]) == bits_of(got[i])) continue;
    if constexpr (std::is_floating_point_v<T>) {
      if (nan_equal && std::isnan(want[i]) && std::isnan(got[i])) continue;
    }
    fail(impl, what, i, bits_of(want[i]), bits_of(got[i]));
  }
}

// Aborts unless out's canaries from element `from` on are intact.
template <typename T>
void check_canaries(const char *impl, const char *what,
                    const test::Guarded<T> &out, size_t from) {
  const size_t i = out.first_changed(from);
  if (i == test::Guarded<T>::npos) return;
  fail(impl, what, i, bits_of(test::Guarded<T>::canary()), bits_of(out[i]),
       "canary");
}

// Where a routine reads nothing but ngroup, it gets null instead.
template <typename T>
T *when(bool read, T *p) {
  return read ? p : nullptr;
}

// The ninth argument of calcsc_ is never read: an address that faults.
inline const void *const kUnreadable = reinterpret_cast<const void *>(16);

// Exponentials one calcsc_ call may evaluate in a fuzz run.
constexpr int64_t kRiskBudget = 1 << 15;

// The first group of the longest table suffix whose risk-set work fits the
// budget: a suffix is itself a valid table, and it keeps runs fast.
inline int32_t affordable_suffix(int32_t n, const int32_t *istart,
                                 int32_t ngroup, int64_t budget) {
  int64_t work = 0;
  for (int32_t g = ngroup - 1; g >= 0; --g) {
    if (istart[g] <= n) work += int64_t{n} - istart[g] + 1;
    if (work > budget) return g + 1;
  }
  return 0;
}

}  // namespace vornak::fuzz

#endif
