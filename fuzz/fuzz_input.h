// The bytes of a fuzz input and the call they stand for.
//
// Every byte string is a valid input: a 13-byte header (missing bytes read as 0) names the
// call's parameters, and whatever follows is packed source data, laid into the selected
// source rows one after another (bytes it does not reach get pseudo-random values derived
// from the whole input). The header describes strides by kind (tight, gap, negative,
// overlapping rows, ...) relative to the row length, so one input is meaningful for both
// output formats, whose destination rows differ in length.
//
//   byte  0      bit 0: the touched extent ends flush against the guard page after it (1)
//                or begins flush after the guard page before it (0); bits 1-2: where dst
//                lies, Placement below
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

}  // namespace qfuzz

#endif
