/*
 * Lets a caller watch and cancel a fit without passing the callback through the solver. Each entry
 * point with a progress argument opens a PollScope, which stores the callback in thread-local
 * state, and then calls the plain function of the same name. During that call, poll asks the
 * callback and throws if it answers nonzero, while evaluated advances the count it is given.
 * Closing the scope puts the earlier state back.
 */
#include "cancel.h"

#include "error.h"

namespace vornak_model {
namespace {

struct Poll {
  vornak_progress progress = nullptr;
  void* user = nullptr;
  int64_t done = 0;
};

// Each thread has its own copy, starting with no callback, so a scope has no effect on evaluations
// run by other threads.
thread_local Poll current;

}  // namespace

// The old state is saved in the initialisers, before the body overwrites it. If an outer scope
// stands at 7 evaluations, an inner one counts from 0 and the outer resumes at 7.
PollScope::PollScope(vornak_progress progress, void* user)
    : previous_(current.progress),
      previous_user_(current.user),
      previous_done_(current.done) {
  current = {progress, user, 0};
}

// Also runs when a cancellation unwinds the stack, so no stale callback stays behind.
PollScope::~PollScope() {
  current = {previous_, previous_user_, previous_done_};
}

bool polling() { return current.progress != nullptr; }

void poll() {
  if (current.progress != nullptr &&
      current.progress(current.user, current.done, 0) != 0)
    fail(VORNAK_E_CANCELLED, "the fit was cancelled after " +
                                 std::to_string(current.done) +
                                 " score evaluations");
}

void evaluated() { ++current.done; }

}  // namespace vornak_model

// The fits with a poll: the library's own fits, inside a PollScope. A fit
// is written only when it is a result.
extern "C" vornak_status vornak_fit_at_progress(const vornak_data* data,
                                                double lam,
                                                vornak_progress progress,
                                                void* user, vornak_fit* fit) {
  const vornak_model::PollScope scope(progress, user);
  // A null fit is passed straight on, so vornak_fit_at decides the status; the copy below would
  // dereference it.
  if (fit == nullptr) return vornak_fit_at(data, lam, fit);
  vornak_fit result;
  const vornak_status status = vornak_fit_at(data, lam, &result);
  if (status == VORNAK_OK || status == VORNAK_NO_ESTIMATE) *fit = result;
  return status;
}

extern "C" vornak_status vornak_path_progress(const vornak_data* data,
                                              const double* lams, int64_t count,
                                              vornak_progress progress,
                                              void* user, vornak_fit* fits) {
  const vornak_model::PollScope scope(progress, user);
  return vornak_path(data, lams, count, fits);
}

extern "C" vornak_status vornak_data_new_progress(
    int64_t n, const double* time, const int32_t* status, const void* x,
    int32_t x_type, const vornak_options* options, vornak_progress progress,
    void* user, vornak_data** out) {
  const vornak_model::PollScope scope(progress, user);
  return vornak_data_new(n, time, status, x, x_type, options, out);
}

extern "C" vornak_status vornak_data_new_strata_progress(
    int64_t n, const double* time, const int32_t* status, const void* x,
    int32_t x_type, const int32_t* strata, const vornak_options* options,
    vornak_progress progress, void* user, vornak_data** out) {
  const vornak_model::PollScope scope(progress, user);
  return vornak_data_new_strata(n, time, status, x, x_type, strata, options,
                                out);
}
