// A progress bar on standard error, shown only when standard error is a
// terminal and the work has run for more than a second.
#ifndef VORNAK_CLI_PROGRESS_H
#define VORNAK_CLI_PROGRESS_H

#include <chrono>
#include <cstdint>

namespace vornak_cli {

class Progress {
 public:
  explicit Progress(const char* what);
  ~Progress();  // clears the bar
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void update(int64_t done, int64_t total);

  // For vornak_screen: user is a Progress; never cancels.
  static int callback(void* user, int64_t done, int64_t total);

 private:
  const char* what_;
  bool terminal_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace vornak_cli

#endif
