// builder/jobs.cc: the CPU count and the worker threads.
#include "builder/jobs.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace molkdb {

namespace {
constexpr auto TICK_INTERVAL = std::chrono::milliseconds(100);
}  // namespace

unsigned jobs_default() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The call also fails when the kernel's CPU mask is larger than this fixed-size set; the run
  // then gets one job.
  if (sched_getaffinity(0, sizeof set, &set) != 0) {
    return 1;
  }
  int n = CPU_COUNT(&set);
  return n > 0 ? static_cast<unsigned>(n) : 1;
}

void run_shared(unsigned threads, size_t count,
                const std::function<void(size_t, unsigned)>& work,
                const std::function<void()>& tick) {
  std::atomic<size_t> next{0};
  std::mutex m;
  std::condition_variable finished;
  // There are never more threads than pieces. With a count of 0 none starts, the wait ends at once
  // and only the last tick runs.
  const unsigned started =
      static_cast<unsigned>(std::min<size_t>(threads < 1 ? 1 : threads, count));
  unsigned running = started;  // under m
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < started; ++t) {
    pool.emplace_back([&, t] {
      // fetch_add hands each index to one thread only; every thread ends on an index at or past
      // `count`.
      for (size_t i; (i = next.fetch_add(1)) < count;) {
        work(i, t);
      }
      std::lock_guard<std::mutex> lock(m);
      --running;
      finished.notify_one();
    });
  }
  {
    std::unique_lock<std::mutex> lock(m);
    while (running > 0) {
      // False means that the interval passed with threads still running. The lock is released
      // around the tick so that a finishing thread need not wait for it.
      if (!finished.wait_for(lock, TICK_INTERVAL,
                             [&] { return running == 0; })) {
        lock.unlock();
        tick();
        lock.lock();
      }
    }
  }
  for (std::thread& t : pool) {
    // A thread counts itself out while it still holds `m`, so `m` and `finished` must outlive it;
    // the join makes sure of that.
    t.join();
  }
  tick();
}

bool run_tree(unsigned threads, std::vector<std::string> roots,
              const std::function<bool(const std::string&, unsigned,
                                       std::vector<std::string>*)>& work) {
  std::mutex m;
  std::condition_variable more_or_done;
  std::vector<std::string> todo = std::move(roots);  // under m
  size_t busy = 0;                                   // under m
  bool ok = true;                                    // under m
  auto serve = [&](unsigned t) {
    std::vector<std::string> found;
    std::unique_lock<std::mutex> lock(m);
    for (;;) {
      // An empty list is not the end while some thread is busy, as it may still add items.
      more_or_done.wait(lock,
                        [&] { return !todo.empty() || busy == 0 || !ok; });
      if (todo.empty() || !ok) {
        more_or_done.notify_all();
        return;
      }
      std::string item = std::move(todo.back());
      todo.pop_back();
      ++busy;
      lock.unlock();
      found.clear();
      bool done = work(item, t, &found);
      lock.lock();
      // Lowering `busy` and adding the found items happen under one lock. Otherwise another thread
      // could see an empty list with nobody busy and leave too early.
      --busy;
      ok = ok && done;
      for (std::string& f : found) {
        todo.push_back(std::move(f));
      }
      more_or_done.notify_all();
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) {
    pool.emplace_back(serve, t);
  }
  // The calling thread is worker 0, so with `threads` at 0 or 1 the whole tree is handled here.
  serve(0);
  for (std::thread& th : pool) {
    th.join();
  }
  return ok;
}

side_job::side_job(std::function<void()> work) : thread_(std::move(work)) {}

side_job::~side_job() { wait(); }

void side_job::wait() {
  // After a join the thread is no longer joinable, so a second wait(), or the destructor after
  // one, does nothing. Destroying a joinable std::thread would end the program.
  if (thread_.joinable()) {
    thread_.join();
  }
}

}  // namespace molkdb
