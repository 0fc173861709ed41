// Frames as pictures: BT.709 limited-range YUV to 8-bit RGB with the chroma upsampled, and
// the RGB encoded as PNG.
#ifndef QUENDRAL_TOOL_PREVIEW_H
#define QUENDRAL_TOOL_PREVIEW_H

#include <stdint.h>

#include <vector>

#include "frame.h"

namespace quendral_cli {

// One frame of `layout`, any format but the packed ones, as width x height RGB triples,
// row after row. Chroma sits beside the even luma columns and, for 4:2:0, midway between
// luma rows (as video codecs site it), and is interpolated bilinearly to every pixel.
std::vector<uint8_t> frame_to_rgb(const uint8_t* frame, const FrameLayout& layout);

// A complete PNG file of 8-bit RGB pixels.
std::vector<uint8_t> encode_png(const std::vector<uint8_t>& rgb, int width, int height);

}  // namespace quendral_cli

#endif
