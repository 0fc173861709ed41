// The bytes of a fuzz input and the call they stand for.
//
// Every byte string is a valid input. Bit 7 of byte 0 says which library it calls: clear,
// the drop-in's two functions (this header); set, libquendral's quendral_convert (the
// ApiCall header further down). Missing header bytes read as 0, and whatever follows the
// header is packed source data, laid into the selected source rows one after another
// (bytes it does not reach get pseudo-random values derived from the whole input).
//
// A drop-in call: a 13-byte header names the call's parameters. It describes strides by
// kind (tight, gap, negative, overlapping rows, ...) relative to the row length, so one
// input is meaningful for both output formats, whose destination rows differ in length.
//
//   byte  0      bit 0: the touched extent ends flush against the guard page after it (1)
//                or begins flush after the guard page before it (0); bits 1-2: where dst
//                lies, Placement below; bit 7 clear
//   bytes 1-2    width, little-endian: bit 15 set: a non-positive width from a table;
//                else bit 14 set: 1 + (bits 0-13 mod 1100); else 1 + (bits 0-13 mod 200)
//   byte  3      height: bit 7 set: a non-positive height from a table; else
//                1 + (value mod 8), so at most 12 rows
//   byte  4      part: bits 0-3 index a table of in-range and out-of-range values
//   bytes 5-7    source stride: a StrideKind (byte mod 13), then 16 bits of "extra"
//   bytes 8-10   destination stride, the same way
//   bytes 11-12  for Placement::kOffset, dst - src: signed 16 bits, mod 1024
//   bytes 13-    packed source bytes
#ifndef QUENDRAL_FUZZ_FUZZ_INPUT_H
#define QUENDRAL_FUZZ_FUZZ_INPUT_H

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "support/frame.h"
#include "support/packed10.h"

namespace qfuzz {

constexpr size_t kHeaderBytes = 13;

// Where the destination lies relative to the source.
enum class Placement : uint8_t {
  kSeparate = 0,   // two buffers of their own
  kSeparate2 = 1,  // the same (a second code, so that half of all inputs are separate)
  kSame = 2,       // dst == src: refused by the 16-bit function, in place for the 8-bit one
  kOffset = 3,     // dst = src + offset, in one buffer
};

// Strides in terms of the row length b (bytes of a packed row, or of an output row).
enum class StrideKind : uint8_t {
  kTight = 0,            // b
  kGap = 1,              // b + 1 + extra mod 64
  kWideGap = 2,          // b + extra mod 8192: rows pages apart
  kNegativeTight = 3,    // -b
  kNegativeGap = 4,      // -(b + 1 + extra mod 64)
  kNegativeWideGap = 5,  // -(b + extra mod 8192)
  kZero = 6,             // 0: every row at the same bytes
  kOverlappingRows = 7,  // extra mod b: shorter than a row
  kNegativeOverlap = 8,  // -(extra mod b)
  kStreaming = 9,        // 64 MiB / rows + 1 + extra mod 4096: a frame above the
                         // streaming threshold, most of it untouched
  kNegativeStreaming = 10,
  kRaw = 11,      // extra as a signed 16-bit value
  kExtreme = 12,  // INT_MIN or INT_MAX (extra bit 0); only for calls that touch
                  // nothing, otherwise taken as kTight
};
constexpr int kStrideKinds = 13;

struct StrideRule {
  StrideKind kind;
  uint16_t extra;
};

// The header, decoded.
struct FuzzCall {
  bool flush_high;
  Placement placement;
  int width, height, part;
  StrideRule src_stride, dst_stride;
  int dst_offset;  // for Placement::kOffset
};

// The call for one output format: parameters, and where the buffers lie.
struct ResolvedCall {
  qtest::Call call;
  Placement placement;
  int64_t dst_offset;  // dst - src when both lie in one buffer (0 for kSame)
  bool flush_high;
  // dst == src for the 16-bit function, which then writes its message and nothing else.
  // Separate buffers never share an origin, so only one buffer at offset 0 is refused.
  bool refused;
  // Whether the call reads and writes rows: not refused, width and height positive, and
  // a slice with rows in it.
  bool touches;
  bool one_buffer() const {
    return placement == Placement::kSame || placement == Placement::kOffset;
  }
};

FuzzCall decode_header(const uint8_t* data, size_t size);
ResolvedCall resolve(const FuzzCall& fuzz_call, qtest::Output out);

// Header bytes that decode_header turns back into `fuzz_call`, or nullopt if the layout
// above has no code for one of its values: a width above 1100, a height above 8, a
// non-positive width or height outside the tables, a part outside the table, or a dst
// offset of 1024 or more either way. For seed corpora and for the soak, whose cases
// replay as inputs.
std::optional<std::vector<uint8_t>> encode_header(const FuzzCall& fuzz_call);

// The part that header byte 4 names.
int part_for_code(uint8_t code);

std::string describe(const ResolvedCall& rc);

// Whether an input is a quendral_convert call (byte 0 bit 7).
inline bool is_api_input(const uint8_t* data, size_t size) {
  return size > 0 && (data[0] & 0x80) != 0;
}

// A quendral_convert call: a 35-byte header, then packed source bytes for the source
// rows of the slice (luma rows, then chroma rows). All planes of both images lie in one
// arena, each plane's span (first to last byte of its rows) placed after or over the one
// before it, so that separate planes, planes back to back and overlapping ones all occur;
// only the bytes of the rows the call may touch are accessible (GuardedBuffer).
//
//   byte  0      bit 7 set; bit 0: the arena's touched extent flush against the guard
//                page after it; bits 1-2: Arrangement below; bit 3: the destination's
//                planes first in the arena; bit 4: unused planes point at a guard page
//                instead of NULL
//   byte  1      source format: bit 7 set: the value bits 0-3 (0 and 11-15 name no
//                format); else bit 0: NV16_10LE40 (1) or NV12_10LE40 (0)
//   byte  2      destination format: bit 7 set: the value bits 0-3; else bits 0-1 pick
//                P010, I010, NV12, I420 (or P210, I210, NV16, I422 for a 4:2:2 source)
//   bytes 3-4    width, coded as the drop-in's
//   byte  5      height: bit 7 set: a non-positive height from a table; else 1 + value
//                mod 16
//   byte  6      value mod 8: 0-5 both images of the same size, 6 the destination one
//                sample wider, 7 one row shorter
//   byte  7      slices: bit 7 set: a (slice, slices) pair out of range from a table;
//                else slices = 1 + bits 0-3, and byte 8 mod slices is the slice
//   byte  9      flags: bits 0-1 as QUENDRAL_STREAM and QUENDRAL_NO_STREAM; bit 2 adds the
//                unknown flag 1 << (2 + (bits 3-7 mod 30))
//   byte  10     NULL: value mod 16: 10 the source image, 11 the destination image, 12-13
//                source plane (bits 4-7 mod 3), 14-15 destination plane; else none
//   bytes 11-28  the strides of source planes 0-2 and destination planes 0-2, three bytes
//                each as the drop-in's (a StrideKind and 16 bits of extra; kExtreme is
//                PTRDIFF_MIN or PTRDIFF_MAX whatever the call)
//   bytes 29-34  one byte per plane in the arena's order: where it lies (Arrangement)
//   bytes 35-    packed source bytes
constexpr size_t kApiHeaderBytes = 35;

// Where each plane's span lies from the one before it in the arena, by its byte g.
enum class Arrangement : uint8_t {
  kApart = 0,     // a page and g bytes after the previous span's end
  kApart2 = 1,    // the same (a second code: half of all inputs have planes apart)
  kPacked = 2,    // (int8_t)g bytes after the previous span's end: back to back, a gap,
                  // or up to 128 bytes over its end
  kOverlaid = 3,  // g bytes after the previous span's start: over it, as planes
                  // interleaved row by row are
};

enum class NullKind : uint8_t { kNone, kSrcImage, kDstImage, kSrcPlane, kDstPlane };
enum class SizeMismatch : uint8_t { kNone, kDstWider, kDstShorter };

struct ApiCall {
  bool flush_high;
  Arrangement arrangement;
  bool dst_first;
  bool unused_planes_guarded;
  int src_format, dst_format;  // quendral_format values, or 0 and 11-15 (none)
  int width, height;
  SizeMismatch mismatch;
  int slice, slices;
  unsigned flags;
  NullKind null_kind;
  int null_plane;        // for kSrcPlane and kDstPlane
  StrideRule stride[6];  // source planes 0-2, destination planes 0-2
  uint8_t placement[6];  // in the arena's order
};

ApiCall decode_api_header(const uint8_t* data, size_t size);
// Header bytes that decode_api_header turns back into `call`, or nullopt where the layout
// has no code for one of its values (a width or height out of range, a slice pair neither
// in range nor in the table, flags with more than one unknown bit, a format above 15).
std::optional<std::vector<uint8_t>> encode_api_header(const ApiCall& call);

// The stride a rule gives a plane of `rows` rows of `row_bytes` bytes in an API call.
int64_t api_stride(const StrideRule& rule, int64_t row_bytes, int64_t rows);

}  // namespace qfuzz

#endif
