// Packing 10-bit samples into the library's source layout: each row one bit stream, least
// significant bit first, four samples in five bytes. The library only unpacks; `quendral
// pack` and the demo's test frame need the other direction.
#ifndef QUENDRAL_TOOL_PACK10_H
#define QUENDRAL_TOOL_PACK10_H

#include <stdint.h>

#include "frame.h"

namespace quendral_cli {

// Packs `width` samples (0 to 1023) into ceil(10 x width / 8) bytes; the unused high bits
// of a last partial byte are 0.
void pack_samples_row(const uint16_t* samples, int width, uint8_t* packed);

// Packs the ten high bits of each little-endian P010 word of a row.
void pack_p010_row(const uint8_t* p010, int width, uint8_t* packed);

// A whole frame, row by row, from a P010 layout into an nv12-10le40 layout of the same size
// whose rows hold as many samples (any layout but the library's at an odd size, or both
// that; strides and offsets may differ).
void pack_p010_frame(const uint8_t* p010, const FrameLayout& from, uint8_t* packed,
                     const FrameLayout& to);

}  // namespace quendral_cli

#endif
