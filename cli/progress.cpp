/*
 * Draws a progress bar by rewriting one line of standard error. update() stays silent until a
 * second has passed with work still left; after that each call redraws, and the destructor erases
 * the line if it was ever drawn.
 */
#include "progress.h"

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace vornak_cli {

Progress::Progress(const char* what)
    : what_(what),
      terminal_(isatty(fileno(stderr)) != 0),
      start_(std::chrono::steady_clock::now()) {}

Progress::~Progress() {
  if (shown_) std::fprintf(stderr, "\r\033[K");
}

void Progress::update(int64_t done, int64_t total) {
  if (!terminal_ || total <= 0) return;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_)
          .count();
  if (!shown_ && (seconds < 1.0 || done >= total)) return;
  shown_ = true;
  constexpr int kWidth = 30;
  // The product is taken in 64 bits before dividing: 50 of 200 gives 30 * 50 / 200 = 7 marks.
  const int filled = static_cast<int>(kWidth * done / total);
  const std::string bar =
      std::string(filled, '#') + std::string(kWidth - filled, '.');
  std::fprintf(stderr, "\r%s [%s] %lld/%lld", what_, bar.c_str(),
               static_cast<long long>(done), static_cast<long long>(total));
  std::fflush(stderr);
}

int Progress::callback(void* user, int64_t done, int64_t total) {
  static_cast<Progress*>(user)->update(done, total);
  return 0;
}

}  // namespace vornak_cli
