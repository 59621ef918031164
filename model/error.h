// Failures inside the model library: thrown as Error, turned into a status
// and a per-thread message at the C boundary by guarded().
#ifndef VORNAK_MODEL_ERROR_H
#define VORNAK_MODEL_ERROR_H

#include <cstdint>
#include <string>

#include "vornak_model.h"

namespace vornak_model {

// A failure a caller can act on: its code, a sentence, and the 0-based
// observation it names (-1 for none).
struct Error {
  vornak_status status;
  std::string message;
  int64_t index = -1;
};

[[noreturn]] void fail(vornak_status status, std::string message,
                       int64_t index = -1);

// Records a message for vornak_errmsg() on this thread; never allocates.
void set_message(const char* message, int64_t index);

// Runs body(), which returns a vornak_status; every exception becomes a
// status and a message, so that none crosses the C interface.
template <typename Body>
vornak_status guarded(Body&& body) noexcept;

vornak_status from_exception() noexcept;  // inside a catch block only

template <typename Body>
vornak_status guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return from_exception();
  }
}

// The value as a message shows it: the fewest digits (9 to 17) that read
// back as the same double.
std::string show(double value);

}  // namespace vornak_model

#endif
