// libquendral's C API: every check on the whole images, then one plane job per plane of
// the packed image through the plane walker, in either direction.
#include "quendral.h"

#include <string.h>

#include <type_traits>

#include "convert.h"
#include "dispatch.h"
#include "image.h"
#include "plane.h"
#include "stores.h"
#include "version.h"

namespace quendral {
namespace {

// The bytes a plane's rows touch, first to one past the last, gaps included, as addresses.
struct Span {
  uintptr_t begin, end;
};

// One plane of an image, as the checks and the walker see it.
struct Plane {
  uint8_t* data;
  ptrdiff_t stride;
  PlaneShape shape;
  int64_t row_bytes;
  Span span;
};

struct Image {
  const FormatInfo* format;
  int planes;
  Plane plane[3];
};

// The format field as the number a C caller stored there, which may be any value of the
// enum's integer type: loaded as the C++ enum, a value beyond its enumerators' range would
// be undefined (and is reported by UBSan).
int format_number(const quendral_image& image) {
  std::underlying_type<quendral_format>::type number;
  static_assert(sizeof number == sizeof image.format, "the enum is its integer type");
  memcpy(&number, &image.format, sizeof number);
  return static_cast<int>(number);
}

bool has_planes(const quendral_image& image, const FormatInfo& format) {
  for (int p = 0; p < plane_count(format); ++p) {
    if (image.data[p] == nullptr) return false;
  }
  return true;
}

// |stride|, PTRDIFF_MIN's too, without a negation that overflows or wraps (as the
// integer-overflow sanitizers Android builds with trap on).
uint64_t stride_magnitude(ptrdiff_t stride) {
  return stride < 0 ? static_cast<uint64_t>(-(stride + 1)) + 1 : static_cast<uint64_t>(stride);
}

// Fills `out` from `image`, whose format is known and whose sizes are at least 1; false
// when a plane's span overflows ptrdiff_t or wraps around the address space.
bool describe_planes(const quendral_image& image, Image* out) {
  out->planes = plane_count(*out->format);
  for (int p = 0; p < out->planes; ++p) {
    Plane& plane = out->plane[p];
    plane.data = image.data[p];
    plane.stride = image.stride[p];
    plane.shape = plane_shape(*out->format, image.width, image.height, p);
    plane.row_bytes = row_bytes(out->format->depth, plane.shape.samples);
    // (rows - 1) x |stride| + row bytes, in unsigned 64 bits: |stride| is at most 2^63 and
    // rows - 1 below 2^31, so the product is checked for overflow.
    const uint64_t magnitude = stride_magnitude(plane.stride);
    uint64_t reach;
    if (__builtin_mul_overflow(static_cast<uint64_t>(plane.shape.rows - 1), magnitude, &reach) ||
        __builtin_add_overflow(reach, static_cast<uint64_t>(plane.row_bytes), &reach) ||
        reach > static_cast<uint64_t>(PTRDIFF_MAX)) {
      return false;
    }
    // The span in addresses, which must not wrap around the address space either.
    const uintptr_t at = reinterpret_cast<uintptr_t>(plane.data);
    const uint64_t below = plane.stride < 0 ? reach - static_cast<uint64_t>(plane.row_bytes) : 0;
    const uint64_t above = plane.stride < 0 ? static_cast<uint64_t>(plane.row_bytes) : reach;
    if (below > at || above > UINTPTR_MAX - at) return false;
    plane.span = {at - static_cast<uintptr_t>(below), at + static_cast<uintptr_t>(above)};
  }
  return true;
}

bool strides_hold_rows(const Image& image) {
  for (int p = 0; p < image.planes; ++p) {
    const Plane& plane = image.plane[p];
    const uint64_t magnitude = stride_magnitude(plane.stride);
    if (magnitude < static_cast<uint64_t>(plane.row_bytes)) return false;
  }
  return true;
}

bool meet(const Span& a, const Span& b) { return a.begin < b.end && b.begin < a.end; }

// Whether a destination plane's span meets a source plane's or another destination plane's.
bool overlaps(const Image& src, const Image& dst) {
  for (int d = 0; d < dst.planes; ++d) {
    for (int s = 0; s < src.planes; ++s) {
      if (meet(dst.plane[d].span, src.plane[s].span)) return true;
    }
    for (int other = d + 1; other < dst.planes; ++other) {
      if (meet(dst.plane[d].span, dst.plane[other].span)) return true;
    }
  }
  return false;
}

// The pairs converted: a packed format into an unpacked one of the same chroma, and back.
bool converts(const FormatInfo& from, const FormatInfo& to) {
  return (from.depth == Depth::kPacked10) != (to.depth == Depth::kPacked10) &&
         from.chroma_422 == to.chroma_422;
}

// The row operation between a packed format and `other`, the unpacked side; `two_rows`:
// a chroma plane of `other`'s is a U and a V plane.
RowOp row_op(const FormatInfo& other, bool packing, bool two_rows) {
  switch (other.depth) {
    case Depth::k16Msb:
      return packing ? RowOp::k16msbto10 : RowOp::k10to16;
    case Depth::k16Lsb:
      if (packing) return two_rows ? RowOp::k16lsbto10Merge : RowOp::k16lsbto10;
      return two_rows ? RowOp::k10to16lsbSplit : RowOp::k10to16lsb;
    default:
      if (packing) return two_rows ? RowOp::k8to10Merge : RowOp::k8to10;
      return two_rows ? RowOp::k10to8Split : RowOp::k10to8;
  }
}

// Rows floor(k n / slices) to floor((k + 1) n / slices) - 1 of a plane of n rows.
struct RowRange {
  int64_t first, count;
};
RowRange slice_of(int64_t rows, int slice, int slices) {
  const int64_t first = slice * rows / slices;
  return {first, (slice + 1) * rows / slices - first};
}

uint8_t* row_at(uint8_t* data, ptrdiff_t stride, int64_t row) { return advance(data, row * stride); }

}  // namespace

int convert_images(const KernelSet& set, const quendral_image* src, const quendral_image* dst,
                   int slice, int slices, unsigned flags) {
  if (src == nullptr || dst == nullptr) return QUENDRAL_ERROR_NULL;
  Image from, to;
  from.format = format_info(format_number(*src));
  to.format = format_info(format_number(*dst));
  if (from.format == nullptr || to.format == nullptr || !converts(*from.format, *to.format)) {
    return QUENDRAL_ERROR_FORMAT;
  }
  if (!has_planes(*src, *from.format) || !has_planes(*dst, *to.format)) return QUENDRAL_ERROR_NULL;
  if (src->width < 1 || src->height < 1 || src->width != dst->width ||
      src->height != dst->height || !describe_planes(*src, &from) || !describe_planes(*dst, &to)) {
    return QUENDRAL_ERROR_SIZE;
  }
  if (!strides_hold_rows(from) || !strides_hold_rows(to)) return QUENDRAL_ERROR_STRIDE;
  if (overlaps(from, to)) return QUENDRAL_ERROR_OVERLAP;
  if (slices < 1 || slice < 0 || slice >= slices) return QUENDRAL_ERROR_SLICE;
  const unsigned known = QUENDRAL_STREAM | QUENDRAL_NO_STREAM;
  if ((flags & ~known) != 0 || (flags & known) == known) return QUENDRAL_ERROR_FLAGS;

  DestinationPlane destination[3];
  for (int p = 0; p < to.planes; ++p) {
    destination[p] = {to.plane[p].shape.rows, to.plane[p].row_bytes, to.plane[p].stride};
  }
  int64_t source_bytes = 0;  // no more than the limit and a plane's span: no overflow
  for (int p = 0; p < from.planes && source_bytes <= kStreamingBytes; ++p) {
    source_bytes += from.plane[p].shape.rows * from.plane[p].row_bytes;
  }
  Stores stores = Stores::kOrdinary;
  if ((flags & QUENDRAL_STREAM) != 0 ||
      ((flags & QUENDRAL_NO_STREAM) == 0 && streaming_pays(destination, to.planes, source_bytes))) {
    stores = Stores::kStreaming;
  }

  // The luma plane, then the chroma plane: one interleaved plane on both sides, or the
  // unpacked side's U and V planes split from or merged into the packed one. A job counts
  // the packed side's samples and rows.
  const bool packing = to.format->depth == Depth::kPacked10;
  const Image& packed = packing ? to : from;
  const Image& other = packing ? from : to;
  PlaneJob jobs[2];
  for (int p = 0; p < 2; ++p) {
    const PlaneShape shape = packed.plane[p].shape;
    const RowRange rows = slice_of(shape.rows, slice, slices);
    const bool two_rows = p == 1 && other.format->planar;
    PlaneJob& job = jobs[p];
    job.op = row_op(*other.format, packing, two_rows);
    job.samples = shape.samples;
    job.rows = rows.count;
    for (int half = 0; half < 2; ++half) {
      const bool src_used = half == 0 || (two_rows && packing);
      const bool dst_used = half == 0 || (two_rows && !packing);
      const Plane& in = from.plane[p + (src_used ? half : 0)];
      const Plane& out = to.plane[p + (dst_used ? half : 0)];
      job.src[half] = src_used ? row_at(in.data, in.stride, rows.first) : nullptr;
      job.src_stride[half] = src_used ? in.stride : 0;
      job.dst[half] = dst_used ? row_at(out.data, out.stride, rows.first) : nullptr;
      job.dst_stride[half] = dst_used ? out.stride : 0;
    }
  }
  convert_planes(set, stores, jobs, 2);
  return QUENDRAL_OK;
}

}  // namespace quendral

extern "C" {

int quendral_convert(const quendral_image* src, const quendral_image* dst, int slice, int slices,
                     unsigned flags) {
  return quendral::convert_images(quendral::active_kernels(), src, dst, slice, slices, flags);
}

const char* quendral_status_string(int status) {
  switch (status) {
    case QUENDRAL_OK:
      return "converted";
    case QUENDRAL_ERROR_NULL:
      return "a NULL image, or a NULL plane that the format uses";
    case QUENDRAL_ERROR_SIZE:
      return "a width or height below 1, images of different sizes, or planes larger than "
             "the address space";
    case QUENDRAL_ERROR_FORMAT:
      return "an unknown format or layout, or a pair of formats that is not converted";
    case QUENDRAL_ERROR_STRIDE:
      return "a stride shorter than its plane's rows";
    case QUENDRAL_ERROR_OVERLAP:
      return "a destination plane overlaps a source plane or another destination plane";
    case QUENDRAL_ERROR_SLICE:
      return "a slice outside 0 to slices - 1";
    case QUENDRAL_ERROR_FLAGS:
      return "an unknown flag, or both QUENDRAL_STREAM and QUENDRAL_NO_STREAM";
    default:
      return "not a status of quendral_convert";
  }
}

int quendral_version(void) { return QUENDRAL_VERSION_NUMBER; }

ptrdiff_t quendral_image_fill(quendral_image* image, quendral_format format, int width,
                              int height, uint8_t* buffer, quendral_layout layout) {
  if (image == nullptr) return QUENDRAL_ERROR_NULL;
  const quendral::FormatInfo* info = quendral::format_info(format);
  if (info == nullptr ||
      (layout != QUENDRAL_LAYOUT_TIGHT && layout != QUENDRAL_LAYOUT_GSTREAMER)) {
    return QUENDRAL_ERROR_FORMAT;
  }
  if (width < 1 || height < 1) return QUENDRAL_ERROR_SIZE;
  return quendral::fill_layout(image, format, *info, width, height, buffer, layout);
}

}  // extern "C"
