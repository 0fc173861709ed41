// Memory for one buffer of a call, laid out so that touching any byte the call does not
// own is seen: the tests, the fuzz target and the soak all use it.
//
// Only the pages that hold bytes the call may touch are accessible; every other page of
// the mapping is PROT_NONE. The extent of the touched bytes (first to last) is placed
// flush against a PROT_NONE page on one side, chosen per call, since an extent is rarely
// a whole number of pages. Frames whose rows lie megabytes apart stay cheap: the pages
// between their rows are never made accessible, and the mapping reserves no memory, so a
// buffer of gigabytes costs only the pages that are written or read. Under AddressSanitizer the
// accessible bytes outside the touched ranges (gaps between rows, the slack before or after the
// extent) can be poisoned too, which reports a read of them as well; ASan can only
// poison the end of an 8-byte granule, so up to 7 bytes just before a touched range stay
// readable.
#ifndef QUENDRAL_TEST_GUARDED_BUFFER_H
#define QUENDRAL_TEST_GUARDED_BUFFER_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace qtest {

// Bytes [begin, end) counted from a buffer's origin.
struct Range {
  int64_t begin, end;
};

// The bytes of rows first to first + count - 1 of `bytes` bytes each, `stride` apart, row 0
// at the origin.
std::vector<Range> row_ranges(int64_t first, int64_t count, int64_t stride, int64_t bytes);

size_t page_size();

class GuardedBuffer {
 public:
  // `touched` may be empty (the whole mapping is then PROT_NONE), unsorted and
  // overlapping. `flush_high`: the extent ends at a page boundary, else it begins at one.
  GuardedBuffer(std::vector<Range> touched, bool flush_high);
  ~GuardedBuffer();
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  // The address of offset 0 (where the call's pointer points). Any address computed from
  // it may lie outside the mapping; only the touched ranges are sure to be inside.
  uint8_t* origin() const { return reinterpret_cast<uint8_t*>(origin_); }
  int64_t offset_of(const uint8_t* p) const {  // signed on 32 bits too, and never wrapping
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    return at >= origin_ ? static_cast<int64_t>(at - origin_) : -static_cast<int64_t>(origin_ - at);
  }

  // The accessible memory, as runs of whole pages in ascending order. Two buffers built
  // from the same ranges and side have runs of the same sizes at the same offsets.
  struct Run {
    uint8_t* begin;
    size_t size;
  };
  const std::vector<Run>& runs() const { return runs_; }

  // Under AddressSanitizer: every accessible byte outside the touched ranges becomes
  // unaddressable, until unpoison(). Elsewhere these do nothing.
  void poison_untouched() const;
  void unpoison() const;

  // Every accessible byte, run after run, and back.
  std::vector<uint8_t> save() const;
  void restore(const std::vector<uint8_t>& saved);
  // The first accessible byte that differs from `saved` (null if none), the number that
  // do, and the saved value of byte `p`.
  const uint8_t* first_difference(const std::vector<uint8_t>& saved) const;
  size_t count_differences(const std::vector<uint8_t>& saved) const;
  uint8_t saved_byte(const std::vector<uint8_t>& saved, const uint8_t* p) const;

 private:
  std::vector<Range> touched_;  // sorted and merged
  uint8_t* mapping_ = nullptr;
  size_t mapping_bytes_ = 0;
  uintptr_t origin_ = 0;
  std::vector<Run> runs_;
};

}  // namespace qtest

#endif
