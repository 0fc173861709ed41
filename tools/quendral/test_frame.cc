#include "test_frame.h"

#include <cmath>

#include "frame.h"

namespace quendral_cli {

YCbCr10 bt709_limited(double r, double g, double b) {
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double cb = (b - y) / 1.8556;
  const double cr = (r - y) / 1.5748;
  return {static_cast<uint16_t>(std::lround(64 + 876 * y)),
          static_cast<uint16_t>(std::lround(512 + 896 * cb)),
          static_cast<uint16_t>(std::lround(512 + 896 * cr))};
}

YCbCr10 bar_colour(int bar) {
  // G', R' and B' of bar k are bits 2, 1 and 0 of 7 - k: white, yellow, cyan, green, ...
  const int grb = 7 - bar;
  return bt709_limited(0.75 * (grb >> 1 & 1), 0.75 * (grb >> 2 & 1), 0.75 * (grb & 1));
}

std::vector<uint16_t> make_test_frame(int width, int height) {
  std::vector<uint16_t> samples(static_cast<size_t>(frame_rows(height)) * width, 512);
  const int bars_end = height * 2 / 3 / 2 * 2;  // even, so no chroma row straddles the edge
  // Bars start on even columns, so each Cb Cr pair belongs to one bar.
  auto bar_at = [width](int x) { return (x & ~1) * kBarCount / width; };
  for (int y = 0; y < height; ++y) {
    uint16_t* row = samples.data() + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      row[x] = y < bars_end ? bar_colour(bar_at(x)).y
                            : static_cast<uint16_t>((x * 1023 + (width - 1) / 2) / (width - 1));
    }
  }
  for (int j = 0; j < height / 2 && 2 * j < bars_end; ++j) {
    uint16_t* row = samples.data() + static_cast<size_t>(height + j) * width;
    for (int x = 0; x + 1 < width; x += 2) {
      const YCbCr10 colour = bar_colour(bar_at(x));
      row[x] = colour.cb;
      row[x + 1] = colour.cr;
    }
  }
  return samples;
}

}  // namespace quendral_cli
