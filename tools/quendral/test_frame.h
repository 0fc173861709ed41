// The demo's built-in test frame: seven 75% colour bars over the top two thirds and, below
// them, a luma ramp through every 10-bit code from 0 to 1023 on neutral chroma.
#ifndef QUENDRAL_TOOL_TEST_FRAME_H
#define QUENDRAL_TOOL_TEST_FRAME_H

#include <stdint.h>

#include <vector>

namespace quendral_cli {

struct YCbCr10 {
  uint16_t y, cb, cr;
};

// 10-bit BT.709 limited-range YCbCr of R'G'B' in [0, 1].
YCbCr10 bt709_limited(double r, double g, double b);

// The colours of the bars, left to right: white (75% grey), yellow, cyan, green,
// magenta, red, blue, all at 75% amplitude.
constexpr int kBarCount = 7;
YCbCr10 bar_colour(int bar);

// The frame's 10-bit samples, frame_rows(height) rows of `width`: the luma plane, then
// the chroma rows of interleaved Cb Cr. `width` and `height` even.
std::vector<uint16_t> make_test_frame(int width, int height);

}  // namespace quendral_cli

#endif
