// Conversion speed beside memcpy of the same output bytes, in two parts.
//
// libquendral (the C API, through libquendral.so): NV12_10LE40 into P010, I010, NV12 and
// I420 and each of them back into NV12_10LE40, out of cache and in cache, on one thread and
// as four slices on four; GStreamer's packing at 4K; at 4K the
// routes users take without it (the drop-in, then libyuv; GStreamer's converter); the
// library's choice of stores against QUENDRAL_STREAM and QUENDRAL_NO_STREAM, through
// both libraries, and with the output read back right after the call. The summary's
// tables give the ratios, which docs/performance.md quotes (scripts/bench.sh --tables).
//
// The drop-in, for every kernel set the CPU runs, through the same walker and kernel
// choice as the exported functions. For each function, frame size and thread count, memcpy of the bytes the conversion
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

#if defined(QUENDRAL_BENCH_GSTREAMER)
#include <gst/gst.h>
#include <gst/video/video.h>
#endif
#if defined(QUENDRAL_BENCH_LIBYUV)
#include <libyuv.h>
#endif

#include "convert.h"
#include "geometry.h"
#include "kernels.h"
#include "plane.h"
#include "quendral.h"
#include "quendralxxx.h"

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

// One buffer set: the packed source and destination of a conversion, where memcpy
// copies that destination to, and the intermediate frame of a two-pass route.
// Destinations are sized for 16-bit output with rows up to kRowPadding bytes longer;
// 8-bit output uses the first half of the same memory.
struct BufferSet {
  std::unique_ptr<Buffer> src, dst, copy_to, scratch;
};
constexpr size_t kRowPadding = 64;

const std::vector<BufferSet>& buffer_sets(const FrameSize& f) {
  static std::map<std::string, std::vector<BufferSet>> cache;
  std::vector<BufferSet>& sets = cache[f.name];
  if (sets.empty()) {
    const size_t src_bytes = size_t{1} * frame_rows(f) * src_stride(f);
    const size_t dst_bytes =
        size_t{1} * frame_rows(f) * (dst_stride(f, Format::k16) + kRowPadding) + kDstSlack;
    // The operation touching least per frame is memcpy of the 8-bit output: dst_bytes.
    const size_t count = f.fits_in_cache ? 1 : (kColdCycleBytes + dst_bytes - 1) / dst_bytes;
    for (size_t i = 0; i < count; ++i) {
      sets.push_back(
          {std::make_unique<Buffer>(src_bytes, i + 1), std::make_unique<Buffer>(dst_bytes, 0),
           std::make_unique<Buffer>(dst_bytes, 0), std::make_unique<Buffer>(dst_bytes, 0)});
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

// ---- libquendral: formats, other routes, stores, read-back --------------------------------
//
// Each of these cases times a job on the frames of kFrames' buffer sets: one thread, or
// four each taking slice k of 4. The summary looks them up by name and prints ratios of
// cases of the same run.

// A job's part of one frame: slice `slice` of `slices` of buffer set `b`.
using JobFn = std::function<void(const BufferSet& b, int slice, int slices)>;

struct Job {
  const FrameSize* frame;
  int threads;
  double bytes;  // output bytes of one frame
  JobFn run;
  // Reads the output back right after the call (one thread): what a consumer pays for it.
  std::function<void(const BufferSet& b)> read_back;
};
std::map<std::string, Job> jobs;     // by benchmark name
std::vector<std::string> job_order;  // in registration order

void bench_job(benchmark::State& state, const Job* job) {
  const FrameSize& f = *job->frame;
  const std::vector<BufferSet>& sets = buffer_sets(f);
  std::unique_ptr<Crew> crew = job->threads > 1 ? std::make_unique<Crew>() : nullptr;
  const int frames_per_iteration = f.fits_in_cache ? 16 : 1;
  size_t next = 0;
  for (auto _ : state) {
    const BufferSet& b = sets[next];
    next = next + 1 == sets.size() ? 0 : next + 1;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames_per_iteration; ++i) {
      if (crew) {
        crew->run([&](int k) { job->run(b, k, Crew::kThreads); });
      } else {
        job->run(b, 0, 1);
      }
      if (job->read_back) job->read_back(b);
      benchmark::DoNotOptimize(b.dst->data());
      benchmark::ClobberMemory();
    }
    state.SetIterationTime(seconds_since(start));
  }
  state.SetBytesProcessed(static_cast<int64_t>(job->bytes * frames_per_iteration *
                                               static_cast<double>(state.iterations())));
}

void add_job(const std::string& name, Job job) {
  job_order.push_back(name);
  const Job* registered = &(jobs[name] = std::move(job));
  benchmark::RegisterBenchmark(name.c_str(), bench_job, registered)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
}

const char* threads_name(int threads) { return threads == 1 ? "1_thread" : "4_threads"; }

// Images over a buffer set: the packed source as the drop-in reads it (rows back to back),
// a destination with every row `padding` bytes longer than its bytes and the planes back
// to back, from `offset` bytes past the buffer's start.
quendral_image packed_source(const FrameSize& f, uint8_t* buffer) {
  quendral_image image;
  quendral_image_fill(&image, QUENDRAL_NV12_10LE40, f.width, f.height, buffer,
                      QUENDRAL_LAYOUT_TIGHT);
  return image;
}

quendral_image destination(quendral_format format, const FrameSize& f, uint8_t* buffer,
                           int padding = 0, int offset = 0) {
  quendral_image image;
  quendral_image_fill(&image, format, f.width, f.height, nullptr, QUENDRAL_LAYOUT_TIGHT);
  uint8_t* at = buffer + offset;
  for (int p = 0; p < 3 && image.stride[p] != 0; ++p) {
    const int rows = p == 0 ? f.height : (f.height + 1) / 2;  // the 4:2:0 formats only
    image.stride[p] += padding;
    image.data[p] = at;
    at += static_cast<ptrdiff_t>(rows) * image.stride[p];
  }
  return image;
}

double output_bytes(quendral_format format, const FrameSize& f) {
  quendral_image image;
  return static_cast<double>(
      quendral_image_fill(&image, format, f.width, f.height, nullptr, QUENDRAL_LAYOUT_TIGHT));
}

const char* api_format_name(quendral_format format) {
  switch (format) {
    case QUENDRAL_P010:
      return "P010";
    case QUENDRAL_I010:
      return "I010";
    case QUENDRAL_NV12:
      return "NV12";
    case QUENDRAL_I420:
      return "I420";
    default:
      return "?";
  }
}

void convert_or_die(const quendral_image& src, const quendral_image& dst, int slice, int slices,
                    unsigned flags) {
  const int status = quendral_convert(&src, &dst, slice, slices, flags);
  if (status != QUENDRAL_OK) {
    fprintf(stderr, "quendral_convert: %s\n", quendral_status_string(status));
    abort();
  }
}

JobFn api_job(quendral_format format, const FrameSize* f, unsigned flags = 0, int padding = 0,
              int offset = 0) {
  return [=](const BufferSet& b, int slice, int slices) {
    convert_or_die(packed_source(*f, b.src->data()),
                   destination(format, *f, b.dst->data(), padding, offset), slice, slices, flags);
  };
}

// memcpy of `bytes` from the destination to the copy buffer, slice k of n of them.
JobFn memcpy_job(double bytes) {
  return [=](const BufferSet& b, int slice, int slices) {
    const size_t total = static_cast<size_t>(bytes);
    const size_t first = total * slice / slices, end = total * (slice + 1) / slices;
    memcpy(b.copy_to->data() + first, b.dst->data() + first, end - first);
  };
}

// The drop-in's rows of slice k of n (parts 0, or 3 to 6): rows floor(k R / n) up to
// floor((k + 1) R / n) of the frame's R rows, the luma rows first.
struct DropInRows {
  int part, first, end;
};
DropInRows drop_in_rows(const FrameSize& f, int slice, int slices) {
  const int rows = static_cast<int>(frame_rows(f));
  return {slices == 1 ? 0 : 3 + slice, static_cast<int>(int64_t{slice} * rows / slices),
          static_cast<int>(int64_t{slice + 1} * rows / slices)};
}

#if defined(QUENDRAL_BENCH_LIBYUV)
// The route users take without libquendral: the drop-in into P010 or NV12 in a scratch
// frame, then libyuv from there into the planar frame, each thread on its own rows. One
// thread into I420 takes NV12ToI420 itself; four take the two calls it makes (CopyPlane
// and SplitUVPlane) on their rows, which need no rows of another thread's slice.
JobFn two_pass_job(quendral_format format, const FrameSize* f) {
  return [=](const BufferSet& b, int slice, int slices) {
    const int w = f->width, h = f->height, cw = (w + 1) / 2;
    const DropInRows rows = drop_in_rows(*f, slice, slices);
    const quendral_image out = destination(format, *f, b.dst->data());
    const int packed_stride = src_stride(*f);
    uint8_t* const scratch = b.scratch->data();
    const int luma_end = std::min(rows.end, h), chroma_first = std::max(rows.first, h) - h;
    const int chroma_rows = rows.end - h - chroma_first;
    if (format == QUENDRAL_I010) {
      quendralxxx(b.src->data(), scratch, w, h, packed_stride, 2 * w, rows.part);
      const uint16_t* y = reinterpret_cast<const uint16_t*>(scratch);
      if (luma_end > rows.first) {
        libyuv::ConvertToLSBPlane_16(
            y + size_t{1} * rows.first * w, w,
            reinterpret_cast<uint16_t*>(out.data[0]) + size_t{1} * rows.first * w, w, w,
            luma_end - rows.first, 10);
      }
      if (chroma_rows > 0) {
        const uint16_t* uv = y + size_t{1} * (h + chroma_first) * w;
        libyuv::SplitUVPlane_16(
            uv, w, reinterpret_cast<uint16_t*>(out.data[1]) + size_t{1} * chroma_first * cw, cw,
            reinterpret_cast<uint16_t*>(out.data[2]) + size_t{1} * chroma_first * cw, cw, cw,
            chroma_rows, 10);
      }
    } else {
      quendralxxx7402(b.src->data(), scratch, w, h, packed_stride, w, rows.part);
      if (slices == 1) {
        libyuv::NV12ToI420(scratch, w, scratch + size_t{1} * h * w, w, out.data[0], w, out.data[1],
                           cw, out.data[2], cw, w, h);
        return;
      }
      if (luma_end > rows.first) {
        libyuv::CopyPlane(scratch + size_t{1} * rows.first * w, w,
                          out.data[0] + size_t{1} * rows.first * w, w, w, luma_end - rows.first);
      }
      if (chroma_rows > 0) {
        libyuv::SplitUVPlane(scratch + size_t{1} * (h + chroma_first) * w, w,
                             out.data[1] + size_t{1} * chroma_first * cw, cw,
                             out.data[2] + size_t{1} * chroma_first * cw, cw, cw, chroma_rows);
      }
    }
  };
}
#endif

#if defined(QUENDRAL_BENCH_GSTREAMER)
// GStreamer's own conversion, gst_video_converter_frame with dither none, on one thread,
// between frames in GStreamer's layouts (the same bytes as the tight ones at 4K and in the
// small frame the routes are checked on).
class GstConversion {
 public:
  GstConversion(const FrameSize& f, GstVideoFormat out_format,
                GstVideoFormat in_format = GST_VIDEO_FORMAT_NV12_10LE40) {
    gst_video_info_set_format(&in_, in_format, f.width, f.height);
    gst_video_info_set_format(&out_, out_format, f.width, f.height);
    GstStructure* config = gst_structure_new(
        "GstVideoConverter", GST_VIDEO_CONVERTER_OPT_DITHER_METHOD, GST_TYPE_VIDEO_DITHER_METHOD,
        GST_VIDEO_DITHER_NONE, GST_VIDEO_CONVERTER_OPT_THREADS, G_TYPE_UINT, 1u, nullptr);
    converter_ = gst_video_converter_new(&in_, &out_, config);
    if (converter_ == nullptr) abort();
  }
  ~GstConversion() { gst_video_converter_free(converter_); }
  GstConversion(const GstConversion&) = delete;
  GstConversion& operator=(const GstConversion&) = delete;

  void convert(uint8_t* src, uint8_t* dst) const {
    GstBuffer* in = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, src, in_.size, 0,
                                                in_.size, nullptr, nullptr);
    GstBuffer* out = gst_buffer_new_wrapped_full(GstMemoryFlags(0), dst, out_.size, 0, out_.size,
                                                 nullptr, nullptr);
    GstVideoFrame in_frame, out_frame;
    if (!gst_video_frame_map(&in_frame, &in_, in, GST_MAP_READ) ||
        !gst_video_frame_map(&out_frame, &out_, out, GST_MAP_WRITE)) {
      abort();
    }
    gst_video_converter_frame(converter_, &in_frame, &out_frame);
    gst_video_frame_unmap(&out_frame);
    gst_video_frame_unmap(&in_frame);
    gst_buffer_unref(out);
    gst_buffer_unref(in);
  }

 private:
  GstVideoInfo in_, out_;
  GstVideoConverter* converter_;
};
#endif

// Sums the output as 64-bit words, as a consumer reading every byte would.
uint64_t read_all(const uint8_t* p, size_t bytes) {
  uint64_t sum = 0;
  for (size_t i = 0; i + 8 <= bytes; i += 8) {
    uint64_t v;
    memcpy(&v, p + i, 8);
    sum += v;
  }
  return sum;
}

// The stores' destinations: at 4K tight rows, rows 40 bytes longer starting 8 bytes into
// a cache line (no row but the first starts on a line), rows 64 bytes longer; 1080p tight.
struct StoreLayout {
  const char* name;
  const FrameSize* frame;
  int padding, offset;
};

const FrameSize& frame_named(const char* name) {
  for (const FrameSize& f : kFrames) {
    if (strcmp(f.name, name) == 0) return f;
  }
  abort();
}

const char* const kStoreNames[3] = {"choice", "stream", "no_stream"};
const unsigned kStoreFlags[3] = {0, QUENDRAL_STREAM, QUENDRAL_NO_STREAM};

// The drop-in with its own choice of stores (the exported functions), or with ordinary or
// streaming stores forced through the same walker.
JobFn drop_in_job(bool to16, const FrameSize* f, int store, int padding, int offset) {
  return [=](const BufferSet& b, int slice, int slices) {
    const int sample_bytes = to16 ? 2 : 1;
    const int stride = f->width * sample_bytes + padding;
    const int part = drop_in_rows(*f, slice, slices).part;
    uint8_t* const dst = b.dst->data() + offset;
    if (store == 0) {
      (to16 ? quendralxxx : quendralxxx7402)(b.src->data(), dst, f->width, f->height,
                                             src_stride(*f), stride, part);
      return;
    }
    const quendral::Geometry g =
        quendral::compute_geometry(f->width, f->height, src_stride(*f), stride, part, sample_bytes);
    const quendral::PlaneJob job = quendral::plane_job(b.src->data(), dst, g);
    quendral::convert_planes(
        quendral::active_kernels(),
        store == 1 ? quendral::Stores::kStreaming : quendral::Stores::kOrdinary, &job, 1);
  };
}

std::string formats_name(const FrameSize& f, int threads, const std::string& what) {
  return std::string("formats/") + f.name + "/" + threads_name(threads) + "/" + what;
}

// Packing: each 4:2:0 format into NV12_10LE40. The source is the buffer set's destination
// (room for 16-bit frames), the packed rows go to its scratch buffer.
const quendral_format kPackSources[] = {QUENDRAL_P010, QUENDRAL_I010, QUENDRAL_NV12,
                                        QUENDRAL_I420};

bool is_16_bit(quendral_format format) {
  return format == QUENDRAL_P010 || format == QUENDRAL_I010;
}

JobFn pack_job(quendral_format format, const FrameSize* f) {
  return [=](const BufferSet& b, int slice, int slices) {
    convert_or_die(destination(format, *f, b.dst->data()), packed_source(*f, b.scratch->data()),
                   slice, slices, 0);
  };
}

// What a packing case is timed against: memcpy of its larger side, the source of a 16-bit
// format, the packed rows of an 8-bit one.
double pack_bytes(quendral_format format, const FrameSize& f) {
  return is_16_bit(format) ? output_bytes(format, f) : output_bytes(QUENDRAL_NV12_10LE40, f);
}

std::string pack_name(const FrameSize& f, int threads, const std::string& what) {
  return std::string("pack/") + f.name + "/" + threads_name(threads) + "/" + what;
}

#if defined(QUENDRAL_BENCH_GSTREAMER)
GstVideoFormat gst_format(quendral_format format) {
  return format == QUENDRAL_I010 ? GST_VIDEO_FORMAT_I420_10LE : GST_VIDEO_FORMAT_P010_10LE;
}

// GStreamer packing a 16-bit frame from the buffer set's destination into its scratch.
JobFn gst_pack_job(quendral_format format, const FrameSize& f) {
  auto conversion =
      std::make_shared<GstConversion>(f, GST_VIDEO_FORMAT_NV12_10LE40, gst_format(format));
  return [conversion](const BufferSet& b, int, int) {
    conversion->convert(b.dst->data(), b.scratch->data());
  };
}
#endif

void register_api_cases() {
  // NV12_10LE40 into each 4:2:0 format, beside memcpy of as many bytes.
  for (const char* frame : {"3840x2160", "1920x1080", "256x64"}) {
    const FrameSize* f = &frame_named(frame);
    for (const int threads : {1, 4}) {
      for (const quendral_format format :
           {QUENDRAL_P010, QUENDRAL_I010, QUENDRAL_NV12, QUENDRAL_I420}) {
        add_job(formats_name(*f, threads, api_format_name(format)),
                {f, threads, output_bytes(format, *f), api_job(format, f), nullptr});
      }
      for (const quendral_format format : {QUENDRAL_P010, QUENDRAL_NV12}) {
        const double bytes = output_bytes(format, *f);
        add_job(formats_name(*f, threads, format == QUENDRAL_P010 ? "memcpy16" : "memcpy8"),
                {f, threads, bytes, memcpy_job(bytes), nullptr});
      }
    }
  }
  // The other way: each 4:2:0 format packed, beside memcpy of the larger side's bytes.
  for (const char* frame : {"3840x2160", "1920x1080", "256x64"}) {
    const FrameSize* f = &frame_named(frame);
    for (const int threads : {1, 4}) {
      for (const quendral_format format : kPackSources) {
        add_job(pack_name(*f, threads, api_format_name(format)),
                {f, threads, pack_bytes(format, *f), pack_job(format, f), nullptr});
      }
      for (const quendral_format format : {QUENDRAL_P010, QUENDRAL_NV12}) {
        const double bytes = pack_bytes(format, *f);
        add_job(pack_name(*f, threads, is_16_bit(format) ? "memcpy16" : "memcpy_packed"),
                {f, threads, bytes, memcpy_job(bytes), nullptr});
      }
    }
  }
  // The routes without libquendral, at 4K.
  const FrameSize* uhd = &frame_named("3840x2160");
#if defined(QUENDRAL_BENCH_LIBYUV)
  for (const int threads : {1, 4}) {
    for (const quendral_format format : {QUENDRAL_I010, QUENDRAL_I420}) {
      add_job(std::string("routes/3840x2160/") + threads_name(threads) + "/two_pass_" +
                  api_format_name(format),
              {uhd, threads, output_bytes(format, *uhd), two_pass_job(format, uhd), nullptr});
    }
  }
#endif
#if defined(QUENDRAL_BENCH_GSTREAMER)
  gst_init(nullptr, nullptr);
  for (const quendral_format format : {QUENDRAL_I010, QUENDRAL_I420}) {
    auto conversion = std::make_shared<GstConversion>(
        *uhd, format == QUENDRAL_I010 ? GST_VIDEO_FORMAT_I420_10LE : GST_VIDEO_FORMAT_I420);
    add_job(std::string("routes/3840x2160/1_thread/gstreamer_") + api_format_name(format),
            {uhd, 1, output_bytes(format, *uhd),
             [conversion](const BufferSet& b, int, int) {
               conversion->convert(b.src->data(), b.dst->data());
             },
             nullptr});
  }
#endif
#if defined(QUENDRAL_BENCH_GSTREAMER)
  for (const quendral_format format : {QUENDRAL_P010, QUENDRAL_I010}) {
    add_job(std::string("pack/3840x2160/1_thread/gstreamer_") + api_format_name(format),
            {uhd, 1, pack_bytes(format, *uhd), gst_pack_job(format, *uhd), nullptr});
  }
#endif
  // The stores: the library's choice against streaming and ordinary stores, through both
  // libraries, then with the output read back right after the call.
  static const StoreLayout kLayouts[] = {{"3840x2160_tight", uhd, 0, 0},
                                         {"3840x2160_row+40_at+8", uhd, 40, 8},
                                         {"3840x2160_row+64", uhd, 64, 0},
                                         {"1920x1080_tight", &frame_named("1920x1080"), 0, 0}};
  for (const StoreLayout& l : kLayouts) {
    for (const quendral_format format : {QUENDRAL_P010, QUENDRAL_NV12}) {
      for (int store = 0; store < 3; ++store) {
        const std::string tail =
            std::string(l.name) + "/" + api_format_name(format) + "/" + kStoreNames[store];
        const double bytes = output_bytes(format, *l.frame);
        add_job("stores/api/" + tail,
                {l.frame, 1, bytes,
                 api_job(format, l.frame, kStoreFlags[store], l.padding, l.offset), nullptr});
        add_job(
            "stores/drop_in/" + tail,
            {l.frame, 1, bytes,
             drop_in_job(format == QUENDRAL_P010, l.frame, store, l.padding, l.offset), nullptr});
        if (l.padding == 0) {
          add_job("stores/read_back/" + tail,
                  {l.frame, 1, bytes, api_job(format, l.frame, kStoreFlags[store]),
                   [bytes](const BufferSet& b) {
                     benchmark::DoNotOptimize(read_all(b.dst->data(), static_cast<size_t>(bytes)));
                   }});
        }
      }
    }
  }
}

// Whether the other routes write what quendral_convert writes, on a small frame: the
// ratios compare conversions of the same output.
void check_routes_agree() {
#if defined(QUENDRAL_BENCH_LIBYUV) || defined(QUENDRAL_BENCH_GSTREAMER)
  const FrameSize* f = &frame_named("256x64");
  const BufferSet& b = buffer_sets(*f)[0];
  for (const quendral_format format : {QUENDRAL_I010, QUENDRAL_I420}) {
    const size_t bytes = static_cast<size_t>(output_bytes(format, *f));
    api_job(format, f)(b, 0, 1);
    const std::vector<uint8_t> expected(b.dst->data(), b.dst->data() + bytes);
    std::vector<std::pair<const char*, JobFn>> routes;
#if defined(QUENDRAL_BENCH_LIBYUV)
    routes.push_back({"two-pass", two_pass_job(format, f)});
#endif
#if defined(QUENDRAL_BENCH_GSTREAMER)
    auto conversion = std::make_shared<GstConversion>(
        *f, format == QUENDRAL_I010 ? GST_VIDEO_FORMAT_I420_10LE : GST_VIDEO_FORMAT_I420);
    routes.push_back({"GStreamer", [conversion](const BufferSet& s, int, int) {
                        conversion->convert(s.src->data(), s.dst->data());
                      }});
#endif
    for (const auto& [name, run] : routes) {
      memset(b.dst->data(), 0, bytes);
      run(b, 0, 1);
      if (memcmp(b.dst->data(), expected.data(), bytes) != 0) {
        printf("warning: the %s route into %s writes other bytes than quendral_convert\n", name,
               api_format_name(format));
      }
    }
  }
#endif
#if defined(QUENDRAL_BENCH_GSTREAMER)
  // Packing: 16-bit frames unpacked from random packed rows, packed back both ways.
  const size_t packed_bytes = static_cast<size_t>(output_bytes(QUENDRAL_NV12_10LE40, *f));
  for (const quendral_format format : {QUENDRAL_P010, QUENDRAL_I010}) {
    api_job(format, f)(b, 0, 1);
    pack_job(format, f)(b, 0, 1);
    const std::vector<uint8_t> expected(b.scratch->data(), b.scratch->data() + packed_bytes);
    memset(b.scratch->data(), 0, packed_bytes);
    gst_pack_job(format, *f)(b, 0, 1);
    if (memcmp(b.scratch->data(), expected.data(), packed_bytes) != 0) {
      printf("warning: GStreamer packs %s into other bytes than quendral_convert\n",
             api_format_name(format));
    }
  }
#endif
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
    bool ran = false;
    for (const auto& [name, speeds] : speeds_) {
      if (cases.count(name) == 0) continue;  // a libquendral case: print_api_summary's
      const Case& c = cases.at(name);
      if (c.set == "memcpy") memcpy_speed[c.key()] = median(speeds);
      if (c.set == "portable") portable_speed[c.key()] = median(speeds);
      if (c.dst.empty()) on_a_line_speed[c.on_a_line()] = median(speeds);
      ran = true;
    }
    if (!ran) return;  // filtered out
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

  // The median speed of a case, bytes of output per second; 0 if it did not run.
  double median_speed(const std::string& name) const {
    const auto found = speeds_.find(name);
    return found == speeds_.end() ? 0 : median(found->second);
  }

 private:
  std::map<std::string, std::vector<double>> speeds_;
};

// "x.xx" for a ratio of two speeds, "-" where either case did not run.
std::string ratio(double a, double b) {
  if (a <= 0 || b <= 0) return "-";
  char text[32];
  snprintf(text, sizeof text, "%.2f", a / b);
  return text;
}
std::string gbps(double speed) { return speed > 0 ? ratio(speed, 1e9) : "-"; }
std::string ms_per_frame(double bytes, double speed) {
  return speed > 0 ? ratio(bytes * 1e3, speed) : "-";
}

// The tables that docs/performance.md quotes, from the medians of this run.
void print_api_summary(const SummaryReporter& r) {
  auto speed = [&](const std::string& name) { return r.median_speed(name); };
  auto any_ran = [&](const std::string& prefix) {
    for (const std::string& name : job_order) {
      if (name.compare(0, prefix.size(), prefix) == 0 && speed(name) > 0) return true;
    }
    return false;
  };
  if (any_ran("formats/")) {
    printf(
        "\nlibquendral, NV12_10LE40 into each 4:2:0 format through quendral_convert (four "
        "threads:\nslices 0 to 3 of 4), GB/s of output, medians; ratios of cases of this run. "
        "I010 writes\nthe bytes P010 does, I420 those of NV12; memcpy copies as many bytes.\n");
    for (const bool sixteen : {true, false}) {
      const char* semi = sixteen ? "P010" : "NV12";
      const char* planar = sixteen ? "I010" : "I420";
      const char* copy = sixteen ? "memcpy16" : "memcpy8";
      printf("%-10s %-9s %6s %6s %9s %8s %11s %11s\n", "frame", "threads", semi, planar,
             (std::string(planar) + "/" + semi).c_str(), copy,
             (std::string(semi) + "/memcpy").c_str(), (std::string(planar) + "/memcpy").c_str());
      for (const char* frame : {"3840x2160", "1920x1080", "256x64"}) {
        for (const int threads : {1, 4}) {
          const FrameSize& f = frame_named(frame);
          auto get = [&](const char* what) { return speed(formats_name(f, threads, what)); };
          const double a = get(semi), b = get(planar), m = get(copy);
          if (a <= 0 && b <= 0) continue;
          printf("%-10s %-9s %6s %6s %9s %8s %11s %11s\n", frame, threads_name(threads),
                 gbps(a).c_str(), gbps(b).c_str(), ratio(b, a).c_str(), gbps(m).c_str(),
                 ratio(a, m).c_str(), ratio(b, m).c_str());
        }
      }
    }
  }

  if (any_ran("routes/")) {
    printf(
        "\n3840x2160 into I010 (GStreamer's I420_10LE) and I420: ms per frame, medians, and\n"
        "libquendral's speed over the others': the two-pass route (the drop-in into P010 or NV12,\n"
        "then libyuv), GStreamer's gst_video_converter_frame with dither none.\n");
    printf("%-6s %-9s %11s %9s %8s %9s %8s\n", "output", "threads", "libquendral", "two-pass",
           "x 2-pass", "GStreamer", "x GStr.");
    const FrameSize& uhd = frame_named("3840x2160");
    for (const quendral_format format : {QUENDRAL_I010, QUENDRAL_I420}) {
      for (const int threads : {1, 4}) {
        const std::string name = api_format_name(format);
        const std::string routes = std::string("routes/3840x2160/") + threads_name(threads) + "/";
        const double ours = speed(formats_name(uhd, threads, name));
        const double two_pass = speed(routes + "two_pass_" + name);
        const double gst = speed(routes + "gstreamer_" + name);
        const double bytes = output_bytes(format, uhd);
        if (ours <= 0) continue;
        printf("%-6s %-9s %11s %9s %8s %9s %8s\n", name.c_str(), threads_name(threads),
               ms_per_frame(bytes, ours).c_str(), ms_per_frame(bytes, two_pass).c_str(),
               ratio(ours, two_pass).c_str(), ms_per_frame(bytes, gst).c_str(),
               ratio(ours, gst).c_str());
      }
    }
  }

  if (any_ran("pack/")) {
    printf(
        "\nThe other way: each 4:2:0 format into NV12_10LE40 through quendral_convert, GB/s of\n"
        "the larger side (the source of P010 and I010, the packed rows of NV12 and I420),\n"
        "medians, over memcpy of as many bytes in this run.\n");
    printf("%-10s %-9s %6s %6s %9s %6s %6s %13s %12s %12s %12s %12s\n", "frame", "threads",
           "P010", "I010", "memcpy16", "NV12", "I420", "memcpy_packed", "P010/memcpy",
           "I010/memcpy", "NV12/memcpy", "I420/memcpy");
    for (const char* frame : {"3840x2160", "1920x1080", "256x64"}) {
      for (const int threads : {1, 4}) {
        const FrameSize& f = frame_named(frame);
        auto get = [&](const char* what) { return speed(pack_name(f, threads, what)); };
        const double p010 = get("P010"), i010 = get("I010"), m16 = get("memcpy16");
        const double nv12 = get("NV12"), i420 = get("I420"), m8 = get("memcpy_packed");
        if (p010 <= 0 && nv12 <= 0) continue;
        printf("%-10s %-9s %6s %6s %9s %6s %6s %13s %12s %12s %12s %12s\n", frame,
               threads_name(threads), gbps(p010).c_str(), gbps(i010).c_str(), gbps(m16).c_str(),
               gbps(nv12).c_str(), gbps(i420).c_str(), gbps(m8).c_str(),
               ratio(p010, m16).c_str(), ratio(i010, m16).c_str(), ratio(nv12, m8).c_str(),
               ratio(i420, m8).c_str());
      }
    }
    printf(
        "\n3840x2160 packed, one thread: ms per frame, medians, and libquendral's speed over\n"
        "GStreamer's gst_video_converter_frame with dither none (I010: its I420_10LE).\n");
    printf("%-6s %11s %9s %8s\n", "source", "libquendral", "GStreamer", "x GStr.");
    const FrameSize& uhd = frame_named("3840x2160");
    for (const quendral_format format : {QUENDRAL_P010, QUENDRAL_I010}) {
      const std::string name = api_format_name(format);
      const double ours = speed(pack_name(uhd, 1, name));
      const double gst = speed(pack_name(uhd, 1, "gstreamer_" + name));
      const double bytes = pack_bytes(format, uhd);
      if (ours <= 0) continue;
      printf("%-6s %11s %9s %8s\n", name.c_str(), ms_per_frame(bytes, ours).c_str(),
             ms_per_frame(bytes, gst).c_str(), ratio(ours, gst).c_str());
    }
  }

  if (!any_ran("stores/")) return;
  printf(
      "\nStores, one thread: the library's choice, streaming (QUENDRAL_STREAM) and ordinary\n"
      "stores (QUENDRAL_NO_STREAM; the drop-in: the same walker with either forced), GB/s of\n"
      "output, medians. read_back: quendral_convert, then the output read once right after.\n");
  printf("%-9s %-22s %-5s %7s %7s %9s %14s %14s\n", "entry", "destination", "out", "choice",
         "stream", "no_stream", "choice/no_str", "stream/no_str");
  for (const char* entry : {"api", "drop_in", "read_back"}) {
    for (const char* layout :
         {"3840x2160_tight", "3840x2160_row+40_at+8", "3840x2160_row+64", "1920x1080_tight"}) {
      for (const quendral_format format : {QUENDRAL_P010, QUENDRAL_NV12}) {
        double v[3];
        for (int store = 0; store < 3; ++store) {
          v[store] = speed(std::string("stores/") + entry + "/" + layout + "/" +
                           api_format_name(format) + "/" + kStoreNames[store]);
        }
        if (v[0] <= 0 && v[1] <= 0) continue;
        printf("%-9s %-22s %-5s %7s %7s %9s %14s %14s\n", entry, layout, api_format_name(format),
               gbps(v[0]).c_str(), gbps(v[1]).c_str(), gbps(v[2]).c_str(),
               ratio(v[0], v[2]).c_str(), ratio(v[1], v[2]).c_str());
      }
    }
  }
}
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
  register_api_cases();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  check_routes_agree();
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  printf("\n== summary ==\n");
  reporter.print_summary();
  print_api_summary(reporter);
  return 0;
}
