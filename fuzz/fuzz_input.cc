/*
 * Turns raw fuzz bytes into call descriptions and back, for two header layouts: a short one for
 * drop-in calls and a longer one for API calls. Decoding accepts input of any length, because
 * bytes past the end read as 0 and out-of-range codes are folded by masks or remainders. Encoding
 * is the inverse and gives nullopt for a call that has no code. A decoded drop-in call then goes
 * through resolve, which turns its stride rules into numbers once row sizes are known, and
 * describe prints the result. Both layouts share the width, height and stride coding, so a change
 * there affects both.
 */
#include "fuzz_input.h"

#include <stdint.h>

#include <climits>
#include <sstream>

namespace qfuzz {
namespace {

// The index into this table is the code stored in a header, so reordering entries changes what
// existing inputs decode to.
constexpr int kNonPositiveWidths[8] = {0, -1, -31, -32, -33, -200, INT_MIN, INT_MIN + 1};
constexpr int kNonPositiveHeights[8] = {0, -1, -2, -3, -8, -1000, INT_MIN, INT_MIN + 1};
// The halves and quarters, and values that all mean the whole frame: 0, 7 and up,
// negative, the ends of the 32-bit range, and a single high bit.
constexpr int kParts[16] = {0,  1,  2,   3,       4,           5,       6,           7,
                            -1, -5, 100, INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 1, 0x10000};

// Width minus 1 must stay below 0x4000, since the two bits above it select the range or the table
// in width_from.
constexpr int kNarrowWidths = 200;
constexpr int kWideWidths = 1100;

// Reading past the end gives 0, so an empty input still decodes: width 1, height 1, part 0.
uint8_t byte_at(const uint8_t* data, size_t size, size_t i) { return i < size ? data[i] : 0; }

// Little-endian. If only the low byte is present, the high one counts as 0.
uint16_t u16_at(const uint8_t* data, size_t size, size_t i) {
  return static_cast<uint16_t>(byte_at(data, size, i) | byte_at(data, size, i + 1) << 8);
}

// Bytes 1-2 of a drop-in header, 3-4 of an API one.
int width_from(uint16_t w) {
  if ((w & 0x8000) != 0) return kNonPositiveWidths[w & 7];
  // For example 0x4190 has low bits 400 and gives width 401, while 0x0190 without the flag gives 1
  // + 400 % 200 = 1.
  if ((w & 0x4000) != 0) return 1 + (w & 0x3FFF) % kWideWidths;
  return 1 + (w & 0x3FFF) % kNarrowWidths;
}

// The remainder keeps the kind inside the enum whatever the byte. The two bytes after it are the
// extra value, whose meaning depends on the kind.
StrideRule stride_at(const uint8_t* data, size_t size, size_t i) {
  return {static_cast<StrideKind>(byte_at(data, size, i) % kStrideKinds),
          u16_at(data, size, i + 1)};
}

// `row_bytes` >= 1; `rows` the frame's row count (>= 1 for the streaming kinds).
int64_t stride_for(const StrideRule& rule, int64_t row_bytes, int64_t rows, bool touches) {
  const int64_t e = rule.extra;
  // Rounding the quotient down and adding 1 puts stride times rows above 64 MiB for any row count.
  // With 3 rows it is at least 22369622, and three of those make 67108866 bytes. The largest
  // value, for one row, still fits an int.
  const int64_t streaming = (int64_t{64} << 20) / (rows > 0 ? rows : 1) + 1 + e % 4096;
  switch (rule.kind) {
    case StrideKind::kTight:
      return row_bytes;
    case StrideKind::kGap:
      // At least one byte of gap: a 50-byte row with extra 130 gives 50 + 1 + 2 = 53. The wide gap
      // below can be 0 and then equals the tight stride.
      return row_bytes + 1 + e % 64;
    case StrideKind::kWideGap:
      return row_bytes + e % 8192;
    case StrideKind::kNegativeTight:
      return -row_bytes;
    case StrideKind::kNegativeGap:
      return -(row_bytes + 1 + e % 64);
    case StrideKind::kNegativeWideGap:
      return -(row_bytes + e % 8192);
    case StrideKind::kZero:
      return 0;
    case StrideKind::kOverlappingRows:
      // Less than a row, possibly 0, so successive rows overlap: 50-byte rows with extra 120 step
      // by 20. The remainder is why row_bytes must not be 0.
      return e % row_bytes;
    case StrideKind::kNegativeOverlap:
      return -(e % row_bytes);
    case StrideKind::kStreaming:
      return streaming;
    case StrideKind::kNegativeStreaming:
      return -streaming;
    case StrideKind::kRaw:
      // The 16 bits taken as signed, with no relation to the row size.
      return static_cast<int16_t>(rule.extra);
    case StrideKind::kExtreme:
      // An extreme stride is used only when the call touches no rows; otherwise this kind falls
      // back to the tight stride.
      if (touches) return row_bytes;
      return (e & 1) != 0 ? INT_MAX : INT_MIN;
  }
  return row_bytes;
}

// Header codes: bytes 1-2 for a width, byte 3 for a height, byte 4 for a part; nullopt
// for a value that has none.
std::optional<uint16_t> width_code(int width) {
  // The narrow form is preferred where both would fit. Width 300 becomes 0x4000 | 299 = 0x412B,
  // which width_from turns back into 300.
  if (width >= 1 && width <= kNarrowWidths) return static_cast<uint16_t>(width - 1);
  if (width >= 1 && width <= kWideWidths) return static_cast<uint16_t>(0x4000 | (width - 1));
  for (int i = 0; i < 8; ++i) {
    if (kNonPositiveWidths[i] == width) return static_cast<uint16_t>(0x8000 | i);
  }
  return std::nullopt;
}

// Positive heights stop at 8, the drop-in limit. The API encoder handles its larger range itself
// and comes here only for the table values.
std::optional<uint8_t> height_code(int height) {
  if (height >= 1 && height <= 8) return static_cast<uint8_t>(height - 1);
  for (int i = 0; i < 8; ++i) {
    if (kNonPositiveHeights[i] == height) return static_cast<uint8_t>(0x80 | i);
  }
  return std::nullopt;
}

std::optional<uint8_t> part_code(int part) {
  for (int i = 0; i < 16; ++i) {
    if (kParts[i] == part) return static_cast<uint8_t>(i);
  }
  return std::nullopt;
}

}  // namespace

// Uses bytes 0 to 12. Strides stay as rules here, because their values depend on the output format
// that resolve is given.
FuzzCall decode_header(const uint8_t* data, size_t size) {
  FuzzCall f;
  const uint8_t placement = byte_at(data, size, 0);
  f.flush_high = (placement & 1) != 0;
  f.placement = static_cast<Placement>(placement >> 1 & 3);

  f.width = width_from(u16_at(data, size, 1));

  const uint8_t h = byte_at(data, size, 3);
  f.height = (h & 0x80) != 0 ? kNonPositiveHeights[h & 7] : 1 + h % 8;
  f.part = kParts[byte_at(data, size, 4) & 15];
  f.src_stride = stride_at(data, size, 5);
  f.dst_stride = stride_at(data, size, 8);
  // The remainder keeps the sign, so the offset lies in -1023 to 1023.
  f.dst_offset = static_cast<int16_t>(u16_at(data, size, 11)) % 1024;
  return f;
}

// One decoded input is resolved separately for each output format, as row sizes, refusal and hence
// strides can differ between them.
ResolvedCall resolve(const FuzzCall& f, qtest::Output out) {
  ResolvedCall rc;
  rc.placement = f.placement;
  rc.flush_high = f.flush_high;
  rc.dst_offset = f.placement == Placement::kOffset ? f.dst_offset : 0;
  // An offset placement whose offset is 0 counts as the same pointer too.
  const bool same_pointer = rc.one_buffer() && rc.dst_offset == 0;

  qtest::Call& c = rc.call;
  c.out = out;
  c.width = f.width;
  c.height = f.height;
  c.part = f.part;
  const bool dimensions_ok = f.width > 0 && f.height > 0;
  rc.refused = same_pointer && out == qtest::Output::k16;
  // The dimensions are tested first, so slice_rows sees only positive heights. This must be
  // settled before the strides, which depend on it.
  rc.touches = dimensions_ok && !rc.refused && qtest::slice_rows(f.height, f.part).count > 0;
  // With a non-positive width or height there is no real row size, and 1 stands in to keep the
  // remainders and the division in stride_for valid.
  const int64_t rows = dimensions_ok ? c.frame_rows() : 1;
  const int64_t src_row = dimensions_ok ? c.src_row_bytes() : 1;
  const int64_t dst_row = dimensions_ok ? c.dst_row_bytes() : 1;
  c.src_stride = static_cast<int>(stride_for(f.src_stride, src_row, rows, rc.touches));
  c.dst_stride = static_cast<int>(stride_for(f.dst_stride, dst_row, rows, rc.touches));
  return rc;
}

std::optional<std::vector<uint8_t>> encode_header(const FuzzCall& f) {
  const std::optional<uint16_t> width = width_code(f.width);
  const std::optional<uint8_t> height = height_code(f.height);
  const std::optional<uint8_t> part = part_code(f.part);
  // Offsets beyond this range would come back changed by the decoder's remainder, so they are
  // rejected rather than altered.
  if (!width || !height || !part || f.dst_offset <= -1024 || f.dst_offset >= 1024) {
    return std::nullopt;
  }
  std::vector<uint8_t> bytes(kHeaderBytes);
  bytes[0] = static_cast<uint8_t>((f.flush_high ? 1 : 0) | static_cast<uint8_t>(f.placement) << 1);
  bytes[1] = static_cast<uint8_t>(*width);
  bytes[2] = static_cast<uint8_t>(*width >> 8);
  bytes[3] = *height;
  bytes[4] = *part;
  bytes[5] = static_cast<uint8_t>(f.src_stride.kind);
  bytes[6] = static_cast<uint8_t>(f.src_stride.extra);
  bytes[7] = static_cast<uint8_t>(f.src_stride.extra >> 8);
  bytes[8] = static_cast<uint8_t>(f.dst_stride.kind);
  bytes[9] = static_cast<uint8_t>(f.dst_stride.extra);
  bytes[10] = static_cast<uint8_t>(f.dst_stride.extra >> 8);
  const uint16_t offset = static_cast<uint16_t>(f.dst_offset);
  bytes[11] = static_cast<uint8_t>(offset);
  bytes[12] = static_cast<uint8_t>(offset >> 8);
  return bytes;
}

// Only the low four bits count, the same folding decode_header applies.
int part_for_code(uint8_t code) { return kParts[code & 15]; }

namespace {

constexpr int kApiHeights = 16;
// (slice, slices) pairs that are refused: no slices, a slice below 0 or at slices and
// beyond, the ends of the int range.
constexpr int kBadSlices[8][2] = {{0, 0},       {-1, 1},      {1, 1},   {0, -1},
                                  {INT_MIN, 1}, {0, INT_MIN}, {16, 16}, {INT_MAX, INT_MAX}};

// The unpacked formats of each chroma, in the order byte 2 picks them.
constexpr int kUnpacked420[4] = {3, 5, 7, 9};   // P010, I010, NV12, I420
constexpr int kUnpacked422[4] = {4, 6, 8, 10};  // P210, I210, NV16, I422
// Any source format other than 2, including invalid ones, uses the 4:2:0 table. Encoder and
// decoder must both choose through this function or the short destination codes would disagree.
const int* unpacked_for(int src_format) { return src_format == 2 ? kUnpacked422 : kUnpacked420; }

}  // namespace

// Uses bytes 0 to 34: eleven single fields, six stride rules of three bytes, then six placement
// bytes.
ApiCall decode_api_header(const uint8_t* data, size_t size) {
  ApiCall a;
  const uint8_t mode = byte_at(data, size, 0);
  a.flush_high = (mode & 1) != 0;
  a.arrangement = static_cast<Arrangement>(mode >> 1 & 3);
  a.dst_first = (mode & 8) != 0;
  a.unused_planes_guarded = (mode & 16) != 0;
  const uint8_t src = byte_at(data, size, 1), dst = byte_at(data, size, 2);
  // Without the top bit the source is format 1 or 2; with it, any value from 0 to 15 goes through,
  // so invalid formats and pairs are reached as well.
  a.src_format = (src & 0x80) != 0 ? src & 15 : 1 + (src & 1);
  a.dst_format = (dst & 0x80) != 0 ? dst & 15 : unpacked_for(a.src_format)[dst & 3];
  a.width = width_from(u16_at(data, size, 3));
  const uint8_t h = byte_at(data, size, 5);
  a.height = (h & 0x80) != 0 ? kNonPositiveHeights[h & 7] : 1 + h % kApiHeights;
  // Six of the eight codes leave the sizes matching.
  const uint8_t mismatch = byte_at(data, size, 6) % 8;
  a.mismatch = mismatch == 6   ? SizeMismatch::kDstWider
               : mismatch == 7 ? SizeMismatch::kDstShorter
                               : SizeMismatch::kNone;
  const uint8_t slices = byte_at(data, size, 7);
  if ((slices & 0x80) != 0) {
    a.slice = kBadSlices[slices & 7][0];
    a.slices = kBadSlices[slices & 7][1];
  } else {
    a.slices = 1 + (slices & 15);
    // slices is at least 1 here, so the remainder is defined and the slice is in range.
    a.slice = byte_at(data, size, 8) % a.slices;
  }
  const uint8_t flags = byte_at(data, size, 9);
  a.flags = flags & 3u;
  // Adds one bit from 2 to 31. Byte 0x0D has low bits 1, bit 2 set and 1 above it, so it adds bit
  // 3 and the flags become 9.
  if ((flags & 4) != 0) a.flags |= 1u << (2 + (flags >> 3) % 30);
  const uint8_t null = byte_at(data, size, 10);
  const int null_code = null & 15;
  // Codes 0 to 9 mean no null pointer. The test for 14 has to precede the one for 12, which would
  // also match it.
  a.null_kind = null_code == 10   ? NullKind::kSrcImage
                : null_code == 11 ? NullKind::kDstImage
                : null_code >= 14 ? NullKind::kDstPlane
                : null_code >= 12 ? NullKind::kSrcPlane
                                  : NullKind::kNone;
  a.null_plane = a.null_kind == NullKind::kSrcPlane || a.null_kind == NullKind::kDstPlane
                     ? (null >> 4) % 3
                     : 0;
  for (int p = 0; p < 6; ++p) a.stride[p] = stride_at(data, size, 11 + 3 * size_t(p));
  for (int p = 0; p < 6; ++p) a.placement[p] = byte_at(data, size, 29 + size_t(p));
  return a;
}

// Decoding the result gives the same call back, provided the stride kinds are within the enum. The
// plane number is kept only for the null kinds that use one.
std::optional<std::vector<uint8_t>> encode_api_header(const ApiCall& a) {
  std::vector<uint8_t> b(kApiHeaderBytes);
  // The top bit is set in API headers and clear in those from encode_header; neither decoder here
  // looks at it.
  b[0] = static_cast<uint8_t>(0x80 | (a.flush_high ? 1 : 0) |
                              static_cast<uint8_t>(a.arrangement) << 1 | (a.dst_first ? 8 : 0) |
                              (a.unused_planes_guarded ? 16 : 0));
  if (a.src_format < 0 || a.src_format > 15 || a.dst_format < 0 || a.dst_format > 15) {
    return std::nullopt;
  }
  b[1] = a.src_format == 1 ? 0 : a.src_format == 2 ? 1 : static_cast<uint8_t>(0x80 | a.src_format);
  // Starts from the raw form, which the loop replaces when the source's table has the format. With
  // source 2, format 8 becomes 2; with source 1 it stays 0x88.
  b[2] = static_cast<uint8_t>(0x80 | a.dst_format);
  const int* unpacked = unpacked_for(a.src_format);
  for (int i = 0; i < 4; ++i) {
    if (unpacked[i] == a.dst_format) b[2] = static_cast<uint8_t>(i);
  }
  const std::optional<uint16_t> width = width_code(a.width);
  if (!width) return std::nullopt;
  b[3] = static_cast<uint8_t>(*width);
  b[4] = static_cast<uint8_t>(*width >> 8);
  if (a.height >= 1 && a.height <= kApiHeights) {
    b[5] = static_cast<uint8_t>(a.height - 1);
  } else {
    const std::optional<uint8_t> height = height_code(a.height);
    if (!height || (*height & 0x80) == 0) return std::nullopt;
    b[5] = *height;
  }
  b[6] = a.mismatch == SizeMismatch::kDstWider     ? 6
         : a.mismatch == SizeMismatch::kDstShorter ? 7
                                                   : 0;
  // Valid pairs are stored directly; any other pair must match a table entry exactly, so slice 0
  // of 17 has no code.
  if (a.slices >= 1 && a.slices <= 16 && a.slice >= 0 && a.slice < a.slices) {
    b[7] = static_cast<uint8_t>(a.slices - 1);
    b[8] = static_cast<uint8_t>(a.slice);
  } else {
    bool found = false;
    for (int i = 0; i < 8 && !found; ++i) {
      if (kBadSlices[i][0] == a.slice && kBadSlices[i][1] == a.slices) {
        b[7] = static_cast<uint8_t>(0x80 | i);
        found = true;
      }
    }
    if (!found) return std::nullopt;
  }
  const unsigned unknown = a.flags & ~3u;
  // The header has room for one bit above the low two, and this tests whether more than one is
  // set.
  if (unknown != 0 && (unknown & (unknown - 1)) != 0) return std::nullopt;
  b[9] = static_cast<uint8_t>(a.flags & 3u);
  // Counting trailing zeros is undefined for 0, hence the condition. Bit 31 gives 29 in the upper
  // five bits, which still fits the byte.
  if (unknown != 0) b[9] = static_cast<uint8_t>(b[9] | 4 | (__builtin_ctz(unknown) - 2) << 3);
  switch (a.null_kind) {
    case NullKind::kNone:
      b[10] = 0;
      break;
    case NullKind::kSrcImage:
      b[10] = 10;
      break;
    case NullKind::kDstImage:
      b[10] = 11;
      break;
    case NullKind::kSrcPlane:
    case NullKind::kDstPlane:
      if (a.null_plane < 0 || a.null_plane > 2) return std::nullopt;
      b[10] =
          static_cast<uint8_t>((a.null_kind == NullKind::kSrcPlane ? 12 : 14) | a.null_plane << 4);
      break;
  }
  for (int p = 0; p < 6; ++p) {
    b[11 + 3 * p] = static_cast<uint8_t>(a.stride[p].kind);
    b[12 + 3 * p] = static_cast<uint8_t>(a.stride[p].extra);
    b[13 + 3 * p] = static_cast<uint8_t>(a.stride[p].extra >> 8);
  }
  for (int p = 0; p < 6; ++p) b[29 + p] = a.placement[p];
  return b;
}

// Extreme strides become the ends of the pointer-difference range, whether or not rows are
// touched. The false passed on has no effect, since only that kind reads it.
int64_t api_stride(const StrideRule& rule, int64_t row_bytes, int64_t rows) {
  if (rule.kind == StrideKind::kExtreme) return (rule.extra & 1) != 0 ? PTRDIFF_MAX : PTRDIFF_MIN;
  return stride_for(rule, row_bytes, rows, false);
}

std::string describe(const ResolvedCall& rc) {
  const qtest::Call& c = rc.call;
  std::ostringstream os;
  os << (c.out == qtest::Output::k16 ? "quendralxxx" : "quendralxxx7402") << "(width " << c.width
     << ", height " << c.height << ", src_stride " << c.src_stride << ", dst_stride "
     << c.dst_stride << ", part " << c.part << "), ";
  switch (rc.placement) {
    case Placement::kSeparate:
    case Placement::kSeparate2:
      os << "separate buffers";
      break;
    case Placement::kSame:
    case Placement::kOffset:
      if (rc.dst_offset == 0) {
        os << "dst == src";
      } else {
        // The sign is printed apart from the magnitude, so an offset of -5 reads as "dst = src -
        // 5".
        os << "dst = src " << (rc.dst_offset < 0 ? "- " : "+ ")
           << (rc.dst_offset < 0 ? -rc.dst_offset : rc.dst_offset);
      }
      break;
  }
  os << (rc.flush_high ? ", extent flush against the guard page after it"
                       : ", extent flush against the guard page before it");
  return os.str();
}

}  // namespace qfuzz
