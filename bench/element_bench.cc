// quendralconvert against videoconvert dither=none with nothing around them but a GstHarness:
// one 4K NV12_10LE40 frame (GStreamer's default layout, random samples) pushed again and
// again, each output pulled and dropped, for every output format on one and four threads.
// Rounds alternate the two converters, so that a change in the machine's load reaches both;
// the table gives each one's median milliseconds per frame and the ratio of videoconvert's
// to the element's, beside the goal for I420_10LE (15 on one thread, 8 on four).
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

Converter make(const char* factory, guint threads, const char* format, const Options& o,
               int frames) {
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
  gst_harness_set_caps_str(harness, caps_of("NV12_10LE40", o).c_str(),
                           ("video/x-raw,format=" + std::string(format)).c_str());
  return {harness, frames};
}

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

  GstVideoInfo info;
  GstCaps* caps = gst_caps_from_string(caps_of("NV12_10LE40", o).c_str());
  gst_video_info_from_caps(&info, caps);
  gst_caps_unref(caps);
  GstBuffer* input = gst_buffer_new_allocate(nullptr, info.size, nullptr);
  GstMapInfo map;
  gst_buffer_map(input, &map, GST_MAP_WRITE);
  std::mt19937 random(1);
  for (gsize i = 0; i < map.size; i++) map.data[i] = static_cast<guint8>(random());
  gst_buffer_unmap(input, &map);

  std::printf("%dx%d NV12_10LE40 frames in a GstHarness, %d rounds, %u CPUs, %s\n",
              o.width, o.height, o.rounds, g_get_num_processors(), gst_version_string());
  std::printf("%-10s %7s  %10s %12s  %6s %5s\n", "output", "threads", "element ms",
              "videoconv ms", "ratio", "goal");
  for (const guint threads : {1u, 4u}) {
    for (const char* format : {"I420_10LE", "P010_10LE", "I420", "NV12"}) {
      // About a fifth of a second a round for each converter.
      const Converter element = make("quendralconvert", threads, format, o, 40);
      const Converter videoconvert = make("videoconvert", threads, format, o, 8);
      element.round(input);  // the pools, threads and caches warm
      videoconvert.round(input);
      std::vector<double> element_ms, videoconvert_ms;
      for (int r = 0; r < o.rounds; r++) {
        element_ms.push_back(element.round(input));
        videoconvert_ms.push_back(videoconvert.round(input));
      }
      const double e = median(element_ms), v = median(videoconvert_ms);
      const char* goal = !std::strcmp(format, "I420_10LE") ? (threads == 1 ? "15" : "8") : "";
      std::printf("%-10s %7u  %10.2f %12.2f  %6.1f %5s\n", format, threads, e, v, v / e, goal);
      gst_harness_teardown(element.harness);
      gst_harness_teardown(videoconvert.harness);
    }
  }
  std::printf("ms per frame, medians; ratio = videoconvert's time / the element's\n");
  gst_buffer_unref(input);
  return 0;
}
