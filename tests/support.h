// Shared helpers for the tests and the fuzz targets: bitwise float
// comparison and canary-guarded output arrays.
#ifndef VORNAK_TESTS_SUPPORT_H
#define VORNAK_TESTS_SUPPORT_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace vornak::test {

inline uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

inline float from_bits(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

// Equal bit for bit, except that any NaN equals any NaN.
inline bool same(float a, float b) {
  return (std::isnan(a) && std::isnan(b)) || bits(a) == bits(b);
}

inline const float kNaN = std::numeric_limits<float>::quiet_NaN();
inline const float kInf = std::numeric_limits<float>::infinity();

// An output array of `size` elements followed by canaries that no routine
// may touch. first_changed(from) is the first element from `from` on that no
// longer holds the canary bit for bit, or npos; intact_from(from) says
// whether there is none.
template <typename T>
class Guarded {
 public:
  static constexpr size_t kCanaries = 16;
  static constexpr size_t npos = static_cast<size_t>(-1);
  explicit Guarded(size_t size) : v_(size + kCanaries, canary()) {}
  T *data() { return v_.data(); }
  const T *data() const { return v_.data(); }
  T operator[](size_t i) const { return v_[i]; }
  size_t first_changed(size_t from) const {
    const T c = canary();
    for (size_t i = from; i < v_.size(); ++i)
      if (std::memcmp(&v_[i], &c, sizeof(T)) != 0) return i;
    return npos;
  }
  bool intact_from(size_t from) const { return first_changed(from) == npos; }
  static T canary() {
    if constexpr (std::is_same_v<T, float>) {
      return from_bits(0x7fa5a5a5u);
    } else if constexpr (std::is_integral_v<T>) {
      return static_cast<T>(0x5a5a5a5a);
    } else {  // doubles, pointers and structs: a byte pattern
      static_assert(std::is_trivially_copyable_v<T>);
      T c;
      std::memset(&c, 0xa5, sizeof c);
      return c;
    }
  }

 private:
  std::vector<T> v_;
};

}  // namespace vornak::test

#endif
