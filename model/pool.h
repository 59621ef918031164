// A fixed set of worker threads that run the indexed tasks of one job at a
// time each, with the calling thread taking part in its own job.
#ifndef VORNAK_MODEL_POOL_H
#define VORNAK_MODEL_POOL_H

#include <atomic>
#include <cstddef>
#include <functional>

namespace vornak_model {

// The CPUs this process may run on (its affinity mask where the system has
// one, else the hardware threads), at least 1.
unsigned available_cpus();

// Thread counts above this are refused: no machine has that many CPUs.
inline constexpr int kMaxThreads = 1 << 16;

// The threads a request of `threads` (0 .. kMaxThreads) can use: 0 asks for
// every available CPU, and no count gets more than those.
unsigned resolve_threads(int threads);

class Pool {
 public:
  // A pool of `threads` participants in all: the calling thread of run()
  // and threads - 1 workers. When the system refuses a thread, the pool
  // keeps the workers it has; results never depend on their number.
  explicit Pool(unsigned threads);
  ~Pool();
  Pool(const Pool &) = delete;
  Pool &operator=(const Pool &) = delete;

  // Participants a job can have: the workers and the calling thread.
  unsigned size() const;

  // Runs task(i) for every i in [0, count), each once, and returns when all
  // have finished. The tasks run in the calling thread's floating-point
  // environment (rounding mode, flush-to-zero), whichever thread runs them.
  // Safe to call from several threads at once and from inside a task: the
  // caller works through its own job, so a job never waits on a busy pool.
  // The first exception a task throws is rethrown here once every task has
  // finished or been skipped.
  //
  // Fork-safe: a child process of fork() has none of its parent's workers,
  // so a pool used there first starts its own, and a pool destroyed there
  // joins only those. The parent's part is left as fork copied it (its
  // locks may have been held at the fork).
  void run(size_t count, const std::function<void(size_t)> &task);

 private:
  struct Job;
  struct Workers;  // the threads of one process, and their queue
  static void take_part(Job &job);
  Workers &workers() const;  // this process's, started on first use

  unsigned threads_;
  mutable std::atomic<Workers *> workers_;
};

}  // namespace vornak_model

#endif
