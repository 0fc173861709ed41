#include "plane.h"

#include <string.h>

namespace quendral {
namespace {

// The widest row a kernel takes in one call (its width is an int): whole groups.
constexpr int64_t kMaxKernelSamples = INT32_MAX / kGroupSamples * kGroupSamples;

// An operation's kernels in a set, and the bytes of one group on each side (for a split,
// of each of its two rows).
struct OpKernels {
  convert_rows_fn rows;   // a rows kernel, or
  split_row_fn split;     // a split kernel
  int dst_group_bytes;
};

OpKernels op_kernels(const Kernels& k, RowOp op) {
  switch (op) {
    case RowOp::k10to16:
      return {k.to16, nullptr, 64};
    case RowOp::k10to16lsb:
      return {k.to16lsb, nullptr, 64};
    case RowOp::k10to8:
      return {k.to8, nullptr, 32};
    case RowOp::k10to16lsbSplit:
      return {nullptr, k.to16lsb_split, 32};
    case RowOp::k10to8Split:
      break;
  }
  return {nullptr, k.to8_split, 16};
}

// The kernel that converts whole groups: the streaming one where asked for and the set
// has it, else the ordinary one.
OpKernels whole_group_kernels(const KernelSet& set, Stores stores, RowOp op, bool* streamed) {
  if (stores == Stores::kStreaming && set.streaming != nullptr) {
    const OpKernels streaming = op_kernels(*set.streaming, op);
    if (streaming.rows != nullptr || streaming.split != nullptr) {
      *streamed = true;
      return streaming;
    }
  }
  return op_kernels(set.kernels, op);
}

// The last 1 to 31 samples of a row, through zero-padded copies of their group: only
// their ceil(10 n / 8) packed bytes are read and only their output bytes written. All the
// source bytes are copied before any output is written.
void convert_tail(const OpKernels& k, const uint8_t* src, uint8_t* const dst[2], int samples) {
  uint8_t in[kGroupBytes] = {};
  uint8_t out[2][64];
  memcpy(in, src, static_cast<size_t>(samples * 10 + 7) / 8);
  if (k.rows != nullptr) {
    k.rows(in, out[0], kGroupSamples, 1, 0, 0);
    memcpy(dst[0], out[0], static_cast<size_t>(samples * k.dst_group_bytes / kGroupSamples));
    return;
  }
  // A chroma row has an even number of samples, U and V: half of them to each row.
  k.split(in, out[0], out[1], kGroupSamples);
  const size_t bytes = static_cast<size_t>(samples / 2 * k.dst_group_bytes / (kGroupSamples / 2));
  memcpy(dst[0], out[0], bytes);
  memcpy(dst[1], out[1], bytes);
}

// One row: its whole groups (in pieces of at most kMaxKernelSamples), then its partial one.
void convert_row(const OpKernels& whole, const OpKernels& tail, const uint8_t* src,
                 uint8_t* const dst[2], int64_t samples) {
  const int64_t group_samples = samples - samples % kGroupSamples;
  for (int64_t done = 0; done < group_samples;) {
    const int64_t now = group_samples - done < kMaxKernelSamples ? group_samples - done
                                                                 : kMaxKernelSamples;
    const int64_t groups = done / kGroupSamples;
    const uint8_t* from = advance(src, groups * kGroupBytes);
    uint8_t* to = advance(dst[0], groups * whole.dst_group_bytes);
    if (whole.rows != nullptr) {
      whole.rows(from, to, static_cast<int>(now), 1, 0, 0);
    } else {
      whole.split(from, to, advance(dst[1], groups * whole.dst_group_bytes),
                  static_cast<int>(now));
    }
    done += now;
  }
  if (samples == group_samples) return;
  const int64_t groups = group_samples / kGroupSamples;
  uint8_t* const at[2] = {advance(dst[0], groups * tail.dst_group_bytes),
                          dst[1] == nullptr ? nullptr : advance(dst[1], groups * tail.dst_group_bytes)};
  convert_tail(tail, advance(src, groups * kGroupBytes), at,
               static_cast<int>(samples - group_samples));
}

void convert_plane(const OpKernels& whole, const OpKernels& tail, const PlaneJob& job) {
  if (job.rows <= 0 || job.samples <= 0) return;
  if (whole.rows != nullptr && job.samples % kGroupSamples == 0 &&
      job.samples <= kMaxKernelSamples) {
    // Whole groups only: the kernel walks the rows itself, INT32_MAX rows at most a call.
    // The skips from a row's end to the next row's start. A single row never takes them,
    // and its stride may be anything, PTRDIFF_MIN included, which has no room for them.
    const int64_t groups = job.samples / kGroupSamples;
    const bool one_row = job.rows == 1;
    const ptrdiff_t src_skip =
        one_row ? 0 : job.src_stride - static_cast<ptrdiff_t>(groups * kGroupBytes);
    const ptrdiff_t dst_skip =
        one_row ? 0 : job.dst_stride[0] - static_cast<ptrdiff_t>(groups * whole.dst_group_bytes);
    const uint8_t* src = job.src;
    uint8_t* dst = job.dst[0];
    for (int64_t left = job.rows;;) {
      const int64_t now = left < INT32_MAX ? left : INT32_MAX;
      whole.rows(src, dst, static_cast<int>(job.samples), static_cast<int>(now), src_skip,
                 dst_skip);
      left -= now;
      if (left == 0) return;
      src = advance(src, now * job.src_stride);
      dst = advance(dst, now * job.dst_stride[0]);
    }
  }
  // Row by row, so that each row's partial group is read before the next row is written.
  const uint8_t* src = job.src;
  uint8_t* dst[2] = {job.dst[0], job.dst[1]};
  for (int64_t row = 0;;) {
    convert_row(whole, tail, src, dst, job.samples);
    if (++row == job.rows) return;
    src += job.src_stride;
    dst[0] += job.dst_stride[0];
    if (dst[1] != nullptr) dst[1] += job.dst_stride[1];
  }
}

}  // namespace

void convert_planes(const KernelSet& set, Stores stores, const PlaneJob* jobs, int count) {
  bool streamed = false;
  for (int i = 0; i < count; ++i) {
    const OpKernels whole = whole_group_kernels(set, stores, jobs[i].op, &streamed);
    convert_plane(whole, op_kernels(set.kernels, jobs[i].op), jobs[i]);
  }
  if (streamed && set.fence != nullptr) set.fence();
}

}  // namespace quendral
