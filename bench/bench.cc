// Conversion speed beside memcpy of the same output bytes, for every kernel set the CPU
// runs, through the same walker and kernel choice as the exported functions.
//
// Each iteration converts a frame (or its four quarters on four threads) and then copies
// as many bytes as the conversion wrote (on as many threads); both are timed separately
// and reported side by side, so a slower or busier machine moves both alike. The reported
// time and bytes per second are the conversion's; `x_memcpy` is its speed over memcpy's.
// Frames larger than the caches cycle through enough buffer sets that every iteration
// starts with cold buffers; the small frame stays in cache.
//
//   scripts/bench.sh [benchmark options]     e.g. --benchmark_filter=3840x2160
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "convert.h"
#include "kernels.h"

namespace {

enum class Format { k16, k8 };

struct FrameSize {
  int width, height;
  bool fits_in_cache;
};

constexpr FrameSize kFrames[] = {{256, 64, true}, {1920, 1080, false}, {3840, 2160, false}};

// Frames that do not fit cycle through buffers adding up to at least this much, several
// times the caches of a current desktop or server (this machine: 32 MB of L3).
constexpr size_t kColdPoolBytes = size_t{256} << 20;

std::string frame_name(const FrameSize& f) {
  return std::to_string(f.width) + "x" + std::to_string(f.height);
}

int frame_rows(const FrameSize& f) { return f.height + f.height / 2; }
int src_stride(const FrameSize& f) { return f.width / 4 * 5; }
int dst_stride(const FrameSize& f, Format format) {
  return f.width * (format == Format::k16 ? 2 : 1);
}

// Page-aligned memory, written once so that no page fault lands in a timed loop.
class Buffer {
 public:
  explicit Buffer(size_t bytes, uint64_t seed) : bytes_((bytes + 4095) / 4096 * 4096) {
    data_ = static_cast<uint8_t*>(aligned_alloc(4096, bytes_));
    if (data_ == nullptr) abort();
    uint64_t x = seed * 0x9E3779B97F4A7C15u + 1;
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

// The buffer sets of one frame size: packed source and destination for the conversion,
// source and destination for memcpy. Destinations are sized for 16-bit output; 8-bit
// output uses the first half of the same memory.
struct BufferSet {
  std::unique_ptr<Buffer> src, dst, copy_from, copy_to;
};

const std::vector<BufferSet>& buffer_sets(const FrameSize& f) {
  static std::map<std::string, std::vector<BufferSet>> cache;
  std::vector<BufferSet>& sets = cache[frame_name(f)];
  if (sets.empty()) {
    const size_t src_bytes = size_t{1} * frame_rows(f) * src_stride(f);
    const size_t dst_bytes = size_t{1} * frame_rows(f) * dst_stride(f, Format::k16);
    const size_t set_bytes = src_bytes + 3 * dst_bytes;
    const size_t count = f.fits_in_cache ? 1 : (kColdPoolBytes + set_bytes - 1) / set_bytes;
    for (size_t i = 0; i < count; ++i) {
      sets.push_back({std::make_unique<Buffer>(src_bytes, 4 * i),
                      std::make_unique<Buffer>(dst_bytes, 4 * i + 1),
                      std::make_unique<Buffer>(dst_bytes, 4 * i + 2),
                      std::make_unique<Buffer>(dst_bytes, 4 * i + 3)});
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

struct Result {
  std::string function, frame, threads, set;
  double bytes_per_second, memcpy_bytes_per_second;
};
std::vector<Result> results;

void record(const Result& r) {
  for (Result& old : results) {
    if (old.function == r.function && old.frame == r.frame && old.threads == r.threads &&
        old.set == r.set) {
      old = r;  // the benchmark's final run, with the most iterations, is the one reported
      return;
    }
  }
  results.push_back(r);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void convert(Format format, const quendral::KernelSet& set, const FrameSize& f, uint8_t* src,
             uint8_t* dst, int part) {
  if (format == Format::k16) {
    quendral::convert10to16(set, src, dst, f.width, f.height, src_stride(f), dst_stride(f, format),
                            part);
  } else {
    quendral::convert10to8(set, src, dst, f.width, f.height, src_stride(f), dst_stride(f, format),
                           part);
  }
}

void bench_frame(benchmark::State& state, Format format, const quendral::KernelSet* set,
                 FrameSize f, bool quarters) {
  const std::vector<BufferSet>& sets = buffer_sets(f);
  const size_t rows = frame_rows(f), row_bytes = dst_stride(f, format);
  const size_t out_bytes = rows * row_bytes;
  std::unique_ptr<Crew> crew = quarters ? std::make_unique<Crew>() : nullptr;
  double convert_seconds = 0, memcpy_seconds = 0;
  size_t next = 0;
  for (auto _ : state) {
    const BufferSet& b = sets[next];
    next = next + 1 == sets.size() ? 0 : next + 1;

    auto start = std::chrono::steady_clock::now();
    if (quarters) {
      crew->run([&](int k) { convert(format, *set, f, b.src->data(), b.dst->data(), 3 + k); });
    } else {
      convert(format, *set, f, b.src->data(), b.dst->data(), 0);
    }
    const double elapsed = seconds_since(start);
    state.SetIterationTime(elapsed);
    convert_seconds += elapsed;
    benchmark::DoNotOptimize(b.dst->data());

    start = std::chrono::steady_clock::now();
    if (quarters) {
      // The bytes the quarters write: the frame's rows split as the slices split them.
      crew->run([&](int k) {
        const size_t first = k * rows / 4 * row_bytes, end = (k + 1) * rows / 4 * row_bytes;
        memcpy(b.copy_to->data() + first, b.copy_from->data() + first, end - first);
      });
    } else {
      memcpy(b.copy_to->data(), b.copy_from->data(), out_bytes);
    }
    memcpy_seconds += seconds_since(start);
    benchmark::DoNotOptimize(b.copy_to->data());
  }

  const double bytes = static_cast<double>(out_bytes) * static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  if (convert_seconds <= 0 || memcpy_seconds <= 0) return;
  state.counters["memcpy_bytes_per_second"] = bytes / memcpy_seconds;
  state.counters["x_memcpy"] = memcpy_seconds / convert_seconds;
  record({format == Format::k16 ? "to16" : "to8", frame_name(f), quarters ? "4" : "1", set->name,
          bytes / convert_seconds, bytes / memcpy_seconds});
}

// Speeds and ratios of the whole run, one line per function, frame and thread count.
void print_summary() {
  if (results.empty()) return;
  printf(
      "\nGB/s of output; x memcpy: over memcpy of the same bytes on as many threads, in the "
      "same\niterations; x portable: over the portable kernels.\n");
  printf("%-5s %-10s %-7s %-9s %8s %8s %9s %11s\n", "func", "frame", "threads", "kernels", "GB/s",
         "memcpy", "x memcpy", "x portable");
  for (const Result& r : results) {
    double portable = 0;
    for (const Result& p : results) {
      if (p.function == r.function && p.frame == r.frame && p.threads == r.threads &&
          p.set == std::string("portable")) {
        portable = p.bytes_per_second;
      }
    }
    printf("%-5s %-10s %-7s %-9s %8.2f %8.2f %9.2f", r.function.c_str(), r.frame.c_str(),
           r.threads.c_str(), r.set.c_str(), r.bytes_per_second / 1e9,
           r.memcpy_bytes_per_second / 1e9, r.bytes_per_second / r.memcpy_bytes_per_second);
    if (portable > 0) printf(" %11.2f", r.bytes_per_second / portable);
    printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const quendral::KernelSet* const* sets;
  const int count = quendral::usable_kernel_sets(&sets);
  for (const FrameSize& f : kFrames) {
    for (const bool quarters : {false, true}) {
      for (const Format format : {Format::k16, Format::k8}) {
        for (int i = 0; i < count; ++i) {
          const std::string name = std::string(format == Format::k16 ? "to16/" : "to8/") +
                                   frame_name(f) + (quarters ? "/4_threads/" : "/1_thread/") +
                                   sets[i]->name;
          benchmark::RegisterBenchmark(name.c_str(), bench_frame, format, sets[i], f, quarters)
              ->UseManualTime()
              ->Unit(benchmark::kMicrosecond);
        }
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_summary();
  return 0;
}
