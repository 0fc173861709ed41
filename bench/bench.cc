// Conversion speed beside memcpy of the same output bytes, for every kernel set the CPU
// runs, through the same walker and kernel choice as the exported functions.
//
// For each function, frame size and thread count, memcpy of the bytes the conversion
// writes runs first (on as many threads: four quarters on four threads), then each kernel
// set converts the frame (or its four quarters, parts 3 to 6, on four threads); `x_memcpy`
// is a conversion's speed over that memcpy's. Each runs on its own, not interleaved: an
// operation that leaves dirty lines in the caches (memcpy, ordinary stores) would have
// them written back at the expense of the next one.
// Frames larger than the caches cycle through enough buffer sets that every iteration
// starts with cold buffers; the small frames stay in cache. A width that is not a multiple
// of 32 ends every row in a partial group. The 3840x2160 frame is converted on one thread
// into a destination on a 64-byte line and into one 16 and 48 bytes past a line, where
// glibc's large allocations start. The summary at the end gives each case's median speed
// over the repetitions with its ratios.
//
//   scripts/bench.sh [benchmark options]     e.g. --benchmark_filter=3840x2160
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "convert.h"
#include "geometry.h"
#include "kernels.h"

namespace {

// 8-bit output in place: the buffer of packed rows receives the bytes, at the same stride.
enum class Format { k16, k8, k8InPlace };

const char* format_name(Format format) {
  return format == Format::k16 ? "to16" : format == Format::k8 ? "to8" : "to8_in_place";
}

struct FrameSize {
  int width, height;
  bool fits_in_cache;
  const char* name;
  std::vector<int> dst_offsets;  // from a 64-byte line, one thread
};

const FrameSize kFrames[] = {{256, 64, true, "256x64", {0}},
                             {1366, 768, true, "1366x768_in_cache", {0}},
                             {1366, 768, false, "1366x768", {0}},
                             {1920, 1080, false, "1920x1080", {0}},
                             {3840, 2160, false, "3840x2160", {0, 16, 48}}};

// Room for the largest destination offset.
constexpr size_t kDstSlack = 64;

// Frames that do not fit in the caches cycle through buffer sets until each operation
// has touched at least this much, several times the caches of a current desktop or
// server (this machine: 32 MB of L3), before it comes back to the first set.
constexpr size_t kColdCycleBytes = size_t{256} << 20;

// What a call on rows packed tight (strides equal to the rows' bytes; in place, both the
// packed row's) converts: the library's own geometry, for `part` as the exported functions
// take it.
quendral::Geometry geometry(const FrameSize& f, Format format, int part) {
  const int sample_bytes = format == Format::k16 ? 2 : 1;
  const quendral::Geometry rows =
      quendral::compute_geometry(f.width, f.height, 0, 0, part, sample_bytes);
  const int64_t dst_stride = format == Format::k8InPlace ? rows.src_row_bytes : rows.dst_row_bytes;
  return quendral::compute_geometry(f.width, f.height, static_cast<int32_t>(rows.src_row_bytes),
                                    static_cast<int32_t>(dst_stride), part, sample_bytes);
}
int64_t frame_rows(const FrameSize& f) { return quendral::frame_row_count(f.height); }
int src_stride(const FrameSize& f) { return geometry(f, Format::k16, 0).src_stride; }
int dst_stride(const FrameSize& f, Format format) { return geometry(f, format, 0).dst_stride; }

// Page-aligned memory, written once so that no page fault lands in a timed loop: random
// bytes for a source, zeros for a destination.
class Buffer {
 public:
  Buffer(size_t bytes, uint64_t seed) : bytes_((bytes + 4095) / 4096 * 4096) {
    data_ = static_cast<uint8_t*>(aligned_alloc(4096, bytes_));
    if (data_ == nullptr) abort();
    if (seed == 0) {
      memset(data_, 0, bytes_);
      return;
    }
    uint64_t x = seed ^ 0x9E3779B97F4A7C15u;
    for (size_t i = 0; i < bytes_; i += 8) {  // xorshift: random enough, and quick
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      memcpy(data_ + i, &x, 8);
    }
  }
  ~Buffer() { free(data_); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  uint8_t* data() const { return data_; }

 private:
  size_t bytes_;
  uint8_t* data_;
};

// One buffer set: the packed source and destination of a conversion, and where memcpy
// copies that destination to. Destinations are sized for 16-bit output; 8-bit output
// uses the first half of the same memory.
struct BufferSet {
  std::unique_ptr<Buffer> src, dst, copy_to;
};

const std::vector<BufferSet>& buffer_sets(const FrameSize& f) {
  static std::map<std::string, std::vector<BufferSet>> cache;
  std::vector<BufferSet>& sets = cache[f.name];
  if (sets.empty()) {
    const size_t src_bytes = size_t{1} * frame_rows(f) * src_stride(f);
    const size_t dst_bytes = size_t{1} * frame_rows(f) * dst_stride(f, Format::k16) + kDstSlack;
    // The operation touching least per frame is memcpy of the 8-bit output: dst_bytes.
    const size_t count = f.fits_in_cache ? 1 : (kColdCycleBytes + dst_bytes - 1) / dst_bytes;
    for (size_t i = 0; i < count; ++i) {
      sets.push_back({std::make_unique<Buffer>(src_bytes, i + 1),
                      std::make_unique<Buffer>(dst_bytes, 0),
                      std::make_unique<Buffer>(dst_bytes, 0)});
    }
  }
  return sets;
}

// Three helper threads beside the calling one, spinning between jobs so that handing out
// a quarter costs far less than converting it.
class Crew {
 public:
  static constexpr int kThreads = 4;

  Crew() {
    for (int id = 1; id < kThreads; ++id) helpers_.emplace_back([this, id] { serve(id); });
  }
  ~Crew() {
    stop_.store(true, std::memory_order_release);
    generation_.fetch_add(1, std::memory_order_release);
    for (auto& t : helpers_) t.join();
  }

  // Runs job(0) .. job(3) at once, job(0) on the calling thread; returns when all are done.
  void run(const std::function<void(int)>& job) {
    job_ = &job;
    pending_.store(kThreads - 1, std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
    job(0);
    wait_until([&] { return pending_.load(std::memory_order_acquire) == 0; });
  }

 private:
  template <class Done>
  static void wait_until(Done done) {
    for (int spins = 0; !done(); ++spins) {
      if (spins > 4096) std::this_thread::yield();  // a busy machine: give the core back
    }
  }
  void serve(int id) {
    uint64_t seen = 0;
    for (;;) {
      wait_until([&] { return generation_.load(std::memory_order_acquire) != seen; });
      seen = generation_.load(std::memory_order_acquire);
      if (stop_.load(std::memory_order_acquire)) return;
      (*job_)(id);
      pending_.fetch_sub(1, std::memory_order_acq_rel);
    }
  }

  std::vector<std::thread> helpers_;
  const std::function<void(int)>* job_ = nullptr;
  std::atomic<uint64_t> generation_{0};
  std::atomic<int> pending_{0};
  std::atomic<bool> stop_{false};
};

// What a registered benchmark measures. Cases that differ only in `set` share a key.
struct Case {
  std::string function, frame, threads, dst, set;  // dst: "" on a line, else "dst+N"
  std::string key() const { return function + "/" + frame + "/" + threads + "/" + dst; }
  std::string on_a_line() const { return function + "/" + frame + "/" + threads + "/" + set; }
};
std::map<std::string, Case> cases;  // by benchmark name

// The latest memcpy speed of each key, for the x_memcpy counter of the cases after it.
std::map<std::string, double> latest_memcpy;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void convert(Format format, const quendral::KernelSet& set, const FrameSize& f, uint8_t* src,
             uint8_t* dst, int part) {
  if (format == Format::k16) {
    quendral::convert10to16(set, src, dst, f.width, f.height, src_stride(f), dst_stride(f, format),
                            part);
  } else {
    quendral::convert10to8(set, src, format == Format::k8InPlace ? src : dst, f.width, f.height,
                           src_stride(f), dst_stride(f, format), part);
  }
}

// One case: a kernel set converting frames, or (set null) memcpy of the bytes that such a
// conversion writes, on one thread or as four quarters on four, into a destination
// `dst_offset` bytes past a 64-byte line.
void bench_frame(benchmark::State& state, const Case* c, Format format,
                 const quendral::KernelSet* set, const FrameSize* frame, bool quarters,
                 int dst_offset) {
  const FrameSize& f = *frame;
  const std::vector<BufferSet>& sets = buffer_sets(f);
  // As many bytes as the whole frame (part 0), or each of its quarters (parts 3 to 6),
  // writes: one run of bytes, at the start of where the conversion writes.
  const quendral::Geometry whole = geometry(f, format, 0);
  quendral::Geometry quarter[4];
  for (int k = 0; k < 4; ++k) quarter[k] = geometry(f, format, 3 + k);
  auto copy = [&](const BufferSet& b, const quendral::Geometry& g) {
    const size_t first = static_cast<size_t>(g.dst_offset);
    memcpy(b.copy_to->data() + dst_offset + first, b.dst->data() + first,
           static_cast<size_t>(g.slice_rows * g.dst_row_bytes));
  };
  std::unique_ptr<Crew> crew = quarters ? std::make_unique<Crew>() : nullptr;
  // A frame in cache takes well under a microsecond: each timed iteration converts it
  // several times, so that reading the clock costs next to nothing.
  const int frames_per_iteration = f.fits_in_cache ? 16 : 1;
  double seconds = 0;
  size_t next = 0;
  for (auto _ : state) {
    const BufferSet& b = sets[next];
    next = next + 1 == sets.size() ? 0 : next + 1;
    uint8_t* const dst = b.dst->data() + dst_offset;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames_per_iteration; ++i) {
      if (set == nullptr) {
        if (quarters) {
          crew->run([&](int k) { copy(b, quarter[k]); });
        } else {
          copy(b, whole);
        }
        benchmark::DoNotOptimize(b.copy_to->data());
      } else {
        if (quarters) {
          crew->run([&](int k) { convert(format, *set, f, b.src->data(), dst, 3 + k); });
        } else {
          convert(format, *set, f, b.src->data(), dst, 0);
        }
        benchmark::DoNotOptimize(dst);
      }
    }
    const double elapsed = seconds_since(start);
    state.SetIterationTime(elapsed);
    seconds += elapsed;
  }

  const double bytes = static_cast<double>(whole.slice_rows * whole.dst_row_bytes) *
                       frames_per_iteration * state.iterations();
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  if (seconds <= 0) return;
  if (set == nullptr) {
    latest_memcpy[c->key()] = bytes / seconds;
  } else if (latest_memcpy.count(c->key()) != 0) {
    state.counters["x_memcpy"] = bytes / seconds / latest_memcpy[c->key()];
  }
}

// The median of the repetitions: on a shared machine, neither the runs that others slowed
// down nor a lucky one decide.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Colours as Google Benchmark's own console has them: --benchmark_color=true or false, by
// default only on a terminal. A reporter of one's own is otherwise always in colour.
benchmark::ConsoleReporter::OutputOptions console_options(int argc, char** argv) {
  const std::string flag = "--benchmark_color=";
  std::string color = "auto";
  for (int i = 1; i < argc; ++i) {
    if (strncmp(argv[i], flag.c_str(), flag.size()) == 0) color = argv[i] + flag.size();
  }
  const bool on = color == "auto" ? isatty(STDOUT_FILENO) != 0
                                  : color == "true" || color == "yes" || color == "1";
  return on ? benchmark::ConsoleReporter::OO_ColorTabular : benchmark::ConsoleReporter::OO_Tabular;
}

// The console output, plus every run's speed kept for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  using ConsoleReporter::ConsoleReporter;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto speed = run.counters.find("bytes_per_second");
      if (run.error_occurred || run.run_type != Run::RT_Iteration || speed == run.counters.end()) {
        continue;
      }
      speeds_[run.run_name.function_name].push_back(speed->second);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // One line per case: the median repetition, memcpy's beside it, and the ratios.
  void print_summary() const {
    std::map<std::string, double> memcpy_speed, portable_speed, on_a_line_speed;
    for (const auto& [name, speeds] : speeds_) {
      const Case& c = cases.at(name);
      if (c.set == "memcpy") memcpy_speed[c.key()] = median(speeds);
      if (c.set == "portable") portable_speed[c.key()] = median(speeds);
      if (c.dst.empty()) on_a_line_speed[c.on_a_line()] = median(speeds);
    }
    printf(
        "\nGB/s of output (median of the repetitions). x memcpy: over memcpy of the same bytes "
        "on as\nmany threads, in the same run; x portable: over the portable kernels; x on a "
        "line: over the\nsame kernels into a destination on a 64-byte line.\n");
    printf("%-12s %-17s %-7s %-6s %-9s %8s %8s %9s %11s %10s\n", "func", "frame", "threads", "dst",
           "kernels", "GB/s", "memcpy", "x memcpy", "x portable", "x on line");
    for (const std::string& name : order) {
      const auto found = speeds_.find(name);
      if (found == speeds_.end()) continue;
      const Case& c = cases.at(name);
      if (c.set == "memcpy") continue;
      const double speed = median(found->second);
      printf("%-12s %-17s %-7s %-6s %-9s %8.2f", c.function.c_str(), c.frame.c_str(),
             c.threads.c_str(), c.dst.empty() ? "line" : c.dst.c_str(), c.set.c_str(), speed / 1e9);
      const auto baseline = memcpy_speed.find(c.key());
      if (baseline != memcpy_speed.end()) {
        printf(" %8.2f %9.2f", baseline->second / 1e9, speed / baseline->second);
      } else {
        printf(" %8s %9s", "-", "-");
      }
      const auto portable = portable_speed.find(c.key());
      if (portable != portable_speed.end()) {
        printf(" %11.2f", speed / portable->second);
      } else {
        printf(" %11s", "-");
      }
      const auto on_a_line = on_a_line_speed.find(c.on_a_line());
      if (!c.dst.empty() && on_a_line != on_a_line_speed.end()) {
        printf(" %10.2f", speed / on_a_line->second);
      }
      printf("\n");
    }
  }

  std::vector<std::string> order;  // benchmark names in registration order

 private:
  std::map<std::string, std::vector<double>> speeds_;
};

}  // namespace

int main(int argc, char** argv) {
  SummaryReporter reporter(console_options(argc, argv));
  const quendral::KernelSet* const* sets;
  const int count = quendral::usable_kernel_sets(&sets);
  for (const FrameSize& f : kFrames) {
    for (const bool quarters : {false, true}) {
      for (const Format format : {Format::k16, Format::k8, Format::k8InPlace}) {
        for (const int offset : f.dst_offsets) {
          // In place has no destination of its own; the offsets are for one thread.
          if (offset != 0 && (format == Format::k8InPlace || quarters)) continue;
          // memcpy first: the kernel sets after it are compared with it.
          for (int i = -1; i < count; ++i) {
            const quendral::KernelSet* set = i < 0 ? nullptr : sets[i];
            const Case c = {format_name(format), f.name, quarters ? "4" : "1",
                            offset == 0 ? "" : "dst+" + std::to_string(offset),
                            set == nullptr ? "memcpy" : set->name};
            const std::string name = c.function + "/" + c.frame +
                                     (quarters ? "/4_threads/" : "/1_thread/") +
                                     (c.dst.empty() ? "" : c.dst + "/") + c.set;
            const Case* registered = &(cases[name] = c);
            reporter.order.push_back(name);
            benchmark::RegisterBenchmark(name.c_str(), bench_frame, registered, format, set, &f,
                                         quarters, offset)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
          }
        }
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  reporter.print_summary();
  return 0;
}
