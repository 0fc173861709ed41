// convert, pack and preview: frames streamed from an input through a conversion to an
// output, one frame in memory at a time.
#include "commands.h"

#include <stdint.h>

#include <functional>

#include "errors.h"
#include "frame_io.h"
#include "pack10.h"
#include "preview.h"
#include "progress.h"
#include "quendral.h"
#include "quendralxxx.h"
#include "slices.h"

namespace quendral_cli {
namespace {

using FrameConversion = std::function<void(uint8_t* in, uint8_t* out)>;

// Reads frames of `from` from the input, converts each into a frame of `to` and writes it,
// then completes the output. For a file the frame count was checked before anything was
// converted; a pipe is checked as it ends, and a file output is then never completed. The
// buffers are allocated once the input has a first byte to give.
void stream_frames(const StreamOptions& options, const FrameLayout& from, const FrameLayout& to,
                   const FrameConversion& conversion) {
  InputFile input(options.input);
  const std::optional<int64_t> frames =
      plan_frames(input, from, options.frames, /*offers_frames=*/true);
  if (!input.size() && !input.has_data()) {
    throw frame_count_failure(input.name(), 0, 0, from, options.frames, /*offers_frames=*/true);
  }
  std::vector<uint8_t> in = frame_buffer(from);
  std::vector<uint8_t> out = frame_buffer(to);
  const FileId input_id = input.id();
  OutputFile output(options.output, &input_id);
  Progress progress(options.quiet, frames, from.frame_bytes());
  int64_t done = 0;
  while (!frames || done < *frames) {
    const int64_t got = input.read(in.data(), from.frame_bytes());
    if (got < from.frame_bytes()) {
      if (got == 0 && !frames && done > 0) break;  // a pipe that ended on a frame boundary
      throw frame_count_failure(input.name(), done, got, from, frames, /*offers_frames=*/true);
    }
    conversion(in.data(), out.data());
    output.write(out.data(), to.frame_bytes());
    ++done;
    progress.frame_done();
  }
  output.commit();
  progress.finish();
}

}  // namespace

void convert_frame_slice(uint8_t* packed, const FrameLayout& from, uint8_t* out,
                         const FrameLayout& to, int part) {
  const int src_stride = static_cast<int>(from.stride), dst_stride = static_cast<int>(to.stride);
  const bool p010 = to.format == Format::kP010;
  if (from.layout == Layout::kLibrary) {
    (p010 ? quendralxxx : quendralxxx7402)(packed, out, from.width, from.height, src_stride,
                                           dst_stride, part);
    return;
  }
  // GStreamer's layout: separate planes, ceil(H / 2) chroma rows of 2 ceil(W / 2) samples.
  const int slices = part == 0 ? 1 : part <= 2 ? 2 : 4;
  const int slice = part == 0 ? 0 : part <= 2 ? part - 1 : part - 3;
  quendral_image src, dst;
  quendral_image_fill(&src, QUENDRAL_NV12_10LE40, from.width, from.height, packed,
                      QUENDRAL_LAYOUT_GSTREAMER);
  quendral_image_fill(&dst, p010 ? QUENDRAL_P010 : QUENDRAL_NV12, to.width, to.height, out,
                      QUENDRAL_LAYOUT_GSTREAMER);
  for (int plane = 0; plane < 2; ++plane) {
    src.data[plane] = packed + (plane == 0 ? 0 : from.chroma_offset());
    src.stride[plane] = src_stride;
    dst.data[plane] = out + (plane == 0 ? 0 : to.chroma_offset());
    dst.stride[plane] = dst_stride;
  }
  const int status = quendral_convert(&src, &dst, slice, slices, 0);
  if (status != QUENDRAL_OK) {
    throw Failure(kExitFailed, std::string("the library refused the frame: ") +
                                   quendral_status_string(status));
  }
}

int run_convert(const ConvertOptions& options) {
  const FrameLayout from = make_layout(Format::kPacked10, options.size, options.src_stride,
                                       "--src-stride", options.layout);
  const FrameLayout to =
      make_layout(options.to, options.size, options.dst_stride, "--dst-stride", options.layout);
  SliceWorkers workers(options.threads);
  stream_frames(options, from, to, [&](uint8_t* in, uint8_t* out) {
    workers.run([&](int part) { convert_frame_slice(in, from, out, to, part); });
  });
  return kExitOk;
}

int run_pack(const PackOptions& options) {
  const FrameLayout from =
      make_layout(options.from, options.size, options.src_stride, "--src-stride", options.layout);
  const FrameLayout to = make_layout(Format::kPacked10, options.size, options.dst_stride,
                                     "--dst-stride", options.layout);
  stream_frames(options, from, to,
                [&](uint8_t* in, uint8_t* out) { pack_p010_frame(in, from, out, to); });
  return kExitOk;
}

int run_preview(const PreviewOptions& options) {
  InputFile input(options.input);
  const FrameLayout layout =
      make_layout(options.format, options.size, options.src_stride, "--src-stride", options.layout);
  // A file that is not whole frames of this size is refused, as convert refuses it.
  plan_frames(input, layout, std::nullopt, /*offers_frames=*/false);
  // Frame K starts K frames in. A K whose offset does not even fit in 64 bits is beyond
  // any input: skipping as far as possible then reaches its end, which counts its frames.
  const bool reachable = options.frame <= INT64_MAX / layout.frame_bytes() - 1;
  const int64_t offset = reachable ? options.frame * layout.frame_bytes() : INT64_MAX;
  const int64_t skipped = input.skip(offset);
  int64_t got = 0;
  std::vector<uint8_t> frame;
  if (skipped == offset && input.has_data()) {
    frame = frame_buffer(layout);
    got = input.read(frame.data(), layout.frame_bytes());
  }
  if (got < layout.frame_bytes()) {
    const int64_t whole = (skipped + got) / layout.frame_bytes();
    throw Failure(kExitGeometry, input.name() + " holds " + whole_frames_text(whole) +
                                     of_layout_text(layout) + ": there is no frame " +
                                     std::to_string(options.frame) + " (counted from 0)");
  }
  const uint8_t* picture = frame.data();
  FrameLayout picture_layout = layout;
  std::vector<uint8_t> p010;
  if (layout.format == Format::kPacked10) {
    picture_layout = make_layout(Format::kP010, options.size, 0, "--stride", options.layout);
    p010 = frame_buffer(picture_layout);
    convert_frame_slice(frame.data(), layout, p010.data(), picture_layout, 0);
    picture = p010.data();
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
