// The exact fast reading of the usual decimal number, "[-]d*[.d*][e[+-]d+]"
// with few digits: the value is then an integer and a power of ten that are
// both doubles exactly, so one multiplication or division rounds to the
// double nearest the decimal value, as strtod does.
#ifndef VORNAK_CLI_DECIMAL_H
#define VORNAK_CLI_DECIMAL_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vornak_cli {
namespace decimal {

constexpr int kMaxPower = 22, kMaxDigits = 19;

inline bool digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// The 8 bytes at p as a little-endian word: the first byte lowest.
inline uint64_t load8(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  w = __builtin_bswap64(w);
#endif
  return w;
}

// The number of zero bits below the lowest one of w (not 0).
inline int trailing_zeros(uint64_t w) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_ctzll(w);
#else
  int n = 0;
  for (; (w & 1) == 0; w >>= 1) ++n;
  return n;
#endif
}

// How many of the 8 bytes of w, from the first, are digits.
inline int leading_digits(uint64_t w) {
  constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0u, k3 = 0x3030303030303030u;
  // Non-zero in each byte that is not 0x30..0x39; a carry out of a byte of
  // 0xFA or more reaches only the bytes after it, which do not count.
  const uint64_t other =
      ((w & kHigh) ^ k3) | (((w + 0x0606060606060606u) & kHigh) ^ k3);
  constexpr uint64_t k7F = 0x7F7F7F7F7F7F7F7Fu;
  const uint64_t marked = (((other & k7F) + k7F) | other) & ~k7F;
  return marked == 0 ? 8 : trailing_zeros(marked) / 8;
}

// The value of the first `count` (0 to 8) bytes of w, all digits.
inline uint64_t digits_value(uint64_t w, int count) {
  w -= 0x3030303030303030u;  // no borrow reaches the digits before the first
                             // other byte
  const int gap = 4 * (8 - count);
  w = (w << gap) << gap;  // the digits last, zeros before them
  w = w * 10 + (w >> 8);
  w = (((w & 0x000000FF000000FFu) * (100 + (uint64_t{1000000} << 32))) +
       (((w >> 16) & 0x000000FF000000FFu) * (1 + (uint64_t{10000} << 32)))) >>
      32;
  return w;
}

// Appends the digits from p (before end) to w, 8 at a time where 8 bytes
// may be read (before limit), and counts them into `digits`; where the
// digits stop, or nullptr once there are more than kMaxDigits.
inline const char* take_digits(const char* p, const char* end,
                               const char* limit, uint64_t& w, int& digits) {
  static constexpr uint64_t kScale[] = {
      1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
  while (limit - p >= 8) {
    const uint64_t bytes = load8(p);
    int count = leading_digits(bytes);
    if (count > end - p) count = static_cast<int>(end - p);
    if (count == 0) return p;
    digits += count;
    if (digits > kMaxDigits) return nullptr;
    w = w * kScale[count] + digits_value(bytes, count);
    p += count;
    if (count < 8) return p;
  }
  for (; p != end && digit(*p); ++p) {
    if (++digits > kMaxDigits) return nullptr;
    w = w * 10 + static_cast<unsigned>(*p - '0');
  }
  return p;
}

// Reads the number spelled from p on, stopping at end or at the first
// character that cannot continue it; bytes up to limit (>= end) may be
// read. Where it stopped, with the value, when the spelling is of the
// kind above and within its range, else nullptr (another reading decides).
inline const char* scan(const char* p, const char* end, const char* limit,
                        double& value) {
  static constexpr double kPowers[] = {
      1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const bool negative = p != end && *p == '-';
  p += negative;
  uint64_t w = 0;
  int digits = 0;
  p = take_digits(p, end, limit, w, digits);
  if (p == nullptr) return nullptr;
  int exponent = 0;
  if (p != end && *p == '.') {
    const int before = digits;
    p = take_digits(p + 1, end, limit, w, digits);
    if (p == nullptr) return nullptr;
    exponent = before - digits;
  }
  if (digits == 0) return nullptr;
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool down = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;
    int e = 0;
    const char* first = p;
    for (; p != end && digit(*p); ++p)
      if (e <= kMaxPower + kMaxDigits) e = e * 10 + (*p - '0');
    if (p == first) return nullptr;
    exponent += down ? -e : e;
  }
  if (w > (uint64_t{1} << 53) || exponent < -kMaxPower || exponent > kMaxPower)
    return nullptr;
  const double m = static_cast<double>(w);
  value = exponent < 0 ? m / kPowers[-exponent] : m * kPowers[exponent];
  uint64_t bits;  // the sign without a branch: it is as often - as not
  std::memcpy(&bits, &value, sizeof bits);
  bits ^= uint64_t{negative} << 63;
  std::memcpy(&value, &bits, sizeof value);
  return p;
}

// The bytes a field's reading may read from its start on.
constexpr std::ptrdiff_t kFieldReach = 18;

// The whole of [p, q) read as scan reads it, when it is the commonest
// spelling, "[-]d{0,8}[.d{0,8}]" with a digit, in few steps and branches;
// bytes up to p + kFieldReach are read. False for anything else (scan
// decides).
inline bool field(const char* p, const char* q, double& value) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4,
                                       1e5, 1e6, 1e7, 1e8};
  static constexpr uint64_t kScale[] = {
      1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
  const bool negative = *p == '-';
  const char* const s = p + negative;
  const std::ptrdiff_t n = q - s;
  const uint64_t head = load8(s);
  const int lead = leading_digits(head);
  const int a = lead < n ? lead : static_cast<int>(n);  // before a point
  const bool whole = a == n;
  const uint64_t tail = load8(s + a + 1);
  const int b = whole ? 0 : static_cast<int>(n - a - 1);  // after it
  if (!(n >= 1 && n <= 17 &&
        (whole ||
         (s[a] == '.' && n >= 2 && b <= 8 && leading_digits(tail) >= b))))
    return false;
  uint64_t w;
  if (a + b <= 8) {  // the digits in one word
    const int half = 4 * a;
    const uint64_t first = ~((~uint64_t{0} << half) << half);
    w = digits_value((head & first) | ((tail << half) << half), a + b);
  } else {
    w = digits_value(head, a) * kScale[b] + digits_value(tail, b);
  }
  if (w > (uint64_t{1} << 53)) return false;
  const double m = static_cast<double>(w) / kPowers[b];
  // The sign without a branch: it is as often - as not.
  uint64_t bits;
  std::memcpy(&bits, &m, sizeof bits);
  bits ^= uint64_t{negative} << 63;
  std::memcpy(&value, &bits, sizeof value);
  return true;
}

}  // namespace decimal
}  // namespace vornak_cli

#endif
