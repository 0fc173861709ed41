// quendralconvert, loaded from the built plugin file, against GStreamer's own videoconvert
// (dither=none) on the same input buffers: every visible byte of every output row, for odd
// and even sizes, input planes wherever a video meta may put them, output into the
// element's own buffers and into a padded downstream pool, on 1, 2 and 4 threads; packing
// the same way, from 16-bit formats against videoconvert and from 8-bit ones against each
// sample x 4; size and format changes, flushes and EOS mid-stream; buffers that do not hold their
// frame, or whose video meta disagrees with their caps, refused with what is wrong; the
// direction, or passing through, chosen from the caps; ten bits for a downstream that takes
// both depths, straight into x265enc (lossless, decoded back) and vp9enc. And what the
// documentation says of videoconvert's own bytes.
#include <gst/base/gstbasetransform.h>
#include <gst/check/gstharness.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

class GStreamer : public testing::Environment {
  void SetUp() override {
    gst_init(nullptr, nullptr);
    GError* error = nullptr;
    GstPlugin* plugin = gst_plugin_load_file(QUENDRAL_GST_PLUGIN, &error);
    ASSERT_NE(plugin, nullptr) << QUENDRAL_GST_PLUGIN << ": " << error->message;
    gst_object_unref(plugin);
    GstElementFactory* videoconvert = gst_element_factory_find("videoconvert");
    ASSERT_NE(videoconvert, nullptr) << "no videoconvert (Debian: gstreamer1.0-plugins-base)";
    gst_object_unref(videoconvert);
  }
};
testing::Environment* const gstreamer = testing::AddGlobalTestEnvironment(new GStreamer);

struct Size {
  int width, height;
};

std::string caps_of(const char* format, Size size) {
  return "video/x-raw,format=" + std::string(format) + ",width=" + std::to_string(size.width) +
         ",height=" + std::to_string(size.height) + ",framerate=30/1";
}

GstVideoInfo info_of(const char* format, Size size) {
  GstVideoInfo info;
  GstCaps* caps = gst_caps_from_string(caps_of(format, size).c_str());
  EXPECT_TRUE(gst_video_info_from_caps(&info, caps));
  gst_caps_unref(caps);
  return info;
}

int plane_rows(const GstVideoInfo& info, int plane) {
  gint components[GST_VIDEO_MAX_COMPONENTS];
  gst_video_format_info_component(info.finfo, plane, components);
  return GST_VIDEO_INFO_COMP_HEIGHT(&info, components[0]);
}
// The bytes of a row of `plane` that a conversion touches: ceil(10 x samples / 8) of a
// packed row, every sample's bytes of the others.
int row_bytes(const GstVideoInfo& info, int plane) {
  gint components[GST_VIDEO_MAX_COMPONENTS];
  gst_video_format_info_component(info.finfo, plane, components);
  const int width = GST_VIDEO_INFO_COMP_WIDTH(&info, components[0]);
  if (GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_NV12_10LE40)
    return width * GST_VIDEO_INFO_COMP_PSTRIDE(&info, components[0]);
  const int samples = components[1] >= 0 ? 2 * width : width;  // U,V pairs in the chroma rows
  return (10 * samples + 7) / 8;
}

// Where the planes of an input buffer lie.
struct Layout {
  const char* name;
  bool video_meta;        // false: GStreamer's default layout, which the caps imply
  int stride_extra[3];    // bytes past each plane's row (row_bytes)
  int leading, gap;       // bytes before the luma plane, and between the planes
  bool chroma_own_memory; // the chroma planes in a memory of their own
  bool bottom_up;         // negative strides: row 0 of each plane at its highest address
};

const Layout kLayouts[] = {
    {"GStreamer's default layout", false, {}, 0, 0, false, false},
    {"padded rows and planes", true, {7, 23, 11}, 13, 101, false, false},
    // (videoconvert reads whole groups of five bytes, a little past these rows, but inside
    // what malloc gives.)
    {"shortest rows, no padding, nothing after the last byte", true, {0, 0, 0}, 0, 0, false,
     false},
    {"chroma planes in a second memory", true, {5, 0, 1}, 3, 0, true, false},
    {"planes bottom up", true, {3, 9, 2}, 0, 17, false, true},
};

GstMemory* random_memory(gsize size, std::mt19937& random) {
  auto* data = static_cast<uint8_t*>(g_malloc(size));  // exactly `size`: ASan sees overruns
  for (gsize i = 0; i < size; i++) data[i] = static_cast<uint8_t>(random());
  return gst_memory_new_wrapped(GstMemoryFlags(0), data, size, 0, size, data, g_free);
}

// One `format` frame of random bytes laid out as `layout` says; `cut` bytes short.
GstBuffer* frame_of(const char* format, Size size, const Layout& layout, std::mt19937& random,
                    gsize cut = 0) {
  const GstVideoInfo info = info_of(format, size);
  GstBuffer* buffer = gst_buffer_new();
  if (!layout.video_meta) {
    gst_buffer_append_memory(buffer, random_memory(info.size - cut, random));
    return buffer;
  }
  const int planes = GST_VIDEO_INFO_N_PLANES(&info);
  gsize offset[GST_VIDEO_MAX_PLANES] = {};
  gint stride[GST_VIDEO_MAX_PLANES] = {};
  gsize chroma = 0, end = layout.leading;  // where the chroma planes begin, and all end
  for (int plane = 0; plane < planes; plane++) {
    if (plane > 0) end += layout.gap;
    if (plane == 1) chroma = end;
    stride[plane] = row_bytes(info, plane) + layout.stride_extra[plane];
    const gsize last_row = gsize(stride[plane]) * (plane_rows(info, plane) - 1);
    offset[plane] = layout.bottom_up ? end + last_row : end;
    if (layout.bottom_up) stride[plane] = -stride[plane];
    end += last_row + row_bytes(info, plane);
  }
  if (layout.chroma_own_memory) {
    gst_buffer_append_memory(buffer, random_memory(chroma, random));
    gst_buffer_append_memory(buffer, random_memory(end - chroma - cut, random));
  } else {
    gst_buffer_append_memory(buffer, random_memory(end - cut, random));
  }
  gst_buffer_add_video_meta_full(buffer, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_INFO_FORMAT(&info),
                                 size.width, size.height, planes, offset, stride);
  return buffer;
}
GstBuffer* packed_frame(Size size, const Layout& layout, std::mt19937& random, gsize cut = 0) {
  return frame_of("NV12_10LE40", size, layout, random, cut);
}

// Every visible byte of a buffer, row by row, as its caps and video meta lay it out (of a
// packed row, the bytes that hold its samples).
Bytes visible_bytes(GstBuffer* buffer, GstCaps* caps) {
  GstVideoInfo info;
  EXPECT_TRUE(gst_video_info_from_caps(&info, caps));
  GstVideoFrame frame;
  Bytes bytes;
  if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
    ADD_FAILURE() << "cannot map the output buffer";
    return bytes;
  }
  for (guint plane = 0; plane < GST_VIDEO_INFO_N_PLANES(&info); plane++) {
    for (int row = 0; row < plane_rows(info, plane); row++) {
      const auto* start = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, plane)) +
                          row * GST_VIDEO_FRAME_PLANE_STRIDE(&frame, plane);
      bytes.insert(bytes.end(), start, start + row_bytes(info, plane));
    }
  }
  gst_video_frame_unmap(&frame);
  return bytes;
}

// "" when equal, else where they first differ.
std::string difference(const Bytes& actual, const Bytes& expected) {
  if (actual.size() != expected.size())
    return std::to_string(actual.size()) + " bytes, expected " + std::to_string(expected.size());
  for (size_t i = 0; i < actual.size(); i++) {
    if (actual[i] != expected[i])
      return "visible byte " + std::to_string(i) + " is " + std::to_string(actual[i]) +
             ", expected " + std::to_string(expected[i]);
  }
  return "";
}

// Answers the converter's allocation query with the pool that `make_pool` makes for its
// caps, and says that downstream reads video metas. Other queries pass.
GstPadProbeReturn answer_allocation(GstPadProbeInfo* probe,
                                    GstBufferPool* (*make_pool)(GstCaps*, const GstVideoInfo&)) {
  GstQuery* query = GST_PAD_PROBE_INFO_QUERY(probe);
  if (GST_QUERY_TYPE(query) != GST_QUERY_ALLOCATION) return GST_PAD_PROBE_OK;
  GstCaps* caps;
  gst_query_parse_allocation(query, &caps, nullptr);
  GstVideoInfo info;
  gst_video_info_from_caps(&info, caps);
  GstBufferPool* pool = make_pool(caps, info);
  gst_query_add_allocation_pool(query, pool, info.size, 2, 0);
  gst_query_add_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr);
  gst_object_unref(pool);
  return GST_PAD_PROBE_HANDLED;
}

// A video pool whose buffers pad every plane on all sides.
GstBufferPool* padded_pool(GstCaps* caps, const GstVideoInfo& info) {
  GstBufferPool* pool = gst_video_buffer_pool_new();
  GstStructure* config = gst_buffer_pool_get_config(pool);
  gst_buffer_pool_config_set_params(config, caps, info.size, 2, 0);
  gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_META);
  gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_ALIGNMENT);
  GstVideoAlignment padding;
  gst_video_alignment_reset(&padding);
  padding.padding_top = 2;
  padding.padding_left = 6;
  padding.padding_right = 10;
  padding.padding_bottom = 4;
  gst_buffer_pool_config_set_video_alignment(config, &padding);
  EXPECT_TRUE(gst_buffer_pool_set_config(pool, config));
  return pool;
}
GstPadProbeReturn offer_padded_pool(GstPad*, GstPadProbeInfo* probe, gpointer) {
  return answer_allocation(probe, padded_pool);
}

// One converter element between a harness's pads, `input` frames in (NV12_10LE40 unless
// said), `format` out.
class Converter {
 public:
  // Takes `element`, its properties set: some only take effect at negotiation. `offer_pool`,
  // if any, answers the element's allocation queries.
  Converter(GstElement* element, Size size, const char* format,
            GstPadProbeCallback offer_pool = nullptr, const char* input = "NV12_10LE40")
      : harness_(gst_harness_new_with_element(element, "sink", "src")), input_(input) {
    gst_object_unref(element);
    if (offer_pool) {
      gst_pad_add_probe(harness_->sinkpad, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, offer_pool,
                        nullptr, nullptr);
    }
    gst_harness_set_caps_str(harness_, caps_of(input, size).c_str(),
                             ("video/x-raw,format=" + std::string(format)).c_str());
  }
  // Elements as gst-launch-1.0 describes them (`description`), NV12_10LE40 frames in, what
  // they negotiate out.
  Converter(const char* description, Size size) : harness_(gst_harness_new_parse(description)) {
    gst_harness_set_src_caps_str(harness_, caps_of("NV12_10LE40", size).c_str());
  }
  ~Converter() { gst_harness_teardown(harness_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  GstHarness* harness() { return harness_; }
  GstElement* element() { return harness_->element; }
  void set_size(Size size) {
    gst_harness_set_src_caps_str(harness_, caps_of(input_, size).c_str());
  }

  // The visible bytes of what `input` (not taken) converts to.
  Bytes convert(GstBuffer* input) {
    EXPECT_EQ(gst_harness_push(harness_, gst_buffer_ref(input)), GST_FLOW_OK);
    return pull();
  }
  Bytes pull() {
    GstBuffer* output = gst_harness_pull(harness_);
    if (!output) return {};
    GstCaps* caps = gst_pad_get_current_caps(harness_->sinkpad);
    Bytes bytes = visible_bytes(output, caps);
    const GstVideoMeta* meta = gst_buffer_get_video_meta(output);
    last_ = {meta != nullptr, meta ? meta->stride[0] : 0};
    gst_caps_unref(caps);
    gst_buffer_unref(output);
    return bytes;
  }
  // The last output buffer: whether it had a video meta, and its luma stride there.
  struct Output {
    bool video_meta;
    int stride;
  };
  const Output& last() const { return last_; }

 private:
  GstHarness* harness_;
  const char* input_ = "NV12_10LE40";
  Output last_ = {};
};

// The element's outputs, in the order it offers them.
const char* const kFormats[] = {"P010_10LE", "I420_10LE", "NV12", "I420"};
// videoconvert dither=none: what the element must write. Take only its first frame: in
// GStreamer 1.22 it leaves the output of a frame of one row as it found it after that.
std::unique_ptr<Converter> reference(Size size, const char* format) {
  GstElement* videoconvert = gst_element_factory_make("videoconvert", nullptr);
  gst_util_set_object_arg(G_OBJECT(videoconvert), "dither", "none");
  return std::make_unique<Converter>(videoconvert, size, format);
}

std::unique_ptr<Converter> element(Size size, const char* format, guint threads,
                                   GstPadProbeCallback offer_pool = nullptr,
                                   const char* input = "NV12_10LE40") {
  GstElement* quendralconvert = gst_element_factory_make("quendralconvert", nullptr);
  g_object_set(quendralconvert, "n-threads", threads, nullptr);
  return std::make_unique<Converter>(quendralconvert, size, format, offer_pool, input);
}
// The other way: `input` frames in, NV12_10LE40 out.
const char* const kPackingSources[] = {"P010_10LE", "I420_10LE", "NV12", "I420"};
std::unique_ptr<Converter> packing_reference(Size size, const char* input) {
  GstElement* videoconvert = gst_element_factory_make("videoconvert", nullptr);
  gst_util_set_object_arg(G_OBJECT(videoconvert), "dither", "none");
  return std::make_unique<Converter>(videoconvert, size, "NV12_10LE40", nullptr, input);
}
std::unique_ptr<Converter> packing_element(Size size, const char* input, guint threads,
                                           GstPadProbeCallback offer_pool = nullptr) {
  return element(size, "NV12_10LE40", threads, offer_pool, input);
}

TEST(QuendralConvert, EqualsVideoconvertForEverySizeLayoutThreadCountAndPool) {
  const Size sizes[] = {{1, 1}, {2, 2}, {3, 5}, {31, 7}, {64, 4}, {37, 1}, {853, 481}};
  constexpr int kFrames = 3;
  std::mt19937 random(10);
  for (const Size size : sizes) {
    for (const Layout& layout : kLayouts) {
      std::vector<GstBuffer*> frames;
      for (int i = 0; i < kFrames; i++) frames.push_back(packed_frame(size, layout, random));
      for (const char* format : kFormats) {
        std::vector<Bytes> expected;
        for (GstBuffer* frame : frames) expected.push_back(reference(size, format)->convert(frame));
        for (const guint threads : {1u, 2u, 4u}) {
          for (const bool padded_pool : {false, true}) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " " +
                         layout.name + " to " + format + ", " + std::to_string(threads) +
                         " threads" + (padded_pool ? ", into a padded downstream pool" : ""));
            auto converter =
                element(size, format, threads, padded_pool ? offer_padded_pool : nullptr);
            for (int i = 0; i < kFrames; i++) {
              EXPECT_EQ(difference(converter->convert(frames[i]), expected[i]), "") << "frame " << i;
            }
            if (padded_pool) {  // rows longer than in GStreamer's default layout
              const GstVideoInfo plain = info_of(format, size);
              EXPECT_TRUE(converter->last().video_meta);
              EXPECT_GT(converter->last().stride, GST_VIDEO_INFO_PLANE_STRIDE(&plain, 0));
            }
          }
        }
      }
      for (GstBuffer* frame : frames) gst_buffer_unref(frame);
    }
  }
}

// Samples of a mapped 8-bit frame (NV12 or I420) packed as `sample` maps them, row by row:
// the luma rows, then the chroma rows as U,V pairs.
Bytes packed_8bit(GstBuffer* buffer, const char* format, Size size, int (*sample)(int)) {
  const GstVideoInfo info = info_of(format, size);
  GstVideoFrame frame;
  Bytes bytes;
  if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
    ADD_FAILURE() << "cannot map the input buffer";
    return bytes;
  }
  const auto at = [&frame](int plane, int row, int i) {
    return static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, plane))
        [row * GST_VIDEO_FRAME_PLANE_STRIDE(&frame, plane) + i];
  };
  const auto pack = [&bytes](const std::vector<int>& samples) {  // least significant bit first
    Bytes row((10 * samples.size() + 7) / 8);
    for (size_t bit = 0; bit < 10 * samples.size(); bit++)
      row[bit / 8] |= (samples[bit / 10] >> bit % 10 & 1) << bit % 8;
    bytes.insert(bytes.end(), row.begin(), row.end());
  };
  const bool planar = GST_VIDEO_INFO_N_PLANES(&info) == 3;
  const int chroma_width = (size.width + 1) / 2;
  for (int row = 0; row < size.height; row++) {
    std::vector<int> samples;
    for (int i = 0; i < size.width; i++) samples.push_back(sample(at(0, row, i)));
    pack(samples);
  }
  for (int row = 0; row < (size.height + 1) / 2; row++) {
    std::vector<int> samples;
    for (int i = 0; i < chroma_width; i++) {
      samples.push_back(sample(planar ? at(1, row, i) : at(1, row, 2 * i)));
      samples.push_back(sample(planar ? at(2, row, i) : at(1, row, 2 * i + 1)));
    }
    pack(samples);
  }
  gst_video_frame_unmap(&frame);
  return bytes;
}
// The 10-bit code of an 8-bit one, as the element packs it; and as videoconvert does, its top
// two bits repeated below (235 -> 943).
int times_four(int sample) { return sample << 2; }
int bits_repeated(int sample) { return sample << 2 | sample >> 6; }

// Packing: from P010_10LE and I420_10LE the bytes of videoconvert dither=none (the top ten
// bits of each P010 word, the low ten of each I420_10LE word; random words have bits set in
// the six others), from NV12 and I420 each sample x 4, with zero bits after each row's last
// sample; at odd sizes, every input layout, into the element's own buffers and a padded pool.
TEST(QuendralConvert, PacksLikeVideoconvertFromTenBitsAndTimesFourFromEight) {
  const Size sizes[] = {{1, 1}, {2, 2}, {3, 5}, {31, 7}, {64, 4}, {37, 1}, {853, 481}};
  constexpr int kFrames = 2;
  std::mt19937 random(21);
  for (const Size size : sizes) {
    for (const Layout& layout : kLayouts) {
      for (const char* input : kPackingSources) {
        const bool eight_bits = input == std::string("NV12") || input == std::string("I420");
        std::vector<GstBuffer*> frames;
        std::vector<Bytes> expected;
        for (int i = 0; i < kFrames; i++) {
          frames.push_back(frame_of(input, size, layout, random));
          expected.push_back(eight_bits ? packed_8bit(frames[i], input, size, times_four)
                                        : packing_reference(size, input)->convert(frames[i]));
        }
        for (const guint threads : {1u, 4u}) {
          for (const bool padded_pool : {false, true}) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " " +
                         input + " in " + layout.name + ", " + std::to_string(threads) +
                         " threads" + (padded_pool ? ", into a padded downstream pool" : ""));
            auto converter =
                packing_element(size, input, threads, padded_pool ? offer_padded_pool : nullptr);
            for (int i = 0; i < kFrames; i++) {
              EXPECT_EQ(difference(converter->convert(frames[i]), expected[i]), "")
                  << "frame " << i;
            }
            if (padded_pool) {
              const GstVideoInfo plain = info_of("NV12_10LE40", size);
              EXPECT_TRUE(converter->last().video_meta);
              EXPECT_GT(converter->last().stride, GST_VIDEO_INFO_PLANE_STRIDE(&plain, 0));
            }
          }
        }
        for (GstBuffer* frame : frames) gst_buffer_unref(frame);
      }
    }
  }
}

// Frames of changing sizes through one element, each caps change renegotiating it.
TEST(QuendralConvert, RenegotiatesWhenTheSizeChanges) {
  const Size sizes[] = {{64, 4}, {853, 481}, {31, 7}, {64, 4}};
  const Layout& padded = kLayouts[1];
  std::mt19937 random(11);
  for (const char* format : kFormats) {
    SCOPED_TRACE(format);
    auto converter = element(sizes[0], format, 2);
    for (const Size size : sizes) {
      SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
      converter->set_size(size);
      for (int i = 0; i < 2; i++) {
        GstBuffer* frame = packed_frame(size, padded, random);
        EXPECT_EQ(difference(converter->convert(frame), reference(size, format)->convert(frame)), "");
        gst_buffer_unref(frame);
      }
      GstCaps* caps = gst_pad_get_current_caps(converter->harness()->sinkpad);
      GstVideoInfo info;
      ASSERT_TRUE(gst_video_info_from_caps(&info, caps));
      EXPECT_EQ(GST_VIDEO_INFO_WIDTH(&info), size.width);
      EXPECT_EQ(GST_VIDEO_INFO_HEIGHT(&info), size.height);
      gst_caps_unref(caps);
    }
  }
}

// One element whose input changes format mid-stream, downstream taking anything: each caps
// change turns the direction round (or changes the source), and every frame is converted
// as its own caps say.
TEST(QuendralConvert, TurnsRoundWhenTheInputFormatChanges) {
  struct Step {
    const char* input;
    const char* output;  // what the element chooses
  };
  const Step steps[] = {{"P010_10LE", "NV12_10LE40"}, {"NV12_10LE40", "P010_10LE"},
                        {"I420", "NV12_10LE40"},      {"I420_10LE", "NV12_10LE40"},
                        {"NV12_10LE40", "P010_10LE"}};
  const Size size{853, 481};
  std::mt19937 random(24);
  GstElement* quendralconvert = gst_element_factory_make("quendralconvert", nullptr);
  g_object_set(quendralconvert, "n-threads", 4, nullptr);
  GstHarness* harness = gst_harness_new_with_element(quendralconvert, "sink", "src");
  gst_object_unref(quendralconvert);
  gst_harness_set_sink_caps_str(harness, "video/x-raw");
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.input) + " in");
    gst_harness_set_src_caps_str(harness, caps_of(step.input, size).c_str());
    GstBuffer* frame = frame_of(step.input, size, kLayouts[1], random);
    ASSERT_EQ(gst_harness_push(harness, gst_buffer_ref(frame)), GST_FLOW_OK);
    GstBuffer* output = gst_harness_pull(harness);
    GstCaps* caps = gst_pad_get_current_caps(harness->sinkpad);
    EXPECT_STREQ(gst_structure_get_string(gst_caps_get_structure(caps, 0), "format"),
                 step.output);
    const std::string input = step.input;
    const Bytes expected =
        input == "NV12" || input == "I420" ? packed_8bit(frame, step.input, size, times_four)
        : input == "NV12_10LE40"           ? reference(size, step.output)->convert(frame)
                                           : packing_reference(size, step.input)->convert(frame);
    EXPECT_EQ(difference(visible_bytes(output, caps), expected), "");
    gst_caps_unref(caps);
    gst_buffer_unref(output);
    gst_buffer_unref(frame);
  }
  gst_harness_teardown(harness);
}

// Pushes `buffer` (taken) into `converter`, which must refuse it: the push fails, the
// element posts an error and nothing comes out. Returns the error's message.
std::string refusal(Converter& converter, GstBuffer* buffer) {
  GstBus* bus = gst_bus_new();
  gst_element_set_bus(converter.element(), bus);
  EXPECT_EQ(gst_harness_push(converter.harness(), buffer), GST_FLOW_ERROR);
  std::string message = "no error posted";
  if (GstMessage* error = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
    EXPECT_EQ(GST_MESSAGE_SRC(error), GST_OBJECT(converter.element()));
    GError* gerror = nullptr;
    gst_message_parse_error(error, &gerror, nullptr);
    message = gerror->message;
    g_error_free(gerror);
    gst_message_unref(error);
  } else {
    ADD_FAILURE() << message;
  }
  EXPECT_EQ(gst_harness_buffers_received(converter.harness()), 0u);
  gst_element_set_bus(converter.element(), nullptr);
  gst_object_unref(bus);
  return message;
}

// A buffer that does not hold the frame its caps describe stops the stream with an element
// error that says what is wrong, and nothing of it is read (the buffers end exactly at their
// last byte, so AddressSanitizer would see a read past them). Either way: NV12_10LE40 frames
// into P010_10LE, the others into NV12_10LE40.
TEST(QuendralConvert, RefusesABufferThatDoesNotHoldItsFrame) {
  const Size size{31, 7};
  const auto last_row = [size](const char* format) {  // of its last plane
    const GstVideoInfo info = info_of(format, size);
    return gsize(row_bytes(info, GST_VIDEO_INFO_N_PLANES(&info) - 1));
  };
  struct Case {
    const char* input;
    const char* what;
    const Layout& layout;
    gsize cut;            // bytes missing at the end of the last memory
    int plane, shift;     // added to the video meta's offset of that plane
    const char* message;
  };
  const Case cases[] = {
      {"NV12_10LE40", "default layout, one byte short", kLayouts[0], 1, 0, 0,
       "Input buffer too small for its caps"},
      {"NV12_10LE40", "video meta, the last chroma row one byte short", kLayouts[2], 1, 0, 0,
       "Input buffer too small for its caps"},
      {"NV12_10LE40", "video meta, the chroma plane in a second memory one row short",
       kLayouts[3], last_row("NV12_10LE40"), 0, 0, "Input buffer too small for its caps"},
      {"NV12_10LE40", "video meta, the chroma plane running from one memory into the next",
       kLayouts[3], 0, 1, -1, "Input buffer's plane 1 spans 2 memories (a plane must lie in one)"},
      {"NV12_10LE40", "video meta, bottom up, the luma plane's last row before the buffer",
       kLayouts[4], 0, 0, -1, "Input buffer's plane 0 starts before the buffer"},
      {"I420", "default layout, one byte short", kLayouts[0], 1, 0, 0,
       "Input buffer too small for its caps"},
      {"P010_10LE", "video meta, the last chroma row one byte short", kLayouts[2], 1, 0, 0,
       "Input buffer too small for its caps"},
      {"I420_10LE", "video meta, the chroma planes in a second memory one V row short",
       kLayouts[3], last_row("I420_10LE"), 0, 0, "Input buffer too small for its caps"},
      {"I420", "video meta, the U plane running from one memory into the next", kLayouts[3], 0,
       1, -1, "Input buffer's plane 1 spans 2 memories (a plane must lie in one)"},
      {"NV12", "video meta, bottom up, the luma plane's last row before the buffer",
       kLayouts[4], 0, 0, -1, "Input buffer's plane 0 starts before the buffer"},
  };
  std::mt19937 random(12);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + ", " + c.what);
    auto converter = c.input == std::string("NV12_10LE40") ? element(size, "P010_10LE", 2)
                                                           : packing_element(size, c.input, 2);
    GstBuffer* frame = frame_of(c.input, size, c.layout, random, c.cut);
    if (c.shift) gst_buffer_get_video_meta(frame)->offset[c.plane] += c.shift;
    EXPECT_EQ(refusal(*converter, frame), c.message);
  }
}

// A buffer whose video meta describes another frame than the caps do stops the stream with
// an element error that says what differs, though the buffer holds both frames at the meta's
// strides. GstVideoFilter would map a larger frame as the meta describes it (and the
// conversion would write its rows past the output's) and refuse a smaller one with a
// warning, passing on an output buffer that nothing wrote.
TEST(QuendralConvert, RefusesABufferWhoseVideoMetaDisagreesWithItsCaps) {
  const Size caps{64, 36};
  struct Case {
    const char* input;  // the caps' format; NV12_10LE40 converts to NV12, the others to it
    Size meta;
    GstVideoFormat format;
    guint planes;
    const char* disagreement;
  };
  const Case cases[] = {
      {"NV12_10LE40", {56, 36}, GST_VIDEO_FORMAT_NV12_10LE40, 2, "size 56x36 for 64x36"},
      {"NV12_10LE40", {64, 30}, GST_VIDEO_FORMAT_NV12_10LE40, 2, "size 64x30 for 64x36"},
      {"NV12_10LE40", {72, 36}, GST_VIDEO_FORMAT_NV12_10LE40, 2, "size 72x36 for 64x36"},
      {"NV12_10LE40", {64, 40}, GST_VIDEO_FORMAT_NV12_10LE40, 2, "size 64x40 for 64x36"},
      {"NV12_10LE40", {64, 36}, GST_VIDEO_FORMAT_NV12, 2, "format NV12 for NV12_10LE40"},
      {"NV12_10LE40", {64, 36}, GST_VIDEO_FORMAT_NV12_10LE40, 1, "planes 1 for 2"},
      {"NV12_10LE40", {56, 36}, GST_VIDEO_FORMAT_P010_10LE, 1,
       "size 56x36 for 64x36, format P010_10LE for NV12_10LE40, planes 1 for 2"},
      {"P010_10LE", {64, 40}, GST_VIDEO_FORMAT_P010_10LE, 2, "size 64x40 for 64x36"},
      {"I420_10LE", {64, 36}, GST_VIDEO_FORMAT_I420, 3, "format I420 for I420_10LE"},
      {"I420", {64, 36}, GST_VIDEO_FORMAT_I420, 2, "planes 2 for 3"},
      {"NV12", {72, 36}, GST_VIDEO_FORMAT_NV12_10LE40, 2,
       "size 72x36 for 64x36, format NV12_10LE40 for NV12"},
  };
  std::mt19937 random(15);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + ": " + c.disagreement);
    const bool packed = c.input == std::string("NV12_10LE40");
    auto converter = packed ? element(caps, "NV12", 2) : packing_element(caps, c.input, 2);
    const Size both{std::max(caps.width, c.meta.width), std::max(caps.height, c.meta.height)};
    GstBuffer* frame = frame_of(c.input, both, kLayouts[1], random);
    GstVideoMeta* meta = gst_buffer_get_video_meta(frame);
    meta->width = c.meta.width;
    meta->height = c.meta.height;
    meta->format = c.format;
    meta->n_planes = c.planes;
    EXPECT_EQ(refusal(*converter, frame),
              std::string("Input buffer's video meta disagrees with its caps: ") + c.disagreement);
  }
}

// A downstream pool at fault: its buffers hold the frame of its caps, but their video meta
// describes one 8 pixels narrower.
struct NarrowMetaPool {
  GstBufferPool parent;
};
struct NarrowMetaPoolClass {
  GstBufferPoolClass parent_class;
};
GType narrow_meta_pool_get_type();
G_DEFINE_TYPE(NarrowMetaPool, narrow_meta_pool, GST_TYPE_BUFFER_POOL)

GstFlowReturn narrow_meta_pool_alloc(GstBufferPool* pool, GstBuffer** buffer,
                                     GstBufferPoolAcquireParams*) {
  GstStructure* config = gst_buffer_pool_get_config(pool);
  GstCaps* caps;
  gst_buffer_pool_config_get_params(config, &caps, nullptr, nullptr, nullptr);
  GstVideoInfo info;
  const bool parsed = gst_video_info_from_caps(&info, caps);
  gst_structure_free(config);
  if (!parsed) return GST_FLOW_ERROR;
  *buffer = gst_buffer_new_allocate(nullptr, info.size, nullptr);
  gst_buffer_add_video_meta_full(*buffer, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_INFO_FORMAT(&info),
                                 GST_VIDEO_INFO_WIDTH(&info) - 8, GST_VIDEO_INFO_HEIGHT(&info),
                                 GST_VIDEO_INFO_N_PLANES(&info), info.offset, info.stride);
  return GST_FLOW_OK;
}
void narrow_meta_pool_class_init(NarrowMetaPoolClass* klass) {
  GST_BUFFER_POOL_CLASS(klass)->alloc_buffer = narrow_meta_pool_alloc;
}
void narrow_meta_pool_init(NarrowMetaPool*) {}

GstPadProbeReturn offer_narrow_meta_pool(GstPad*, GstPadProbeInfo* probe, gpointer) {
  return answer_allocation(probe, [](GstCaps*, const GstVideoInfo&) {
    return static_cast<GstBufferPool*>(g_object_new(narrow_meta_pool_get_type(), nullptr));
  });
}

// An output buffer from downstream whose video meta disagrees with the caps is refused too:
// mapping it would fail, and GstVideoFilter would pass it on as downstream gave it.
TEST(QuendralConvert, RefusesAnOutputBufferWhoseVideoMetaDisagreesWithItsCaps) {
  const Size size{64, 36};
  std::mt19937 random(16);
  struct Pair {
    const char* input;
    const char* output;
  };
  std::vector<Pair> pairs;
  for (const char* format : kFormats) pairs.push_back({"NV12_10LE40", format});
  for (const char* format : kPackingSources) pairs.push_back({format, "NV12_10LE40"});
  for (const auto& [input, output] : pairs) {
    SCOPED_TRACE(std::string(input) + " to " + output);
    auto converter = element(size, output, 2, offer_narrow_meta_pool, input);
    EXPECT_EQ(refusal(*converter, frame_of(input, size, kLayouts[1], random)),
              std::string("Output buffer's video meta disagrees with its caps: size 56x36 for "
                          "64x36"));
  }
}

// One element through a change of n-threads, a flush, a restart and EOS: every frame still
// equals videoconvert's, and EOS comes out after the last one.
TEST(QuendralConvert, GoesOnThroughThreadChangesFlushesRestartsAndEos) {
  const Size size{853, 481};
  std::mt19937 random(13);
  auto converter = element(size, "NV12", 1);
  GstHarness* harness = converter->harness();
  const auto converts_a_frame = [&](const char* after) {
    SCOPED_TRACE(after);
    GstBuffer* frame = packed_frame(size, kLayouts[1], random);
    EXPECT_EQ(difference(converter->convert(frame), reference(size, "NV12")->convert(frame)), "");
    gst_buffer_unref(frame);
  };
  converts_a_frame("start");
  g_object_set(converter->element(), "n-threads", 4, nullptr);
  converts_a_frame("n-threads 1 -> 4");
  g_object_set(converter->element(), "n-threads", 0, nullptr);
  converts_a_frame("n-threads 4 -> 0");

  GstSegment segment;
  gst_segment_init(&segment, GST_FORMAT_TIME);
  ASSERT_TRUE(gst_harness_push_event(harness, gst_event_new_flush_start()));
  ASSERT_TRUE(gst_harness_push_event(harness, gst_event_new_flush_stop(TRUE)));
  ASSERT_TRUE(gst_harness_push_event(harness, gst_event_new_segment(&segment)));
  converts_a_frame("a flush");

  // Stopping joins the threads, starting makes new ones.
  ASSERT_EQ(gst_element_set_state(converter->element(), GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
  gst_harness_play(harness);
  ASSERT_TRUE(gst_harness_push_event(harness, gst_event_new_stream_start("restarted")));
  converter->set_size(size);
  converts_a_frame("a restart");

  ASSERT_TRUE(gst_harness_push_event(harness, gst_event_new_eos()));
  bool eos = false;
  while (GstEvent* event = gst_harness_try_pull_event(harness)) {
    eos = eos || GST_EVENT_TYPE(event) == GST_EVENT_EOS;
    gst_event_unref(event);
  }
  EXPECT_TRUE(eos);
  EXPECT_EQ(gst_harness_buffers_in_queue(harness), 0u);
}

// Answers caps queries as a downstream element (an encoder) does: with its caps `user_data`
// (a caps string) in its own order of preference, whatever order the query's filter has.
GstPadProbeReturn answer_caps(GstPad*, GstPadProbeInfo* probe, gpointer user_data) {
  GstQuery* query = GST_PAD_PROBE_INFO_QUERY(probe);
  if (GST_QUERY_TYPE(query) != GST_QUERY_CAPS) return GST_PAD_PROBE_OK;
  GstCaps* filter;
  gst_query_parse_caps(query, &filter);
  GstCaps* caps = gst_caps_from_string(static_cast<const char*>(user_data));
  if (filter) {
    GstCaps* filtered = gst_caps_intersect_full(caps, filter, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(caps);
    caps = filtered;
  }
  gst_query_set_caps_result(query, caps);
  gst_caps_unref(caps);
  return GST_PAD_PROBE_HANDLED;
}

// Downstream picks the format, but ten bits beat eight whatever order it lists them in;
// everything else of the input caps passes through, and a downstream that wants anything
// else of the frame is not offered it.
TEST(QuendralConvert, KeepsEverythingButTheFormatOfTheCaps) {
  const char* const input =
      "video/x-raw,format=NV12_10LE40,width=64,height=4,framerate=25/1,pixel-aspect-ratio=4/3,"
      "colorimetry=bt2020,interlace-mode=interleaved,field-order=top-field-first,"
      "chroma-site=mpeg2";
  struct Case {
    const char* downstream;  // its caps, its first choice first
    const char* format;      // what comes out, or nullptr for not negotiated
  };
  const Case cases[] = {
      {"video/x-raw", "P010_10LE"},  // the element's first choice
      {"video/x-raw,format=NV12", "NV12"},
      {"video/x-raw,format=I420", "I420"},
      {"video/x-raw,format=I420_10LE", "I420_10LE"},
      {"video/x-raw,format={I420,YV12,I420_10LE}", "I420_10LE"},  // x265enc's and vp9enc's order
      {"video/x-raw,format={NV12,P010_10LE}", "P010_10LE"},
      {"video/x-raw,format={I420_10LE,P010_10LE}", "I420_10LE"},  // downstream's first 10-bit one
      {"video/x-raw,format={I420,NV12}", "I420"},                 // and 8-bit one
      {"video/x-raw,format=YV12", nullptr},
      {"video/x-raw,format=NV12,width=32", nullptr},
      {"video/x-raw,format=P010_10LE,framerate=30/1", nullptr},
      {"video/x-raw,format=I420_10LE,colorimetry=bt709", nullptr},
  };
  GstCaps* expected = gst_caps_from_string(input);
  std::mt19937 random(14);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.downstream);
    GstHarness* harness = gst_harness_new("quendralconvert");
    gst_pad_add_probe(harness->sinkpad, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, answer_caps,
                      const_cast<char*>(c.downstream), nullptr);
    gst_harness_set_caps_str(harness, input, c.downstream);
    GstBuffer* frame = packed_frame({64, 4}, kLayouts[0], random);
    const GstFlowReturn pushed = gst_harness_push(harness, frame);
    if (!c.format) {
      EXPECT_EQ(pushed, GST_FLOW_NOT_NEGOTIATED);
    } else {
      ASSERT_EQ(pushed, GST_FLOW_OK);
      GstCaps* output = gst_pad_get_current_caps(harness->sinkpad);
      gst_caps_set_simple(expected, "format", G_TYPE_STRING, c.format, nullptr);
      EXPECT_TRUE(gst_caps_is_equal(output, expected)) << gst_caps_to_string(output);
      gst_caps_unref(output);
    }
    gst_harness_teardown(harness);
  }
  gst_caps_unref(expected);
}

// The direction comes from the caps: NV12_10LE40 in, one of the four out; one of those in,
// NV12_10LE40 out; never one of the four into another. The same format on both sides passes
// the buffers through, offered after the conversions: a downstream that takes anything gets
// a conversion. From a 10-bit source ten bits beat eight; an 8-bit one has none to lose.
TEST(QuendralConvert, ChoosesTheDirectionOrPassesThroughFromTheCaps) {
  struct Case {
    const char* input;
    const char* downstream;  // its caps, its first choice first
    const char* format;      // what comes out, or nullptr for not negotiated
    bool passthrough;
  };
  const Case cases[] = {
      {"NV12_10LE40", "video/x-raw", "P010_10LE", false},
      {"NV12_10LE40", "video/x-raw,format=NV12_10LE40", "NV12_10LE40", true},
      {"NV12_10LE40", "video/x-raw,format={I420,NV12_10LE40}", "NV12_10LE40", true},
      {"NV12_10LE40", "video/x-raw,format={I420,P010_10LE,NV12_10LE40}", "P010_10LE", false},
      {"P010_10LE", "video/x-raw", "NV12_10LE40", false},
      {"P010_10LE", "video/x-raw,format=NV12_10LE40", "NV12_10LE40", false},
      {"P010_10LE", "video/x-raw,format=P010_10LE", "P010_10LE", true},
      {"P010_10LE", "video/x-raw,format={I420_10LE,NV12}", nullptr, false},
      {"I420_10LE", "video/x-raw,format={NV12,I420,NV12_10LE40}", "NV12_10LE40", false},
      {"I420_10LE", "video/x-raw,format={I420_10LE,NV12_10LE40}", "I420_10LE", true},
      {"NV12", "video/x-raw", "NV12_10LE40", false},
      {"NV12", "video/x-raw,format={NV12,NV12_10LE40}", "NV12", true},
      {"NV12", "video/x-raw,format=I420", nullptr, false},
      {"I420", "video/x-raw,format={YV12,NV12_10LE40}", "NV12_10LE40", false},
      {"I420", "video/x-raw,format=NV12_10LE40,width=32", nullptr, false},
  };
  const Size size{64, 4};
  std::mt19937 random(22);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " into " + c.downstream);
    GstHarness* harness = gst_harness_new("quendralconvert");
    gst_pad_add_probe(harness->sinkpad, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, answer_caps,
                      const_cast<char*>(c.downstream), nullptr);
    gst_harness_set_caps_str(harness, caps_of(c.input, size).c_str(), c.downstream);
    GstBuffer* frame = frame_of(c.input, size, kLayouts[0], random);
    const GstFlowReturn pushed = gst_harness_push(harness, gst_buffer_ref(frame));
    if (!c.format) {
      EXPECT_EQ(pushed, GST_FLOW_NOT_NEGOTIATED);
    } else {
      ASSERT_EQ(pushed, GST_FLOW_OK);
      GstCaps* output = gst_pad_get_current_caps(harness->sinkpad);
      GstCaps* expected = gst_caps_from_string(caps_of(c.format, size).c_str());
      EXPECT_TRUE(gst_caps_is_equal(output, expected)) << gst_caps_to_string(output);
      EXPECT_EQ(gst_base_transform_is_passthrough(GST_BASE_TRANSFORM(harness->element)),
                c.passthrough);
      GstBuffer* pulled = gst_harness_pull(harness);
      EXPECT_EQ(pulled == frame, c.passthrough);
      gst_buffer_unref(pulled);
      gst_caps_unref(expected);
      gst_caps_unref(output);
    }
    gst_buffer_unref(frame);
    gst_harness_teardown(harness);
  }
}

// A field of the caps on the source pad of the element `name` in `bin`, or "" for none.
std::string src_caps_field(GstElement* bin, const char* name, const char* field) {
  GstElement* element = gst_bin_get_by_name(GST_BIN(bin), name);
  if (!element) return "no element " + std::string(name);
  GstPad* pad = gst_element_get_static_pad(element, "src");
  GstCaps* caps = gst_pad_get_current_caps(pad);
  const char* value =
      caps ? gst_structure_get_string(gst_caps_get_structure(caps, 0), field) : nullptr;
  std::string result = value ? value : "";
  if (caps) gst_caps_unref(caps);
  gst_object_unref(pad);
  gst_object_unref(element);
  return result;
}

// The elements missing of `factories`, with the Debian packages that have them.
std::string missing(std::initializer_list<std::pair<const char*, const char*>> factories) {
  std::string names;
  for (const auto& [factory, package] : factories) {
    if (GstElementFactory* found = gst_element_factory_find(factory)) {
      gst_object_unref(found);
    } else {
      names += std::string(names.empty() ? "" : ", ") + factory + " (Debian: " + package + ")";
    }
  }
  return names;
}

// Straight into an encoder, no caps filter between: x265enc lists I420 before I420_10LE,
// and gets I420_10LE. Losslessly encoded, the frames decode to what videoconvert dither=none
// writes as I420_10LE, so the encoder was given every sample's ten bits.
TEST(QuendralConvert, FeedsX265encTenBitsThatDecodeToVideoconvertsBytes) {
  const std::string absent = missing({{"x265enc", "gstreamer1.0-plugins-bad"},
                                      {"h265parse", "gstreamer1.0-plugins-bad"},
                                      {"avdec_h265", "gstreamer1.0-libav"}});
  if (!absent.empty()) GTEST_SKIP() << "not installed: " << absent;
  const Size size{66, 38};  // x265 takes even sizes only
  constexpr int kFrames = 3;
  std::mt19937 random(17);
  Converter encoder("quendralconvert name=convert n-threads=4 ! "
                    "x265enc name=encoder option-string=lossless=1 ! h265parse ! avdec_h265",
                    size);
  std::vector<GstBuffer*> frames;
  for (int i = 0; i < kFrames; i++) {
    frames.push_back(packed_frame(size, kLayouts[1], random));
    GST_BUFFER_PTS(frames[i]) = i * GST_SECOND / 30;
    GST_BUFFER_DURATION(frames[i]) = GST_SECOND / 30;
    ASSERT_EQ(gst_harness_push(encoder.harness(), gst_buffer_ref(frames[i])), GST_FLOW_OK);
  }
  ASSERT_TRUE(gst_harness_push_event(encoder.harness(), gst_event_new_eos()));
  EXPECT_EQ(src_caps_field(encoder.element(), "convert", "format"), "I420_10LE");
  EXPECT_EQ(src_caps_field(encoder.element(), "encoder", "profile"), "main-10");
  for (int i = 0; i < kFrames; i++) {
    EXPECT_EQ(difference(encoder.pull(), reference(size, "I420_10LE")->convert(frames[i])), "")
        << "frame " << i;
    gst_buffer_unref(frames[i]);
  }
}

// vp9enc, which lists its formats as x265enc does, encodes the element's frames in VP9's
// 10-bit profile 2.
TEST(QuendralConvert, FeedsVp9encTenBits) {
  const std::string absent = missing({{"vp9enc", "gstreamer1.0-plugins-good"}});
  if (!absent.empty()) GTEST_SKIP() << "not installed: " << absent;
  const Size size{66, 38};
  std::mt19937 random(18);
  Converter encoder("quendralconvert name=convert ! vp9enc name=encoder", size);
  GstBuffer* frame = packed_frame(size, kLayouts[1], random);
  GST_BUFFER_PTS(frame) = 0;
  GST_BUFFER_DURATION(frame) = GST_SECOND / 30;
  ASSERT_EQ(gst_harness_push(encoder.harness(), frame), GST_FLOW_OK);
  ASSERT_TRUE(gst_harness_push_event(encoder.harness(), gst_event_new_eos()));
  GstBuffer* encoded = gst_harness_pull(encoder.harness());
  ASSERT_NE(encoded, nullptr);
  gst_buffer_unref(encoded);
  EXPECT_EQ(src_caps_field(encoder.element(), "convert", "format"), "I420_10LE");
  EXPECT_EQ(src_caps_field(encoder.element(), "encoder", "profile"), "2");
}

// What the documentation and the element's description say of videoconvert's bytes, against
// the GStreamer installed: its default dither writes the same bytes as dither=none into the
// 8-bit formats and others into the 10-bit ones (so the element matches dither=none, and
// its default too where it writes 8 bits).
TEST(Videoconvert, DefaultDitherChangesOnlyTheTenBitOutputs) {
  struct Case {
    const char* format;
    bool same_as_dither_none;
  };
  const Case cases[] = {
      {"P010_10LE", false}, {"I420_10LE", false}, {"NV12", true}, {"I420", true}};
  const Size sizes[] = {{853, 481}, {1920, 1080}};
  std::mt19937 random(19);
  for (const Size size : sizes) {
    GstBuffer* frame = packed_frame(size, kLayouts[0], random);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " " + c.format);
      Converter dithering(gst_element_factory_make("videoconvert", nullptr), size, c.format);
      EXPECT_EQ(dithering.convert(frame) == reference(size, c.format)->convert(frame),
                c.same_as_dither_none);
    }
    gst_buffer_unref(frame);
  }
}

// What the documentation says of videoconvert's packing from 8 bits: it repeats the top two
// bits of each sample below them (235 -> 943, where the element writes 940), for every byte
// value; from 16 bits it writes what the element does (PacksLikeVideoconvert...).
TEST(Videoconvert, RepeatsTheTopBitsPackingEightBitSamples) {
  const Size size{256, 4};
  for (const char* input : {"NV12", "I420"}) {
    SCOPED_TRACE(input);
    GstBuffer* frame = frame_of(input, size, kLayouts[0], *std::make_unique<std::mt19937>(23));
    GstMapInfo map;
    ASSERT_TRUE(gst_buffer_map(frame, &map, GST_MAP_WRITE));
    for (gsize i = 0; i < map.size; i++) map.data[i] = static_cast<uint8_t>(i);  // every value
    gst_buffer_unmap(frame, &map);
    const Bytes videoconverts = packing_reference(size, input)->convert(frame);
    EXPECT_EQ(difference(videoconverts, packed_8bit(frame, input, size, bits_repeated)), "");
    EXPECT_NE(videoconverts, packed_8bit(frame, input, size, times_four));
    EXPECT_EQ(difference(packing_element(size, input, 1)->convert(frame),
                         packed_8bit(frame, input, size, times_four)), "");
    gst_buffer_unref(frame);
  }
}

// And the fault the element does not share: videoconvert 1.22 converts only the first frame
// of a video one row high; every later frame comes out as the first did.
TEST(Videoconvert, RepeatsTheFirstFrameOfAVideoOneRowHigh) {
  const Size size{37, 1};
  std::mt19937 random(20);
  GstBuffer* first = packed_frame(size, kLayouts[0], random);
  GstBuffer* second = packed_frame(size, kLayouts[0], random);
  for (const char* format : kFormats) {
    SCOPED_TRACE(format);
    auto videoconvert = reference(size, format);
    const Bytes first_out = videoconvert->convert(first);
    const Bytes second_out = videoconvert->convert(second);
    EXPECT_EQ(second_out, first_out);
    EXPECT_NE(second_out, reference(size, format)->convert(second));
    EXPECT_EQ(difference(element(size, format, 1)->convert(second),
                         reference(size, format)->convert(second)), "");
  }
  gst_buffer_unref(first);
  gst_buffer_unref(second);
}

}  // namespace
