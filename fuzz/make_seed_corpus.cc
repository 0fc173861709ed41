// Writes the seed corpus: one small input per kind of call worth starting from.
//   make_seed_corpus DIRECTORY
// The committed fuzz/corpus/convert/ was written by it; run it again after changing the
// input format, and commit what it writes.
#include <stdio.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "quendral.h"

namespace {

using qfuzz::Placement;
using qfuzz::StrideKind;

// One row of kSeeds: the fields of a FuzzCall with each StrideRule split into kind and extra. The
// rows are initialized by position, so a field added or moved here has to be added or moved in
// every row, and copied in main.
struct Seed {
  const char* name;
  int width, height, part;
  StrideKind src_kind;
  uint16_t src_extra;
  StrideKind dst_kind;
  uint16_t dst_extra;
  Placement placement;
  int16_t dst_offset;
  bool flush_high;
};

constexpr Placement kSep = Placement::kSeparate;

// The name becomes the file name, so it must be unique across both tables: a later seed of the
// same name would overwrite the earlier file. Each value needs a code in the header layout (width
// up to 1100, height up to 8, anything else from the tables), or main stops at that row. The
// extras are raw bits: kRaw with 0xFFF0 is a stride of -16, and kStreaming with 100 over 6 rows is
// 11184810 + 1 + 100 bytes, which puts six rows just above 64 MiB.
const Seed kSeeds[] = {
    // Whole groups, partial groups, one sample, the widest rows.
    {"tight-64x8", 64, 8, 0, StrideKind::kTight, 0, StrideKind::kTight, 0, kSep, 0, true},
    {"tight-32x1", 32, 1, 0, StrideKind::kTight, 0, StrideKind::kTight, 0, kSep, 0, false},
    {"width-1", 1, 3, 0, StrideKind::kTight, 0, StrideKind::kTight, 0, kSep, 0, true},
    {"width-31-gaps", 31, 4, 0, StrideKind::kGap, 5, StrideKind::kGap, 9, kSep, 0, true},
    {"width-33-gaps", 33, 4, 0, StrideKind::kGap, 1, StrideKind::kGap, 2, kSep, 0, false},
    {"width-200", 200, 8, 0, StrideKind::kTight, 0, StrideKind::kGap, 7, kSep, 0, true},
    {"width-1100", 1100, 2, 0, StrideKind::kTight, 0, StrideKind::kTight, 0, kSep, 0, true},
    {"width-1024-last-quarter", 1024, 8, 6, StrideKind::kGap, 3, StrideKind::kTight, 0, kSep, 0,
     false},
    // Every slice, with rows that the slices do not divide evenly, and selectors that take
    // the whole frame.
    {"first-half-of-7-rows", 70, 5, 1, StrideKind::kGap, 3, StrideKind::kGap, 4, kSep, 0, true},
    {"second-half-of-7-rows", 70, 5, 2, StrideKind::kGap, 3, StrideKind::kGap, 4, kSep, 0, false},
    {"first-quarter-of-4-rows", 96, 3, 3, StrideKind::kTight, 0, StrideKind::kTight, 0, kSep, 0,
     true},
    {"second-quarter-of-12-rows", 96, 8, 4, StrideKind::kTight, 0, StrideKind::kGap, 11, kSep, 0,
     true},
    {"third-quarter-of-10-rows", 50, 7, 5, StrideKind::kGap, 2, StrideKind::kTight, 0, kSep, 0,
     false},
    {"last-quarter-of-12-rows", 130, 8, 6, StrideKind::kTight, 0, StrideKind::kTight, 0, kSep, 0,
     true},
    {"selector-int-min", 64, 4, INT_MIN, StrideKind::kTight, 0, StrideKind::kTight, 0, kSep, 0,
     true},
    {"selector-7", 64, 4, 7, StrideKind::kGap, 1, StrideKind::kTight, 0, kSep, 0, false},
    {"empty-quarter", 64, 1, 3, StrideKind::kTight, 0, StrideKind::kTight, 0, kSep, 0, true},
    // Strides of every kind.
    {"negative-strides", 70, 6, 0, StrideKind::kNegativeGap, 3, StrideKind::kNegativeGap, 5, kSep,
     0, true},
    {"mixed-signs", 45, 6, 2, StrideKind::kGap, 3, StrideKind::kNegativeTight, 0, kSep, 0, false},
    {"rows-pages-apart", 100, 6, 0, StrideKind::kWideGap, 5000, StrideKind::kNegativeWideGap, 7000,
     kSep, 0, true},
    {"src-stride-0", 64, 5, 0, StrideKind::kZero, 0, StrideKind::kTight, 0, kSep, 0, true},
    {"dst-stride-0", 70, 5, 0, StrideKind::kTight, 0, StrideKind::kZero, 0, kSep, 0, false},
    {"overlapping-dst-rows", 96, 6, 0, StrideKind::kTight, 0, StrideKind::kOverlappingRows, 40,
     kSep, 0, true},
    {"overlapping-src-rows", 96, 6, 0, StrideKind::kNegativeOverlap, 17, StrideKind::kTight, 0,
     kSep, 0, false},
    {"raw-strides", 40, 6, 0, StrideKind::kRaw, 0xFFF0, StrideKind::kRaw, 333, kSep, 0, true},
    {"streaming-dst", 100, 6, 0, StrideKind::kTight, 0, StrideKind::kStreaming, 100, kSep, 0, true},
    {"streaming-dst-negative", 64, 8, 2, StrideKind::kTight, 0, StrideKind::kNegativeStreaming, 5,
     kSep, 0, false},
    // Streaming asked for: rows without gaps as one run, rows with gaps, a partial group.
    {"streaming-part-tight", 70, 8, 0x10000, StrideKind::kTight, 0, StrideKind::kTight, 0, kSep, 0,
     true},
    {"streaming-part-gaps", 1100, 3, 0x10000, StrideKind::kGap, 7, StrideKind::kGap, 13, kSep, 0,
     false},
    // One buffer: refused (16-bit) and in place (8-bit), and overlaps at other addresses.
    {"same-buffer-equal-strides", 64, 8, 0, StrideKind::kTight, 0, StrideKind::kTight, 0,
     Placement::kSame, 0, true},
    {"same-buffer-narrow-dst", 70, 6, 0, StrideKind::kGap, 8, StrideKind::kTight, 0,
     Placement::kSame, 0, false},
    {"same-buffer-wider-dst", 64, 6, 0, StrideKind::kTight, 0, StrideKind::kGap, 30,
     Placement::kSame, 0, true},
    {"same-buffer-second-quarter", 96, 8, 4, StrideKind::kTight, 0, StrideKind::kTight, 0,
     Placement::kSame, 0, false},
    {"same-buffer-streaming", 200, 6, 0x10000, StrideKind::kGap, 9, StrideKind::kTight, 0,
     Placement::kSame, 0, true},
    {"dst-one-past-src", 96, 2, 0, StrideKind::kTight, 0, StrideKind::kTight, 0, Placement::kOffset,
     1, true},
    {"dst-before-src", 96, 4, 0, StrideKind::kGap, 4, StrideKind::kTight, 0, Placement::kOffset,
     -64, false},
    {"dst-41-after-src", 70, 3, 1, StrideKind::kTight, 0, StrideKind::kGap, 3, Placement::kOffset,
     41, true},
    // Calls outside the limits: refused, nothing touched.
    {"width-0", 0, 8, 0, StrideKind::kTight, 0, StrideKind::kTight, 0, kSep, 0, true},
    {"width-negative", -32, 8, 0, StrideKind::kExtreme, 1, StrideKind::kTight, 0, kSep, 0, false},
    {"width-int-min", INT_MIN, INT_MIN, INT_MAX, StrideKind::kExtreme, 0, StrideKind::kExtreme, 1,
     kSep, 0, true},
    {"height-0", 64, 0, 0, StrideKind::kTight, 0, StrideKind::kTight, 0, kSep, 0, true},
    {"height-negative", 64, -3, 2, StrideKind::kNegativeTight, 0, StrideKind::kTight, 0, kSep, 0,
     false},
    {"same-buffer-width-0", 0, 8, 0, StrideKind::kTight, 0, StrideKind::kTight, 0, Placement::kSame,
     0, true},
    {"same-buffer-extreme", 64, -1, INT_MIN, StrideKind::kExtreme, 0, StrideKind::kExtreme, 1,
     Placement::kSame, 0, false},
};

// quendral_convert calls: every pair, odd sizes, negative strides, slices, the planes
// apart, back to back and over each other, and each refusal.
using qfuzz::Arrangement;
using qfuzz::NullKind;
using qfuzz::SizeMismatch;

// One row of kApiSeeds. It holds what a seed is about; main fills in the rest of the ApiCall,
// namely the NULL plane's index, the extras, the placements and the arena flags, by fixed rules.
struct ApiSeed {
  const char* name;
  int src_format, dst_format, width, height, slice, slices;
  unsigned flags;
  Arrangement arrangement;
  StrideKind stride_kind;  // every plane's
  NullKind null_kind;
  SizeMismatch mismatch;
};

constexpr Arrangement kApart = Arrangement::kApart;
constexpr Arrangement kPacked = Arrangement::kPacked;
constexpr StrideKind kTight = StrideKind::kTight;
constexpr NullKind kNoNull = NullKind::kNone;
// Here kSame means that both images have the same size. The kSame in the table above is a
// different constant, written out as Placement::kSame.
constexpr SizeMismatch kSame = SizeMismatch::kNone;

// Formats are given as quendral_format values. A row may describe a call that the library refuses,
// but the header must still have a code for it: slice 16 of 16 is out of range and gets through
// only because the table of bad pairs contains it. The row with extreme strides has a height of 1,
// so no plane has a second row for the stride to reach.
const ApiSeed kApiSeeds[] = {
    {"api-nv12-10le40-to-p010", 1, 3, 64, 8, 0, 1, 0, kApart, kTight, kNoNull, kSame},
    {"api-nv12-10le40-to-i010-odd", 1, 5, 33, 7, 0, 1, 0, kApart, StrideKind::kGap, kNoNull, kSame},
    {"api-nv12-10le40-to-nv12-1x1", 1, 7, 1, 1, 0, 1, 0, kPacked, kTight, kNoNull, kSame},
    {"api-nv12-10le40-to-i420-slice-3-of-7", 1, 9, 97, 13, 3, 7, 0, kApart,
     StrideKind::kNegativeGap, kNoNull, kSame},
    {"api-nv16-10le40-to-p210-stream", 2, 4, 200, 6, 0, 1, QUENDRAL_STREAM, kPacked, kTight,
     kNoNull, kSame},
    {"api-nv16-10le40-to-i210-no-stream", 2, 6, 1100, 3, 1, 2, QUENDRAL_NO_STREAM, kApart,
     StrideKind::kWideGap, kNoNull, kSame},
    {"api-nv16-10le40-to-nv16-negative", 2, 8, 45, 9, 0, 1, 0, kApart, StrideKind::kNegativeTight,
     kNoNull, kSame},
    {"api-nv16-10le40-to-i422-slice-15-of-16", 2, 10, 130, 16, 15, 16, QUENDRAL_STREAM, kApart,
     kTight, kNoNull, kSame},
    {"api-streaming-strides", 1, 9, 64, 4, 0, 1, QUENDRAL_STREAM, kApart, StrideKind::kStreaming,
     kNoNull, kSame},
    {"api-extreme-strides-one-row", 2, 10, 40, 1, 0, 1, 0, kApart, StrideKind::kExtreme, kNoNull,
     kSame},
    {"api-refused-overlap", 1, 9, 64, 8, 0, 1, 0, Arrangement::kOverlaid, StrideKind::kWideGap,
     kNoNull, kSame},
    {"api-pack-p010", 3, 1, 64, 8, 0, 1, 0, kApart, kTight, kNoNull, kSame},
    {"api-pack-i010-odd", 5, 1, 37, 7, 1, 2, 0, kApart, kTight, kNoNull, kSame},
    {"api-pack-i422-odd", 10, 2, 45, 5, 0, 1, 0, kApart, kTight, kNoNull, kSame},
    {"api-refused-unpacked-pair", 3, 5, 64, 8, 0, 1, 0, kApart, kTight, kNoNull, kSame},
    {"api-refused-chroma-pair", 1, 10, 64, 8, 0, 1, 0, kApart, kTight, kNoNull, kSame},
    {"api-refused-null-plane", 1, 9, 64, 8, 0, 1, 0, kApart, kTight, NullKind::kDstPlane, kSame},
    {"api-refused-size", 1, 3, 64, 8, 0, 1, 0, kApart, kTight, kNoNull, SizeMismatch::kDstWider},
    {"api-refused-stride", 2, 8, 64, 8, 0, 1, 0, kApart, StrideKind::kOverlappingRows, kNoNull,
     kSame},
    {"api-refused-slice", 1, 7, 64, 8, 16, 16, 0, kApart, kTight, kNoNull, kSame},
    {"api-refused-flags", 1, 5, 64, 8, 0, 1, QUENDRAL_STREAM | QUENDRAL_NO_STREAM, kApart, kTight,
     kNoNull, kSame},
};

// Creates or replaces directory/name in binary mode, so that a rerun refreshes the corpus in
// place. The directory must exist already, as fopen does not create it. main stops at the first
// false.
bool write_seed(const char* directory, const char* name, const std::vector<uint8_t>& input) {
  const std::string path = std::string(directory) + "/" + name;
  FILE* out = fopen(path.c_str(), "wb");
  const bool ok = out != nullptr && fwrite(input.data(), 1, input.size(), out) == input.size();
  // The result of fclose counts as well: a seed this small can sit in the stdio buffer until now,
  // so a full disk may show up only when it is flushed.
  if (out != nullptr && fclose(out) != 0) return false;
  if (!ok) perror(path.c_str());
  return ok;
}

}  // namespace

// Returns 2 for wrong usage and 1 when a seed cannot be encoded or written. Stopping early leaves
// the files written so far in the directory, and files of seeds since renamed or dropped are not
// removed.
int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  int written = 0;
  for (const Seed& s : kSeeds) {
    // Starts out uninitialized, so each field has to be assigned before encode_header reads it.
    qfuzz::FuzzCall f;
    f.flush_high = s.flush_high;
    f.placement = s.placement;
    f.width = s.width;
    f.height = s.height;
    f.part = s.part;
    f.src_stride = {s.src_kind, s.src_extra};
    f.dst_stride = {s.dst_kind, s.dst_extra};
    f.dst_offset = s.dst_offset;
    std::optional<std::vector<uint8_t>> input = qfuzz::encode_header(f);
    // Reached when a row asks for something outside the layout, for example after a range or a
    // table in the header has changed. Stopping here keeps such a seed from silently vanishing
    // from the corpus.
    if (!input) {
      fprintf(stderr, "%s: the header has no code for this call\n", s.name);
      return 1;
    }
    // A few packed bytes: the extremes and a ramp, so that every seed starts with
    // source data of its own.
    const uint8_t packed[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00,
                              0x00, 0x04, 0x20, 0xC0, 0x00, 0x01, 0x14, 0x60, 0x00, 0x02};
    // Makes an input of 13 + 20 = 33 bytes. That is less than the source rows of most calls hold:
    // a packed row of 64 samples alone takes 80 bytes. The rest gets values derived from the whole
    // input, so a changed header byte changes them too.
    input->insert(input->end(), packed, packed + sizeof packed);
    if (!write_seed(argv[1], s.name, *input)) return 1;
    ++written;
  }
  for (const ApiSeed& s : kApiSeeds) {
    // Zeroed first, unlike the FuzzCall above, so a field not set below would be 0.
    qfuzz::ApiCall a = {};
    // The count carries on from the first loop, so these three flags depend on a seed's position
    // over both tables. Adding one row to kSeeds flips flush_high and unused_planes_guarded in
    // every API seed, and their files change. Being of opposite parity, exactly one of the two is
    // set in each seed.
    a.flush_high = written % 2 == 0;
    a.arrangement = s.arrangement;
    a.dst_first = written % 3 == 0;
    a.unused_planes_guarded = written % 2 == 1;
    a.src_format = s.src_format;
    a.dst_format = s.dst_format;
    a.width = s.width;
    a.height = s.height;
    a.mismatch = s.mismatch;
    a.slice = s.slice;
    a.slices = s.slices;
    a.flags = s.flags;
    a.null_kind = s.null_kind;
    // Has a meaning only in rows whose null_kind names a plane; there it selects the second plane
    // of that image.
    a.null_plane = 1;
    // The extras run 7, 10, 13, 16, 19, 22, so kGap leaves 8, 11, ... 23 bytes between rows and no
    // two planes share a gap. They alternate between odd and even, which gives kExtreme both of
    // its ends, since it looks at bit 0.
    for (int p = 0; p < 6; ++p) a.stride[p] = {s.stride_kind, static_cast<uint16_t>(7 + 3 * p)};
    // Indexed by position in the arena, not by plane as the strides are: with dst_first set, entry
    // 0 belongs to a destination plane. The bytes 0, 5, ... 25 are distances from the end of the
    // span before, or from its start for kOverlaid, which makes spans longer than that overlap.
    for (int p = 0; p < 6; ++p) a.placement[p] = static_cast<uint8_t>(5 * p);
    std::optional<std::vector<uint8_t>> input = qfuzz::encode_api_header(a);
    if (!input) {
      fprintf(stderr, "%s: the header has no code for this call\n", s.name);
      return 1;
    }
    // The cast keeps the low 8 bits: i = 7 gives 270, stored as 14. As 37 is odd, the 40 bytes are
    // all different, so source bytes taken from the wrong place are likely to show. The input
    // comes to 35 + 40 = 75 bytes.
    for (int i = 0; i < 40; ++i) input->push_back(static_cast<uint8_t>(i * 37 + 11));
    if (!write_seed(argv[1], s.name, *input)) return 1;
    ++written;
  }
  printf("wrote %d seeds to %s\n", written, argv[1]);
  return 0;
}
