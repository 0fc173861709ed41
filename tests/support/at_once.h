// Runs jobs each on a thread of its own, all released at the same moment: the tests of
// calls from several threads at once.
#ifndef QUENDRAL_TEST_AT_ONCE_H
#define QUENDRAL_TEST_AT_ONCE_H

#include <atomic>
#include <thread>
#include <vector>

namespace qtest {

template <typename Job>
void run_at_once(const std::vector<Job>& jobs) {
  std::atomic<int> waiting{static_cast<int>(jobs.size())};
  std::vector<std::thread> threads;
  for (const Job& job : jobs) {
    threads.emplace_back([&waiting, &job] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      job();
    });
  }
  for (std::thread& t : threads) t.join();
}

}  // namespace qtest

#endif
