// Every kernel of the build against the portable reference, checkasm style: random and
// hand-picked groups, guard pages around every buffer, rows walked with skips of both
// signs, destinations at every offset from a line (which the streaming kernels realign
// to), and (for assembly kernels) the callee-saved registers; the portable kernels, which
// overlapping calls go to, in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "dispatch.h"
#include "kernels.h"
#include "support/guarded_buffer.h"
#include "support/kernel_set.h"
#include "support/packed10.h"
#include "support/row_ops.h"

namespace {

using qtest::Output;

#if defined(__arm__) || defined(__aarch64__)
// tests/support/<arch>/checked_call.S: calls `fn` with the six arguments and returns a mask
// of the callee-saved registers it did not restore. Bit n of `int_args` marks args[n] as
// an int, whose upper half on AArch64 is then garbage, as the standard allows.
extern "C" int checked_call(void (*fn)(), const uintptr_t args[6], unsigned int_args);
extern "C" void clobbers_d9();
#if defined(__arm__)
extern "C" void clobbers_r6();
#else
extern "C" void clobbers_x21();
#endif
#endif

// One kernel call as the walker makes it; for assembly kernels, with a check of the
// callee-saved registers.
void checked(void (*fn)(), const uintptr_t (&args)[6], unsigned int_args) {
#if defined(__arm__) || defined(__aarch64__)
  EXPECT_EQ(checked_call(fn, args, int_args), 0) << "callee-saved registers not restored";
#else
  (void)fn;
  (void)args;
  (void)int_args;
#endif
}

void call_rows(convert_rows_fn fn, const uint8_t* src, uint8_t* dst, int width, int rows,
               ptrdiff_t src_skip, ptrdiff_t dst_skip) {
#if defined(__arm__) || defined(__aarch64__)
  checked(reinterpret_cast<void (*)()>(fn),
          {reinterpret_cast<uintptr_t>(src), reinterpret_cast<uintptr_t>(dst),
           static_cast<uintptr_t>(width), static_cast<uintptr_t>(rows),
           static_cast<uintptr_t>(src_skip), static_cast<uintptr_t>(dst_skip)},
          0b001100);
#else
  fn(src, dst, width, rows, src_skip, dst_skip);
#endif
}

void call_split(split_row_fn fn, const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int width) {
#if defined(__arm__) || defined(__aarch64__)
  checked(reinterpret_cast<void (*)()>(fn),
          {reinterpret_cast<uintptr_t>(src), reinterpret_cast<uintptr_t>(dst_u),
           reinterpret_cast<uintptr_t>(dst_v), static_cast<uintptr_t>(width), 0, 0},
          0b001000);
#else
  fn(src, dst_u, dst_v, width);
#endif
}

void call_merge(merge_row_fn fn, const uint8_t* src_u, const uint8_t* src_v, uint8_t* dst,
                int width) {
#if defined(__arm__) || defined(__aarch64__)
  checked(reinterpret_cast<void (*)()>(fn),
          {reinterpret_cast<uintptr_t>(src_u), reinterpret_cast<uintptr_t>(src_v),
           reinterpret_cast<uintptr_t>(dst), static_cast<uintptr_t>(width), 0, 0},
          0b001000);
#else
  fn(src_u, src_v, dst, width);
#endif
}

// A kernel of one set for one row operation, with ordinary or streaming stores. A split
// kernel is run with its V row right after its U row, so that both operations' rows are
// one run of output bytes: U samples, then V samples; a merge kernel likewise reads a run
// of U samples, then V samples.
struct KernelCase {
  const char* set;
  qtest::RowOp op;
  bool streaming;
  convert_rows_fn rows_fn;        // a rows kernel, or
  split_row_fn split_fn;          // a split kernel, or
  merge_row_fn merge_fn;          // a merge kernel
  bool usable;                    // the CPU runs the set
  void (*set_fence)() = nullptr;  // a streaming kernel's: its set's fence

  // `rows` rows of whole groups: the kernel as the walker calls it, checked for the
  // callee-saved registers on ARM, its streaming stores fenced by its set's fence (as the
  // walker fences them).
  void run(const uint8_t* src, uint8_t* dst, int width, int rows, ptrdiff_t src_skip,
           ptrdiff_t dst_skip) const {
    if (rows_fn != nullptr) {
      call_rows(rows_fn, src, dst, width, rows, src_skip, dst_skip);
    } else {
      const int64_t src_bytes = src_row_bytes(width), dst_bytes = dst_row_bytes(width);
      for (int r = 0; r < rows; ++r) {
        if (split_fn != nullptr) {
          call_split(split_fn, src, dst, dst + dst_bytes / 2, width);
        } else {
          call_merge(merge_fn, src, src + src_bytes / 2, dst, width);
        }
        src += src_bytes + src_skip;
        dst += dst_bytes + dst_skip;
      }
    }
    fence();
  }
  void fence() const {
    if (set_fence != nullptr) set_fence();
  }
  // The same operation's portable kernel.
  KernelCase reference() const {
    const quendral::Kernels& k = quendral::portable_kernels().kernels;
    return of(k, "portable", op, false, true);
  }
  // The op's kernel in `k`.
  static KernelCase of(const quendral::Kernels& k, const char* set, qtest::RowOp op,
                       bool streaming, bool usable, void (*set_fence)() = nullptr) {
    return {set,    op, streaming, qtest::rows_kernel(k, op), qtest::split_kernel(k, op),
            qtest::merge_kernel(k, op), usable, set_fence};
  }
  bool empty() const { return rows_fn == nullptr && split_fn == nullptr && merge_fn == nullptr; }
  int64_t src_row_bytes(int width) const { return qtest::src_bytes(op, width); }
  int64_t dst_row_bytes(int width) const { return qtest::dst_bytes(op, width); }
};

// For test names and failure messages; without it the test framework would print the
// struct's bytes, padding included, which are not initialised.
void PrintTo(const KernelCase& c, std::ostream* os) {
  *os << c.set << " " << qtest::op_name(c.op) << (c.streaming ? " streaming" : "");
}

// Every kernel the build carries for the operations `ops`; those of a set the CPU does not
// run are skipped.
template <size_t kCount>
std::vector<KernelCase> kernels_for(const qtest::RowOp (&ops)[kCount]) {
  const quendral::KernelSet* const* sets;
  const int count = quendral::built_kernel_sets(&sets);
  const int usable = quendral::usable_kernel_sets(&sets);
  std::vector<KernelCase> cases;
  for (int i = 0; i < count; ++i) {
    const quendral::KernelSet& s = *sets[i];
    for (const qtest::RowOp op : ops) {
      cases.push_back(KernelCase::of(s.kernels, s.name, op, false, i < usable));
      if (s.streaming == nullptr) continue;
      const KernelCase streaming =
          KernelCase::of(*s.streaming, s.name, op, true, i < usable, s.fence);
      if (!streaming.empty()) cases.push_back(streaming);
    }
  }
  return cases;
}

std::string case_name(const testing::TestParamInfo<KernelCase>& info) {
  return std::string(info.param.set) + "_" + qtest::op_name(info.param.op) +
         (info.param.streaming ? "_streaming" : "");
}

// The output of a row of groups according to the bit-by-bit model: for a split, the U
// samples and then the V samples; for a merge, from the U samples and then the V samples.
std::vector<uint8_t> model_row(qtest::RowOp op, const std::vector<uint8_t>& row) {
  const int samples = static_cast<int>(row.size() / qtest::src_bytes(op, 32) * 32);
  std::vector<uint8_t> expected(static_cast<size_t>(qtest::dst_bytes(op, samples)));
  if (qtest::is_packing(op)) {
    qtest::model_pack_row(op, row.data(), row.data() + row.size() / 2, samples, expected.data());
  } else {
    qtest::model_row(op, row.data(), samples, expected.data(),
                     expected.data() + expected.size() / 2);
  }
  return expected;
}

// A group from 32 samples.
std::vector<uint8_t> group_of(const std::vector<uint16_t>& samples) { return qtest::pack(samples); }

// Runs the kernel on one row of whole groups, with guard bytes on both sides of both
// buffers, and returns its output.
std::vector<uint8_t> run_row(const KernelCase& c, const std::vector<uint8_t>& row) {
  constexpr int kGuard = 64;
  const int groups = static_cast<int>(row.size() / c.src_row_bytes(32));
  const int64_t n = c.dst_row_bytes(groups * 32);
  std::vector<uint8_t> src(kGuard + row.size() + kGuard, 0xA5);
  std::vector<uint8_t> dst(kGuard + n + kGuard, 0x5A);
  std::memcpy(src.data() + kGuard, row.data(), row.size());
  const std::vector<uint8_t> src_before = src;
  c.run(src.data() + kGuard, dst.data() + kGuard, groups * 32, 1, 0, 0);
  EXPECT_EQ(src, src_before) << "the source was written";
  for (int i = 0; i < kGuard; ++i) {
    EXPECT_EQ(dst[i], 0x5A) << "guard byte " << i << " before the output was written";
  }
  for (size_t i = kGuard + n; i < dst.size(); ++i) {
    EXPECT_EQ(dst[i], 0x5A) << "byte " << i - kGuard << " after the output was written";
  }
  return std::vector<uint8_t>(dst.begin() + kGuard, dst.begin() + kGuard + n);
}

// Where a chosen group goes in a row: every position of rows of 1, 4 and 5 groups. Between
// them they take every path of every kernel: the loops of the kernels that convert two
// groups a step (both groups of a pass), their last pair or last group, their single one.
struct Placement {
  int groups, at;
};

std::vector<Placement> every_path() {
  std::vector<Placement> placements;
  for (const int groups : {1, 4, 5}) {
    for (int at = 0; at < groups; ++at) placements.push_back({groups, at});
  }
  return placements;
}

// A row of `p.groups` random groups with `group` at position `p.at`.
std::vector<uint8_t> row_with(const std::vector<uint8_t>& group, Placement p, std::mt19937& rng) {
  std::vector<uint8_t> row(p.groups * group.size());
  qtest::fill_random(row, rng);
  std::memcpy(row.data() + p.at * group.size(), group.data(), group.size());
  return row;
}

class EveryKernel : public testing::TestWithParam<KernelCase> {
 protected:
  void SetUp() override {
    // The walker calls a set's kernel for every operation, streaming ones included.
    ASSERT_FALSE(GetParam().empty()) << "the set has no kernel for the operation";
    if (!GetParam().usable) GTEST_SKIP() << qtest::unusable_set_message(GetParam().set);
  }
};

TEST_P(EveryKernel, ConvertsHandPickedGroupsLikeTheBitModel) {
  const KernelCase& c = GetParam();
  std::vector<std::vector<uint8_t>> groups;
  groups.push_back(std::vector<uint8_t>(40, 0x00));
  groups.push_back(std::vector<uint8_t>(40, 0xFF));
  {  // the ramp 0..31, each sample in its own place
    std::vector<uint16_t> ramp(32);
    for (int k = 0; k < 32; ++k) ramp[k] = static_cast<uint16_t>(k);
    groups.push_back(group_of(ramp));
  }
  // One hot sample per position, and one cold one: a wrong lane or shift shows up here,
  // the samples that span two words or bytes included.
  for (int k = 0; k < 32; ++k) {
    for (uint16_t hot : {uint16_t{1023}, uint16_t{1}, uint16_t{512}, uint16_t{3}}) {
      std::vector<uint16_t> samples(32, 0);
      samples[k] = hot;
      groups.push_back(group_of(samples));
      std::vector<uint16_t> cold(32, 1023);
      cold[k] = static_cast<uint16_t>(1023 - hot);
      groups.push_back(group_of(cold));
    }
  }
  {  // truncation values in every position
    const uint16_t values[] = {0x3FF, 0x3FC, 0x3FB, 0x200, 0x1FF, 0x004, 0x003, 0x001};
    std::vector<uint16_t> samples(32);
    for (int k = 0; k < 32; ++k) samples[k] = values[k % 8];
    groups.push_back(group_of(samples));
  }
  for (int hot_byte = 0; hot_byte < 40; ++hot_byte) {  // every bit position
    for (int bit = 0; bit < 8; ++bit) {
      std::vector<uint8_t> g(40, 0);
      g[hot_byte] = static_cast<uint8_t>(1 << bit);
      groups.push_back(g);
    }
  }
  std::mt19937 rng(3);
  for (const Placement p : every_path()) {
    for (const auto& g : groups) {
      const std::vector<uint8_t> row = row_with(g, p, rng);
      ASSERT_EQ(run_row(c, row), model_row(c.op, row))
          << "group " << &g - groups.data() << " at " << p.at << " of " << p.groups;
    }
  }
}

TEST_P(EveryKernel, TakesBytes32To39StraightIntoTheirLanes) {
  const KernelCase& c = GetParam();
  std::mt19937 rng(4);
  for (const Placement p : every_path()) {
    for (const bool high_bytes_set : {true, false}) {
      std::vector<uint8_t> g(40, high_bytes_set ? 0x00 : 0xFF);
      for (int i = 32; i < 40; ++i) g[i] = high_bytes_set ? 0xFF : 0x00;
      const std::vector<uint8_t> row_out = run_row(c, row_with(g, p, rng));
      // Samples 0..24 come from bytes 0..31 alone, sample 25 straddles byte 32 (its top
      // four bits are bits 0..3 of byte 32), samples 26..31 come from bytes 32..39 alone.
      const uint16_t low = high_bytes_set ? 0 : 1023;
      const uint16_t straddle = high_bytes_set ? 0x3C0 : 0x03F;
      const uint16_t high = high_bytes_set ? 1023 : 0;
      for (int k = 0; k < 32; ++k) {
        const uint16_t sample = k < 25 ? low : k == 25 ? straddle : high;
        EXPECT_EQ(qtest::stored_value(c.op, row_out.data(), p.groups * 32, p.at * 32 + k),
                  qtest::output_value(c.op, sample))
            << "sample " << k << ", group " << p.at << " of " << p.groups;
      }
    }
  }
}

// Where the rows of a call lie in both buffers. Each buffer's rows are flush against a
// PROT_NONE page at one end and every page without a byte of a row is PROT_NONE too, so a
// byte read or written past a row (or in the gaps, under AddressSanitizer) faults; every
// other byte of the accessible pages must come out as it was.
struct RowsLayout {
  const char* what;
  int rows;
  int src_gap, dst_gap;  // bytes between rows; kPages: two pages
  bool backwards;        // the skips run the rows towards lower addresses
  bool flush_end;        // the rows end against a guard page, else begin `dst_lead` after one
  int dst_lead;
};
constexpr int kPages = -1;

// The rows begin at assorted offsets from a 64-byte line, in one run of output (no gaps)
// or a run per row: the streaming kernels realign their stores to each.
const RowsLayout kRowsLayouts[] = {
    {"one row, against the guard after it", 1, 0, 0, false, true, 0},
    {"one row, against the guard before it", 1, 0, 0, false, false, 0},
    {"one row inside a line", 1, 0, 0, false, false, 17},
    {"rows without gaps", 3, 0, 0, false, true, 0},
    {"rows without gaps, backwards", 3, 0, 0, true, false, 0},
    {"rows without gaps, from 1 byte into a line", 3, 0, 0, false, false, 1},
    {"rows without gaps, from 16 bytes into a line", 3, 0, 0, false, false, 16},
    {"rows without gaps, from 48 bytes into a line", 3, 0, 0, false, false, 48},
    {"rows without gaps, from 63 bytes into a line", 4, 0, 0, false, false, 63},
    {"small gaps", 4, 3, 17, false, false, 0},
    {"small gaps, backwards", 3, 11, 33, true, true, 0},
    {"gaps of other sizes", 3, 23, 1, false, true, 0},
    {"gaps of other sizes, from 40 bytes into a line", 3, 5, 30, false, false, 40},
    {"rows pages apart", 3, kPages, kPages, false, true, 0},
    {"rows pages apart, backwards", 3, kPages, kPages, true, false, 7},
};

// Rows of 1 to 9 groups in every layout of kRowsLayouts through `c` and through the
// reference. Kernels that convert several groups per step end a row with narrower steps;
// with 1 to 9 groups every mix of wide and narrow steps at the end of a row comes up.
void expect_rows_in_every_layout_like_the_reference(const KernelCase& c) {
  const int64_t page = static_cast<int64_t>(qtest::page_size());
  uint64_t seed = 9;
  for (const RowsLayout& l : kRowsLayouts) {
    for (int groups = 1; groups <= 9; ++groups) {
      const int64_t src_bytes = c.src_row_bytes(groups * 32);
      const int64_t dst_bytes = c.dst_row_bytes(groups * 32);
      const int64_t src_gap = l.src_gap == kPages ? 2 * page : l.src_gap;
      const int64_t dst_gap = l.dst_gap == kPages ? 2 * page : l.dst_gap;
      const int64_t src_stride = (src_bytes + src_gap) * (l.backwards ? -1 : 1);
      const int64_t dst_stride = (dst_bytes + dst_gap) * (l.backwards ? -1 : 1);
      std::vector<qtest::Range> dst_rows = qtest::row_ranges(0, l.rows, dst_stride, dst_bytes);
      for (qtest::Range& r : dst_rows) r = {r.begin + l.dst_lead, r.end + l.dst_lead};
      qtest::GuardedBuffer src(qtest::row_ranges(0, l.rows, src_stride, src_bytes), l.flush_end);
      qtest::GuardedBuffer dst(dst_rows, l.flush_end);
      uint8_t* const dst_row0 = dst.origin() + l.dst_lead;
      std::mt19937 rng(static_cast<uint32_t>(seed++));
      for (const qtest::GuardedBuffer* b : {&src, &dst}) {
        for (const qtest::GuardedBuffer::Run& run : b->runs()) {
          for (size_t i = 0; i < run.size; ++i) run.begin[i] = static_cast<uint8_t>(rng());
        }
      }
      const std::vector<uint8_t> src_before = src.save(), dst_before = dst.save();
      const ptrdiff_t src_skip = static_cast<ptrdiff_t>(src_stride - src_bytes);
      const ptrdiff_t dst_skip = static_cast<ptrdiff_t>(dst_stride - dst_bytes);
      c.reference().run(src.origin(), dst_row0, groups * 32, l.rows, src_skip, dst_skip);
      const std::vector<uint8_t> expected = dst.save();
      dst.restore(dst_before);

      src.poison_untouched();
      dst.poison_untouched();
      c.run(src.origin(), dst_row0, groups * 32, l.rows, src_skip, dst_skip);
      src.unpoison();
      dst.unpoison();
      const auto where = [&] {
        return std::string(l.what) + ", " + std::to_string(groups) + " groups, destination " +
               std::to_string(reinterpret_cast<uintptr_t>(dst_row0) % 64) +
               " bytes past a 64-byte line";
      };
      ASSERT_EQ(src.first_difference(src_before), nullptr) << where() << ": the source was written";
      const uint8_t* wrong = dst.first_difference(expected);
      ASSERT_EQ(wrong, nullptr) << where() << ": byte " << dst.offset_of(wrong) << " of "
                                << dst.count_differences(expected) << " that differ";
    }
  }
}

TEST_P(EveryKernel, ConvertsRowsOfOneToNineGroupsInEveryLayoutLikeTheReference) {
  expect_rows_in_every_layout_like_the_reference(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Kernels, EveryKernel, testing::ValuesIn(kernels_for(qtest::kRowOps)),
                         case_name);

// The packing kernels: 32 samples of 16-bit words or of bytes (for a merge, 16 U and 16 V
// samples) into a group of 40 packed bytes.
class EveryPackingKernel : public EveryKernel {};

// A source group of the op from its 32 stored values in buffer order: words or bytes, for
// a merge the 16 U values, then the 16 V values.
std::vector<uint8_t> source_group(qtest::RowOp op, const std::vector<unsigned>& stored) {
  std::vector<uint8_t> g;
  for (const unsigned v : stored) {
    g.push_back(static_cast<uint8_t>(v));
    if (!qtest::is_8bit(op)) g.push_back(static_cast<uint8_t>(v >> 8));
  }
  return g;
}

// The stored value that packs into `sample` (0..1023; from bytes, the sample's top eight
// bits), with `junk` in the bits packing ignores.
unsigned stored_for(qtest::RowOp op, unsigned sample, bool junk) {
  switch (op) {
    case qtest::RowOp::k16msbto10:
      return sample << 6 | (junk ? 0x2B : 0);
    case qtest::RowOp::k16lsbto10:
    case qtest::RowOp::k16lsbto10Merge:
      return sample | (junk ? 0xA400 : 0);
    default:
      return sample >> 2;
  }
}

TEST_P(EveryPackingKernel, PacksHandPickedGroupsLikeTheBitModel) {
  const KernelCase& c = GetParam();
  const int bytes = static_cast<int>(c.src_row_bytes(32));
  std::vector<std::vector<uint8_t>> groups;
  groups.push_back(std::vector<uint8_t>(bytes, 0x00));
  groups.push_back(std::vector<uint8_t>(bytes, 0xFF));
  for (const bool junk : {false, true}) {
    std::vector<unsigned> ramp(32);  // each sample in its own place
    for (int k = 0; k < 32; ++k) ramp[k] = stored_for(c.op, static_cast<unsigned>(k * 33), junk);
    groups.push_back(source_group(c.op, ramp));
    // One hot sample per position, and one cold one, the ignored bits clear and set: a
    // wrong lane or shift shows up here, the samples that span two packed bytes included.
    for (int k = 0; k < 32; ++k) {
      for (const unsigned hot : {1023u, 4u, 512u, 12u}) {
        std::vector<unsigned> samples(32, stored_for(c.op, 0, junk));
        samples[k] = stored_for(c.op, hot, junk);
        groups.push_back(source_group(c.op, samples));
        std::vector<unsigned> cold(32, stored_for(c.op, 1023, junk));
        cold[k] = stored_for(c.op, 1023 - hot, junk);
        groups.push_back(source_group(c.op, cold));
      }
    }
  }
  for (int hot_byte = 0; hot_byte < bytes; ++hot_byte) {  // every source bit, ignored or not
    for (int bit = 0; bit < 8; ++bit) {
      std::vector<uint8_t> g(bytes, 0);
      g[hot_byte] = static_cast<uint8_t>(1 << bit);
      groups.push_back(g);
    }
  }
  std::mt19937 rng(5);
  for (const Placement p : every_path()) {
    for (const auto& g : groups) {
      const std::vector<uint8_t> row = row_with(g, p, rng);
      ASSERT_EQ(run_row(c, row), model_row(c.op, row))
          << "group " << &g - groups.data() << " at " << p.at << " of " << p.groups;
    }
  }
}

TEST_P(EveryPackingKernel, ConvertsRowsOfOneToNineGroupsInEveryLayoutLikeTheReference) {
  expect_rows_in_every_layout_like_the_reference(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Kernels, EveryPackingKernel,
                         testing::ValuesIn(kernels_for(qtest::kPackingOps)), case_name);

TEST(PortableKernel, ReadsEachGroupBeforeWritingIt) {
  // Output written over the source, before it (in place and below) or after it, where a
  // group's output lands on the source of the groups after it: only a kernel that reads
  // all 40 bytes of a group before its first store, group after group, gets this right.
  // The plane walker gives such calls to the portable kernels.
  for (const Output out : {Output::k16, Output::k8}) {
    const convert_rows_fn kernel = out == Output::k16 ? convert10to16_c : convert10to8_c;
    std::mt19937 rng(7);
    constexpr int kGroups = 5;
    for (const int dst_from_src : {-24, -16, -8, -1, 0, 1, 8, 9, 24, 40, 41, 63}) {
      const int src_at = dst_from_src < 0 ? -dst_from_src : 0;
      std::vector<uint8_t> memory(64 + kGroups * 32 * qtest::out_bytes_per_sample(out) + 64);
      qtest::fill_random(memory, rng);
      std::vector<uint8_t> expected = memory;
      qtest::model_call(out, expected.data() + src_at, expected.data() + src_at + dst_from_src,
                        kGroups * 32, 1, 0, 0, 0);
      kernel(memory.data() + src_at, memory.data() + src_at + dst_from_src, kGroups * 32, 1, 0, 0);
      ASSERT_EQ(memory, expected) << (out == Output::k16 ? "16" : "8")
                                  << "-bit, destination at source + " << dst_from_src;
    }
  }
}

// The 8-bit kernels, which the plane walker also gives calls converted in place.
class EveryEightBitKernel : public EveryKernel {};

std::vector<KernelCase> eight_bit_kernels() {
  std::vector<KernelCase> cases = kernels_for(qtest::kRowOps);
  cases.erase(std::remove_if(cases.begin(), cases.end(),
                             [](const KernelCase& c) { return c.op != qtest::RowOp::k10to8; }),
              cases.end());
  return cases;
}

TEST_P(EveryEightBitKernel, IsExactWrittenOverItsSourceFromAtOrBelowIt) {
  // 8-bit output is shorter than its source (32 bytes from 40). Output that begins at or
  // below its source, in rows that advance no faster than the source rows and no closer
  // together than an output row, never lands on a source byte still to be read, so every
  // kernel gives the separate-buffer result however many groups it keeps in flight: the
  // walker gives such calls (in place among them) to the set's kernels.
  const KernelCase& c = GetParam();
  std::mt19937 rng(8);
  for (const int groups : {1, 2, 4, 5, 9}) {
    const int width = groups * 32, src_row = groups * 40, dst_row = groups * 32;
    const struct {
      int src_stride, dst_stride;
    } strides[] = {{src_row, src_row},
                   {src_row + 8, src_row + 8},
                   {src_row, dst_row},
                   {src_row + 8, dst_row + 3},
                   {dst_row, dst_row}};
    for (const auto& st : strides) {
      for (const int rows : {1, 3}) {
        for (const int below : {0, 1, 8, 33, 64}) {
          std::vector<uint8_t> memory(128 + below + rows * st.src_stride + 64);
          qtest::fill_random(memory, rng);
          const size_t dst_at = 64, src_at = dst_at + below;
          const std::vector<uint8_t> pristine = memory;
          std::vector<uint8_t> expected = memory;
          c.reference().run(pristine.data() + src_at, expected.data() + dst_at, width, rows,
                            st.src_stride - src_row, st.dst_stride - dst_row);
          c.run(memory.data() + src_at, memory.data() + dst_at, width, rows,
                st.src_stride - src_row, st.dst_stride - dst_row);
          ASSERT_EQ(memory, expected)
              << groups << " groups, " << rows << " rows, strides " << st.src_stride << "/"
              << st.dst_stride << ", destination " << below << " bytes below the source";
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, EveryEightBitKernel, testing::ValuesIn(eight_bit_kernels()),
                         case_name);

TEST(PortableKernel, MatchesTheBitModelOnRandomGroups) {
  // The portable kernels are the reference that every other kernel is checked against,
  // so they are checked here against the model.
  std::mt19937 rng(1);
  std::vector<qtest::RowOp> ops(std::begin(qtest::kRowOps), std::end(qtest::kRowOps));
  ops.insert(ops.end(), std::begin(qtest::kPackingOps), std::end(qtest::kPackingOps));
  for (const qtest::RowOp op : ops) {
    const KernelCase c = KernelCase::of(quendral::portable_kernels().kernels, "portable", op,
                                        false, true);
    for (int i = 0; i < 2000; ++i) {
      std::vector<uint8_t> g(static_cast<size_t>(c.src_row_bytes(32)));
      qtest::fill_random(g, rng);
      ASSERT_EQ(run_row(c, g), model_row(op, g)) << qtest::op_name(op);
    }
  }
  EXPECT_EQ(quendral::portable_kernels().streaming, nullptr)
      << "the reference set stores through the caches";
}

TEST(Dispatch, ChoosesTheFastestUnlessANameForcesAnother) {
  const quendral::KernelSet* const* sets;
  const int count = quendral::usable_kernel_sets(&sets);
  ASSERT_GE(count, 1);
  EXPECT_STREQ(sets[0]->name, "portable");
  EXPECT_EQ(&quendral::choose_kernels(nullptr), sets[count - 1]);
  EXPECT_EQ(&quendral::choose_kernels("no-such-kernel"), sets[count - 1]);
  for (int i = 0; i < count; ++i) EXPECT_EQ(&quendral::choose_kernels(sets[i]->name), sets[i]);
}

TEST(Dispatch, ANameAboveWhatTheCpuRunsGivesTheFastestUsableSet) {
  // On a CPU that runs only the first `usable` sets of the build, a name can only force a
  // lower set: a later one, or an unknown one, gives the fastest that runs.
  const quendral::KernelSet* const* built;
  const int count = quendral::built_kernel_sets(&built);
  for (int usable = 1; usable <= count; ++usable) {
    const quendral::KernelSet* const best = built[usable - 1];
    EXPECT_EQ(&quendral::choose_kernels(nullptr, usable), best);
    EXPECT_EQ(&quendral::choose_kernels("", usable), best);
    EXPECT_EQ(&quendral::choose_kernels("AVX2", usable), best) << "names are case-sensitive";
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(&quendral::choose_kernels(built[i]->name, usable), i < usable ? built[i] : best)
          << built[i]->name << " with " << usable << " usable sets";
    }
  }
}

TEST(Dispatch, ASetThatStreamsHasAFenceOfItsOwn) {
  // The walker orders a call's streaming stores with the set's fence, and with nothing
  // else; on x86 it is the sfence that the streaming_stores test finds in the libraries.
  const quendral::KernelSet* const* sets;
  const int count = quendral::built_kernel_sets(&sets);
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(sets[i]->streaming != nullptr, sets[i]->fence != nullptr) << sets[i]->name;
#if defined(__x86_64__)
    if (sets[i]->streaming != nullptr) {
      EXPECT_EQ(sets[i]->fence, quendral_x86_store_fence) << sets[i]->name;
    }
#endif
  }
}

TEST(Dispatch, UsableSetsAreThoseTheCpuRuns) {
  // The compiler's own CPU detection, as an independent witness of the library's.
  const quendral::KernelSet* const* built;
  const int count = quendral::built_kernel_sets(&built);
#if defined(__x86_64__)
  const std::vector<std::string> names = {"portable", "ssse3", "avx2", "avx512"};
#elif defined(__arm__) || defined(__aarch64__)
  const std::vector<std::string> names = {"portable", "neon"};
#else
  const std::vector<std::string> names = {"portable"};
#endif
  ASSERT_EQ(count, static_cast<int>(names.size()));
  const quendral::KernelSet* const* usable;
  const int usable_count = quendral::usable_kernel_sets(&usable);
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(built[i]->name, names[i]);
    EXPECT_EQ(i < usable_count, qtest::cpu_runs_kernel_set(built[i]->name)) << built[i]->name;
  }
}

#if defined(__arm__) || defined(__aarch64__)
TEST(CalleeSavedRegisters, TheCheckCatchesAnOffender) {
  const uintptr_t no_args[6] = {};
  EXPECT_EQ(checked_call(clobbers_d9, no_args, 0), 0x200);
#if defined(__arm__)
  EXPECT_EQ(checked_call(clobbers_r6, no_args, 0), 0x4);
#else
  EXPECT_EQ(checked_call(clobbers_x21, no_args, 0), 1 << 18);
#endif
}

#endif

}  // namespace
