// Numbers as the command line prints them: %.9g, which round-trips a
// float32; NaN as "nan".
#ifndef VORNAK_CLI_NUMBER_H
#define VORNAK_CLI_NUMBER_H

#include <cstdio>
#include <string>

namespace vornak_cli {

inline std::string number(double v) {
  if (v != v) return "nan";  // whatever its sign bit
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

}  // namespace vornak_cli

#endif
