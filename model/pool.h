// Worker threads that run the indexed tasks of a job, the calling thread
// taking part in its own job. The process keeps one set of workers parked
// between calls and lends it to one pool at a time.
#ifndef VORNAK_MODEL_POOL_H
#define VORNAK_MODEL_POOL_H

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace vornak_model {

// The CPUs this process may run on (its affinity mask where the system has
// one, else the hardware threads), at least 1.
unsigned available_cpus();

// Thread counts above this are refused: no machine has that many CPUs.
inline constexpr int kMaxThreads = 1 << 16;

// The threads a request of `threads` (0 .. kMaxThreads) can use: 0 asks for
// every available CPU, and no count gets more than those.
unsigned resolve_threads(int threads);

struct Workers;  // threads and their queue (pool.cpp)

// What a thread keeps for the tasks it runs after the current one, in this
// run or a later one (the kept workers' as long as they live).
struct Keep {
  virtual ~Keep() = default;
};

// The storage kept for the thread this task runs on (empty until a task
// leaves something there): a worker's own, or for the caller of run() the
// one its workers keep for their caller, while no other caller has that;
// else null.
std::unique_ptr<Keep> *thread_keep();

class Pool {
 public:
  // A pool of `threads` participants in all: the calling thread of run()
  // and at most threads - 1 workers. No thread starts here.
  explicit Pool(unsigned threads);
  ~Pool();
  Pool(const Pool &) = delete;
  Pool &operator=(const Pool &) = delete;

  // Participants a job can have: the workers and the calling thread.
  unsigned size() const { return threads_; }

  // Runs task(i) for every i in [0, count), each once, and returns when all
  // have finished. The tasks run in the calling thread's floating-point
  // environment (rounding mode, flush-to-zero), whichever thread runs them.
  // Safe to call from several threads at once and from inside a task: the
  // caller works through its own job, so a job never waits on a busy pool.
  // The first exception a task throws is rethrown here once every task has
  // finished or been skipped.
  //
  // The workers: from the first run() until the last one running on this
  // pool returns, the process's kept workers (started as needed, and parked
  // again afterwards), else, while another pool has those, threads of this
  // pool's own, started once and joined when it is destroyed. Results never
  // depend on which, nor on how many threads the system grants.
  //
  // Fork-safe: a child process of fork() has none of its parent's workers;
  // it starts its own on first use, and a pool destroyed there joins only
  // those. The parent's part is left as fork copied it (its locks may have
  // been held at the fork).
  void run(size_t count, const std::function<void(size_t)> &task);

 private:
  class Entry;  // one run() on this pool, holding its workers

  const unsigned threads_;
  std::mutex mutex_;
  unsigned runs_ = 0;             // run() calls inside, under mutex_
  Workers *workers_ = nullptr;    // theirs, while runs_ > 0
  bool kept_ = false;             // workers_ are the process's kept ones
  std::unique_ptr<Workers> own_;  // started when the kept ones were lent
};

}  // namespace vornak_model

#endif
