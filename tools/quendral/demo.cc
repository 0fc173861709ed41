// quendral demo: the built-in test frame through both conversions, written out as raw
// frames and PNG pictures, checked both ways and timed, with no input at all.
#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "commands.h"
#include "errors.h"
#include "frame_io.h"
#include "preview.h"
#include "test_frame.h"

namespace quendral_cli {
namespace {

constexpr FrameSize kDemoSize = {1920, 1080};

void make_directory(const std::string& directory) {
  struct stat st;
  if (mkdir(directory.c_str(), 0777) == 0) return;
  const int err = errno;
  if (err == EEXIST && stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
  throw Failure(kExitOutput, "cannot make the directory " + directory + ": " +
                                 (err == EEXIST ? "a file is in the way" : system_error_text(err)));
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes, const char* what) {
  OutputFile output(path, nullptr);
  output.write(bytes.data(), static_cast<int64_t>(bytes.size()));
  output.commit();
  printf("  wrote %-42s %9zu bytes  %s\n", path.c_str(), bytes.size(), what);
}

struct Speed {
  int64_t frames;
  double frames_per_second;
  double gigabytes_per_second;  // output bytes written
};

// Converts the frame again and again for a third of a second, at least three times.
Speed measure(std::vector<uint8_t>& packed, const FrameLayout& from, std::vector<uint8_t>& out,
              const FrameLayout& to) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  int64_t frames = 0;
  double seconds = 0;
  do {
    convert_frame(from, packed.data(), to, out.data());
    ++frames;
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  } while (frames < 3 || seconds < 0.33);
  return {frames, frames / seconds, frames * to.frame_bytes / seconds / 1e9};
}

}  // namespace

int run_demo(const DemoOptions& options) {
  const FrameLayout packed_layout = make_layout(Format::kNv12_10le40, kDemoSize);
  const FrameLayout p010_layout = make_layout(Format::kP010, kDemoSize);
  const FrameLayout nv12_layout = make_layout(Format::kNv12, kDemoSize);

  // The samples as P010 words, packed by the library. An even size in the library's
  // layout: the frame's rows follow each other at one stride, as the samples do.
  const std::vector<uint16_t> samples = make_test_frame(kDemoSize.width, kDemoSize.height);
  std::vector<uint8_t> words = frame_buffer(p010_layout);
  for (size_t k = 0; k < samples.size(); ++k) {
    words[2 * k] = static_cast<uint8_t>(samples[k] << 6);
    words[2 * k + 1] = static_cast<uint8_t>(samples[k] >> 2);
  }
  std::vector<uint8_t> packed = frame_buffer(packed_layout);
  convert_frame(p010_layout, words.data(), packed_layout, packed.data());
  std::vector<uint8_t> p010 = frame_buffer(p010_layout);
  std::vector<uint8_t> nv12 = frame_buffer(nv12_layout);
  convert_frame(packed_layout, packed.data(), p010_layout, p010.data());
  convert_frame(packed_layout, packed.data(), nv12_layout, nv12.data());

  // Every sample against the frame it came from, then the packed frame back from P010.
  bool exact16 = true, exact8 = true;
  for (size_t k = 0; k < samples.size(); ++k) {
    exact16 = exact16 && word_at(p010.data(), k) == static_cast<unsigned>(samples[k]) << 6;
    exact8 = exact8 && nv12[k] == samples[k] >> 2;
  }
  std::vector<uint8_t> repacked = frame_buffer(packed_layout);
  convert_frame(p010_layout, p010.data(), packed_layout, repacked.data());
  const bool round_trip = repacked == packed;

  printf("quendral demo: a %dx%d 10-bit test frame, colour bars over a full-range luma ramp\n",
         kDemoSize.width, kDemoSize.height);
  make_directory(options.directory);
  const std::string base = options.directory + "/bars-" + std::to_string(kDemoSize.width) + "x" +
                           std::to_string(kDemoSize.height);
  write_file(base + ".packed10", packed, "packed 10-bit input");
  write_file(base + ".p010", p010, "P010 (quendralxxx)");
  write_file(base + ".nv12", nv12, "NV12 (quendralxxx7402)");
  write_file(base + ".p010.png",
             encode_png(frame_to_rgb(p010.data(), p010_layout), kDemoSize.width, kDemoSize.height),
             "picture of the P010 frame");
  write_file(base + ".nv12.png",
             encode_png(frame_to_rgb(nv12.data(), nv12_layout), kDemoSize.width, kDemoSize.height),
             "picture of the NV12 frame");

  const Speed speed16 = measure(packed, packed_layout, p010, p010_layout);
  const Speed speed8 = measure(packed, packed_layout, nv12, nv12_layout);
  // One frame converted again and again: after the first pass its 10 MB come from the
  // caches where they hold it, so this is the speed in cache, not from memory.
  printf("speed, one thread: the same frame converted again and again, so in cache where\n"
         "the caches hold its 10 MB (scripts/bench.sh times frames out of cache):\n");
  for (const auto& [name, speed] : {std::pair{"P010", speed16}, std::pair{"NV12", speed8}}) {
    printf("  %s  %8.1f frames/s  %6.2f GB/s written  (%lld frames)\n", name,
           speed.frames_per_second, speed.gigabytes_per_second,
           static_cast<long long>(speed.frames));
  }
  printf("checks:\n");
  printf("  P010 word = sample x 64 for all %zu samples: %s\n", samples.size(),
         exact16 ? "yes" : "NO");
  printf("  NV12 byte = sample >> 2, truncated, for all %zu samples: %s\n", samples.size(),
         exact8 ? "yes" : "NO");
  printf("  pack(P010) reproduces the packed input bit for bit: %s\n", round_trip ? "yes" : "NO");
  const bool pass = exact16 && exact8 && round_trip;
  printf("verdict: %s\n", pass ? "PASS: both conversions are exact and the round trip holds"
                               : "FAIL: the conversions do not reproduce the test frame");
  return pass ? kExitOk : kExitFailed;
}

}  // namespace quendral_cli
