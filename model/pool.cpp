#include "pool.h"

#include <algorithm>
#include <cfenv>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif
#ifdef __linux__
#include <sched.h>
#endif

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

long process_id() {
#ifdef _WIN32
  return _getpid();
#else
  return static_cast<long>(getpid());
#endif
}

}  // namespace

unsigned available_cpus() {
#ifdef __linux__
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  // A mask wider than cpu_set_t: ask with one large enough.
  for (int cpus = 2 * CPU_SETSIZE; cpus <= kMaxThreads; cpus *= 2) {
    cpu_set_t *wide = CPU_ALLOC(cpus);
    if (!wide) break;
    const size_t size = CPU_ALLOC_SIZE(cpus);
    const int count =
        sched_getaffinity(0, size, wide) == 0 ? CPU_COUNT_S(size, wide) : 0;
    CPU_FREE(wide);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

unsigned resolve_threads(int threads) {
  const unsigned cpus = available_cpus();
  return threads > 0 ? std::min(static_cast<unsigned>(threads), cpus) : cpus;
}

struct Pool::Job {
  const std::function<void(size_t)> *task;
  size_t count;
  FpState fp;                   // the caller's floating-point state
  std::atomic<size_t> next{0};  // next task index to claim
  std::atomic<bool> failed{false};
  std::exception_ptr error;  // the first failure
  std::mutex error_mutex;
  unsigned helpers = 0;  // workers inside take_part; under mutex
  std::condition_variable finished;
};

struct Pool::Workers {
  explicit Workers(unsigned threads);
  ~Workers();
  void work();

  long process = process_id();  // the process the threads run in
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job *> jobs;  // jobs with tasks left to claim
  bool stopping = false;
  std::vector<std::thread> threads;
};

Pool::Workers::Workers(unsigned count) {
  const unsigned want = count > 0 ? count - 1 : 0;
  threads.reserve(want);
  for (unsigned i = 0; i < want; ++i) {
    try {
      threads.emplace_back([this] { work(); });
    } catch (const std::system_error &) {
      break;  // fewer workers; the same results
    }
  }
}

Pool::Workers::~Workers() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
  }
  wake.notify_all();
  for (std::thread &t : threads) t.join();
}

Pool::Pool(unsigned threads)
    : threads_(threads), workers_(new Workers(threads)) {}

Pool::~Pool() {
  Workers *w = workers_.load();
  // In a child of fork() the workers are the parent's, which this process
  // does not have: nothing to stop or join, and their locks may be held.
  if (w->process == process_id()) delete w;
}

Pool::Workers &Pool::workers() const {
  Workers *w = workers_.load(std::memory_order_acquire);
  if (w->process == process_id()) return *w;
  // First use in a child of fork(): the parent's part stays as fork copied
  // it (destroying its locks or threads could block or crash), and this
  // process starts its own workers. Of children threads racing here, one
  // wins and the others' workers are stopped again.
  auto own = std::make_unique<Workers>(threads_);
  if (workers_.compare_exchange_strong(w, own.get(), std::memory_order_acq_rel))
    return *own.release();
  return *w;
}

unsigned Pool::size() const {
  return static_cast<unsigned>(workers().threads.size()) + 1;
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

void Pool::Workers::work() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    wake.wait(lock, [this] { return stopping || !jobs.empty(); });
    if (stopping) return;
    Job &job = *jobs.front();
    // Every worker that comes finds the same job until its tasks run out.
    if (job.next.load() >= job.count) {
      jobs.pop_front();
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
  Workers &w = workers();
  Job job;
  job.task = &task;
  job.count = count;
  const bool shared = count > 1 && !w.threads.empty();
  if (shared) {
    job.fp = FpState::current();
    {
      std::lock_guard<std::mutex> lock(w.mutex);
      w.jobs.push_back(&job);
    }
    if (count == 2)
      w.wake.notify_one();
    else
      w.wake.notify_all();
  }
  take_part(job);
  if (shared) {
    std::unique_lock<std::mutex> lock(w.mutex);
    // No worker can enter any more: every index is claimed. Take the job
    // off the queue if it is still there, then wait for those inside.
    for (auto it = w.jobs.begin(); it != w.jobs.end(); ++it) {
      if (*it == &job) {
        w.jobs.erase(it);
        break;
      }
    }
    job.finished.wait(lock, [&job] { return job.helpers == 0; });
  }
  if (job.error) std::rethrow_exception(job.error);
}

}  // namespace vornak_model
