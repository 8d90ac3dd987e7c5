// builder/jobs.h: how many jobs a run may have (-j), and work shared among
// threads. The threads take the next piece of work as they get free; the
// calling thread waits and reports progress meanwhile.
#ifndef MOLK_BUILDER_JOBS_H_
#define MOLK_BUILDER_JOBS_H_

#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace molkdb {

// The number of CPUs this process may run on, as sched_getaffinity says;
// 1 when it cannot be told.
unsigned jobs_default();

// Calls work(i, t) for every i below `count` on up to `threads` threads of
// its own (at least one), numbered t from 0, each taking the next i when it
// is free. Meanwhile the calling thread calls `tick` every tenth of a second
// or so, and once at the end. `work` must leave its results where no other
// i writes; what a thread keeps for itself may live under t.
void run_shared(unsigned threads, size_t count,
                const std::function<void(size_t, unsigned)>& work,
                const std::function<void()>& tick);

// Works through a tree of items whose shape is found on the way: work(item,
// t, more) handles one item on thread t (numbered from 0, up to `threads`
// of them) and appends the items found under it to `more`. Once a call
// returns false no more items are handed out. False when one did.
bool run_tree(unsigned threads, std::vector<std::string> roots,
              const std::function<bool(const std::string&, unsigned,
                                       std::vector<std::string>*)>& work);

// Work on a thread of its own beside the calling one, from construction to
// wait() (which the destructor calls if need be).
class side_job {
 public:
  explicit side_job(std::function<void()> work);
  ~side_job();
  side_job(const side_job&) = delete;
  side_job& operator=(const side_job&) = delete;
  void wait();

 private:
  std::thread thread_;
};

}  // namespace molkdb

#endif  // MOLK_BUILDER_JOBS_H_
