#include "plane.h"

namespace quendral {
namespace {

// The last 1 to 31 samples of a row: the group's packed bytes go through a zero-padded
// copy, so the kernel reads only the ceil(10 n / 8) bytes of the row and writes only the
// n output samples. All source bytes are copied before any output is written, which keeps
// in-place conversion exact.
void convert_tail(convert_rows_fn kernel, const uint8_t* src, uint8_t* dst, int samples,
                  int dst_bytes_per_sample) {
  uint8_t in[kGroupBytes] = {};
  uint8_t out[kGroupSamples * 2];
  const int in_bytes = (samples * 10 + 7) / 8;
  for (int i = 0; i < in_bytes; ++i) in[i] = src[i];
  kernel(in, out, kGroupSamples, 1, 0, 0);
  const int out_bytes = samples * dst_bytes_per_sample;
  for (int i = 0; i < out_bytes; ++i) dst[i] = out[i];
}

}  // namespace

void convert_plane(convert_rows_fn kernel, const uint8_t* src, uint8_t* dst, const Geometry& g,
                   int32_t src_stride, int32_t dst_stride, int dst_bytes_per_sample) {
  if (g.slice_rows <= 0) return;
  src += static_cast<ptrdiff_t>(g.src_offset);
  dst += static_cast<ptrdiff_t>(g.dst_offset);

  if (g.tail_width == 0) {
    // Whole groups only: the kernel walks every row itself.
    kernel(src, dst, g.group_width, g.slice_rows, static_cast<ptrdiff_t>(g.src_skip),
           static_cast<ptrdiff_t>(g.dst_skip));
    return;
  }

  const ptrdiff_t tail_src = (g.group_width / kGroupSamples) * kGroupBytes;
  const ptrdiff_t tail_dst = static_cast<ptrdiff_t>(g.group_width) * dst_bytes_per_sample;
  for (int32_t row = 0;;) {
    if (g.group_width > 0) kernel(src, dst, g.group_width, 1, 0, 0);
    convert_tail(kernel, src + tail_src, dst + tail_dst, g.tail_width, dst_bytes_per_sample);
    if (++row == g.slice_rows) break;
    src += src_stride;
    dst += dst_stride;
  }
}

}  // namespace quendral
