// The header encoder against the decoder: every call it encodes decodes to itself, and
// every value the layout has no code for is refused.
#include "fuzz_input.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <utility>
#include <vector>

namespace qfuzz {

// Compares the rule as stored, not the stride it stands for: kTight with extra 0 and with extra 1
// both mean b, yet count as different. The round trips therefore also check the extra bits that a
// kind ignores.
bool operator==(const StrideRule& a, const StrideRule& b) {
  return a.kind == b.kind && a.extra == b.extra;
}

// This and the printer below stay outside the unnamed namespace because EXPECT_EQ looks them up
// from inside gtest's templates, by the namespace of FuzzCall; operators in the unnamed namespace
// would not be found that way.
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

// FuzzCall has no default values, so every field is set here. Each value is one the layout can
// encode, so a test that changes one field tests that field alone.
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

// The size is checked before decoding because missing header bytes read as 0: a header cut short
// could still decode to the right call. A failed ASSERT leaves only this helper, so the caller
// goes on with its next value.
void expect_round_trip(const FuzzCall& f) {
  const std::optional<std::vector<uint8_t>> bytes = encode_header(f);
  ASSERT_TRUE(bytes.has_value()) << f;
  ASSERT_EQ(bytes->size(), kHeaderBytes) << f;
  EXPECT_EQ(decode_header(bytes->data(), bytes->size()), f);
}

TEST(EncodeHeader, EveryEncodableValueDecodesToItself) {
  // 200 and 201 lie on either side of a change of code: 200 is 1 + 199 with bit 14 clear, 201
  // needs bit 14 set. 1100 is 1 + 1099, the top of the wider range; the values from 0 down come
  // from the table.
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
      // The destination takes the kinds in reverse and other extra bits, so an encoder that
      // swapped the two strides would fail. At kind 6 both kinds are equal and only the extras
      // differ, such as 0 against 0x5A5A.
      f.dst_stride = {static_cast<StrideKind>(kStrideKinds - 1 - kind),
                      static_cast<uint16_t>(extra ^ 0x5A5A)};
      expect_round_trip(f);
    }
  }
  for (const Placement placement :
       {Placement::kSeparate, Placement::kSeparate2, Placement::kSame, Placement::kOffset}) {
    for (const bool flush_high : {false, true}) {
      // The offset has to survive under each placement, not just kOffset, since the comparison
      // includes it regardless. 1023 either way is the limit: 1024 mod 1024 would come back as 0.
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
    // One value per case is out of range and the rest can be encoded, so a refusal can be put down
    // to that value. Offset 70000, for instance, would be cut to 4464 in 16 bits and decode as
    // 368.
    FuzzCall f = base_call();
    f.placement = Placement::kOffset;
    f.width = c.width;
    f.height = c.height;
    f.part = c.part;
    f.dst_offset = c.dst_offset;
    EXPECT_FALSE(encode_header(f).has_value()) << c.what << ": " << f;
  }
}

bool operator==(const ApiCall& a, const ApiCall& b) {
  bool same = a.flush_high == b.flush_high && a.arrangement == b.arrangement &&
              a.dst_first == b.dst_first && a.unused_planes_guarded == b.unused_planes_guarded &&
              a.src_format == b.src_format && a.dst_format == b.dst_format && a.width == b.width &&
              a.height == b.height && a.mismatch == b.mismatch && a.slice == b.slice &&
              a.slices == b.slices && a.flags == b.flags && a.null_kind == b.null_kind &&
              a.null_plane == b.null_plane;
  // All six entries count, including those of planes that the formats do not use.
  for (int p = 0; p < 6; ++p) {
    same = same && a.stride[p] == b.stride[p] && a.placement[p] == b.placement[p];
  }
  return same;
}

ApiCall base_api_call() {
  ApiCall a = {};
  a.arrangement = Arrangement::kPacked;
  a.src_format = 1;
  a.dst_format = 9;
  a.width = 64;
  a.height = 8;
  a.slice = 0;
  a.slices = 1;
  // Extras 0 to 5 and placements 0, 40, ... 200 differ from plane to plane, so mixed-up planes
  // show as a mismatch.
  for (int p = 0; p < 6; ++p) a.stride[p] = {StrideKind::kGap, static_cast<uint16_t>(p)};
  for (int p = 0; p < 6; ++p) a.placement[p] = static_cast<uint8_t>(40 * p);
  return a;
}

// Each field's codes: the formats (supported pairs and not), sizes, slice pairs in and out
// of range, flags, NULLs.
TEST(EncodeApiHeader, EveryEncodableValueDecodesToItself) {
  std::vector<ApiCall> calls;
  for (int src = 0; src <= 15; ++src) {
    for (const int dst : {0, 1, 3, 4, 5, 8, 9, 10, 11, 15}) {
      ApiCall a = base_api_call();
      a.src_format = src;
      a.dst_format = dst;
      calls.push_back(a);
    }
  }
  for (const int height : {1, 2, 15, 16, 0, -1, INT_MIN}) {
    ApiCall a = base_api_call();
    a.height = height;
    // Width rides along with height: 1100 at height 1, a table value at height 2, otherwise 1.
    a.width = height == 1 ? 1100 : height == 2 ? -33 : 1;
    calls.push_back(a);
  }
  // The first three pairs satisfy 0 <= slice < slices and are coded directly; the other four break
  // that rule and need the table of bad pairs.
  for (const auto& [slice, slices] : std::vector<std::pair<int, int>>{
           {0, 1}, {15, 16}, {3, 7}, {0, 0}, {1, 1}, {-1, 1}, {INT_MAX, INT_MAX}}) {
    ApiCall a = base_api_call();
    a.slice = slice;
    a.slices = slices;
    calls.push_back(a);
  }
  // The last two values use the lowest and the highest unknown flag: the shift is 2 + (0 to 29),
  // so bits 2 to 31. The shift binds tighter than the |, giving 0x80000002.
  for (const unsigned flags : {0u, 1u, 2u, 3u, 1u << 2, 2u | 1u << 31}) {
    ApiCall a = base_api_call();
    a.flags = flags;
    calls.push_back(a);
  }
  for (const NullKind kind :
       {NullKind::kSrcImage, NullKind::kDstImage, NullKind::kSrcPlane, NullKind::kDstPlane}) {
    ApiCall a = base_api_call();
    a.null_kind = kind;
    // null_plane is compared for every kind, so it must be 0 where a whole image is NULL.
    a.null_plane = kind == NullKind::kSrcPlane || kind == NullKind::kDstPlane ? 2 : 0;
    a.mismatch = SizeMismatch::kDstShorter;
    a.flush_high = a.dst_first = a.unused_planes_guarded = true;
    a.arrangement = Arrangement::kOverlaid;
    calls.push_back(a);
  }
  for (const ApiCall& a : calls) {
    const std::optional<std::vector<uint8_t>> bytes = encode_api_header(a);
    ASSERT_TRUE(bytes.has_value());
    ASSERT_EQ(bytes->size(), kApiHeaderBytes);
    EXPECT_TRUE(is_api_input(bytes->data(), bytes->size()));
    // Written with == inside EXPECT_TRUE because this operator== sits in the unnamed namespace,
    // where EXPECT_EQ would not find it; the fields are therefore printed by hand.
    EXPECT_TRUE(decode_api_header(bytes->data(), bytes->size()) == a)
        << "formats " << a.src_format << " " << a.dst_format << ", " << a.width << "x" << a.height
        << ", slice " << a.slice << " of " << a.slices << ", flags " << a.flags;
  }
}

TEST(EncodeApiHeader, RefusesWhatTheLayoutHasNoCodeFor) {
  const struct {
    const char* what;
    int height, slice, slices;
    unsigned flags;
  } cases[] = {{"height above 16", 17, 0, 1, 0},
               {"slices above 16", 8, 0, 17, 0},
               {"a slice pair outside the table", 8, 5, 3, 0},
               {"two unknown flags", 8, 0, 1, 12}};
  // Flags 12 is 4 + 8: two unknown bits, while byte 9 has room to name just one. Slice 5 of 3 is
  // out of range and not among the table's pairs.
  for (const auto& c : cases) {
    ApiCall a = base_api_call();
    a.height = c.height;
    a.slice = c.slice;
    a.slices = c.slices;
    a.flags = c.flags;
    EXPECT_FALSE(encode_api_header(a).has_value()) << c.what;
  }
}

}  // namespace
}  // namespace qfuzz
