/*
 * Works out which pages a buffer's byte ranges fall on, fences the rest of the mapping, and copies
 * or compares the contents of the open pages. The constructor turns the ranges into a sorted,
 * merged list, fixes the origin from its extent and derives the page runs. Every other method
 * walks those runs in the same ascending order, so a saved vector has no offsets of its own and
 * fits only a buffer with the same run sizes.
 */
#include "guarded_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define QTEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QTEST_ASAN 1
#endif
#endif
#if defined(QTEST_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace qtest {
namespace {

// Has to follow the failed call directly, since perror reads errno.
[[noreturn]] void fail(const char* what) {
  perror(what);
  abort();
}

// `at` moved by `offset` bytes, added or subtracted so that nothing wraps.
uintptr_t moved(uintptr_t at, int64_t offset) {
  return offset >= 0 ? at + static_cast<uintptr_t>(offset) : at - static_cast<uintptr_t>(-offset);
}

}  // namespace

size_t page_size() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

// A negative stride yields descending ranges, which the constructor sorts.
std::vector<Range> row_ranges(int64_t first, int64_t count, int64_t stride, int64_t bytes) {
  std::vector<Range> rows;
  for (int64_t r = first; r < first + count; ++r) rows.push_back({r * stride, r * stride + bytes});
  return rows;
}

GuardedBuffer::GuardedBuffer(std::vector<Range> touched, bool flush_high) {
  const uintptr_t ps = page_size();
  // Empty ranges go first, so that they can neither stretch the extent nor open a page.
  touched.erase(std::remove_if(touched.begin(), touched.end(),
                               [](const Range& r) { return r.end <= r.begin; }),
                touched.end());
  std::sort(touched.begin(), touched.end(),
            [](const Range& a, const Range& b) { return a.begin < b.begin; });
  for (const Range& r : touched) {
    // Touching ranges merge too: [0, 40) and [40, 80) become [0, 80). The max keeps the longer end
    // when a range lies inside the previous one. Afterwards the last range holds the highest end.
    if (!touched_.empty() && r.begin <= touched_.back().end) {
      touched_.back().end = std::max(touched_.back().end, r.end);
    } else {
      touched_.push_back(r);
    }
  }

  // A guard page on each side of the pages the extent needs.
  const int64_t span = touched_.empty() ? 0 : touched_.back().end - touched_.front().begin;
  // Rounded up: with 4096-byte pages, a span of 5000 needs 2.
  const uintptr_t pages = (static_cast<uintptr_t>(span) + ps - 1) / ps;
  mapping_bytes_ = (pages + 2) * ps;
  // Mapped accessible, and everything but the runs fenced afterwards: valgrind takes
  // seconds per gigabyte made accessible by mprotect, next to nothing for either mmap or
  // fencing.
  void* m = mmap(nullptr, mapping_bytes_, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (m == MAP_FAILED) fail("mmap");
  mapping_ = static_cast<uint8_t*>(m);
  const uintptr_t first_page = reinterpret_cast<uintptr_t>(mapping_) + ps;
  if (touched_.empty()) {
    // No run is recorded on this path, so save() returns an empty vector.
    origin_ = first_page;  // nothing may be touched: the pointer lands between two guards
    if (mprotect(mapping_, mapping_bytes_, PROT_NONE) != 0) fail("mprotect");
    return;
  }
  const int64_t low = touched_.front().begin, high = touched_.back().end;
  // For offsets 0 to 5000 on two 4096-byte pages, flush_high puts the origin 3192 bytes into the
  // first page, so that offset 5000 is the trailing guard's first byte. Otherwise a low of -300
  // puts the origin 300 bytes in.
  origin_ = flush_high ? moved(first_page + pages * ps, -high) : moved(first_page, -low);

  // The pages that hold touched bytes, merged into runs, made accessible.
  for (const Range& r : touched_) {
    const uintptr_t begin = moved(origin_, r.begin) / ps * ps;
    const uintptr_t end = (moved(origin_, r.end) + ps - 1) / ps * ps;
    uint8_t* b = reinterpret_cast<uint8_t*>(begin);
    // Separate ranges can share a page or lie on neighbouring ones; joining them keeps runs
    // disjoint, so save() copies no byte twice and the fencing below always has a gap between
    // runs.
    if (!runs_.empty() && runs_.back().begin + runs_.back().size >= b) {
      const size_t grown = end - reinterpret_cast<uintptr_t>(runs_.back().begin);
      runs_.back().size = std::max(runs_.back().size, grown);
    } else {
      runs_.push_back({b, end - begin});
    }
  }
  uint8_t* fence_from = mapping_;
  for (const Run& run : runs_) {
    if (mprotect(fence_from, run.begin - fence_from, PROT_NONE) != 0) fail("mprotect");
    fence_from = run.begin + run.size;
  }
  if (mprotect(fence_from, mapping_ + mapping_bytes_ - fence_from, PROT_NONE) != 0) {
    fail("mprotect");
  }
}

GuardedBuffer::~GuardedBuffer() {
  // Poison belongs to addresses, so it is lifted while the runs are still mapped.
  unpoison();
  munmap(mapping_, mapping_bytes_);
}

void GuardedBuffer::poison_untouched() const {
#if defined(QTEST_ASAN)
  // Ascending order, so that a range ending inside a granule is poisoned from there on.
  auto poison = [this](int64_t begin, int64_t end) {
    ASAN_POISON_MEMORY_REGION(origin() + begin, static_cast<size_t>(end - begin));
  };
  for (const Run& run : runs_) {
    const int64_t run_end = offset_of(run.begin) + static_cast<int64_t>(run.size);
    int64_t at = offset_of(run.begin);
    // With a run at offsets 0 to 4096 and ranges [0, 40) and [100, 140), this poisons [40, 100)
    // and [140, 4096).
    for (const Range& r : touched_) {
      if (r.end <= at) continue;
      if (r.begin >= run_end) break;
      if (r.begin > at) poison(at, r.begin);
      at = std::max(at, r.end);
    }
    if (at < run_end) poison(at, run_end);
  }
#endif
}

void GuardedBuffer::unpoison() const {
#if defined(QTEST_ASAN)
  for (const Run& run : runs_) ASAN_UNPOISON_MEMORY_REGION(run.begin, run.size);
#endif
}

// Reads the gaps between ranges as well, so under AddressSanitizer unpoison() comes first.
std::vector<uint8_t> GuardedBuffer::save() const {
  std::vector<uint8_t> saved;
  for (const Run& run : runs_) saved.insert(saved.end(), run.begin, run.begin + run.size);
  return saved;
}

void GuardedBuffer::restore(const std::vector<uint8_t>& saved) {
  size_t at = 0;
  for (const Run& run : runs_) {
    memcpy(run.begin, saved.data() + at, run.size);
    at += run.size;
  }
}

const uint8_t* GuardedBuffer::first_difference(const std::vector<uint8_t>& saved) const {
  size_t at = 0;
  for (const Run& run : runs_) {
    if (memcmp(run.begin, saved.data() + at, run.size) != 0) {
      // Needs no bound, because memcmp has already found a difference in this run.
      for (size_t k = 0;; ++k) {
        if (run.begin[k] != saved[at + k]) return run.begin + k;
      }
    }
    at += run.size;
  }
  return nullptr;
}

size_t GuardedBuffer::count_differences(const std::vector<uint8_t>& saved) const {
  size_t n = 0, at = 0;
  for (const Run& run : runs_) {
    for (size_t k = 0; k < run.size; ++k) n += run.begin[k] != saved[at + k];
    at += run.size;
  }
  return n;
}

// `p` must lie in a run: anything else, such as the null of first_difference(), aborts. After a
// first run of 4096 bytes, byte 10 of the second is saved[4106].
uint8_t GuardedBuffer::saved_byte(const std::vector<uint8_t>& saved, const uint8_t* p) const {
  size_t at = 0;
  for (const Run& run : runs_) {
    if (p >= run.begin && p < run.begin + run.size) return saved[at + (p - run.begin)];
    at += run.size;
  }
  abort();
}

}  // namespace qtest
