#include "plane.h"

#include <string.h>

namespace quendral {
namespace {

// The widest row a kernel takes in one call (its width is an int): whole groups.
constexpr int64_t kMaxKernelSamples = INT32_MAX / kGroupSamples * kGroupSamples;

// An operation's kernels in a set, and the bytes of one group on each side (for a split
// or a merge, of each of its two U and V rows).
struct OpKernels {
  convert_rows_fn rows;   // a rows kernel, or
  split_row_fn split;     // a split kernel, or
  merge_row_fn merge;     // a merge kernel
  int src_group_bytes;
  int dst_group_bytes;

  bool empty() const { return rows == nullptr && split == nullptr && merge == nullptr; }
};

OpKernels op_kernels(const Kernels& k, RowOp op) {
  switch (op) {
    case RowOp::k10to16:
      return {k.to16, nullptr, nullptr, kGroupBytes, 64};
    case RowOp::k10to16lsb:
      return {k.to16lsb, nullptr, nullptr, kGroupBytes, 64};
    case RowOp::k10to8:
      return {k.to8, nullptr, nullptr, kGroupBytes, 32};
    case RowOp::k10to16lsbSplit:
      return {nullptr, k.to16lsb_split, nullptr, kGroupBytes, 32};
    case RowOp::k10to8Split:
      return {nullptr, k.to8_split, nullptr, kGroupBytes, 16};
    case RowOp::k16msbto10:
      return {k.from16msb, nullptr, nullptr, 64, kGroupBytes};
    case RowOp::k16lsbto10:
      return {k.from16lsb, nullptr, nullptr, 64, kGroupBytes};
    case RowOp::k8to10:
      return {k.from8, nullptr, nullptr, 32, kGroupBytes};
    case RowOp::k16lsbto10Merge:
      return {nullptr, nullptr, k.from16lsb_merge, 32, kGroupBytes};
    case RowOp::k8to10Merge:
      break;
  }
  return {nullptr, nullptr, k.from8_merge, 16, kGroupBytes};
}

// The kernel that converts whole groups: the streaming one where asked for and the set
// has streaming kernels, else the ordinary one.
OpKernels whole_group_kernels(const KernelSet& set, Stores stores, RowOp op, bool* streamed) {
  if (stores == Stores::kStreaming && set.streaming != nullptr) {
    const OpKernels streaming = op_kernels(*set.streaming, op);
    if (!streaming.empty()) {
      *streamed = true;
      return streaming;
    }
  }
  return op_kernels(set.kernels, op);
}

// The bytes of `samples` samples of a row on a side whose group is `group_bytes` bytes:
// ceil(10 n / 8) packed, else in proportion; `two_rows`: of each of the U and V rows,
// which hold half the samples each.
size_t side_bytes(int group_bytes, bool two_rows, int samples) {
  if (group_bytes == kGroupBytes) return static_cast<size_t>(samples * 10 + 7) / 8;
  if (two_rows) return static_cast<size_t>(samples / 2 * group_bytes / (kGroupSamples / 2));
  return static_cast<size_t>(samples * group_bytes / kGroupSamples);
}

// The last 1 to 31 samples of a row, through zero-padded copies of their group: only
// their source bytes are read and only their output bytes written, a packed output's
// ceil(10 n / 8) with zero bits after the last sample. All the source bytes are copied
// before any output is written. A chroma row has an even number of samples, U and V,
// half of them in each of a split's or a merge's two rows.
void convert_tail(const OpKernels& k, const uint8_t* const src[2], uint8_t* const dst[2],
                  int samples) {
  uint8_t in[2][64] = {};
  uint8_t out[2][64];
  const size_t src_bytes = side_bytes(k.src_group_bytes, k.merge != nullptr, samples);
  const size_t dst_bytes = side_bytes(k.dst_group_bytes, k.split != nullptr, samples);
  memcpy(in[0], src[0], src_bytes);
  if (k.merge != nullptr) memcpy(in[1], src[1], src_bytes);
  if (k.rows != nullptr) {
    k.rows(in[0], out[0], kGroupSamples, 1, 0, 0);
  } else if (k.split != nullptr) {
    k.split(in[0], out[0], out[1], kGroupSamples);
    memcpy(dst[1], out[1], dst_bytes);
  } else {
    k.merge(in[0], in[1], out[0], kGroupSamples);
  }
  memcpy(dst[0], out[0], dst_bytes);
}

// `p` moved by `groups` groups of `group_bytes`; null stays null.
template <typename Byte>
Byte* past_groups(Byte* p, int64_t groups, int group_bytes) {
  return p == nullptr ? nullptr : advance(p, groups * group_bytes);
}

// One row: its whole groups (in pieces of at most kMaxKernelSamples), then its partial one.
void convert_row(const OpKernels& whole, const OpKernels& tail, const uint8_t* const src[2],
                 uint8_t* const dst[2], int64_t samples) {
  const int64_t group_samples = samples - samples % kGroupSamples;
  for (int64_t done = 0; done < group_samples;) {
    const int64_t now = group_samples - done < kMaxKernelSamples ? group_samples - done
                                                                 : kMaxKernelSamples;
    const int64_t groups = done / kGroupSamples;
    const uint8_t* from = advance(src[0], groups * whole.src_group_bytes);
    uint8_t* to = advance(dst[0], groups * whole.dst_group_bytes);
    if (whole.rows != nullptr) {
      whole.rows(from, to, static_cast<int>(now), 1, 0, 0);
    } else if (whole.split != nullptr) {
      whole.split(from, to, advance(dst[1], groups * whole.dst_group_bytes),
                  static_cast<int>(now));
    } else {
      whole.merge(from, advance(src[1], groups * whole.src_group_bytes), to,
                  static_cast<int>(now));
    }
    done += now;
  }
  if (samples == group_samples) return;
  const int64_t groups = group_samples / kGroupSamples;
  const uint8_t* const from[2] = {past_groups(src[0], groups, tail.src_group_bytes),
                                  past_groups(src[1], groups, tail.src_group_bytes)};
  uint8_t* const to[2] = {past_groups(dst[0], groups, tail.dst_group_bytes),
                          past_groups(dst[1], groups, tail.dst_group_bytes)};
  convert_tail(tail, from, to, static_cast<int>(samples - group_samples));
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
        one_row ? 0 : job.src_stride[0] - static_cast<ptrdiff_t>(groups * whole.src_group_bytes);
    const ptrdiff_t dst_skip =
        one_row ? 0 : job.dst_stride[0] - static_cast<ptrdiff_t>(groups * whole.dst_group_bytes);
    const uint8_t* src = job.src[0];
    uint8_t* dst = job.dst[0];
    for (int64_t left = job.rows;;) {
      const int64_t now = left < INT32_MAX ? left : INT32_MAX;
      whole.rows(src, dst, static_cast<int>(job.samples), static_cast<int>(now), src_skip,
                 dst_skip);
      left -= now;
      if (left == 0) return;
      src = advance(src, now * job.src_stride[0]);
      dst = advance(dst, now * job.dst_stride[0]);
    }
  }
  if (whole.rows == nullptr && job.samples % kGroupSamples == 0 &&
      job.samples <= kMaxKernelSamples) {
    // A split or a merge of whole groups only: one kernel call a row, nothing around it.
    // Short chroma rows (128 or 256 samples, in cache) spent a fifth of their time in the
    // general loop below.
    const uint8_t* src[2] = {job.src[0], job.src[1]};
    uint8_t* dst[2] = {job.dst[0], job.dst[1]};
    const int samples = static_cast<int>(job.samples);
    for (int64_t row = 0;;) {
      if (whole.split != nullptr) {
        whole.split(src[0], dst[0], dst[1], samples);
      } else {
        whole.merge(src[0], src[1], dst[0], samples);
      }
      if (++row == job.rows) return;
      for (int half = 0; half < 2; ++half) {
        if (src[half] != nullptr) src[half] += job.src_stride[half];
        if (dst[half] != nullptr) dst[half] += job.dst_stride[half];
      }
    }
  }
  // Row by row, so that each row's partial group is read before the next row is written.
  const uint8_t* src[2] = {job.src[0], job.src[1]};
  uint8_t* dst[2] = {job.dst[0], job.dst[1]};
  for (int64_t row = 0;;) {
    convert_row(whole, tail, src, dst, job.samples);
    if (++row == job.rows) return;
    for (int half = 0; half < 2; ++half) {
      if (src[half] != nullptr) src[half] += job.src_stride[half];
      if (dst[half] != nullptr) dst[half] += job.dst_stride[half];
    }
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
