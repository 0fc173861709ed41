#include "differential.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <sstream>

#include "convert.h"
#include "fuzz_input.h"
#include "kernels.h"
#include "quendral.h"
#include "support/frame.h"
#include "support/guarded_buffer.h"
#include "support/packed10.h"

namespace qfuzz {
namespace {

using qtest::GuardedBuffer;
using qtest::Output;
using qtest::Range;

// What a call writes to stderr, captured by pointing the stdio stream at memory for the
// call's duration. File descriptor 2 itself stays where it is, so a sanitizer's or the
// fuzzer's report of a crash inside the call is still seen.
class StderrText {
 public:
  StderrText() {
    fflush(stderr);
    saved_ = stderr;
    memory_ = open_memstream(&text_, &size_);
    if (memory_ == nullptr) abort();
    stderr = memory_;
  }
  ~StderrText() { stop(); }
  std::string stop() {
    if (memory_ == nullptr) return captured_;
    stderr = saved_;
    fclose(memory_);
    memory_ = nullptr;
    captured_.assign(text_, size_);
    free(text_);
    return captured_;
  }

 private:
  FILE* saved_;
  FILE* memory_;
  char* text_ = nullptr;
  size_t size_ = 0;
  std::string captured_;
};

std::string escaped(const std::string& s) {
  std::string out = "\"";
  for (const unsigned char ch : s) {
    if (ch == '\n') {
      out += "\\n";
    } else if (ch < 32 || ch > 126) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", ch);
      out += hex;
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out + "\"";
}

// The byte ranges a call touches, counted from its src and from its dst pointer.
struct Touched {
  std::vector<Range> src, dst;
};

Touched touched_by(const qtest::Call& c, bool touches) {
  Touched t;
  if (!touches) return t;
  const qtest::SliceRows slice = qtest::slice_rows(c.height, c.part);
  t.src = qtest::row_ranges(slice.first, slice.count, c.src_stride, c.src_row_bytes());
  t.dst = qtest::row_ranges(slice.first, slice.count, c.dst_stride, c.dst_row_bytes());
  return t;
}

// Both buffers of a call: two GuardedBuffers, or one holding source and destination.
// Two separate buffers never have the same origin, so that an input means the same call
// wherever the mappings land.
struct Buffers {
  std::unique_ptr<GuardedBuffer> src_buffer, dst_buffer;  // dst_buffer null for one buffer
  uint8_t* src;
  uint8_t* dst;

  Buffers(const ResolvedCall& rc, const Touched& t) {
    if (rc.one_buffer()) {
      std::vector<Range> all = t.src;
      for (const Range& r : t.dst) all.push_back({r.begin + rc.dst_offset, r.end + rc.dst_offset});
      src_buffer = std::make_unique<GuardedBuffer>(all, rc.flush_high);
      src = src_buffer->origin();
      dst = src + rc.dst_offset;
    } else {
      src_buffer = std::make_unique<GuardedBuffer>(t.src, rc.flush_high);
      dst_buffer = std::make_unique<GuardedBuffer>(t.dst, rc.flush_high);
      // The origins can coincide when the first selected row lies far from row 0 (a
      // slice, a large stride) and the two mappings are neighbours. A second mapping
      // for dst, made while the first still holds its place, has its origin elsewhere.
      if (dst_buffer->origin() == src_buffer->origin()) {
        dst_buffer = std::make_unique<GuardedBuffer>(t.dst, rc.flush_high);
      }
      src = src_buffer->origin();
      dst = dst_buffer->origin();
    }
  }
  std::vector<GuardedBuffer*> all() const {
    std::vector<GuardedBuffer*> v = {src_buffer.get()};
    if (dst_buffer) v.push_back(dst_buffer.get());
    return v;
  }
};

// The hash and the generator below wrap on purpose: exempt from the integer-overflow
// sanitizer of the intsan preset (g++ knows only the sanitizers it has).
#if defined(__clang__)
#define QFUZZ_WRAPS_ON_PURPOSE __attribute__((no_sanitize("unsigned-integer-overflow")))
#else
#define QFUZZ_WRAPS_ON_PURPOSE
#endif

QFUZZ_WRAPS_ON_PURPOSE uint64_t fnv1a(const uint8_t* data, size_t size) {
  uint64_t h = 0xcbf29ce484222325u;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 0x100000001b3u;
  return h;
}

QFUZZ_WRAPS_ON_PURPOSE uint64_t splitmix64(uint64_t* state) {
  uint64_t z = (*state += 0x9e3779b97f4a7c15u);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  return z ^ (z >> 31);
}

// Pseudo-random bytes everywhere, then the input's packed bytes over the source rows.
void fill(const Buffers& b, const Touched& t, uint64_t seed, const uint8_t* payload,
          size_t payload_size) {
  uint64_t state = seed;
  for (GuardedBuffer* g : b.all()) {
    for (const GuardedBuffer::Run& run : g->runs()) {
      for (size_t i = 0; i < run.size; i += 8) {
        const uint64_t v = splitmix64(&state);
        for (size_t k = 0; k < 8 && i + k < run.size; ++k) run.begin[i + k] = uint8_t(v >> 8 * k);
      }
    }
  }
  size_t at = 0;
  for (const Range& row : t.src) {
    for (int64_t i = row.begin; i < row.end && at < payload_size; ++i) b.src[i] = payload[at++];
  }
}

void run_call(const quendral::KernelSet& set, const qtest::Call& c, uint8_t* src, uint8_t* dst) {
  if (c.out == Output::k16) {
    quendral::convert10to16(set, src, dst, c.width, c.height, c.src_stride, c.dst_stride, c.part);
  } else {
    quendral::convert10to8(set, src, dst, c.width, c.height, c.src_stride, c.dst_stride, c.part);
  }
}

// Where a byte lies, for a report: "dst row 3 byte 17", "between rows", ...
std::string locate(const qtest::Call& c, const Touched& t, int64_t from_src, int64_t from_dst,
                   bool in_src_buffer, bool in_dst_buffer) {
  const qtest::SliceRows slice = qtest::slice_rows(c.height, c.part);
  std::ostringstream os;
  for (size_t i = 0; in_dst_buffer && i < t.dst.size(); ++i) {
    if (from_dst >= t.dst[i].begin && from_dst < t.dst[i].end) {
      os << "dst row " << slice.first + int64_t(i) << " byte " << from_dst - t.dst[i].begin;
      return os.str();
    }
  }
  for (size_t i = 0; in_src_buffer && i < t.src.size(); ++i) {
    if (from_src >= t.src[i].begin && from_src < t.src[i].end) {
      os << "src row " << slice.first + int64_t(i) << " byte " << from_src - t.src[i].begin;
      return os.str();
    }
  }
  return "outside every row of the call";
}

void check_call(const ResolvedCall& rc, const uint8_t* payload, size_t payload_size, uint64_t seed,
                Outcome* outcome) {
  const qtest::Call& c = rc.call;
  const Touched t = touched_by(c, rc.touches);

  // The model runs in the very buffers the library will, since only the bytes it may
  // touch are accessible; each kernel set then starts from the same bytes again.
  Buffers b(rc, t);
  const std::vector<GuardedBuffer*> buffers = b.all();
  fill(b, t, seed, payload, payload_size);
  std::vector<std::vector<uint8_t>> pristine, expected, portable;
  for (GuardedBuffer* g : buffers) pristine.push_back(g->save());
  if (rc.touches) {
    qtest::model_call(c.out, b.src, b.dst, c.width, c.height, c.src_stride, c.dst_stride, c.part);
  }
  for (GuardedBuffer* g : buffers) expected.push_back(g->save());

  const quendral::KernelSet* const* sets;
  const int set_count = quendral::usable_kernel_sets(&sets);
  for (int s = 0; s < set_count; ++s) {
    for (size_t i = 0; i < buffers.size(); ++i) {
      buffers[i]->restore(pristine[i]);
      buffers[i]->poison_untouched();
    }
    StderrText err;
    run_call(*sets[s], c, b.src, b.dst);
    const std::string text = err.stop();
    for (GuardedBuffer* g : buffers) g->unpoison();
    ++outcome->calls;

    std::ostringstream fault;
    const std::string expected_text = qtest::expected_stderr(c.out, c.width, c.height, rc.refused);
    if (text != expected_text) {
      fault << "; stderr got " << escaped(text) << ", expected " << escaped(expected_text);
    }
    for (size_t i = 0; i < buffers.size(); ++i) {
      const uint8_t* p = buffers[i]->first_difference(expected[i]);
      if (p == nullptr) continue;
      const bool is_src_buffer = i == 0;
      const int64_t from_origin = buffers[i]->offset_of(p);
      const int64_t from_src = is_src_buffer ? from_origin : 0;
      const int64_t from_dst = rc.one_buffer() ? from_origin - rc.dst_offset : from_origin;
      const bool in_dst = rc.one_buffer() || !is_src_buffer;
      const int64_t from = in_dst ? from_dst : from_src;
      char values[96];
      snprintf(values, sizeof values, ": got 0x%02x, the model 0x%02x", *p,
               buffers[i]->saved_byte(expected[i], p));
      fault << "; "
            << (rc.one_buffer() ? "buffer"
                : is_src_buffer ? "src buffer"
                                : "dst buffer")
            << " byte at " << (in_dst ? "dst " : "src ") << (from < 0 ? "- " : "+ ")
            << (from < 0 ? -from : from) << " ("
            << locate(c, t, from_src, from_dst, is_src_buffer, in_dst) << ")" << values;
      if (s > 0) {
        snprintf(values, sizeof values, ", the portable set 0x%02x",
                 buffers[i]->saved_byte(portable[i], p));
        fault << values;
      }
      fault << "; " << buffers[i]->count_differences(expected[i]) << " bytes differ";
    }
    if (s == 0) {
      for (GuardedBuffer* g : buffers) portable.push_back(g->save());
    }
    if (!fault.str().empty()) {
      ++outcome->mismatched_calls;
      outcome->failures.push_back(std::string(sets[s]->name) + " kernels, " + describe(rc) +
                                  fault.str());
    }
  }
}

// ---- quendral_convert ------------------------------------------------------------------
//
// A model of its own: the formats' planes, rows and values as the header describes them,
// the order of the refusals, and the conversion sample by sample.

struct ModelFormat {
  bool known;
  enum Depth { kPacked, k16Msb, k16Lsb, k8 } depth;
  bool planar, chroma_422;
};

ModelFormat model_format(int format) {
  using F = ModelFormat;
  switch (format) {
    case QUENDRAL_NV12_10LE40:
      return {true, F::kPacked, false, false};
    case QUENDRAL_NV16_10LE40:
      return {true, F::kPacked, false, true};
    case QUENDRAL_P010:
      return {true, F::k16Msb, false, false};
    case QUENDRAL_P210:
      return {true, F::k16Msb, false, true};
    case QUENDRAL_I010:
      return {true, F::k16Lsb, true, false};
    case QUENDRAL_I210:
      return {true, F::k16Lsb, true, true};
    case QUENDRAL_NV12:
      return {true, F::k8, false, false};
    case QUENDRAL_NV16:
      return {true, F::k8, false, true};
    case QUENDRAL_I420:
      return {true, F::k8, true, false};
    case QUENDRAL_I422:
      return {true, F::k8, true, true};
    default:
      return {false, F::k8, true, false};  // laid out as I420, for the arena only
  }
}

int64_t model_row_bytes(ModelFormat::Depth depth, int64_t samples) {
  switch (depth) {
    case ModelFormat::kPacked:
      return (10 * samples + 7) / 8;
    case ModelFormat::k16Msb:
    case ModelFormat::k16Lsb:
      return 2 * samples;
    case ModelFormat::k8:
      break;
  }
  return samples;
}

// One plane of one image, with its span in the arena (offsets from the arena's origin).
struct ModelPlane {
  bool used = false;  // the format has it
  bool null = false;  // its pointer is NULL
  int64_t rows = 0, samples = 0, row_bytes = 0;
  int64_t stride = 0;
  bool span_fits = true;  // (rows - 1) |stride| + row bytes within ptrdiff_t
  int64_t span_begin = 0, span_end = 0, origin = 0;
  int64_t first_row = 0, touched_rows = 0;  // the rows the call may touch
};

struct ModelImage {
  ModelFormat format;
  int width, height;
  ModelPlane plane[3];
  int planes() const { return format.planar ? 3 : 2; }
};

uint64_t magnitude(int64_t v) {
  return v < 0 ? static_cast<uint64_t>(-(v + 1)) + 1 : static_cast<uint64_t>(v);
}

ModelImage model_image(int format, int width, int height, const StrideRule* rules) {
  ModelImage m;
  m.format = model_format(format);
  m.width = width;
  m.height = height;
  // Sizes the call refuses are laid out as a few rows, for the arena only; those the
  // inputs code go up to 1100 x 16, one more for a destination's mismatch.
  const int64_t w = std::min(std::max(width, 1), 1101), h = std::min(std::max(height, 1), 17);
  const int64_t chroma_samples = (w + 1) / 2;
  for (int p = 0; p < m.planes(); ++p) {
    ModelPlane& plane = m.plane[p];
    plane.used = true;
    plane.rows = p == 0 ? h : m.format.chroma_422 ? h : (h + 1) / 2;
    plane.samples = p == 0 ? w : m.format.planar ? chroma_samples : 2 * chroma_samples;
    plane.row_bytes = model_row_bytes(m.format.depth, plane.samples);
    plane.stride = api_stride(rules[p], plane.row_bytes, plane.rows);
    // (rows - 1) |stride| + row bytes within the target's ptrdiff_t; rows - 1 is at most 16.
    uint64_t reach;
    plane.span_fits =
        !__builtin_mul_overflow(static_cast<uint64_t>(plane.rows - 1), magnitude(plane.stride),
                                &reach) &&
        !__builtin_add_overflow(reach, static_cast<uint64_t>(plane.row_bytes), &reach) &&
        reach <= static_cast<uint64_t>(PTRDIFF_MAX);
  }
  return m;
}

bool slice_ok(int slice, int slices) { return slices >= 1 && slice >= 0 && slice < slices; }

// Rows floor(k n / slices) to floor((k + 1) n / slices) - 1.
void slice_rows_of(int64_t rows, int slice, int slices, int64_t* first, int64_t* count) {
  *first = slice * rows / slices;
  *count = (slice + 1) * rows / slices - *first;
}

// Every used plane placed in the arena, in the input's order, and the rows it may touch:
// the slice's, or every row when the slice is out of range (a refusal must leave them
// as they were), or only row 0 of a plane whose span does not fit.
void place_planes(const ApiCall& a, ModelImage* src, ModelImage* dst) {
  std::vector<ModelPlane*> order;
  for (ModelImage* image :
       a.dst_first ? std::vector<ModelImage*>{dst, src} : std::vector<ModelImage*>{src, dst}) {
    for (int p = 0; p < image->planes(); ++p) order.push_back(&image->plane[p]);
  }
  int64_t previous_begin = 0, previous_end = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    ModelPlane& plane = *order[i];
    const uint8_t g = a.placement[i];
    // From the first row's start to the last row's (a plane of one row may have any stride).
    const int64_t between = plane.span_fits && plane.rows > 1
                                ? (plane.rows - 1) * static_cast<int64_t>(magnitude(plane.stride))
                                : 0;
    const int64_t below = plane.stride < 0 ? between : 0;
    const int64_t length = between + plane.row_bytes;
    switch (a.arrangement) {
      case Arrangement::kApart:
      case Arrangement::kApart2:
        plane.span_begin = previous_end + 4096 + g;
        break;
      case Arrangement::kPacked:
        plane.span_begin = previous_end + static_cast<int8_t>(g);
        break;
      case Arrangement::kOverlaid:
        plane.span_begin = previous_begin + g;
        break;
    }
    plane.span_end = plane.span_begin + length;
    plane.origin = plane.span_begin + below;
    previous_begin = plane.span_begin;
    previous_end = plane.span_end;
    if (!plane.span_fits) {
      plane.first_row = 0;
      plane.touched_rows = 1;
    } else if (slice_ok(a.slice, a.slices)) {
      slice_rows_of(plane.rows, a.slice, a.slices, &plane.first_row, &plane.touched_rows);
    } else {
      plane.first_row = 0;
      plane.touched_rows = plane.rows;
    }
  }
}

// A packed format and an unpacked one of the same chroma, either way.
bool converts(const ModelFormat& from, const ModelFormat& to) {
  return from.known && to.known &&
         (from.depth == ModelFormat::kPacked) != (to.depth == ModelFormat::kPacked) &&
         from.chroma_422 == to.chroma_422;
}

bool spans_meet(const ModelPlane& a, const ModelPlane& b) {
  return a.span_begin < b.span_end && b.span_begin < a.span_end;
}

// The status the call must return, refusals in the header's order.
int expected_status(const ApiCall& a, const ModelImage& src, const ModelImage& dst) {
  if (a.null_kind == NullKind::kSrcImage || a.null_kind == NullKind::kDstImage) {
    return QUENDRAL_ERROR_NULL;
  }
  if (!converts(src.format, dst.format)) return QUENDRAL_ERROR_FORMAT;
  for (const ModelImage* image : {&src, &dst}) {
    for (int p = 0; p < image->planes(); ++p) {
      if (image->plane[p].null) return QUENDRAL_ERROR_NULL;
    }
  }
  if (src.width < 1 || src.height < 1 || src.width != dst.width || src.height != dst.height) {
    return QUENDRAL_ERROR_SIZE;
  }
  for (const ModelImage* image : {&src, &dst}) {
    for (int p = 0; p < image->planes(); ++p) {
      if (!image->plane[p].span_fits) return QUENDRAL_ERROR_SIZE;
    }
  }
  for (const ModelImage* image : {&src, &dst}) {
    for (int p = 0; p < image->planes(); ++p) {
      const ModelPlane& plane = image->plane[p];
      if (magnitude(plane.stride) < static_cast<uint64_t>(plane.row_bytes)) {
        return QUENDRAL_ERROR_STRIDE;
      }
    }
  }
  for (int d = 0; d < dst.planes(); ++d) {
    for (int s = 0; s < src.planes(); ++s) {
      if (spans_meet(dst.plane[d], src.plane[s])) return QUENDRAL_ERROR_OVERLAP;
    }
    for (int other = 0; other < dst.planes(); ++other) {
      if (other != d && spans_meet(dst.plane[d], dst.plane[other])) return QUENDRAL_ERROR_OVERLAP;
    }
  }
  if (!slice_ok(a.slice, a.slices)) return QUENDRAL_ERROR_SLICE;
  const unsigned known = QUENDRAL_STREAM | QUENDRAL_NO_STREAM;
  if ((a.flags & ~known) != 0 || (a.flags & known) == known) return QUENDRAL_ERROR_FLAGS;
  return QUENDRAL_OK;
}

uint8_t* arena_at(uint8_t* origin, int64_t offset) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(origin);
  return reinterpret_cast<uint8_t*>(offset >= 0 ? at + static_cast<uintptr_t>(offset)
                                                : at - static_cast<uintptr_t>(-offset));
}

uint8_t* row_of(uint8_t* origin, const ModelPlane& plane, int64_t row) {
  return arena_at(origin, plane.origin + row * plane.stride);
}

void store_sample(ModelFormat::Depth depth, uint8_t* row, int64_t k, uint16_t sample) {
  switch (depth) {
    case ModelFormat::k16Msb:
      row[2 * k] = static_cast<uint8_t>(sample << 6);
      row[2 * k + 1] = static_cast<uint8_t>(sample >> 2);
      break;
    case ModelFormat::k16Lsb:
      row[2 * k] = static_cast<uint8_t>(sample);
      row[2 * k + 1] = static_cast<uint8_t>(sample >> 8);
      break;
    default:
      row[k] = static_cast<uint8_t>(sample >> 2);
      break;
  }
}

// An unpacked sample as the packing direction reads it: the top ten bits of a word of
// sample << 6, the low ten bits of a word of the sample, a byte times 4.
uint16_t load_sample(ModelFormat::Depth depth, const uint8_t* row, int64_t k) {
  switch (depth) {
    case ModelFormat::k16Msb:
      return static_cast<uint16_t>((row[2 * k] | row[2 * k + 1] << 8) >> 6);
    case ModelFormat::k16Lsb:
      return static_cast<uint16_t>((row[2 * k] | row[2 * k + 1] << 8) & 0x3FF);
    default:
      return static_cast<uint16_t>(row[k] << 2);
  }
}

// Packing, sample by sample: luma into luma, an interleaved chroma row or a U row and a V
// row into one packed chroma row of U,V pairs. A packed row is its ceil(10 n / 8) bytes,
// with zero bits after its last sample; the bytes after them are not the row's.
void model_pack(uint8_t* origin, const ModelImage& src, const ModelImage& dst) {
  for (int p = 0; p < 2; ++p) {
    const ModelPlane& out = dst.plane[p];
    for (int64_t r = out.first_row; r < out.first_row + out.touched_rows; ++r) {
      uint8_t* to = row_of(origin, out, r);
      for (int64_t b = 0; b < out.row_bytes; ++b) to[b] = 0;
      for (int64_t k = 0; k < out.samples; ++k) {
        const uint16_t sample =
            p == 1 && src.format.planar
                ? load_sample(src.format.depth, row_of(origin, src.plane[1 + (k & 1)], r), k / 2)
                : load_sample(src.format.depth, row_of(origin, src.plane[p], r), k);
        qtest::write_sample(to, k, sample);
      }
    }
  }
}

// The conversion, sample by sample: luma into luma, a packed chroma row's U,V pairs into
// one interleaved row or into a U row and a V row; or the other way.
void model_convert(uint8_t* origin, const ModelImage& src, const ModelImage& dst) {
  if (dst.format.depth == ModelFormat::kPacked) {
    model_pack(origin, src, dst);
    return;
  }
  for (int p = 0; p < 2; ++p) {
    const ModelPlane& in = src.plane[p];
    for (int64_t r = in.first_row; r < in.first_row + in.touched_rows; ++r) {
      const uint8_t* from = row_of(origin, in, r);
      for (int64_t k = 0; k < in.samples; ++k) {
        const uint16_t sample = qtest::read_sample(from, k);
        if (p == 1 && dst.format.planar) {
          store_sample(dst.format.depth, row_of(origin, dst.plane[1 + (k & 1)], r), k / 2, sample);
        } else {
          store_sample(dst.format.depth, row_of(origin, dst.plane[p], r), k, sample);
        }
      }
    }
  }
}

const char* format_name(int format) {
  static const char* const kNames[] = {"none(0)", "NV12_10LE40", "NV16_10LE40", "P010",
                                       "P210",    "I010",        "I210",        "NV12",
                                       "NV16",    "I420",        "I422"};
  return format >= 0 && format <= 10 ? kNames[format] : "none";
}

const char* status_name(int status) {
  switch (status) {
    case QUENDRAL_OK:
      return "OK";
    case QUENDRAL_ERROR_NULL:
      return "ERROR_NULL";
    case QUENDRAL_ERROR_SIZE:
      return "ERROR_SIZE";
    case QUENDRAL_ERROR_FORMAT:
      return "ERROR_FORMAT";
    case QUENDRAL_ERROR_STRIDE:
      return "ERROR_STRIDE";
    case QUENDRAL_ERROR_OVERLAP:
      return "ERROR_OVERLAP";
    case QUENDRAL_ERROR_SLICE:
      return "ERROR_SLICE";
    case QUENDRAL_ERROR_FLAGS:
      return "ERROR_FLAGS";
    default:
      return "not a status";
  }
}

std::string describe_api(const ApiCall& a, const ModelImage& src, const ModelImage& dst) {
  std::ostringstream os;
  os << "quendral_convert(" << format_name(src.format.known ? a.src_format : 0) << "["
     << a.src_format << "] " << src.width << "x" << src.height << " -> "
     << format_name(dst.format.known ? a.dst_format : 0) << "[" << a.dst_format << "] " << dst.width
     << "x" << dst.height << ", slice " << a.slice << " of " << a.slices << ", flags 0x" << std::hex
     << a.flags << std::dec << ")";
  for (const ModelImage* image : {&src, &dst}) {
    os << (image == &src ? ", src planes" : ", dst planes");
    for (int p = 0; p < image->planes(); ++p) {
      const ModelPlane& plane = image->plane[p];
      os << " [" << p << ": " << (plane.null ? "NULL, " : "") << "stride " << plane.stride
         << ", row " << plane.row_bytes << " bytes, span " << plane.span_begin << ".."
         << plane.span_end << "]";
    }
  }
  static const char* const kArrangements[] = {"apart", "apart", "back to back", "overlaid"};
  os << ", planes " << kArrangements[static_cast<int>(a.arrangement)]
     << (a.dst_first ? ", dst first" : "")
     << (a.unused_planes_guarded ? ", unused planes at a guard page" : "");
  return os.str();
}

// Where an arena byte lies, for a report.
std::string locate_in_arena(int64_t offset, const ModelImage& src, const ModelImage& dst) {
  for (const ModelImage* image : {&dst, &src}) {
    for (int p = 0; p < image->planes(); ++p) {
      const ModelPlane& plane = image->plane[p];
      for (int64_t r = plane.first_row; r < plane.first_row + plane.touched_rows; ++r) {
        const int64_t begin = plane.origin + r * plane.stride;
        if (offset >= begin && offset < begin + plane.row_bytes) {
          std::ostringstream os;
          os << (image == &dst ? "dst" : "src") << " plane " << p << " row " << r << " byte "
             << offset - begin;
          return os.str();
        }
      }
    }
  }
  return "outside every row";
}

void check_api_input(const uint8_t* data, size_t size, Outcome* outcome) {
  const ApiCall a = decode_api_header(data, size);
  const uint8_t* payload = size > kApiHeaderBytes ? data + kApiHeaderBytes : nullptr;
  const size_t payload_size = size > kApiHeaderBytes ? size - kApiHeaderBytes : 0;

  const int dst_width = a.mismatch == SizeMismatch::kDstWider ? a.width + 1 : a.width;
  const int dst_height = a.mismatch != SizeMismatch::kDstShorter ? a.height
                         : a.height == INT_MIN                   ? INT_MAX
                                                                 : a.height - 1;
  ModelImage src = model_image(a.src_format, a.width, a.height, a.stride);
  ModelImage dst = model_image(a.dst_format, dst_width, dst_height, a.stride + 3);
  if (a.null_kind == NullKind::kSrcPlane) src.plane[a.null_plane].null = true;
  if (a.null_kind == NullKind::kDstPlane) dst.plane[a.null_plane].null = true;
  place_planes(a, &src, &dst);
  const int expected = expected_status(a, src, dst);

  std::vector<Range> touched;
  for (const ModelImage* image : {&src, &dst}) {
    for (int p = 0; p < image->planes(); ++p) {
      const ModelPlane& plane = image->plane[p];
      for (const Range& r :
           qtest::row_ranges(plane.first_row, plane.touched_rows, plane.stride, plane.row_bytes)) {
        touched.push_back({r.begin + plane.origin, r.end + plane.origin});
      }
    }
  }
  GuardedBuffer arena(touched, a.flush_high);
  GuardedBuffer guard({}, false);  // where unused planes point, if they are not NULL
  uint8_t* const origin = arena.origin();

  quendral_image images[2];
  for (int i = 0; i < 2; ++i) {
    const ModelImage& m = i == 0 ? src : dst;
    quendral_image& image = images[i];
    image.format = static_cast<quendral_format>(i == 0 ? a.src_format : a.dst_format);
    image.width = m.width;
    image.height = m.height;
    for (int p = 0; p < 3; ++p) {
      const ModelPlane& plane = m.plane[p];
      image.stride[p] = plane.used ? static_cast<ptrdiff_t>(plane.stride)
                                   : static_cast<ptrdiff_t>(api_stride(a.stride[3 * i + p], 1, 1));
      image.data[p] = plane.null                ? nullptr
                      : plane.used              ? arena_at(origin, plane.origin)
                      : a.unused_planes_guarded ? guard.origin()
                                                : nullptr;
    }
  }
  const quendral_image* src_image = a.null_kind == NullKind::kSrcImage ? nullptr : &images[0];
  const quendral_image* dst_image = a.null_kind == NullKind::kDstImage ? nullptr : &images[1];

  // Pseudo-random bytes everywhere, then the payload over the source rows of the call.
  uint64_t state = fnv1a(data, size);
  for (const GuardedBuffer::Run& run : arena.runs()) {
    for (size_t i = 0; i < run.size; i += 8) {
      const uint64_t v = splitmix64(&state);
      for (size_t k = 0; k < 8 && i + k < run.size; ++k) run.begin[i + k] = uint8_t(v >> 8 * k);
    }
  }
  size_t at = 0;
  for (int p = 0; p < src.planes() && at < payload_size; ++p) {
    const ModelPlane& plane = src.plane[p];
    for (int64_t r = plane.first_row; r < plane.first_row + plane.touched_rows; ++r) {
      uint8_t* row = row_of(origin, plane, r);
      for (int64_t i = 0; i < plane.row_bytes && at < payload_size; ++i) row[i] = payload[at++];
    }
  }
  const std::vector<uint8_t> pristine = arena.save();
  if (expected == QUENDRAL_OK) model_convert(origin, src, dst);
  const std::vector<uint8_t> result = arena.save();

  // Every usable kernel set through the library's own entry point, then the exported one.
  const quendral::KernelSet* const* sets;
  const int set_count = quendral::usable_kernel_sets(&sets);
  for (int s = 0; s <= set_count; ++s) {
    arena.restore(pristine);
    arena.poison_untouched();
    StderrText err;
    const int status =
        s < set_count
            ? quendral::convert_images(*sets[s], src_image, dst_image, a.slice, a.slices, a.flags)
            : quendral_convert(src_image, dst_image, a.slice, a.slices, a.flags);
    const std::string text = err.stop();
    arena.unpoison();
    ++outcome->calls;

    std::ostringstream fault;
    if (status != expected) {
      fault << "; returned " << status_name(status) << " (" << status << "), expected "
            << status_name(expected);
    }
    if (!text.empty()) fault << "; printed " << escaped(text);
    if (const uint8_t* p = arena.first_difference(result)) {
      char values[64];
      snprintf(values, sizeof values, ": got 0x%02x, the model 0x%02x", *p,
               arena.saved_byte(result, p));
      fault << "; " << locate_in_arena(arena.offset_of(p), src, dst) << values << "; "
            << arena.count_differences(result) << " bytes differ";
    }
    if (!fault.str().empty()) {
      ++outcome->mismatched_calls;
      outcome->failures.push_back(
          (s < set_count ? std::string(sets[s]->name) + " kernels, " : std::string("exported, ")) +
          describe_api(a, src, dst) + fault.str());
    }
  }
}

}  // namespace

void check_input(const uint8_t* data, size_t size, Outcome* outcome) {
  if (is_api_input(data, size)) {
    check_api_input(data, size, outcome);
    return;
  }
  const FuzzCall fuzz_call = decode_header(data, size);
  const uint8_t* payload = size > kHeaderBytes ? data + kHeaderBytes : nullptr;
  const size_t payload_size = size > kHeaderBytes ? size - kHeaderBytes : 0;
  const uint64_t seed = fnv1a(data, size);
  for (const Output out : {Output::k16, Output::k8}) {
    check_call(resolve(fuzz_call, out), payload, payload_size,
               seed ^ (out == Output::k8 ? 0x5151515151515151u : 0), outcome);
  }
}

std::vector<std::string> kernel_set_names() {
  const quendral::KernelSet* const* sets;
  const int count = quendral::usable_kernel_sets(&sets);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(sets[i]->name);
  return names;
}

}  // namespace qfuzz
