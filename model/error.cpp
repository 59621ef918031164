#include "error.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <utility>

namespace vornak_model {
namespace {

// Fixed storage, so that recording an out-of-memory failure allocates
// nothing.
thread_local char t_message[1024] = "";
thread_local int64_t t_index = -1;

}  // namespace

void fail(vornak_status status, std::string message, int64_t index) {
  throw Error{status, std::move(message), index};
}

void set_message(const char* message, int64_t index) {
  std::snprintf(t_message, sizeof t_message, "%s", message);
  t_index = index;
}

vornak_status from_exception() noexcept {
  try {
    throw;
  } catch (const Error& e) {
    set_message(e.message.c_str(), e.index);
    return e.status;
  } catch (const std::bad_alloc&) {
    set_message(
        "out of memory: the data set does not fit in the memory "
        "available",
        -1);
    return VORNAK_E_MEMORY;
  } catch (const std::exception& e) {
    char text[512];
    std::snprintf(text, sizeof text, "internal error: %s", e.what());
    set_message(text, -1);
    return VORNAK_E_INTERNAL;
  } catch (...) {
    set_message("internal error: an unknown exception", -1);
    return VORNAK_E_INTERNAL;
  }
}

std::string show(double value) {
  if (value != value) return "NaN";
  char text[40];
  for (int digits = 9; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

}  // namespace vornak_model

extern "C" {

const char* vornak_errmsg(void) { return vornak_model::t_message; }

int64_t vornak_errindex(void) { return vornak_model::t_index; }
}
