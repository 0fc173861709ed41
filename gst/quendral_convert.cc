// quendralconvert: GStreamer's NV12_10LE40 (the library's packed 10-bit 4:2:0 layout) to
// P010_10LE, I420_10LE, NV12 or I420, whichever downstream takes (ten bits when it takes
// both depths), and those four into NV12_10LE40, through quendral_convert; the frame is cut
// into slices on the element's own threads. The 8-bit formats keep the top eight bits of
// each sample, truncated, as videoconvert does with dither=none; packed from them, a sample
// is the 8-bit one times 4 (videoconvert replicates its top bits instead). The same caps on
// both sides pass the buffers through.
#include <gst/gst.h>
#include <gst/video/video.h>
#include <quendral.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>

#include "slice_pool.h"

GST_DEBUG_CATEGORY_STATIC(quendral_convert_debug);
#define GST_CAT_DEFAULT quendral_convert_debug

namespace {

// More slices of one frame than this only add wake-ups.
constexpr guint kMaxThreads = 64;

struct QuendralConvert {
  GstVideoFilter parent;
  guint n_threads;                // the property, under the object lock; 0: one per online CPU
  SlicePool* pool;                // streaming thread only, between start and stop
  quendral_format input, output;  // the negotiated formats
};

struct QuendralConvertClass {
  GstVideoFilterClass parent_class;
};

enum { PROP_0, PROP_N_THREADS };

GType quendral_convert_get_type();
G_DEFINE_TYPE(QuendralConvert, quendral_convert, GST_TYPE_VIDEO_FILTER)

#define QUENDRAL_CONVERT(object) \
  G_TYPE_CHECK_INSTANCE_CAST((object), quendral_convert_get_type(), QuendralConvert)

// The packed format and the four it converts to and from. The four are offered in this
// order, those that keep all ten bits first (fixate_caps prefers them whatever order
// downstream lists them in).
struct Format {
  GstVideoFormat gst;
  quendral_format library;
};
constexpr Format kPacked = {GST_VIDEO_FORMAT_NV12_10LE40, QUENDRAL_NV12_10LE40};
constexpr Format kFormats[] = {
    kPacked,
    {GST_VIDEO_FORMAT_P010_10LE, QUENDRAL_P010},
    {GST_VIDEO_FORMAT_I420_10LE, QUENDRAL_I010},
    {GST_VIDEO_FORMAT_NV12, QUENDRAL_NV12},
    {GST_VIDEO_FORMAT_I420, QUENDRAL_I420},
};
constexpr unsigned kAllFormats = (1u << std::size(kFormats)) - 1;  // sets of kFormats' indices
constexpr unsigned kPackedFormat = 1u, kUnpackedFormats = kAllFormats & ~kPackedFormat;

GstStaticPadTemplate sink_template = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS,
    GST_STATIC_CAPS(GST_VIDEO_CAPS_MAKE("{ NV12_10LE40, P010_10LE, I420_10LE, NV12, I420 }")));
GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS(GST_VIDEO_CAPS_MAKE("{ P010_10LE, I420_10LE, NV12, I420, NV12_10LE40 }")));

// The library's name for one of the element's formats (the pad templates admit no other).
quendral_format library_format(GstVideoFormat format) {
  for (const Format& f : kFormats) {
    if (f.gst == format) return f.library;
  }
  g_assert_not_reached();
  return kPacked.library;  // (where assertions are compiled out)
}

// Rows of plane `plane` of the frame of `info`.
gint64 plane_rows(const GstVideoInfo* info, guint plane) {
  gint components[GST_VIDEO_MAX_COMPONENTS];
  gst_video_format_info_component(info->finfo, plane, components);
  return GST_VIDEO_INFO_COMP_HEIGHT(info, components[0]);
}

// What of `buffer`'s video meta disagrees with `info` (its size, format or number of planes),
// or "" when nothing does or it has none. GstVideoFilter would map such a buffer as the meta
// describes it, or refuse it with no more than a warning and push the output buffer as it
// found it.
std::string meta_disagreement(GstBuffer* buffer, const GstVideoInfo* info) {
  const GstVideoMeta* meta = gst_buffer_get_video_meta(buffer);
  std::string what;
  if (!meta) return what;
  const auto add = [&what](const std::string& disagreement) {
    what += (what.empty() ? "" : ", ") + disagreement;
  };
  const gint64 width = meta->width, height = meta->height;  // unsigned in the meta
  if (width != GST_VIDEO_INFO_WIDTH(info) || height != GST_VIDEO_INFO_HEIGHT(info)) {
    add("size " + std::to_string(width) + "x" + std::to_string(height) + " for " +
        std::to_string(GST_VIDEO_INFO_WIDTH(info)) + "x" +
        std::to_string(GST_VIDEO_INFO_HEIGHT(info)));
  }
  if (meta->format != GST_VIDEO_INFO_FORMAT(info)) {
    add(std::string("format ") + gst_video_format_to_string(meta->format) + " for " +
        GST_VIDEO_INFO_NAME(info));
  }
  if (meta->n_planes != static_cast<guint>(GST_VIDEO_INFO_N_PLANES(info))) {
    add("planes " + std::to_string(meta->n_planes) + " for " +
        std::to_string(GST_VIDEO_INFO_N_PLANES(info)));
  }
  return what;
}

// Why `buffer` does not hold every byte that converting the frame of `info` touches in it,
// laid out as its video meta says (or else as `info` does), as the end of a sentence that
// starts with "Input buffer" or "Output buffer"; "" when it does. Mapping a plane of a buffer
// with a video meta maps only the memory that the plane's offset lies in, so the plane's
// rows must all lie in that one memory. `detail` gets the numbers.
std::string what_is_missing(GstBuffer* buffer, const GstVideoInfo* info, std::string* detail) {
  const std::string frame = std::to_string(GST_VIDEO_INFO_WIDTH(info)) + "x" +
                            std::to_string(GST_VIDEO_INFO_HEIGHT(info)) + " " +
                            GST_VIDEO_INFO_NAME(info) + " frame";
  const gsize size = gst_buffer_get_size(buffer);
  const GstVideoMeta* meta = gst_buffer_get_video_meta(buffer);
  if (!meta) {
    if (size >= info->size) return "";
    *detail = std::to_string(size) + "-byte buffer for a " + frame + " of " +
              std::to_string(info->size) + " bytes";
    return " too small for its caps";
  }
  // Every row of a tightly laid out image is exactly the bytes a conversion touches in it.
  quendral_image tight;
  quendral_image_fill(&tight, library_format(GST_VIDEO_INFO_FORMAT(info)),
                      GST_VIDEO_INFO_WIDTH(info), GST_VIDEO_INFO_HEIGHT(info), nullptr,
                      QUENDRAL_LAYOUT_TIGHT);
  for (guint plane = 0; plane < GST_VIDEO_INFO_N_PLANES(info); plane++) {
    const gint64 stride = meta->stride[plane];
    const gint64 last_row = (plane_rows(info, plane) - 1) * stride;
    const gint64 first = meta->offset[plane] + std::min<gint64>(0, last_row);
    const gint64 end = meta->offset[plane] + std::max<gint64>(0, last_row) + tight.stride[plane];
    const std::string where = "plane " + std::to_string(plane) + " of a " + frame +
                              " at offset " + std::to_string(meta->offset[plane]) +
                              ", stride " + std::to_string(stride) + ": bytes " +
                              std::to_string(first) + " to " + std::to_string(end) + " of " +
                              std::to_string(size);
    if (first < 0) {
      *detail = where;
      return "'s plane " + std::to_string(plane) + " starts before the buffer";
    }
    if (end > static_cast<gint64>(size)) {
      *detail = where;
      return " too small for its caps";
    }
    guint memory, memories;
    gsize skip;
    if (!gst_buffer_find_memory(buffer, first, end - first, &memory, &memories, &skip) ||
        memories != 1) {
      *detail = where + ", in memories " + std::to_string(memory) + " to " +
                std::to_string(memory + memories - 1);
      return "'s plane " + std::to_string(plane) + " spans " + std::to_string(memories) +
             " memories (a plane must lie in one)";
    }
  }
  return "";
}

// The pool for the n-threads property as it is now: the one there is, or a new one when
// the property has changed since. nullptr (with an error posted) when threads cannot start.
SlicePool* current_pool(QuendralConvert* self) {
  GST_OBJECT_LOCK(self);
  guint threads = self->n_threads;
  GST_OBJECT_UNLOCK(self);
  if (threads == 0) threads = std::min<guint>(g_get_num_processors(), kMaxThreads);
  if (self->pool && self->pool->slices() == static_cast<int>(threads)) return self->pool;
  delete self->pool;
  self->pool = nullptr;
  try {
    self->pool = new SlicePool(static_cast<int>(threads));
  } catch (const std::system_error& error) {
    GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("Could not start %u threads", threads),
                      ("%s", error.what()));
  }
  return self->pool;
}

gboolean quendral_convert_start(GstBaseTransform* trans) {
  return current_pool(QUENDRAL_CONVERT(trans)) != nullptr;
}

gboolean quendral_convert_stop(GstBaseTransform* trans) {
  QuendralConvert* self = QUENDRAL_CONVERT(trans);
  delete self->pool;
  self->pool = nullptr;
  return TRUE;
}

// The set of kFormats that `value` (a format field: a name, a list of them, or nullptr for
// none, which is any format) names.
unsigned formats_named(const GValue* value) {
  if (!value) return kAllFormats;
  if (GST_VALUE_HOLDS_LIST(value)) {
    unsigned formats = 0;
    for (guint i = 0; i < gst_value_list_get_size(value); i++)
      formats |= formats_named(gst_value_list_get_value(value, i));
    return formats;
  }
  if (!G_VALUE_HOLDS_STRING(value)) return 0;
  const GstVideoFormat format = gst_video_format_from_string(g_value_get_string(value));
  for (size_t i = 0; i < std::size(kFormats); i++) {
    if (kFormats[i].gst == format) return 1u << i;
  }
  return 0;
}

// A copy of `structure` whose format field is the formats of `first`, then those of `then`
// that `first` lacks, each in kFormats' order (not none).
GstStructure* with_formats(const GstStructure* structure, unsigned first, unsigned then) {
  GValue list = G_VALUE_INIT, name = G_VALUE_INIT;
  g_value_init(&list, GST_TYPE_LIST);
  g_value_init(&name, G_TYPE_STRING);
  for (const unsigned formats : {first, then & ~first}) {
    for (size_t i = 0; i < std::size(kFormats); i++) {
      if (!(formats & (1u << i))) continue;
      g_value_set_static_string(&name, gst_video_format_to_string(kFormats[i].gst));
      gst_value_list_append_value(&list, &name);
    }
  }
  GstStructure* copy = gst_structure_copy(structure);
  if (gst_value_list_get_size(&list) == 1) {
    gst_structure_set_value(copy, "format", &name);
  } else {
    gst_structure_set_value(copy, "format", &list);
  }
  g_value_unset(&name);
  g_value_unset(&list);
  return copy;
}

// Either way, every field stays as it is (size, framerate, colorimetry, interlace mode...)
// and only the format changes: the packed one to the four others, any of those to the packed
// one (one unpacked format to another is not offered). After them in the same list the same
// formats, which pass through untouched: a downstream that takes anything gets a conversion,
// one that lists a pass-through first gets it.
GstCaps* quendral_convert_transform_caps(GstBaseTransform*, GstPadDirection, GstCaps* caps,
                                         GstCaps* filter) {
  GstCaps* result = gst_caps_new_empty();
  for (guint i = 0; i < gst_caps_get_size(caps); i++) {
    const GstStructure* structure = gst_caps_get_structure(caps, i);
    const unsigned formats = formats_named(gst_structure_get_value(structure, "format"));
    if (!formats) continue;
    const unsigned others = (formats & kPackedFormat ? kUnpackedFormats : 0) |
                            (formats & kUnpackedFormats ? kPackedFormat : 0);
    GstCapsFeatures* features = gst_caps_get_features(caps, i);
    result = gst_caps_merge_structure_full(result, with_formats(structure, others, formats),
                                           features ? gst_caps_features_copy(features) : nullptr);
  }
  if (filter) {
    GstCaps* filtered = gst_caps_intersect_full(filter, result, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(result);
    result = filtered;
  }
  return result;
}

// Whether `value` of a caps' format field names a format of more than eight bits; `name`
// gets the name.
bool ten_bits(const GValue* value, const char** name) {
  if (!G_VALUE_HOLDS_STRING(value)) return false;
  *name = g_value_get_string(value);
  const GstVideoFormatInfo* info = gst_video_format_get_info(gst_video_format_from_string(*name));
  return info && GST_VIDEO_FORMAT_INFO_DEPTH(info, 0) > 8;
}

// Downstream's first choice among the formats it takes, except that for a source of ten
// bits one of ten bits beats every one of eight: encoders list 8-bit formats first (x265enc
// and vp9enc I420 before I420_10LE), and they would throw away two bits of every sample the
// source has. (An 8-bit source has none to lose, and passes through where downstream would
// rather.)
GstCaps* quendral_convert_fixate_caps(GstBaseTransform* trans, GstPadDirection direction,
                                      GstCaps* caps, GstCaps* othercaps) {
  const char* input = nullptr;
  const bool ten_bit_input =
      direction == GST_PAD_SINK &&
      ten_bits(gst_structure_get_value(gst_caps_get_structure(caps, 0), "format"), &input);
  for (guint i = 0; ten_bit_input && i < gst_caps_get_size(othercaps); i++) {
    const GValue* formats =
        gst_structure_get_value(gst_caps_get_structure(othercaps, i), "format");
    if (!formats) continue;
    const char* name = nullptr;
    bool found = ten_bits(formats, &name);
    const guint listed = GST_VALUE_HOLDS_LIST(formats) ? gst_value_list_get_size(formats) : 0;
    for (guint j = 0; !found && j < listed; j++)
      found = ten_bits(gst_value_list_get_value(formats, j), &name);
    if (!found) continue;
    GstCaps* chosen = gst_caps_copy_nth(othercaps, i);
    gst_caps_set_simple(chosen, "format", G_TYPE_STRING, name, nullptr);
    gst_caps_unref(othercaps);
    othercaps = chosen;
    break;
  }
  return GST_BASE_TRANSFORM_CLASS(quendral_convert_parent_class)
      ->fixate_caps(trans, direction, caps, othercaps);
}

gboolean quendral_convert_set_info(GstVideoFilter* filter, GstCaps*, GstVideoInfo* in_info,
                                   GstCaps*, GstVideoInfo* out_info) {
  QuendralConvert* self = QUENDRAL_CONVERT(filter);
  self->input = library_format(GST_VIDEO_INFO_FORMAT(in_info));
  self->output = library_format(GST_VIDEO_INFO_FORMAT(out_info));
  // One format on both sides converts nothing: GstBaseTransform passes the buffers through
  // (passthrough_on_same_caps), and the library would refuse the pair.
  return GST_VIDEO_INFO_WIDTH(in_info) == GST_VIDEO_INFO_WIDTH(out_info) &&
         GST_VIDEO_INFO_HEIGHT(in_info) == GST_VIDEO_INFO_HEIGHT(out_info) &&
         (self->input != self->output ||
          gst_base_transform_is_passthrough(GST_BASE_TRANSFORM(filter)));
}

// Whether `buffer` holds the frame of `info` as its video meta (if any) describes it, with
// an element error when not: a stream error of format for the input ("Input"), of failure
// for a buffer from downstream ("Output").
bool holds_negotiated_frame(GstVideoFilter* filter, GstBuffer* buffer, const GstVideoInfo* info,
                            const char* which, GstStreamError code) {
  std::string text, debug;
  const std::string disagreement = meta_disagreement(buffer, info);
  if (!disagreement.empty()) {
    text = std::string(which) + " buffer's video meta disagrees with its caps: " + disagreement;
  } else {
    const std::string missing = what_is_missing(buffer, info, &debug);
    if (missing.empty()) return true;
    text = std::string(which) + " buffer" + missing;
  }
  gst_element_message_full(
      GST_ELEMENT(filter), GST_MESSAGE_ERROR, GST_STREAM_ERROR, code, g_strdup(text.c_str()),
      debug.empty() ? nullptr : g_strdup(debug.c_str()), __FILE__, GST_FUNCTION, __LINE__);
  return false;
}

// Checked before GstVideoFilter maps the buffers: for an input buffer that is short or
// whose video meta disagrees with the caps it would pass on the output buffer unconverted,
// with no more than a warning, and it maps a video meta's planes without looking at their
// extent.
bool convertible(GstVideoFilter* filter, GstBuffer* in, GstBuffer* out) {
  return holds_negotiated_frame(filter, in, &filter->in_info, "Input", GST_STREAM_ERROR_FORMAT) &&
         holds_negotiated_frame(filter, out, &filter->out_info, "Output", GST_STREAM_ERROR_FAILED);
}

// A buffer before the caps are negotiated goes on to GstVideoFilter, which reports it.
GstFlowReturn quendral_convert_transform(GstBaseTransform* trans, GstBuffer* in,
                                         GstBuffer* out) {
  GstVideoFilter* filter = GST_VIDEO_FILTER(trans);
  if (filter->negotiated && !convertible(filter, in, out)) return GST_FLOW_ERROR;
  return GST_BASE_TRANSFORM_CLASS(quendral_convert_parent_class)->transform(trans, in, out);
}

// A mapped frame's planes as the library's image.
quendral_image image_of(GstVideoFrame* frame, quendral_format format) {
  quendral_image image = {};
  image.format = format;
  image.width = GST_VIDEO_FRAME_WIDTH(frame);
  image.height = GST_VIDEO_FRAME_HEIGHT(frame);
  for (guint plane = 0; plane < GST_VIDEO_FRAME_N_PLANES(frame) && plane < 3; ++plane) {
    image.data[plane] = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(frame, plane));
    image.stride[plane] = GST_VIDEO_FRAME_PLANE_STRIDE(frame, plane);
  }
  return image;
}

GstFlowReturn quendral_convert_transform_frame(GstVideoFilter* filter, GstVideoFrame* in,
                                               GstVideoFrame* out) {
  QuendralConvert* self = QUENDRAL_CONVERT(filter);
  SlicePool* pool = current_pool(self);
  if (!pool) return GST_FLOW_ERROR;
  // The buffers were checked against the caps (convertible), so the library refuses
  // nothing here but planes that overlap, which a broken upstream could hand over.
  const quendral_image src = image_of(in, self->input);
  const quendral_image dst = image_of(out, self->output);
  std::atomic<int> refusal{QUENDRAL_OK};
  pool->run([&](int slice, int slices) {
    const int status = quendral_convert(&src, &dst, slice, slices, 0);
    if (status != QUENDRAL_OK) refusal = status;
  });
  if (refusal != QUENDRAL_OK) {
    GST_ELEMENT_ERROR(self, STREAM, FAILED, ("Could not convert the frame"),
                      ("%s", quendral_status_string(refusal)));
    return GST_FLOW_ERROR;
  }
  return GST_FLOW_OK;
}

void quendral_convert_set_property(GObject* object, guint id, const GValue* value,
                                   GParamSpec* param) {
  QuendralConvert* self = QUENDRAL_CONVERT(object);
  if (id != PROP_N_THREADS) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
    return;
  }
  GST_OBJECT_LOCK(self);
  self->n_threads = g_value_get_uint(value);
  GST_OBJECT_UNLOCK(self);
}

void quendral_convert_get_property(GObject* object, guint id, GValue* value, GParamSpec* param) {
  QuendralConvert* self = QUENDRAL_CONVERT(object);
  if (id != PROP_N_THREADS) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
    return;
  }
  GST_OBJECT_LOCK(self);
  g_value_set_uint(value, self->n_threads);
  GST_OBJECT_UNLOCK(self);
}

void quendral_convert_finalize(GObject* object) {
  delete QUENDRAL_CONVERT(object)->pool;
  G_OBJECT_CLASS(quendral_convert_parent_class)->finalize(object);
}

void quendral_convert_class_init(QuendralConvertClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  object_class->set_property = quendral_convert_set_property;
  object_class->get_property = quendral_convert_get_property;
  object_class->finalize = quendral_convert_finalize;
  g_object_class_install_property(
      object_class, PROP_N_THREADS,
      g_param_spec_uint("n-threads", "Threads",
                        "Threads that convert slices of each frame (0 = one per online CPU)",
                        0, kMaxThreads, 1,
                        static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));

  GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
  gst_element_class_add_static_pad_template(element_class, &sink_template);
  gst_element_class_add_static_pad_template(element_class, &src_template);
  gst_element_class_set_static_metadata(
      element_class, "Packed 10-bit video converter", "Filter/Converter/Video",
      "Converts NV12_10LE40 to P010_10LE (each sample x 64), I420_10LE (each sample as is), "
      "NV12 or I420 (the top eight bits of each sample, truncated: no rounding, no dither), "
      "ten bits where downstream takes both depths; exactly the bytes of videoconvert "
      "dither=none (in GStreamer 1.22 its default dither writes the same 8-bit bytes but "
      "other 10-bit ones), at memory speed. And those four into NV12_10LE40: the top ten "
      "bits of each P010_10LE word, the low ten of each I420_10LE word (both as videoconvert "
      "dither=none), each NV12 or I420 sample x 4 (the video standards' rule, where "
      "videoconvert repeats the top two bits: 235 becomes 940, not 943); the same caps on "
      "both sides pass through",
      "libquendralxxx developers");

  GstBaseTransformClass* trans_class = GST_BASE_TRANSFORM_CLASS(klass);
  trans_class->start = quendral_convert_start;
  trans_class->stop = quendral_convert_stop;
  trans_class->transform_caps = quendral_convert_transform_caps;
  trans_class->fixate_caps = quendral_convert_fixate_caps;
  trans_class->transform = quendral_convert_transform;
  trans_class->passthrough_on_same_caps = TRUE;

  GstVideoFilterClass* filter_class = GST_VIDEO_FILTER_CLASS(klass);
  filter_class->set_info = quendral_convert_set_info;
  filter_class->transform_frame = quendral_convert_transform_frame;

  GST_DEBUG_CATEGORY_INIT(quendral_convert_debug, "quendralconvert", 0,
                          "packed 10-bit video converter");
}

void quendral_convert_init(QuendralConvert* self) { self->n_threads = 1; }

gboolean plugin_init(GstPlugin* plugin) {
  return gst_element_register(plugin, "quendralconvert", GST_RANK_NONE,
                              quendral_convert_get_type());
}

}  // namespace

#define PACKAGE "libquendralxxx"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, quendral,
                  "Packed 10-bit 4:2:0 video to and from P010, I010, NV12 and I420", plugin_init,
                  QUENDRAL_VERSION, QUENDRAL_GST_LICENSE, PACKAGE, QUENDRAL_ORIGIN_URL)
