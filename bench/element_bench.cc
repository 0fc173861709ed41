// quendralconvert against videoconvert dither=none with nothing around them but a GstHarness:
// one 4K frame (GStreamer's default layout, random bytes) pushed again and again, each
// output pulled and dropped, for every pair the element converts on one and four threads:
// NV12_10LE40 into each of its four outputs, and each of those into NV12_10LE40. Rounds
// alternate the two converters, so that a change in the machine's load reaches both; the
// table gives each one's median milliseconds per frame and the ratio of videoconvert's to
// the element's, beside the goals: I420_10LE out 15 on one thread and 8 on four, P010_10LE
// in 10 on one thread.
//   gst_element_bench PLUGIN_FILE [--size WxH] [--rounds N]
#include <gst/check/gstharness.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct Options {
  const char* plugin = nullptr;
  int width = 3840, height = 2160, rounds = 7;
};

bool parse(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; i++) {
    const bool has_value = i + 1 < argc;
    if (!std::strcmp(argv[i], "--size") && has_value) {
      if (std::sscanf(argv[++i], "%dx%d", &options->width, &options->height) != 2) return false;
    } else if (!std::strcmp(argv[i], "--rounds") && has_value) {
      options->rounds = std::atoi(argv[++i]);
    } else if (!options->plugin && argv[i][0] != '-') {
      options->plugin = argv[i];
    } else {
      return false;
    }
  }
  return options->plugin && options->width > 0 && options->height > 0 && options->rounds > 0;
}

std::string caps_of(const char* format, const Options& o) {
  return "video/x-raw,format=" + std::string(format) + ",width=" + std::to_string(o.width) +
         ",height=" + std::to_string(o.height) + ",framerate=30/1";
}

// One converter between a harness's pads, `frames` frames a round.
struct Converter {
  GstHarness* harness;
  int frames;

  // Milliseconds per frame of one round.
  double round(GstBuffer* input) const {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; i++) {
      if (gst_harness_push(harness, gst_buffer_ref(input)) != GST_FLOW_OK) {
        std::fprintf(stderr, "a push failed\n");
        std::exit(1);
      }
      gst_buffer_unref(gst_harness_pull(harness));
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    return took.count() / frames;
  }
};

Converter make(const char* factory, guint threads, const char* input, const char* output,
               const Options& o, int frames) {
  GstElement* element = gst_element_factory_make(factory, nullptr);
  if (!element) {
    std::fprintf(stderr, "no element %s\n", factory);
    std::exit(1);
  }
  g_object_set(element, "n-threads", threads, nullptr);
  if (!std::strcmp(factory, "videoconvert"))
    gst_util_set_object_arg(G_OBJECT(element), "dither", "none");
  GstHarness* harness = gst_harness_new_with_element(element, "sink", "src");
  gst_object_unref(element);
  gst_harness_set_caps_str(harness, caps_of(input, o).c_str(),
                           ("video/x-raw,format=" + std::string(output)).c_str());
  return {harness, frames};
}

// One `format` frame of random bytes in GStreamer's default layout.
GstBuffer* random_frame(const char* format, const Options& o) {
  GstVideoInfo info;
  GstCaps* caps = gst_caps_from_string(caps_of(format, o).c_str());
  gst_video_info_from_caps(&info, caps);
  gst_caps_unref(caps);
  GstBuffer* frame = gst_buffer_new_allocate(nullptr, info.size, nullptr);
  GstMapInfo map;
  gst_buffer_map(frame, &map, GST_MAP_WRITE);
  std::mt19937 random(1);
  for (gsize i = 0; i < map.size; i++) map.data[i] = static_cast<guint8>(random());
  gst_buffer_unmap(frame, &map);
  return frame;
}

struct Case {
  const char* input;
  const char* output;
  const char* goal[2];  // the ratio to reach on one thread and on four, or ""
};
const Case kCases[] = {
    {"NV12_10LE40", "I420_10LE", {"15", "8"}},
    {"NV12_10LE40", "P010_10LE", {"", ""}},
    {"NV12_10LE40", "I420", {"", ""}},
    {"NV12_10LE40", "NV12", {"", ""}},
    {"P010_10LE", "NV12_10LE40", {"10", ""}},
    {"I420_10LE", "NV12_10LE40", {"", ""}},
    {"NV12", "NV12_10LE40", {"", ""}},
    {"I420", "NV12_10LE40", {"", ""}},
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  gst_init(&argc, &argv);
  Options o;
  if (!parse(argc, argv, &o)) {
    std::fprintf(stderr, "usage: %s PLUGIN_FILE [--size WxH] [--rounds N]\n", argv[0]);
    return 2;
  }
  GError* error = nullptr;
  GstPlugin* plugin = gst_plugin_load_file(o.plugin, &error);
  if (!plugin) {
    std::fprintf(stderr, "%s: %s\n", o.plugin, error->message);
    return 1;
  }
  gst_object_unref(plugin);

  std::printf("%dx%d frames in a GstHarness, %d rounds, %u CPUs, %s\n", o.width, o.height,
              o.rounds, g_get_num_processors(), gst_version_string());
  std::printf("%-11s %-11s %7s  %10s %12s  %6s %5s\n", "input", "output", "threads",
              "element ms", "videoconv ms", "ratio", "goal");
  for (const guint threads : {1u, 4u}) {
    for (const Case& c : kCases) {
      GstBuffer* input = random_frame(c.input, o);
      // About a fifth of a second a round for each converter.
      const Converter element = make("quendralconvert", threads, c.input, c.output, o, 40);
      const Converter videoconvert = make("videoconvert", threads, c.input, c.output, o, 8);
      element.round(input);  // the pools, threads and caches warm
      videoconvert.round(input);
      std::vector<double> element_ms, videoconvert_ms;
      for (int r = 0; r < o.rounds; r++) {
        element_ms.push_back(element.round(input));
        videoconvert_ms.push_back(videoconvert.round(input));
      }
      const double e = median(element_ms), v = median(videoconvert_ms);
      std::printf("%-11s %-11s %7u  %10.2f %12.2f  %6.1f %5s\n", c.input, c.output, threads, e,
                  v, v / e, c.goal[threads == 1 ? 0 : 1]);
      gst_harness_teardown(element.harness);
      gst_harness_teardown(videoconvert.harness);
      gst_buffer_unref(input);
    }
  }
  std::printf("ms per frame, medians; ratio = videoconvert's time / the element's\n");
  return 0;
}
