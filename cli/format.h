// printf into a std::string of whatever length the text needs: table rows
// hold covariate names of any length, which a fixed buffer would cut.
#ifndef VORNAK_CLI_FORMAT_H
#define VORNAK_CLI_FORMAT_H

#include <cstdarg>
#include <cstdio>
#include <string>

namespace vornak_cli {

#if defined(__GNUC__) && \
    !defined(_WIN32)  // MinGW checks against its own printf
__attribute__((format(printf, 1, 2)))
#endif
inline std::string
formatted(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(&text[0], text.size() + 1, format, again);
  va_end(again);
  return text;
}

}  // namespace vornak_cli

#endif
