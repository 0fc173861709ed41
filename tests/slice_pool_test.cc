// The slice pool of the quendral program and the GStreamer element: every slice of every
// job runs once, all at the same time, and run() gives the caller back neither control nor
// an exception while a slice is still running. The tsan preset runs it under
// ThreadSanitizer, and AddressSanitizer sees a slice that outlives the job it runs.
#include "slice_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What a slice throws: its own number, to see whose exception came out.
struct SliceFailure {
  int slice;
};

// Runs one job on `pool` and records the slices it was given; every slice waits for all the
// others to arrive before it returns, so slices run one after another never all arrive.
std::multiset<std::pair<int, int>> slices_of_one_job(SlicePool& pool, bool* together) {
  std::mutex mutex;
  std::condition_variable arrived;
  std::multiset<std::pair<int, int>> seen;
  *together = true;
  pool.run([&](int slice, int slices) {
    std::unique_lock<std::mutex> lock(mutex);
    seen.insert({slice, slices});
    arrived.notify_all();
    if (!arrived.wait_for(lock, 10s, [&] { return seen.size() == size_t(pool.slices()); }))
      *together = false;
  });
  std::lock_guard<std::mutex> lock(mutex);
  return seen;
}

TEST(SlicePool, RunsEverySliceOnceAllAtTheSameTime) {
  for (const int slices : {1, 2, 3, 4, 8}) {
    SlicePool pool(slices);
    EXPECT_EQ(pool.slices(), slices);
    std::multiset<std::pair<int, int>> expected;
    for (int slice = 0; slice < slices; slice++) expected.insert({slice, slices});
    for (int job = 0; job < 200; job++) {
      bool together;
      ASSERT_EQ(slices_of_one_job(pool, &together), expected) << slices << " slices, job " << job;
      ASSERT_TRUE(together) << slices << " slices, job " << job;
    }
  }
}

// Whichever slices throw, run() throws the lowest one's exception, and only once every
// other slice has finished: slow ones sleep first, so a run() that did not wait for them
// would come back while they still run the job (which then refers to a std::function that
// is gone). The pool then runs the next job as usual.
TEST(SlicePool, AnExceptionOfAnySliceComesOutOfRunAfterEverySliceHasFinished) {
  const struct {
    int slices;
    std::set<int> throwing, slow;
  } cases[] = {
      {1, {0}, {}},
      {2, {0}, {1}},  // the caller's slice, while the other still works
      {4, {0}, {1, 2, 3}},
      {2, {1}, {1}},  // a thread's slice, long after the caller's returned
      {4, {2}, {0, 1, 3}},
      {4, {3, 1}, {1}},  // two threads' slices, the lower one last
      {4, {2, 0}, {0}},  // the caller's slice, later than a thread's
      {8, {1, 2, 3, 4, 5, 6, 7}, {}},
  };
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.slices) + " slices, " +
                             std::to_string(c.throwing.size()) + " throwing, the first " +
                             std::to_string(*c.throwing.begin());
    SlicePool pool(c.slices);
    std::atomic<int> finished{0};
    try {
      pool.run([&](int slice, int) {
        if (c.slow.count(slice)) std::this_thread::sleep_for(20ms);
        if (c.throwing.count(slice)) throw SliceFailure{slice};
        finished++;
      });
      ADD_FAILURE() << what << ": run() returned";
    } catch (const SliceFailure& failure) {
      EXPECT_EQ(failure.slice, *c.throwing.begin()) << what;
      EXPECT_EQ(finished.load(), c.slices - int(c.throwing.size()))
          << what << ": run() threw while slices were still running";
    }
    bool together;
    EXPECT_EQ(slices_of_one_job(pool, &together).size(), size_t(c.slices)) << what << ", after";
    EXPECT_TRUE(together) << what << ", after";
  }
}

}  // namespace
