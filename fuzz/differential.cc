#include "differential.h"

#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <sstream>

#include "convert.h"
#include "fuzz_input.h"
#include "kernels.h"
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

}  // namespace

void check_input(const uint8_t* data, size_t size, Outcome* outcome) {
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
