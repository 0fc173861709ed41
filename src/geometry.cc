#include "geometry.h"

#include "quendralxxx.h"
#include "stores.h"

namespace quendral {
namespace {

// The bytes from the first to one past the last that a call touches in a buffer, counted
// from the buffer's pointer.
struct Span {
  int64_t begin, end;
};

Span touched(int64_t offset, int64_t rows, int32_t stride, int64_t row_bytes) {
  const int64_t last = (rows - 1) * stride;
  return {offset + (last < 0 ? last : 0), offset + (last > 0 ? last : 0) + row_bytes};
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

int64_t frame_row_count(int32_t height) {
  return int64_t{height} + height / 2;  // the division truncates toward zero, as 1.5 x does
}

Geometry compute_geometry(int32_t width, int32_t height, int32_t src_stride, int32_t dst_stride,
                          int32_t part, int32_t dst_bytes_per_sample) {
  Geometry g;
  g.width = width;
  g.src_stride = src_stride;
  g.dst_stride = dst_stride;
  g.dst_sample_bytes = dst_bytes_per_sample;
  g.frame_rows = frame_row_count(height);

  int64_t slices = 1, index = 0;
  if (part >= QUENDRAL_PART_FIRST_HALF && part <= QUENDRAL_PART_SECOND_HALF) {
    slices = 2;
    index = part - QUENDRAL_PART_FIRST_HALF;
  } else if (part >= QUENDRAL_PART_FIRST_QUARTER && part <= QUENDRAL_PART_FOURTH_QUARTER) {
    slices = 4;
    index = part - QUENDRAL_PART_FIRST_QUARTER;
  }
  const int64_t first = index * g.frame_rows / slices;
  const int64_t end = (index + 1) * g.frame_rows / slices;
  g.slice_rows = end - first;
  g.src_offset = first * src_stride;
  g.dst_offset = first * dst_stride;
  g.src_row_bytes = (int64_t{width} * 10 + 7) / 8;
  g.dst_row_bytes = int64_t{width} * dst_bytes_per_sample;
  const DestinationPlane frame = {g.frame_rows, g.dst_row_bytes, dst_stride};
  g.streaming = streaming_pays(&frame, 1, g.frame_rows * g.src_row_bytes);
  return g;
}

Route choose_route(const KernelSet& set, const uint8_t* src, const uint8_t* dst,
                   const Geometry& g) {
  const Route group_by_group = {&portable_kernels(), Stores::kOrdinary};
  if (g.slice_rows <= 0) return group_by_group;
  const int64_t dst_from_src = distance(src, dst);
  const Span s = touched(g.src_offset, g.slice_rows, g.src_stride, g.src_row_bytes);
  const Span d = touched(dst_from_src + g.dst_offset, g.slice_rows, g.dst_stride, g.dst_row_bytes);
  const bool overlap = s.begin < d.end && d.begin < s.end;
  if (overlap && !writes_trail_reads(dst_from_src, g)) return group_by_group;
  // Streaming stores over source lines just read in the caches lose (in place, 0.77x of
  // ordinary stores at 4K): a frame whose output meets its source does not stream, judged
  // on the whole frame so that every slice of it is stored alike.
  const Span frame_src = touched(0, g.frame_rows, g.src_stride, g.src_row_bytes);
  const Span frame_dst = touched(dst_from_src, g.frame_rows, g.dst_stride, g.dst_row_bytes);
  const bool frame_overlap = frame_src.begin < frame_dst.end && frame_dst.begin < frame_src.end;
  return {&set, g.streaming && !frame_overlap ? Stores::kStreaming : Stores::kOrdinary};
}

PlaneJob plane_job(const uint8_t* src, uint8_t* dst, const Geometry& g) {
  PlaneJob job;
  job.op = g.dst_sample_bytes == 2 ? RowOp::k10to16 : RowOp::k10to8;
  job.samples = g.width;
  job.rows = g.slice_rows;
  job.src[0] = advance(src, g.src_offset);
  job.src[1] = nullptr;
  job.src_stride[0] = g.src_stride;
  job.src_stride[1] = 0;
  job.dst[0] = advance(dst, g.dst_offset);
  job.dst[1] = nullptr;
  job.dst_stride[0] = g.dst_stride;
  job.dst_stride[1] = 0;
  return job;
}

}  // namespace quendral
