#include "plane.h"

#include <string.h>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace quendral {
namespace {

// The first `samples` (1 to 31) samples of the group at `src` converted by `kernel`
// through a zero-padded copy, so that only their ceil(10 n / 8) packed bytes are read:
// the whole group's output goes to `out`, which has room for it. All the source bytes are
// copied before any output is written, which keeps in-place conversion exact.
void convert_padded_group(convert_rows_fn kernel, const uint8_t* src, int samples, uint8_t* out) {
  uint8_t in[kGroupBytes] = {};
  memcpy(in, src, static_cast<size_t>(samples * 10 + 7) / 8);
  kernel(in, out, kGroupSamples, 1, 0, 0);
}

// The last 1 to 31 samples of a row: only their output bytes are written.
void convert_tail(convert_rows_fn kernel, const uint8_t* src, uint8_t* dst, int samples,
                  int dst_sample_bytes) {
  uint8_t out[kGroupSamples * 2];
  convert_padded_group(kernel, src, samples, out);
  memcpy(dst, out, static_cast<size_t>(samples * dst_sample_bytes));
}

// `to` - `from` as a signed number of bytes, without unsigned wraparound: both point into
// the caller's buffers.
int64_t distance(const void* from, const void* to) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(from), b = reinterpret_cast<uintptr_t>(to);
  return b >= a ? static_cast<int64_t>(b - a) : -static_cast<int64_t>(a - b);
}

// `p` moved by `bytes`, in address arithmetic: a 64-bit distance, on a 32-bit target too,
// whose true result lies in the caller's buffer, added or subtracted so that nothing wraps.
template <typename Byte>
Byte* advance(Byte* p, int64_t bytes) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(p);
  return reinterpret_cast<Byte*>(bytes >= 0 ? at + static_cast<uintptr_t>(bytes)
                                            : at - static_cast<uintptr_t>(-bytes));
}

// The bytes from the first to one past the last that a call touches in a buffer, counted
// from the buffer's pointer.
struct Span {
  int64_t begin, end;
};

Span touched(int64_t offset, int64_t rows, int32_t stride, int64_t row_bytes) {
  const int64_t last = (rows - 1) * stride;
  return {offset + (last < 0 ? last : 0), offset + (last > 0 ? last : 0) + row_bytes};
}

// Whole groups for `rows` rows, however many: the kernels count rows in an int.
void convert_group_rows(convert_rows_fn kernel, const uint8_t* src, uint8_t* dst, const Geometry& g,
                        int64_t rows) {
  constexpr int64_t kMaxRowsPerKernelCall = INT32_MAX;
  for (;;) {
    const int64_t now = rows < kMaxRowsPerKernelCall ? rows : kMaxRowsPerKernelCall;
    kernel(src, dst, g.group_width, static_cast<int>(now), static_cast<ptrdiff_t>(g.src_skip),
           static_cast<ptrdiff_t>(g.dst_skip));
    rows -= now;
    if (rows == 0) return;
    src = advance(src, now * g.src_stride);
    dst = advance(dst, now * g.dst_stride);
  }
}

// Whether the call's writes stay behind its reads: no output byte lands on a source byte
// that a later group reads. Then a kernel that reads ahead of its writes gives what the
// in-order walk gives, however the buffers overlap. So it is for 8-bit output (32 bytes
// from each 40) whose first row begins at or below its source's, in rows that advance no
// faster than the source rows (dst_stride <= src_stride) and source rows at least an
// output row apart (src_stride >= width): each group's output then ends before the next
// group's source begins, and each row's output before the next row's source. In-place
// conversion is the case. `dst_from_src` is dst - src.
bool writes_trail_reads(int64_t dst_from_src, const Geometry& g) {
  return g.dst_sample_bytes == 1 && dst_from_src + g.dst_offset <= g.src_offset &&
         g.dst_stride <= g.src_stride && g.src_stride >= g.dst_row_bytes;
}

// --- Streaming ---------------------------------------------------------------------------
//
// A streamed row's output goes through a bounce buffer small enough to stay in the first
// level cache: the kernel converts up to kBounceBytes of output at a time into it, on a
// 64-byte line, and the whole 64-byte lines of the destination are streamed from it with
// unaligned loads, whatever the destination's alignment. The partial lines at the row's
// two ends, which it shares with bytes the call must not touch, are stored as usual. The
// bytes after the last whole line move to just before where the next groups' output
// begins.
constexpr size_t kLineBytes = 64;
// Output converted at a time: small enough that the reads of the source and the streamed
// writes interleave (2048 bytes converted faster than 1024, 4096 or 8192 here).
constexpr size_t kBounceBytes = 2048;

// Copies `bytes` (0 to 63) bytes: a few moves, overlapping inside the range, rather than a
// call of memcpy for each end of each row.
void copy_short(uint8_t* to, const uint8_t* from, size_t bytes) {
  for (size_t size = 32; size >= 1; size /= 2) {
    if (bytes >= size) {
      memcpy(to, from, size);
      memcpy(to + bytes - size, from + bytes - size, size);
      return;
    }
  }
}

// A run of output bytes, one row or rows that follow one another without a gap.
class StreamedRun {
 public:
  explicit StreamedRun(stream_lines_fn stream_lines) : stream_lines_(stream_lines) {}

  // A new run from `dst` to `last` (its last byte). The lines of both ends, which are
  // stored through the caches, are fetched now: stores that miss would hold up the
  // streamed ones after them.
  void start(uint8_t* dst, const uint8_t* last) {
    __builtin_prefetch(dst, 1);
    __builtin_prefetch(last, 1);
    dst_ = dst;
    head_ = (kLineBytes - reinterpret_cast<uintptr_t>(dst) % kLineBytes) % kLineBytes;
    begin_ = end_ = kLineBytes;
    stored_ = 0;
  }

  // Where the next output goes, with room for kBounceBytes.
  uint8_t* next() { return bounce_ + end_; }

  // `bytes` more output bytes are at next(): the destination's whole lines among them
  // go out, and the bytes left move to just before the line after the first.
  void add(size_t bytes) {
    end_ += bytes;
    if (head_ > 0 && end_ - begin_ >= head_) {  // the run begins inside a line
      store(head_);
      head_ = 0;
    }
    if (head_ == 0) {
      const size_t lines = (end_ - begin_) / kLineBytes;
      stream_lines_(dst_ + stored_, bounce_ + begin_, lines);
      begin_ += lines * kLineBytes;
      stored_ += lines * kLineBytes;
    }
    const size_t left = end_ - begin_;  // less than a line
    if (begin_ >= kLineBytes) {
      copy_short(bounce_ + kLineBytes - left, bounce_ + begin_, left);
    } else {  // nothing went out: the bytes may overlap their new place
      memmove(bounce_ + kLineBytes - left, bounce_ + begin_, left);
    }
    begin_ = kLineBytes - left;
    end_ = kLineBytes;
  }

  // The rest of the run, less than a line.
  void finish() { store(end_ - begin_); }

 private:
  void store(size_t bytes) {
    copy_short(dst_ + stored_, bounce_ + begin_, bytes);
    begin_ += bytes;
    stored_ += bytes;
  }

  const stream_lines_fn stream_lines_;
  uint8_t* dst_;
  size_t head_;  // bytes before the run's first whole line, until they are stored
  // The buffer's bytes [begin_, end_) are the run's bytes from stored_ on. Output is
  // converted to the line after the first, with the bytes that precede it just before.
  size_t begin_, end_, stored_;
  // Room for a line of bytes carried over and kBounceBytes of output after them, and a
  // line more that stream_lines may read (not write) past the bytes it streams.
  alignas(kLineBytes) uint8_t bounce_[kLineBytes + kBounceBytes + kLineBytes];
};

// One row's output into `run`.
void stream_row(const Route& route, const uint8_t* src, const Geometry& g, StreamedRun* run) {
  const int group_bytes = kGroupSamples * g.dst_sample_bytes;
  const int max_groups = static_cast<int>(kBounceBytes) / group_bytes;
  for (int64_t groups = g.group_width / kGroupSamples; groups > 0;) {
    const int now = groups < max_groups ? static_cast<int>(groups) : max_groups;
    route.kernel(src, run->next(), now * kGroupSamples, 1, 0, 0);
    src += now * kGroupBytes;
    run->add(static_cast<size_t>(now) * group_bytes);
    groups -= now;
  }
  if (g.tail_width > 0) {
    convert_padded_group(route.kernel, src, g.tail_width, run->next());
    run->add(static_cast<size_t>(g.tail_width) * g.dst_sample_bytes);
  }
}

// Rows whose output follows one another without a gap (a destination stride of the row's
// bytes) are one run, with partial lines only at its two ends; other rows a run each.
void stream_rows(const Route& route, const uint8_t* src, uint8_t* dst, const Geometry& g) {
  const bool one_run = g.dst_stride == g.dst_row_bytes;
  StreamedRun run(route.stream_lines);
  run.start(dst, dst + (one_run ? g.slice_rows : 1) * g.dst_row_bytes - 1);
  for (int64_t row = 0;;) {
    stream_row(route, src, g, &run);
    if (++row == g.slice_rows) break;
    src += g.src_stride;
    dst += g.dst_stride;
    if (!one_run) {
      run.finish();
      run.start(dst, dst + g.dst_row_bytes - 1);
    }
  }
  run.finish();
  // Non-temporal stores are weakly ordered: fenced, the frame is visible to other threads
  // when the call returns, as after ordinary stores.
#if defined(__x86_64__)
  _mm_sfence();
#endif
}

}  // namespace

Route choose_route(const KernelSet& set, const uint8_t* src, const uint8_t* dst,
                   const Geometry& g) {
  const convert_rows_fn kernel = g.dst_sample_bytes == 2 ? set.to16 : set.to8;
  const convert_rows_fn in_order = g.dst_sample_bytes == 2 ? convert10to16_c : convert10to8_c;
  if (g.slice_rows <= 0) return {in_order, nullptr};
  const int64_t dst_from_src = distance(src, dst);
  const Span s = touched(g.src_offset, g.slice_rows, g.src_stride, g.src_row_bytes);
  const Span d = touched(dst_from_src + g.dst_offset, g.slice_rows, g.dst_stride, g.dst_row_bytes);
  const bool overlap = s.begin < d.end && d.begin < s.end;
  if (overlap && !writes_trail_reads(dst_from_src, g)) return {in_order, nullptr};
  return {kernel, g.streaming ? set.stream_lines : nullptr};
}

void convert_plane(const KernelSet& set, const uint8_t* src, uint8_t* dst, const Geometry& g) {
  if (g.slice_rows <= 0) return;
  const Route route = choose_route(set, src, dst, g);
  src = advance(src, g.src_offset);
  dst = advance(dst, g.dst_offset);

  if (route.stream_lines != nullptr) {
    stream_rows(route, src, dst, g);
  } else if (g.tail_width == 0) {
    // Whole groups only: the kernel walks the rows itself.
    convert_group_rows(route.kernel, src, dst, g, g.slice_rows);
  } else {
    // Row by row, so that each row's partial group is read before the next row is written.
    for (int64_t row = 0;;) {
      if (g.group_width > 0) route.kernel(src, dst, g.group_width, 1, 0, 0);
      convert_tail(route.kernel, advance(src, g.src_tail_offset), advance(dst, g.dst_tail_offset),
                   g.tail_width, g.dst_sample_bytes);
      if (++row == g.slice_rows) break;
      src += g.src_stride;
      dst += g.dst_stride;
    }
  }
}

}  // namespace quendral
