// A caller's progress callback, polled while one call fits: set on the
// calling thread for the length of that call, and asked between chunks of
// each score evaluation, so that a long fit can be cancelled.
#ifndef VORNAK_MODEL_CANCEL_H
#define VORNAK_MODEL_CANCEL_H

#include <cstdint>

#include "vornak_model.h"

namespace vornak_model {

// While alive, score evaluations on this thread poll progress (NULL: none).
class PollScope {
 public:
  PollScope(vornak_progress progress, void* user);
  ~PollScope();
  PollScope(const PollScope&) = delete;
  PollScope& operator=(const PollScope&) = delete;

 private:
  vornak_progress previous_;
  void* previous_user_;
  int64_t previous_done_;
};

// Whether score evaluations on this thread are polled.
bool polling();

// Asks the callback with the evaluations done so far; throws
// VORNAK_E_CANCELLED when it returns nonzero.
void poll();

// Counts one finished score evaluation.
void evaluated();

// Risk-set pairs of one polled chunk: frequent polls on a fast target, and
// a few per cent of the score's cost in the chunks' own set-up.
inline constexpr int64_t kPollPairs = int64_t{1} << 30;

}  // namespace vornak_model

#endif
