#include "pool.h"

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <process.h>
#include <windows.h>
#else
#include <pthread.h>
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

// A pause in a loop that waits on another thread.
inline void relax() {
#ifdef VORNAK_MODEL_X86
  _mm_pause();
#elif defined(__aarch64__) && defined(__GNUC__)
  __asm__ __volatile__("yield");
#else
  std::this_thread::yield();
#endif
}

// How long the caller of a run waits awake for its workers' last tasks
// before it sleeps: on a virtual machine a thread put to sleep may take
// long to run again once woken (bench/screen_threads measures a screen's
// threads).
constexpr std::chrono::microseconds kJoinSpin{200};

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

namespace {

struct Job {
  const std::function<void(size_t)> *task;
  size_t count;
  FpState fp;                   // the caller's floating-point state
  std::atomic<size_t> next{0};  // next task index to claim
  std::atomic<bool> failed{false};
  std::exception_ptr error;  // the first failure
  std::mutex error_mutex;
  // Workers inside take_part: changed under the workers' mutex, read
  // without it by the caller waiting for them.
  std::atomic<unsigned> helpers{0};
  std::condition_variable finished;
};

// Claims and runs tasks of `job` until none is left to claim; after the
// first failure the remaining tasks are claimed and skipped.
void take_part(Job &job) {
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

}  // namespace

// Threads of one process and the queue of jobs they take part in. Each
// waits on its own condition, so that a job wakes only idle workers it may
// have.
struct Workers {
  ~Workers();  // stops and joins the threads
  // Starts threads until there are `count`, as many as the system grants.
  // Under mutex.
  void grow(unsigned count);
  // Wakes up to `count` parked workers among those it may use. Under mutex.
  void wake(size_t count);
  void work(unsigned index);
  // Returns once every thread started has begun to run its loop.
  void await_started() const;

  struct Slot {
    std::condition_variable wake;
    bool parked = false;         // waiting on wake; under mutex
    std::unique_ptr<Keep> keep;  // the thread's own (thread_keep)
  };

  const long process = process_id();  // the process the threads run in
  std::mutex mutex;
  std::deque<Job *> jobs;  // jobs with tasks left to claim
  unsigned limit = 0;      // workers 0 .. limit - 1 may take jobs
  bool stopping = false;
  bool lent = false;  // the kept workers: a pool has them
  Slot caller;        // the keep of a caller of run(), while taken
  bool caller_taken = false;
  std::vector<std::thread> threads;
  std::deque<Slot> slots;  // one per thread, in place as threads are added
  // Threads made, and those of them that have begun: a thread still being
  // set up by the system (or a sanitizer's runtime) may hold its locks, which
  // a fork() would leave held in the child.
  std::atomic<unsigned> created{0}, begun{0};
};

Workers::~Workers() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
    for (Slot &s : slots) s.wake.notify_one();
  }
  for (std::thread &t : threads) t.join();
}

void Workers::grow(unsigned count) {
  while (threads.size() < count) {
    const unsigned index = static_cast<unsigned>(threads.size());
    slots.emplace_back();
    try {
      threads.emplace_back([this, index] { work(index); });
    } catch (const std::system_error &) {
      slots.pop_back();
      return;  // fewer workers; the same results
    }
#ifdef __linux__
    // Named from here, so that the name is there before the thread first
    // runs.
    pthread_setname_np(threads.back().native_handle(), "vornak-pool");
#endif
    created.fetch_add(1, std::memory_order_relaxed);
  }
}

void Workers::await_started() const {
  while (begun.load(std::memory_order_acquire) <
         created.load(std::memory_order_relaxed))
    std::this_thread::yield();
}

void Workers::wake(size_t count) {
  const size_t usable = std::min<size_t>(limit, slots.size());
  for (size_t i = 0; i < usable && count > 0; ++i) {
    if (!slots[i].parked) continue;
    slots[i].parked = false;
    slots[i].wake.notify_one();
    --count;
  }
}

namespace {
// This thread's keep: a worker's own slot's, or the caller slot's while this
// thread has it. A plain pointer: a thread-local with a destructor is not
// safe everywhere (MinGW's runtime may free its storage first).
thread_local std::unique_ptr<Keep> *t_keep = nullptr;

// The caller slot of `w` for this thread during one run(), unless it has a
// keep already (a worker, or a caller inside its own run) or another
// caller has the slot.
class CallerKeep {
 public:
  explicit CallerKeep(Workers &w) : w_(w) {
    if (t_keep) return;
    std::lock_guard<std::mutex> lock(w.mutex);
    if (w.caller_taken) return;
    w.caller_taken = true;
    t_keep = &w.caller.keep;
    taken_ = true;
  }
  ~CallerKeep() {
    if (!taken_) return;
    t_keep = nullptr;
    std::lock_guard<std::mutex> lock(w_.mutex);
    w_.caller_taken = false;
  }
  CallerKeep(const CallerKeep &) = delete;
  CallerKeep &operator=(const CallerKeep &) = delete;

 private:
  Workers &w_;
  bool taken_ = false;
};
}  // namespace

std::unique_ptr<Keep> *thread_keep() { return t_keep; }

void Workers::work(unsigned index) {
  begun.fetch_add(1, std::memory_order_release);
  std::unique_lock<std::mutex> lock(mutex);
  Slot &slot = slots[index];
  t_keep = &slot.keep;
  for (;;) {
    while (!stopping && (index >= limit || jobs.empty())) {
      slot.parked = true;
      slot.wake.wait(lock);
    }
    slot.parked = false;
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
    if (job.helpers.fetch_sub(1, std::memory_order_release) == 1)
      job.finished.notify_all();
  }
}

namespace {

// The process's kept workers, made on first use and never destroyed where
// the library stays mapped to the end (ELF, linked nodelete; Windows, the
// module pinned): parked threads need no stopping at exit.
std::atomic<Workers *> kept{nullptr};

#ifndef _WIN32
// In a child of fork() the kept workers are the parent's: it has none of
// their threads, and their lock may have been held at the fork.
void forget_kept() { kept.store(nullptr, std::memory_order_relaxed); }
#endif

#if !defined(__ELF__) && !defined(_WIN32)
// Elsewhere the library may be unmapped at unload: its parked threads are
// stopped and joined first.
struct JoinKept {
  ~JoinKept() {
    Workers *w = kept.load();
    if (!w || w->process != process_id()) return;
    {
      std::lock_guard<std::mutex> lock(w->mutex);
      if (w->lent) return;  // still working for a caller: left as it is
    }
    kept.store(nullptr);
    delete w;
  }
} join_kept;
#endif

// Once per process, before its first kept thread starts.
void first_kept() {
  static std::atomic<bool> done{false};
  if (done.exchange(true)) return;
#ifdef _WIN32
  // The module must stay loaded while its threads live.
  HMODULE self;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
      reinterpret_cast<LPCWSTR>(&first_kept), &self);
#else
  pthread_atfork(nullptr, nullptr, forget_kept);
#endif
}

// The kept workers with up to `helpers` threads working for the caller
// until give_back, or null while another pool has them.
Workers *lend(unsigned helpers) {
  Workers *w = kept.load(std::memory_order_acquire);
  if (!w) {
    first_kept();
    auto fresh = std::make_unique<Workers>();
    if (kept.compare_exchange_strong(w, fresh.get(), std::memory_order_acq_rel))
      w = fresh.release();
  }
  std::lock_guard<std::mutex> lock(w->mutex);
  if (w->lent) return nullptr;
  w->lent = true;
  w->grow(helpers);
  w->limit = helpers;
  return w;
}

void give_back(Workers *w) {
  std::lock_guard<std::mutex> lock(w->mutex);
  w->limit = 0;
  w->lent = false;
}

}  // namespace

// One run() on a pool: the first of those running at once takes the
// workers, the kept ones or the pool's own, and the last gives them back.
class Pool::Entry {
 public:
  explicit Entry(Pool &pool) : pool_(pool) {
    std::lock_guard<std::mutex> lock(pool.mutex_);
    if (pool.runs_ == 0) {
      const unsigned helpers = pool.threads_ - 1;
      pool.workers_ = lend(helpers);
      pool.kept_ = pool.workers_ != nullptr;
      if (!pool.kept_) {
        // In a child of fork() the pool's own workers are the parent's.
        if (pool.own_ && pool.own_->process != process_id())
          (void)pool.own_.release();
        if (!pool.own_) {
          pool.own_ = std::make_unique<Workers>();
          std::lock_guard<std::mutex> own(pool.own_->mutex);
          pool.own_->limit = helpers;
          pool.own_->grow(helpers);
        }
        pool.workers_ = pool.own_.get();
      }
    }
    ++pool.runs_;
  }
  ~Entry() {
    std::lock_guard<std::mutex> lock(pool_.mutex_);
    if (--pool_.runs_ > 0) return;
    if (pool_.kept_) give_back(pool_.workers_);
    pool_.workers_ = nullptr;
  }
  Entry(const Entry &) = delete;
  Entry &operator=(const Entry &) = delete;

  Workers &workers() const { return *pool_.workers_; }

 private:
  Pool &pool_;
};

Pool::Pool(unsigned threads) : threads_(std::max(threads, 1u)) {}

Pool::~Pool() {
  // In a child of fork() the pool's own workers are the parent's, which
  // this process does not have: nothing to stop or join.
  if (own_ && own_->process != process_id()) (void)own_.release();
}

void Pool::run(size_t count, const std::function<void(size_t)> &task) {
  if (count == 0) return;
  Job job;
  job.task = &task;
  job.count = count;
  const Entry entry(*this);
  Workers &w = entry.workers();
  const CallerKeep keep(w);
  if (count == 1 || threads_ == 1) {
    take_part(job);
  } else {
    job.fp = FpState::current();
    std::unique_lock<std::mutex> lock(w.mutex);
    w.jobs.push_back(&job);
    w.wake(count - 1);
    lock.unlock();
    take_part(job);
    lock.lock();
    // No worker can enter any more: every index is claimed. Take the job
    // off the queue if it is still there, then wait for those inside.
    for (auto it = w.jobs.begin(); it != w.jobs.end(); ++it) {
      if (*it == &job) {
        w.jobs.erase(it);
        break;
      }
    }
    const auto done = [&job] {
      return job.helpers.load(std::memory_order_acquire) == 0;
    };
    if (!done()) {
      // The others are finishing their last tasks: waiting for them awake
      // a while costs less than being woken.
      lock.unlock();
      const auto until = std::chrono::steady_clock::now() + kJoinSpin;
      while (!done() && std::chrono::steady_clock::now() < until) relax();
      lock.lock();
      job.finished.wait(lock, done);
    }
  }
  // A run leaves no thread of its pool half started (a fork() after it
  // finds them parked or running), whether or not they took part.
  w.await_started();
  if (job.error) std::rethrow_exception(job.error);
}

}  // namespace vornak_model
