#include "pool.h"

#include <cfenv>
#include <system_error>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
#include <xmmintrin.h>
#define VORNAK_MODEL_X86 1
#endif

namespace vornak_model {
namespace {

// The floating-point control state a task runs in: the environment, its
// rounding mode set on its own (some runtimes' fesetenv leaves the SSE
// unit's alone), and on x86 the whole MXCSR (rounding, flush-to-zero,
// denormals-are-zero).
struct FpState {
  std::fenv_t env;
  int rounding;
#ifdef VORNAK_MODEL_X86
  unsigned mxcsr;
#endif

  static FpState current() {
    FpState s;
    std::fegetenv(&s.env);
    s.rounding = std::fegetround();
#ifdef VORNAK_MODEL_X86
    s.mxcsr = _mm_getcsr();
#endif
    return s;
  }

  void apply() const {
    std::fesetenv(&env);
    std::fesetround(rounding);
#ifdef VORNAK_MODEL_X86
    _mm_setcsr(mxcsr);
#endif
  }
};

}  // namespace

unsigned resolve_threads(int threads) {
  if (threads > 0) return static_cast<unsigned>(threads);
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

struct Pool::Job {
  const std::function<void(size_t)> *task;
  size_t count;
  FpState fp;                   // the caller's floating-point state
  std::atomic<size_t> next{0};  // next task index to claim
  std::atomic<bool> failed{false};
  std::exception_ptr error;  // the first failure
  std::mutex error_mutex;
  unsigned helpers = 0;  // workers inside take_part; under mutex_
  std::condition_variable finished;
};

Pool::Pool(unsigned threads) {
  const unsigned want = threads > 0 ? threads - 1 : 0;
  workers_.reserve(want);
  for (unsigned i = 0; i < want; ++i) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error &) {
      break;  // fewer workers; the same results
    }
  }
}

Pool::~Pool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread &t : workers_) t.join();
}

// Claims and runs tasks of `job` until none is left to claim; after the
// first failure the remaining tasks are claimed and skipped.
void Pool::take_part(Job &job) {
  for (;;) {
    const size_t i = job.next.fetch_add(1, std::memory_order_relaxed);
    if (i >= job.count) return;
    if (!job.failed.load(std::memory_order_relaxed)) {
      try {
        (*job.task)(i);
      } catch (...) {
        std::lock_guard<std::mutex> lock(job.error_mutex);
        if (!job.error) job.error = std::current_exception();
        job.failed.store(true, std::memory_order_relaxed);
      }
    }
  }
}

void Pool::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (stopping_) return;
    Job &job = *jobs_.front();
    // Every worker that comes finds the same job until its tasks run out.
    if (job.next.load() >= job.count) {
      jobs_.pop_front();
      continue;
    }
    ++job.helpers;
    lock.unlock();
    const FpState own = FpState::current();
    job.fp.apply();
    take_part(job);
    own.apply();
    lock.lock();
    if (--job.helpers == 0) job.finished.notify_all();
  }
}

void Pool::run(size_t count, const std::function<void(size_t)> &task) {
  if (count == 0) return;
  Job job;
  job.task = &task;
  job.count = count;
  if (count > 1 && !workers_.empty()) {
    job.fp = FpState::current();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(&job);
    }
    if (count == 2)
      wake_.notify_one();
    else
      wake_.notify_all();
  }
  take_part(job);
  if (count > 1 && !workers_.empty()) {
    std::unique_lock<std::mutex> lock(mutex_);
    // No worker can enter any more: every index is claimed. Take the job
    // off the queue if it is still there, then wait for those inside.
    for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
      if (*it == &job) {
        jobs_.erase(it);
        break;
      }
    }
    job.finished.wait(lock, [&job] { return job.helpers == 0; });
  }
  if (job.error) std::rethrow_exception(job.error);
}

}  // namespace vornak_model
