// Numbers as the command line prints them: %.9g, which round-trips a
// float32; NaN as "nan".
#ifndef VORNAK_CLI_NUMBER_H
#define VORNAK_CLI_NUMBER_H

#include <charconv>
#include <cstdio>
#include <string>

namespace vornak_cli {

// v as printf's %.<digits>g prints it in the C locale: through to_chars,
// which is defined to print the same and is several times faster.
inline std::string printed(double v, int digits) {
  char text[48];
#if defined(__cpp_lib_to_chars)
  const std::to_chars_result r = std::to_chars(
      text, text + sizeof text, v, std::chars_format::general, digits);
  return std::string(text, r.ptr);
#else
  std::snprintf(text, sizeof text, "%.*g", digits, v);
  return text;
#endif
}

inline std::string number(double v) {
  if (v != v) return "nan";  // whatever its sign bit
  return printed(v, 9);
}

}  // namespace vornak_cli

#endif
