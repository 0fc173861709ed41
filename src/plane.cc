#include "plane.h"

#include <string.h>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "quendralxxx.h"

namespace quendral {
namespace {

// The last 1 to 31 samples of a row, through zero-padded copies of their group: the
// kernel reads only their ceil(10 n / 8) packed bytes, and only their output bytes are
// written. All the source bytes are copied before any output is written, which keeps
// in-place conversion exact.
void convert_tail(convert_rows_fn kernel, const uint8_t* src, uint8_t* dst, int samples,
                  int dst_sample_bytes) {
  uint8_t in[kGroupBytes] = {};
  uint8_t out[kGroupSamples * 2];
  memcpy(in, src, static_cast<size_t>(samples * 10 + 7) / 8);
  kernel(in, out, kGroupSamples, 1, 0, 0);
  memcpy(dst, out, static_cast<size_t>(samples * dst_sample_bytes));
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

}  // namespace

Route choose_route(const KernelSet& set, const uint8_t* src, const uint8_t* dst,
                   const Geometry& g) {
  const bool sixteen_bit = g.dst_sample_bytes == 2;
  const convert_rows_fn group_by_group = sixteen_bit ? convert10to16_c : convert10to8_c;
  if (g.slice_rows <= 0) return {group_by_group, group_by_group, false};
  // dst - src as a signed number, without unsigned wraparound (the header's own helper).
  const int64_t dst_from_src = quendralxxx_detail_distance(src, dst);
  const Span s = touched(g.src_offset, g.slice_rows, g.src_stride, g.src_row_bytes);
  const Span d = touched(dst_from_src + g.dst_offset, g.slice_rows, g.dst_stride, g.dst_row_bytes);
  const bool overlap = s.begin < d.end && d.begin < s.end;
  if (overlap && !writes_trail_reads(dst_from_src, g)) {
    return {group_by_group, group_by_group, false};
  }
  const convert_rows_fn kernel = sixteen_bit ? set.to16 : set.to8;
  const convert_rows_fn streaming = sixteen_bit ? set.to16_streaming : set.to8_streaming;
  if (g.streaming && streaming != nullptr) return {streaming, kernel, true};
  return {kernel, kernel, false};
}

void convert_plane(const KernelSet& set, const uint8_t* src, uint8_t* dst, const Geometry& g) {
  if (g.slice_rows <= 0) return;
  const Route route = choose_route(set, src, dst, g);
  src = advance(src, g.src_offset);
  dst = advance(dst, g.dst_offset);

  if (g.tail_width == 0) {
    // Whole groups only: the kernel walks the rows itself.
    convert_group_rows(route.kernel, src, dst, g, g.slice_rows);
  } else {
    // Row by row, so that each row's partial group is read before the next row is written.
    for (int64_t row = 0;;) {
      if (g.group_width > 0) route.kernel(src, dst, g.group_width, 1, 0, 0);
      convert_tail(route.tail_kernel, advance(src, g.src_tail_offset),
                   advance(dst, g.dst_tail_offset), g.tail_width, g.dst_sample_bytes);
      if (++row == g.slice_rows) break;
      src += g.src_stride;
      dst += g.dst_stride;
    }
  }
  if (route.streaming) {
    // Non-temporal stores are weakly ordered: fenced, the frame is visible to other
    // threads when the call returns, as after ordinary stores.
#if defined(__x86_64__)
    _mm_sfence();
#endif
  }
}

}  // namespace quendral
