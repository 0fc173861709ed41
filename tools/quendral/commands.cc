// convert, pack and preview: frames streamed from an input through the library's
// conversion to an output, one frame in memory at a time.
#include "commands.h"

#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <unistd.h>

#include <functional>

#include "errors.h"
#include "frame_io.h"
#include "preview.h"
#include "progress.h"
#include "quendral.h"
#include "quendralxxx.h"
#include "signals.h"
#include "slices.h"

namespace quendral_cli {
namespace {

using FrameConversion = std::function<void(uint8_t* in, uint8_t* out)>;

// Reads frames of `from` from the input, converts each into a frame of `to` and writes it,
// then completes the output. For a file the frame count was checked before anything was
// converted, and its frames are mapped where the system maps it; a pipe is checked as it
// ends, and a file output is then never completed. The buffers are allocated once the
// input has a first byte to give.
void stream_frames(const StreamOptions& options, const FrameLayout& from, const FrameLayout& to,
                   const FrameConversion& conversion) {
  InputFile input(options.input);
  const std::optional<int64_t> frames =
      plan_frames(input, from, options.frames, /*offers_frames=*/true);
  if (!input.size() && !input.has_data()) {
    throw frame_count_failure(input.name(), 0, 0, from, options.frames, /*offers_frames=*/true);
  }
  const bool mapped = input.map(0, from.frame_bytes) != nullptr;
  if (mapped) stop_on_input_bus_error(input.name());
  std::vector<uint8_t> in = mapped ? std::vector<uint8_t>() : frame_buffer(from);
  std::vector<uint8_t> out = frame_buffer(to);
  const FileId input_id = input.id();
  OutputFile output(options.output, &input_id);
  Progress progress(options.quiet, frames, from.frame_bytes);
  int64_t done = 0;
  while (!frames || done < *frames) {
    uint8_t* frame = in.data();
    if (mapped) {
      // The library only reads a source, whose pointers are not const.
      frame = const_cast<uint8_t*>(input.map(done * from.frame_bytes, from.frame_bytes));
      if (!frame) {
        throw Failure(kExitInput, "cannot map " + input.name() + ": " + system_error_text(errno));
      }
    } else {
      const int64_t got = input.read(in.data(), from.frame_bytes);
      if (got < from.frame_bytes) {
        if (got == 0 && !frames && done > 0) break;  // a pipe that ended on a frame boundary
        throw frame_count_failure(input.name(), done, got, from, frames, /*offers_frames=*/true);
      }
    }
    conversion(frame, out.data());
    output.write(out.data(), to.frame_bytes);
    ++done;
    progress.frame_done();
  }
  output.commit();
  progress.finish();
}

Layout layout_of(const std::optional<Layout>& given, Format format) {
  return given ? *given : default_layout(format);
}

FrameLayout source_layout(const StreamOptions& options) {
  return make_layout(options.from, options.size, options.src_stride, "--src-stride",
                     layout_of(options.src_layout, options.from), "--src-layout");
}

FrameLayout destination_layout(const StreamOptions& options, Format to) {
  return make_layout(to, options.size, options.dst_stride, "--dst-stride",
                     layout_of(options.dst_layout, to), "--dst-layout");
}

}  // namespace

void check_input_name(const StreamOptions& options, const char* command) {
  if (options.from_given) return;
  const std::optional<std::string> suffix = suffix_against(options.input, options.from);
  if (!suffix) return;
  throw Failure(kExitUsage, options.input + " is named as " + suffix->substr(1) + ", but " +
                                command + " reads " + format_name(options.from) +
                                " unless told otherwise: give --from with the format it holds"
                                " (--from " + format_name(options.from) + " reads it as " +
                                format_name(options.from) + " all the same)");
}

void check_output(const std::string& output) {
  if (output == "-" && isatty(STDOUT_FILENO)) {
    throw Failure(kExitUsage,
                  "standard output is a terminal: give an OUTPUT file, or redirect it to one "
                  "or into a pipe");
  }
}

void check_conversion(const FrameLayout& from, const FrameLayout& to) {
  quendral_image src{}, dst{};
  src.format = static_cast<quendral_format>(from.format);
  dst.format = static_cast<quendral_format>(to.format);
  // The pair is checked before the planes, which these images do not have.
  if (quendral_convert(&src, &dst, 0, 1, 0) == QUENDRAL_ERROR_FORMAT) {
    throw Failure(kExitUsage, std::string("the library does not convert ") +
                                  format_name(from.format) + " into " + format_name(to.format) +
                                  ": nv12-10le40 goes into p010, i010, nv12 or i420 and back, "
                                  "nv16-10le40 into p210, i210, nv16 or i422 and back");
  }
  if (from.partial_chroma() != to.partial_chroma()) {
    throw Failure(kExitUsage,
                  "the library layout of an odd size (" + std::to_string(from.width) + "x" +
                      std::to_string(from.height) +
                      ") has H + H/2 rows of W samples, less chroma than the tight and gst "
                      "layouts: give --src-layout and --dst-layout the same layout, or "
                      "--layout for both");
  }
}

void convert_images(const quendral_image& src, const quendral_image& dst, int slice,
                    int slices) {
  const int status = quendral_convert(&src, &dst, slice, slices, 0);
  if (status != QUENDRAL_OK) {
    throw Failure(kExitFailed, std::string("the library refused the frame: ") +
                                   quendral_status_string(status));
  }
}

void convert_frame(const FrameLayout& from, uint8_t* in, const FrameLayout& to, uint8_t* out,
                   int slice, int slices) {
  if (from.partial_chroma()) {
    // Halves are parts 1 and 2, quarters 3 to 6.
    const int part = slices == 1 ? 0 : slices == 2 ? 1 + slice : 3 + slice;
    (to.format == Format::kP010 ? quendralxxx : quendralxxx7402)(
        in, out, from.width, from.height, static_cast<int>(from.stride()),
        static_cast<int>(to.stride()), part);
    return;
  }
  convert_images(from.image(in), to.image(out), slice, slices);
}

int run_convert(const ConvertOptions& options) {
  const FrameLayout from = source_layout(options);
  const FrameLayout to = destination_layout(options, options.to);
  if (!is_packed(from.format) && is_packed(to.format)) {
    throw Failure(kExitUsage,
                  std::string("convert reads packed frames; ") + format_name(from.format) +
                      " frames are packed by pack: quendral pack --from " +
                      format_name(from.format) + " --size " + std::to_string(from.width) + "x" +
                      std::to_string(from.height) + " INPUT OUTPUT");
  }
  check_conversion(from, to);
  check_input_name(options, "convert");
  check_output(options.output);
  SliceWorkers workers(options.threads);
  stream_frames(options, from, to, [&](uint8_t* in, uint8_t* out) {
    workers.run([&](int slice, int slices) { convert_frame(from, in, to, out, slice, slices); });
  });
  return kExitOk;
}

namespace {

// The packed format of a source's chroma: nv12-10le40 for 4:2:0, nv16-10le40 for 4:2:2.
Format packed_format_for(Format from) {
  return is_422(from) ? Format::kNv16_10le40 : Format::kNv12_10le40;
}

// The drop-in's frame of an odd size is H + H/2 rows of W samples at one stride on each
// side, all packed alike: pack converts them as the luma plane of one W x (H + H/2) image,
// whose chroma planes, which the frame does not have, are `chroma`'s. Made once a run; a
// frame sets the two luma pointers.
struct RowsAsLuma {
  quendral_image src{}, dst{};
  std::vector<uint8_t> chroma;
};

void describe_rows_as_luma(const FrameLayout& from, const FrameLayout& to, RowsAsLuma* image) {
  const int64_t rows = frame_rows(from.height);
  if (rows > INT_MAX) {
    throw Failure(kExitGeometry, "the library layout of " + from.describe() + " has " +
                                     std::to_string(rows) + " rows, more than the library counts");
  }
  quendral_image_fill(&image->src, static_cast<quendral_format>(from.format), from.width,
                      static_cast<int>(rows), nullptr, QUENDRAL_LAYOUT_TIGHT);
  quendral_image_fill(&image->dst, static_cast<quendral_format>(to.format), from.width,
                      static_cast<int>(rows), nullptr, QUENDRAL_LAYOUT_TIGHT);
  image->src.stride[0] = from.stride();
  image->dst.stride[0] = to.stride();
  const int64_t chroma_rows = (rows + 1) / 2;
  image->chroma.resize(
      static_cast<size_t>((image->src.stride[1] + image->dst.stride[1]) * chroma_rows));
  image->src.data[1] = image->chroma.data();
  image->dst.data[1] = image->chroma.data() + image->src.stride[1] * chroma_rows;
}

}  // namespace

int run_pack(const PackOptions& options) {
  const FrameLayout from = source_layout(options);
  const FrameLayout to =
      destination_layout(options, options.to ? *options.to : packed_format_for(options.from));
  check_conversion(from, to);
  check_input_name(options, "pack");
  check_output(options.output);
  if (!from.partial_chroma()) {
    stream_frames(options, from, to,
                  [&](uint8_t* in, uint8_t* out) { convert_frame(from, in, to, out); });
    return kExitOk;
  }
  RowsAsLuma image;
  describe_rows_as_luma(from, to, &image);
  stream_frames(options, from, to, [&](uint8_t* in, uint8_t* out) {
    image.src.data[0] = in;
    image.dst.data[0] = out;
    convert_images(image.src, image.dst, 0, 1);
  });
  return kExitOk;
}

int run_preview(const PreviewOptions& options) {
  const FrameLayout layout = source_layout(options);
  check_input_name(options, "preview");
  check_output(options.output);
  InputFile input(options.input);
  // A file that is not whole frames of this size is refused, as convert refuses it.
  plan_frames(input, layout, std::nullopt, /*offers_frames=*/false);
  // Frame K starts K frames in. A K whose offset does not even fit in 64 bits is beyond
  // any input: skipping as far as possible then reaches its end, which counts its frames.
  const bool reachable = options.frame <= INT64_MAX / layout.frame_bytes - 1;
  const int64_t offset = reachable ? options.frame * layout.frame_bytes : INT64_MAX;
  const int64_t skipped = input.skip(offset);
  int64_t got = 0;
  std::vector<uint8_t> frame;
  if (skipped == offset && input.has_data()) {
    frame = frame_buffer(layout);
    got = input.read(frame.data(), layout.frame_bytes);
  }
  if (got < layout.frame_bytes) {
    const int64_t whole = (skipped + got) / layout.frame_bytes;
    throw Failure(kExitGeometry, input.name() + " holds " + whole_frames_text(whole) +
                                     of_layout_text(layout) + ": there is no frame " +
                                     std::to_string(options.frame) + " (counted from 0)");
  }
  const uint8_t* picture = frame.data();
  FrameLayout picture_layout = layout;
  std::vector<uint8_t> words;
  if (is_packed(layout.format)) {
    // Packed frames are shown from their 16-bit words, in the library's layout where they
    // came in it.
    const Format format = is_422(layout.format) ? Format::kP210 : Format::kP010;
    picture_layout = make_layout(format, options.size, 0, "--src-stride",
                                 layout.layout == Layout::kLibrary ? Layout::kLibrary
                                                                   : Layout::kTight);
    words = frame_buffer(picture_layout);
    convert_frame(layout, frame.data(), picture_layout, words.data());
    picture = words.data();
  }
  const std::vector<uint8_t> png =
      encode_png(frame_to_rgb(picture, picture_layout), layout.width, layout.height);
  const FileId input_id = input.id();
  OutputFile output(options.output, &input_id);
  output.write(png.data(), static_cast<int64_t>(png.size()));
  output.commit();
  return kExitOk;
}

}  // namespace quendral_cli
