#include "fuzz_input.h"

#include <climits>
#include <sstream>

namespace qfuzz {
namespace {

constexpr int kNonPositiveWidths[8] = {0, -1, -31, -32, -33, -200, INT_MIN, INT_MIN + 1};
constexpr int kNonPositiveHeights[8] = {0, -1, -2, -3, -8, -1000, INT_MIN, INT_MIN + 1};
// The halves and quarters, and values that all mean the whole frame: 0, 7 and up,
// negative, the ends of the 32-bit range, and a single high bit.
constexpr int kParts[16] = {0,  1,  2,   3,       4,           5,       6,           7,
                            -1, -5, 100, INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 1,
                            0x10000};

constexpr int kNarrowWidths = 200;
constexpr int kWideWidths = 1100;

uint8_t byte_at(const uint8_t* data, size_t size, size_t i) { return i < size ? data[i] : 0; }

uint16_t u16_at(const uint8_t* data, size_t size, size_t i) {
  return static_cast<uint16_t>(byte_at(data, size, i) | byte_at(data, size, i + 1) << 8);
}

StrideRule stride_at(const uint8_t* data, size_t size, size_t i) {
  return {static_cast<StrideKind>(byte_at(data, size, i) % kStrideKinds),
          u16_at(data, size, i + 1)};
}

// `row_bytes` >= 1; `rows` the frame's row count (>= 1 for the streaming kinds).
int64_t stride_for(const StrideRule& rule, int64_t row_bytes, int64_t rows, bool touches) {
  const int64_t e = rule.extra;
  const int64_t streaming = (int64_t{64} << 20) / (rows > 0 ? rows : 1) + 1 + e % 4096;
  switch (rule.kind) {
    case StrideKind::kTight:
      return row_bytes;
    case StrideKind::kGap:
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
      return e % row_bytes;
    case StrideKind::kNegativeOverlap:
      return -(e % row_bytes);
    case StrideKind::kStreaming:
      return streaming;
    case StrideKind::kNegativeStreaming:
      return -streaming;
    case StrideKind::kRaw:
      return static_cast<int16_t>(rule.extra);
    case StrideKind::kExtreme:
      if (touches) return row_bytes;
      return (e & 1) != 0 ? INT_MAX : INT_MIN;
  }
  return row_bytes;
}

// Header codes: bytes 1-2 for a width, byte 3 for a height, byte 4 for a part; nullopt
// for a value that has none.
std::optional<uint16_t> width_code(int width) {
  if (width >= 1 && width <= kNarrowWidths) return static_cast<uint16_t>(width - 1);
  if (width >= 1 && width <= kWideWidths) return static_cast<uint16_t>(0x4000 | (width - 1));
  for (int i = 0; i < 8; ++i) {
    if (kNonPositiveWidths[i] == width) return static_cast<uint16_t>(0x8000 | i);
  }
  return std::nullopt;
}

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

FuzzCall decode_header(const uint8_t* data, size_t size) {
  FuzzCall f;
  const uint8_t placement = byte_at(data, size, 0);
  f.flush_high = (placement & 1) != 0;
  f.placement = static_cast<Placement>(placement >> 1 & 3);

  const uint16_t w = u16_at(data, size, 1);
  if ((w & 0x8000) != 0) {
    f.width = kNonPositiveWidths[w & 7];
  } else if ((w & 0x4000) != 0) {
    f.width = 1 + (w & 0x3FFF) % kWideWidths;
  } else {
    f.width = 1 + (w & 0x3FFF) % kNarrowWidths;
  }

  const uint8_t h = byte_at(data, size, 3);
  f.height = (h & 0x80) != 0 ? kNonPositiveHeights[h & 7] : 1 + h % 8;
  f.part = kParts[byte_at(data, size, 4) & 15];
  f.src_stride = stride_at(data, size, 5);
  f.dst_stride = stride_at(data, size, 8);
  f.dst_offset = static_cast<int16_t>(u16_at(data, size, 11)) % 1024;
  return f;
}

ResolvedCall resolve(const FuzzCall& f, qtest::Output out) {
  ResolvedCall rc;
  rc.placement = f.placement;
  rc.flush_high = f.flush_high;
  rc.dst_offset = f.placement == Placement::kOffset ? f.dst_offset : 0;
  const bool same_pointer = rc.one_buffer() && rc.dst_offset == 0;

  qtest::Call& c = rc.call;
  c.out = out;
  c.width = f.width;
  c.height = f.height;
  c.part = f.part;
  const bool dimensions_ok = f.width > 0 && f.height > 0;
  rc.refused = same_pointer && out == qtest::Output::k16;
  rc.touches = dimensions_ok && !rc.refused && qtest::slice_rows(f.height, f.part).count > 0;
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

int part_for_code(uint8_t code) { return kParts[code & 15]; }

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
