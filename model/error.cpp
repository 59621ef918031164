/*
 * Failures travel as thrown Error objects and end as a status code plus text in per-thread
 * storage. The fail functions build and throw an Error; from_exception rethrows whatever exception
 * is in flight, stores its parts through record and returns the matching status. recorded hands
 * out pointers into that storage rather than copies, so the next record on the same thread changes
 * what they show.
 */
#include "error.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <new>
#include <utility>

namespace vornak_model {
namespace {

// Fixed storage, so that recording an out-of-memory failure allocates
// nothing.
thread_local char t_message[1024] = "";
thread_local int64_t t_index = -1;
thread_local char t_argument[64] = "";
thread_local double t_value = std::numeric_limits<double>::quiet_NaN();
thread_local char t_reason[1024] = "";

// Longer text is cut to fit: at most 1023 characters of message or reason and 63 of argument are
// kept, each ending in a null.
void record(const char* message, int64_t index, const char* argument,
            double value, const char* reason) {
  std::snprintf(t_message, sizeof t_message, "%s", message);
  t_index = index;
  std::snprintf(t_argument, sizeof t_argument, "%s", argument);
  t_value = value;
  std::snprintf(t_reason, sizeof t_reason, "%s", reason);
}

void record(const char* message) {
  record(message, -1, "", std::numeric_limits<double>::quiet_NaN(), message);
}

}  // namespace

void fail(vornak_status status, std::string message, int64_t index) {
  throw Error{status, std::move(message), index};
}

void fail_value(vornak_status status, const char* argument, int64_t index,
                double value, const std::string& reason) {
  std::string named = argument;
  if (index >= 0) named += "[" + std::to_string(index) + "]";
  throw Error{status, named + " is " + show(value) + ": " + reason,
              index,  argument,
              value,  reason};
}

void fail_argument(vornak_status status, const char* argument,
                   const std::string& reason) {
  throw Error{status,   std::string(argument) + " " + reason,     -1,
              argument, std::numeric_limits<double>::quiet_NaN(), reason};
}

void record(const Error& e) {
  record(e.message.c_str(), e.index, e.argument.c_str(), e.value,
         e.reason.c_str());
}

vornak_status from_exception() noexcept {
  try {
    throw;
  } catch (const Error& e) {
    record(e);
    return e.status;
  } catch (const std::bad_alloc&) {
    // std::bad_alloc derives from std::exception, so its handler must come first, or running out
    // of memory would be reported as an internal error.
    record(
        "out of memory: the data set does not fit in the memory "
        "available");
    return VORNAK_E_MEMORY;
  } catch (const std::exception& e) {
    char text[512];
    std::snprintf(text, sizeof text, "internal error: %s", e.what());
    record(text);
    return VORNAK_E_INTERNAL;
  } catch (...) {
    record("internal error: an unknown exception");
    return VORNAK_E_INTERNAL;
  }
}

std::string show(double value) {
  if (value != value) return "NaN";
  char text[40];
  // Seventeen digits identify any double, so the last pass always reads back equal. 0.1 stops at 9
  // digits, while 1.0 / 3 needs 16.
  for (int digits = 9; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

Recorded recorded() {
  return {t_message, t_index, t_argument, t_value, t_reason};
}

}  // namespace vornak_model
