// Failures inside the model library: thrown as Error, turned into a status
// and a per-thread message at the C boundary by guarded().
#ifndef VORNAK_MODEL_ERROR_H
#define VORNAK_MODEL_ERROR_H

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "vornak_model.h"

namespace vornak_model {

// A failure a caller can act on: its code, a sentence, the 0-based
// observation it names (-1 for none), and the parts hosts word it from:
// the argument, the value and the reason.
struct Error {
  Error(vornak_status status, std::string message, int64_t index = -1,
        std::string argument = "",
        double value = std::numeric_limits<double>::quiet_NaN(),
        std::string reason = "")
      : status(status),
        message(std::move(message)),
        index(index),
        argument(std::move(argument)),
        value(value),
        reason(reason.empty() ? this->message : std::move(reason)) {}
  vornak_status status;
  std::string message;
  int64_t index;
  std::string argument;  // "" for none
  double value;
  std::string reason;  // the message without argument, index and value
};

[[noreturn]] void fail(vornak_status status, std::string message,
                       int64_t index = -1);

// "argument[index] is value: reason" (without [index] when index < 0).
[[noreturn]] void fail_value(vornak_status status, const char* argument,
                             int64_t index, double value,
                             const std::string& reason);

// "argument reason" ("x is a null pointer"), naming no row or value.
[[noreturn]] void fail_argument(vornak_status status, const char* argument,
                                const std::string& reason);

// Records an error (or a warning) for vornak_errmsg() and the other
// accessors on this thread; never allocates.
void record(const Error& e);

// What the last failure (or warning) on this thread recorded, as the C
// accessors give it; valid until the next record on this thread.
struct Recorded {
  const char* message;
  int64_t index;  // 0-based, -1 for none
  const char* argument;
  double value;
  const char* reason;
};
Recorded recorded();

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
