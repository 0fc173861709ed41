#include "plane.h"

namespace quendral {
namespace {

// The last 1 to 31 samples of a row: the group's packed bytes go through a zero-padded
// copy, so the kernel reads only the ceil(10 n / 8) bytes of the row and writes only the
// n output samples. All source bytes are copied before any output is written, which keeps
// in-place conversion exact.
void convert_tail(convert_rows_fn kernel, const uint8_t* src, uint8_t* dst, int samples,
                  int dst_sample_bytes) {
  uint8_t in[kGroupBytes] = {};
  uint8_t out[kGroupSamples * 2];
  const int in_bytes = (samples * 10 + 7) / 8;
  for (int i = 0; i < in_bytes; ++i) in[i] = src[i];
  kernel(in, out, kGroupSamples, 1, 0, 0);
  const int out_bytes = samples * dst_sample_bytes;
  for (int i = 0; i < out_bytes; ++i) dst[i] = out[i];
}

// The addresses from the first to one past the last byte that a call touches in a buffer.
struct Span {
  uintptr_t begin, end;
};

Span touched(const uint8_t* base, int64_t offset, int64_t rows, int32_t stride, int64_t row_bytes) {
  const int64_t last = (rows - 1) * stride;
  const int64_t low = offset + (last < 0 ? last : 0);
  const int64_t high = offset + (last > 0 ? last : 0) + row_bytes;
  const uintptr_t at = reinterpret_cast<uintptr_t>(base);
  return {at + static_cast<uintptr_t>(static_cast<intptr_t>(low)),
          at + static_cast<uintptr_t>(static_cast<intptr_t>(high))};
}

// `p` moved by `bytes`, in address arithmetic: a 64-bit distance, on a 32-bit target too,
// whose true result lies in the caller's buffer.
template <typename Byte>
Byte* advance(Byte* p, int64_t bytes) {
  return reinterpret_cast<Byte*>(reinterpret_cast<uintptr_t>(p) + static_cast<uintptr_t>(bytes));
}

// Whole groups for `rows` rows, however many: the kernels count rows in an int.
void convert_group_rows(convert_rows_fn kernel, const uint8_t* src, uint8_t* dst,
                        const Geometry& g, int64_t rows) {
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
// conversion is the case.
bool writes_trail_reads(const uint8_t* src, const uint8_t* dst, const Geometry& g) {
  const uintptr_t first_src_row = reinterpret_cast<uintptr_t>(advance(src, g.src_offset));
  const uintptr_t first_dst_row = reinterpret_cast<uintptr_t>(advance(dst, g.dst_offset));
  return g.dst_sample_bytes == 1 && first_dst_row <= first_src_row &&
         g.dst_stride <= g.src_stride && g.src_stride >= g.dst_row_bytes;
}

}  // namespace

convert_rows_fn pick_kernel(const FormatKernels& kernels, const uint8_t* src, const uint8_t* dst,
                            const Geometry& g) {
  if (g.slice_rows <= 0) return kernels.in_order;
  const Span s = touched(src, g.src_offset, g.slice_rows, g.src_stride, g.src_row_bytes);
  const Span d = touched(dst, g.dst_offset, g.slice_rows, g.dst_stride, g.dst_row_bytes);
  const bool overlap = s.begin < d.end && d.begin < s.end;
  if (overlap && !writes_trail_reads(src, dst, g)) return kernels.in_order;
  const int64_t dst_stride = g.dst_stride < 0 ? -int64_t{g.dst_stride} : g.dst_stride;
  const int64_t frame_bytes = g.frame_rows * dst_stride;
  return frame_bytes > kStreamingFrameBytes ? kernels.streaming : kernels.fast;
}

void convert_plane(const FormatKernels& kernels, const uint8_t* src, uint8_t* dst,
                   const Geometry& g) {
  if (g.slice_rows <= 0) return;
  const convert_rows_fn kernel = pick_kernel(kernels, src, dst, g);
  src = advance(src, g.src_offset);
  dst = advance(dst, g.dst_offset);

  if (g.tail_width == 0) {
    // Whole groups only: the kernel walks the rows itself.
    convert_group_rows(kernel, src, dst, g, g.slice_rows);
    return;
  }

  // Row by row, so that each row's partial group is read before the next row is written.
  // The partial group goes through a buffer on the stack, which only the in-order kernel
  // suits: one group, read straight back.
  for (int64_t row = 0;;) {
    if (g.group_width > 0) kernel(src, dst, g.group_width, 1, 0, 0);
    convert_tail(kernels.in_order, advance(src, g.src_tail_offset),
                 advance(dst, g.dst_tail_offset), g.tail_width, g.dst_sample_bytes);
    if (++row == g.slice_rows) break;
    src += g.src_stride;
    dst += g.dst_stride;
  }
}

}  // namespace quendral
