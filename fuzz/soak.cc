// A soak of every kernel set against the model: random calls (geometry, parts, strides of
// both signs, gaps, overlapping rows, overlapping and in-place buffers, now and then a
// frame large enough for streaming stores), and one in four a quendral_convert call,
// through the same checks as the fuzz target.
// Every case is generated as a fuzz input, so a mismatch is printed (and with --save
// written) as an input that the fuzz target and its replay program reproduce.
//
//   soak [--seed N] [--calls N] [--save DIRECTORY]
//
// Prints the number of calls and of mismatches; exits 1 if there was any.
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "differential.h"
#include "fuzz_input.h"
#include "quendral.h"

// Present in sanitizer builds: called after the sanitizer's report of a fatal error.
extern "C" __attribute__((weak)) void __sanitizer_set_death_callback(void (*callback)(void));

namespace {

using qfuzz::Placement;

// The input being checked, in hex, so that a crash (a guard page hit, a sanitizer report)
// still tells which one: printed by a signal handler or the sanitizer's death callback.
char current_input_hex[2 * 64 + 1];

void print_current_input() {
  static const char kText[] = "\nsoak: the call that crashed is the fuzz input (hex) ";
  ssize_t ignored = write(2, kText, sizeof kText - 1);
  ignored = write(2, current_input_hex, strlen(current_input_hex));
  ignored = write(2, "\n", 1);
  (void)ignored;
}

void on_fatal_signal(int signal_number) {
  print_current_input();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void report_crashes() {
  if (__sanitizer_set_death_callback != nullptr) {
    __sanitizer_set_death_callback(print_current_input);
    return;
  }
  for (const int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) signal(s, on_fatal_signal);
}
using qfuzz::StrideKind;

int uniform(std::mt19937_64& rng, int low, int high) {  // [low, high]
  return low + static_cast<int>(rng() % static_cast<uint64_t>(high - low + 1));
}

qfuzz::StrideRule random_stride(std::mt19937_64& rng) {
  // Streaming-sized frames are rare: each maps tens of megabytes of address space.
  static const StrideKind kCommon[] = {StrideKind::kTight,
                                       StrideKind::kGap,
                                       StrideKind::kWideGap,
                                       StrideKind::kNegativeTight,
                                       StrideKind::kNegativeGap,
                                       StrideKind::kNegativeWideGap,
                                       StrideKind::kZero,
                                       StrideKind::kOverlappingRows,
                                       StrideKind::kNegativeOverlap,
                                       StrideKind::kRaw,
                                       StrideKind::kTight,
                                       StrideKind::kGap};
  qfuzz::StrideRule rule;
  if (rng() % 64 == 0) {
    rule.kind = rng() % 2 == 0 ? StrideKind::kStreaming : StrideKind::kNegativeStreaming;
  } else {
    rule.kind = kCommon[rng() % (sizeof kCommon / sizeof kCommon[0])];
  }
  rule.extra = static_cast<uint16_t>(rng());
  return rule;
}

std::vector<uint8_t> random_input(std::mt19937_64& rng) {
  qfuzz::FuzzCall f;
  f.flush_high = rng() % 2 == 0;
  const int placement = uniform(rng, 0, 9);
  f.placement = placement < 7   ? Placement::kSeparate
                : placement < 8 ? Placement::kSame
                                : Placement::kOffset;
  f.dst_offset = rng() % 2 == 0 ? uniform(rng, -64, 64) : uniform(rng, -1023, 1023);
  const int width_kind = uniform(rng, 0, 19);
  f.width = width_kind < 12   ? uniform(rng, 1, 200)
            : width_kind < 17 ? uniform(rng, 201, 1100)
                              : 32 * uniform(rng, 1, 34);
  f.height = uniform(rng, 1, 8);
  f.part = qfuzz::part_for_code(static_cast<uint8_t>(rng() % 16));
  f.src_stride = random_stride(rng);
  f.dst_stride = random_stride(rng);
  std::optional<std::vector<uint8_t>> input = qfuzz::encode_header(f);
  if (!input) {
    fprintf(stderr, "soak: a generated call has no header code\n");
    abort();
  }
  for (int i = 0; i < 8; ++i) input->push_back(static_cast<uint8_t>(rng()));  // varies the fill
  return *input;
}

// A quendral_convert call: mostly a supported pair with planes apart and a slice in range,
// now and then anything the input format can say.
std::vector<uint8_t> random_api_input(std::mt19937_64& rng) {
  static const int kUnpacked[2][4] = {{3, 5, 7, 9}, {4, 6, 8, 10}};  // 4:2:0, 4:2:2
  static const int kBadSlices[][2] = {{0, 0}, {-1, 1}, {1, 1}, {0, -1}, {16, 16}};
  qfuzz::ApiCall a = {};
  a.flush_high = rng() % 2 == 0;
  const int arrangement = uniform(rng, 0, 9);
  a.arrangement = arrangement < 6   ? qfuzz::Arrangement::kApart
                  : arrangement < 8 ? qfuzz::Arrangement::kPacked
                                    : qfuzz::Arrangement::kOverlaid;
  a.dst_first = rng() % 2 == 0;
  a.unused_planes_guarded = rng() % 2 == 0;
  if (rng() % 10 != 0) {
    const int chroma = uniform(rng, 0, 1);
    a.src_format = 1 + chroma;
    a.dst_format = kUnpacked[chroma][rng() % 4];
  } else {
    a.src_format = uniform(rng, 0, 15);
    a.dst_format = uniform(rng, 0, 15);
  }
  a.width = rng() % 3 == 0 ? uniform(rng, 201, 1100) : uniform(rng, 1, 200);
  a.height = uniform(rng, 1, 16);
  a.mismatch = rng() % 20 != 0  ? qfuzz::SizeMismatch::kNone
               : rng() % 2 == 0 ? qfuzz::SizeMismatch::kDstWider
                                : qfuzz::SizeMismatch::kDstShorter;
  if (rng() % 20 != 0) {
    a.slices = uniform(rng, 1, 16);
    a.slice = uniform(rng, 0, a.slices - 1);
  } else {
    const int* bad = kBadSlices[rng() % (sizeof kBadSlices / sizeof kBadSlices[0])];
    a.slice = bad[0];
    a.slices = bad[1];
  }
  static const unsigned kFlags[] = {
      0, 0, 0, QUENDRAL_STREAM, QUENDRAL_NO_STREAM, QUENDRAL_STREAM | QUENDRAL_NO_STREAM, 1u << 7};
  a.flags = rng() % 4 != 0 ? 0 : kFlags[rng() % (sizeof kFlags / sizeof kFlags[0])];
  if (rng() % 20 == 0) {
    a.null_kind = static_cast<qfuzz::NullKind>(uniform(rng, 1, 4));
    a.null_plane = uniform(rng, 0, 2);
  }
  for (qfuzz::StrideRule& rule : a.stride) {
    rule = random_stride(rng);
    if (rng() % 64 == 0) rule.kind = StrideKind::kExtreme;
  }
  for (uint8_t& g : a.placement) g = static_cast<uint8_t>(rng());
  std::optional<std::vector<uint8_t>> input = qfuzz::encode_api_header(a);
  if (!input) {
    fprintf(stderr, "soak: a generated quendral_convert call has no header code\n");
    abort();
  }
  for (int i = 0; i < 8; ++i) input->push_back(static_cast<uint8_t>(rng()));
  return *input;
}

std::string hex(const std::vector<uint8_t>& bytes) {
  std::string s;
  char two[4];
  for (const uint8_t b : bytes) {
    snprintf(two, sizeof two, "%02x", b);
    s += two;
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t seed = 1;
  int64_t calls = 100000;
  const char* save = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      seed = strtoull(argv[++i], nullptr, 0);
    } else if (strcmp(argv[i], "--calls") == 0 && i + 1 < argc) {
      calls = strtoll(argv[++i], nullptr, 0);
    } else if (strcmp(argv[i], "--save") == 0 && i + 1 < argc) {
      save = argv[++i];
    } else {
      fprintf(stderr, "usage: %s [--seed N] [--calls N] [--save DIRECTORY]\n", argv[0]);
      return 2;
    }
  }

  std::string sets;
  for (const std::string& name : qfuzz::kernel_set_names())
    sets += (sets.empty() ? "" : ", ") + name;
  report_crashes();
  std::mt19937_64 rng(seed);
  qfuzz::Outcome outcome;
  int64_t inputs = 0, failed_inputs = 0;
  while (outcome.calls < calls) {
    // One input in four a quendral_convert call.
    const std::vector<uint8_t> input = rng() % 4 == 0 ? random_api_input(rng) : random_input(rng);
    snprintf(current_input_hex, sizeof current_input_hex, "%s", hex(input).c_str());
    const size_t failures_before = outcome.failures.size();
    qfuzz::check_input(input.data(), input.size(), &outcome);
    ++inputs;
    if (outcome.failures.size() == failures_before) continue;
    if (++failed_inputs <= 10) {
      for (size_t i = failures_before; i < outcome.failures.size(); ++i) {
        printf("MISMATCH %s\n", outcome.failures[i].c_str());
      }
      printf("  as a fuzz input (hex): %s\n", hex(input).c_str());
      if (save != nullptr) {
        const std::string path =
            std::string(save) + "/soak-" + std::to_string(seed) + "-" + std::to_string(inputs);
        if (FILE* f = fopen(path.c_str(), "wb")) {
          fwrite(input.data(), 1, input.size(), f);
          fclose(f);
          printf("  saved as %s\n", path.c_str());
        }
      }
    }
    outcome.failures.clear();
  }
  printf(
      "soak seed %llu: %lld calls (%lld inputs, both drop-in functions and quendral_convert, "
      "kernel sets: %s), %lld mismatches\n",
      static_cast<unsigned long long>(seed), static_cast<long long>(outcome.calls),
      static_cast<long long>(inputs), sets.c_str(),
      static_cast<long long>(outcome.mismatched_calls));
  return outcome.mismatched_calls == 0 ? 0 : 1;
}
