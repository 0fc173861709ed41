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

}  // namespace qtest

#endif
