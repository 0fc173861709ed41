// Memory fenced by PROT_NONE pages: touching a byte outside the usable range faults.
#ifndef QUENDRAL_TEST_GUARDED_H
#define QUENDRAL_TEST_GUARDED_H

#include <stddef.h>
#include <stdint.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace qtest {

inline size_t page_size() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

// `pages` usable pages between two guard pages; individual usable pages can be fenced too.
class GuardedPages {
 public:
  explicit GuardedPages(size_t pages) : pages_(pages) {
    const size_t ps = page_size();
    void* p =
        mmap(nullptr, (pages + 2) * ps, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) abort();
    base_ = static_cast<uint8_t*>(p);
    mprotect(base_, ps, PROT_NONE);
    mprotect(base_ + (pages + 1) * ps, ps, PROT_NONE);
  }
  ~GuardedPages() { munmap(base_, (pages_ + 2) * page_size()); }
  GuardedPages(const GuardedPages&) = delete;
  GuardedPages& operator=(const GuardedPages&) = delete;

  uint8_t* begin() const { return base_ + page_size(); }
  uint8_t* end() const { return begin() + pages_ * page_size(); }
  void fence_page(size_t index) { mprotect(begin() + index * page_size(), page_size(), PROT_NONE); }

 private:
  size_t pages_;
  uint8_t* base_;
};

// Rows placed flush against fenced pages: each of `rows` slots is a pair of pages whose
// page on the row's open side is fenced, so that a row placed by row() ends right before
// a PROT_NONE page (flush_end) or begins right after one, and a byte touched past it
// faults. Slots lie kSlotPages pages apart.
class FencedRows {
 public:
  static constexpr size_t kSlotPages = 2;

  FencedRows(size_t rows, bool flush_end) : pages_(kSlotPages * rows), flush_end_(flush_end) {
    for (size_t slot = 0; slot < rows; ++slot) {
      pages_.fence_page(kSlotPages * slot + (flush_end ? 1 : 0));
    }
  }

  // The first byte of a row of `bytes` bytes (at most a page) in slot `slot`.
  uint8_t* row(size_t slot, size_t bytes) const {
    uint8_t* const pair = pages_.begin() + kSlotPages * slot * page_size();
    return flush_end_ ? pair + page_size() - bytes : pair + page_size();
  }

  // The distance from one slot to the next: the stride of rows in ascending slots.
  static ptrdiff_t slot_stride() { return static_cast<ptrdiff_t>(kSlotPages * page_size()); }

 private:
  GuardedPages pages_;
  bool flush_end_;
};

}  // namespace qtest

#endif
