#include "preview.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "errors.h"

namespace quendral_cli {
namespace {

// Samples of any 16-bit or 8-bit format on the 10-bit scale: P010 and P210 keep the ten
// high bits of their words, I010 and I210 the ten low ones, 8-bit bytes stand for their
// value x 4.
struct SampleReader {
  const uint8_t* frame;
  FrameLayout layout;
  int at(int plane, int64_t row, int64_t column) const {
    const Plane& p = layout.plane[plane];
    const uint8_t* bytes = frame + p.offset + row * p.stride;
    if (sample_bytes(layout.format) == 1) return bytes[column] << 2;
    const unsigned word = word_at(bytes, column);
    return static_cast<int>(is_planar(layout.format) ? word & 0x3FF : word >> 6);
  }
  // Cb (component 0) or Cr of chroma pair `pair` in chroma row `row`.
  int chroma(int64_t row, int64_t pair, int component) const {
    if (is_planar(layout.format)) return at(1 + component, row, pair);
    return at(1, row, 2 * pair + component);
  }
};

uint8_t to_byte(double value) {
  return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

}  // namespace

std::vector<uint8_t> frame_to_rgb(const uint8_t* frame, const FrameLayout& layout) {
  const SampleReader samples{frame, layout};
  const int width = layout.width, height = layout.height;
  const int64_t chroma_rows = layout.plane[1].sample_rows;
  // Cb Cr pairs in a chroma row: the library's layout of an odd width has a last Cb alone.
  const int64_t pairs =
      is_planar(layout.format) ? layout.plane[1].samples : layout.plane[1].samples / 2;
  const bool full_height = is_422(layout.format);
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);

  // Chroma of pair `pair` in chroma row `row`, neutral where the frame has none.
  auto chroma = [&](int64_t row, int64_t pair, int component) -> double {
    if (chroma_rows == 0 || pairs == 0) return 512.0;
    row = std::clamp<int64_t>(row, 0, chroma_rows - 1);
    pair = std::clamp<int64_t>(pair, 0, pairs - 1);
    return samples.chroma(row, pair, component);
  };

  for (int y = 0; y < height; ++y) {
    // 4:2:0 chroma row j sits between luma rows 2j and 2j + 1: luma row y lies at
    // j = y/2 - 1/4. 4:2:2 chroma row y is on luma row y.
    const double cy = full_height ? y : y / 2.0 - 0.25;
    const int64_t j0 = static_cast<int64_t>(std::floor(cy));
    const double fy = cy - j0;
    uint8_t* out = rgb.data() + static_cast<size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x) {
      // Chroma pair i sits on luma column 2i.
      const int64_t i0 = x / 2;
      const double fx = (x & 1) ? 0.5 : 0.0;
      double c[2];
      for (int component = 0; component < 2; ++component) {
        const double top =
            chroma(j0, i0, component) * (1 - fx) + chroma(j0, i0 + 1, component) * fx;
        const double bottom =
            chroma(j0 + 1, i0, component) * (1 - fx) + chroma(j0 + 1, i0 + 1, component) * fx;
        c[component] = top * (1 - fy) + bottom * fy;
      }
      // Limited range: luma 64..940, chroma 512 +- 448 on the 10-bit scale.
      const double luma = (samples.at(0, y, x) - 64) / 876.0;
      const double cb = (c[0] - 512) / 896.0;
      const double cr = (c[1] - 512) / 896.0;
      out[3 * x + 0] = to_byte(luma + 1.5748 * cr);
      out[3 * x + 1] = to_byte(luma - 0.1873 * cb - 0.4681 * cr);
      out[3 * x + 2] = to_byte(luma + 1.8556 * cb);
    }
  }
  return rgb;
}

std::vector<uint8_t> encode_png(const std::vector<uint8_t>& rgb, int width, int height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // The first call measures, the second writes.
  if (png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
    std::vector<uint8_t> png(size);
    if (png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr)) {
      png.resize(size);
      return png;
    }
  }
  const std::string reason = image.message;
  png_image_free(&image);
  throw Failure(kExitFailed, "cannot encode the PNG: " + reason);
}

}  // namespace quendral_cli
