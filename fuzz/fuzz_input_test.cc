// The header encoder against the decoder: every call it encodes decodes to itself, and
// every value the layout has no code for is refused.
#include "fuzz_input.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <vector>

namespace qfuzz {

bool operator==(const StrideRule& a, const StrideRule& b) {
  return a.kind == b.kind && a.extra == b.extra;
}

bool operator==(const FuzzCall& a, const FuzzCall& b) {
  return a.flush_high == b.flush_high && a.placement == b.placement && a.width == b.width &&
         a.height == b.height && a.part == b.part && a.src_stride == b.src_stride &&
         a.dst_stride == b.dst_stride && a.dst_offset == b.dst_offset;
}

std::ostream& operator<<(std::ostream& os, const FuzzCall& f) {
  return os << "{flush_high " << f.flush_high << ", placement " << int(f.placement) << ", "
            << f.width << "x" << f.height << ", part " << f.part << ", src stride kind "
            << int(f.src_stride.kind) << " extra " << f.src_stride.extra << ", dst stride kind "
            << int(f.dst_stride.kind) << " extra " << f.dst_stride.extra << ", dst offset "
            << f.dst_offset << "}";
}

namespace {

FuzzCall base_call() {
  FuzzCall f;
  f.flush_high = false;
  f.placement = Placement::kSeparate;
  f.width = 64;
  f.height = 8;
  f.part = 0;
  f.src_stride = {StrideKind::kTight, 0};
  f.dst_stride = {StrideKind::kTight, 0};
  f.dst_offset = 0;
  return f;
}

void expect_round_trip(const FuzzCall& f) {
  const std::optional<std::vector<uint8_t>> bytes = encode_header(f);
  ASSERT_TRUE(bytes.has_value()) << f;
  ASSERT_EQ(bytes->size(), kHeaderBytes) << f;
  EXPECT_EQ(decode_header(bytes->data(), bytes->size()), f);
}

TEST(EncodeHeader, EveryEncodableValueDecodesToItself) {
  for (const int width : {1, 2, 31, 32, 33, 199, 200, 201, 1024, 1099, 1100, 0, -1, -31, -32, -33,
                          -200, INT_MIN, INT_MIN + 1}) {
    FuzzCall f = base_call();
    f.width = width;
    expect_round_trip(f);
  }
  for (const int height : {1, 2, 7, 8, 0, -1, -2, -3, -8, -1000, INT_MIN, INT_MIN + 1}) {
    FuzzCall f = base_call();
    f.height = height;
    expect_round_trip(f);
  }
  for (int code = 0; code < 16; ++code) {
    FuzzCall f = base_call();
    f.part = part_for_code(static_cast<uint8_t>(code));
    expect_round_trip(f);
  }
  for (int kind = 0; kind < kStrideKinds; ++kind) {
    for (const uint16_t extra : {0, 1, 0x7FFF, 0x8000, 0xFFFF}) {
      FuzzCall f = base_call();
      f.src_stride = {static_cast<StrideKind>(kind), extra};
      f.dst_stride = {static_cast<StrideKind>(kStrideKinds - 1 - kind),
                      static_cast<uint16_t>(extra ^ 0x5A5A)};
      expect_round_trip(f);
    }
  }
  for (const Placement placement :
       {Placement::kSeparate, Placement::kSeparate2, Placement::kSame, Placement::kOffset}) {
    for (const bool flush_high : {false, true}) {
      for (const int offset : {0, 1, -1, 41, -64, 1023, -1023}) {
        FuzzCall f = base_call();
        f.placement = placement;
        f.flush_high = flush_high;
        f.dst_offset = offset;
        expect_round_trip(f);
      }
    }
  }
}

TEST(EncodeHeader, RefusesWhatTheLayoutHasNoCodeFor) {
  const struct {
    const char* what;
    int width, height, part, dst_offset;
  } cases[] = {{"width above 1100", 1101, 8, 0, 0},
               {"width far above", INT_MAX, 8, 0, 0},
               {"non-positive width outside the table", -2, 8, 0, 0},
               {"another one", -1000, 8, 0, 0},
               {"height above 8", 64, 9, 0, 0},
               {"height far above", 64, INT_MAX, 0, 0},
               {"non-positive height outside the table", 64, -4, 0, 0},
               {"part outside the table", 64, 8, 9, 0},
               {"negative part outside the table", 64, 8, -2, 0},
               {"offset 1024", 64, 8, 0, 1024},
               {"offset -1024", 64, 8, 0, -1024},
               {"offset beyond 16 bits", 64, 8, 0, 70000}};
  for (const auto& c : cases) {
    FuzzCall f = base_call();
    f.placement = Placement::kOffset;
    f.width = c.width;
    f.height = c.height;
    f.part = c.part;
    f.dst_offset = c.dst_offset;
    EXPECT_FALSE(encode_header(f).has_value()) << c.what << ": " << f;
  }
}

}  // namespace
}  // namespace qfuzz
