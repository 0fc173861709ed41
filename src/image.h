// What each format of quendral.h is: its planes, their rows and row lengths, and the two
// layouts that quendral_image_fill() lays out. Every size of an image is computed here.
#ifndef QUENDRAL_IMAGE_H
#define QUENDRAL_IMAGE_H

#include <stddef.h>
#include <stdint.h>

#include "quendral.h"

namespace quendral {

// How a format stores one sample.
enum class Depth : uint8_t {
  kPacked10,  // ten bits, four samples in five bytes, least significant bit first
  k16Msb,     // a little-endian word holding sample << 6
  k16Lsb,     // a little-endian word holding the sample
  k8,         // a byte holding sample >> 2
};

struct FormatInfo {
  Depth depth;
  bool planar;       // U and V in planes of their own, else interleaved in one
  bool chroma_422;   // chroma rows as many as luma rows, else half as many (rounded up)
};

// The format's description, or null for a value that names none.
const FormatInfo* format_info(int format);

// Bytes of a row of `samples` samples: ceil(10 n / 8), 2 n or n.
int64_t row_bytes(Depth depth, int64_t samples);

// Plane `plane`'s rows and the samples of each (a semi-planar chroma row counts U and V).
struct PlaneShape {
  int64_t rows, samples;
};
int plane_count(const FormatInfo& format);  // 2 or 3
PlaneShape plane_shape(const FormatInfo& format, int width, int height, int plane);

// quendral_image_fill() for a format, layout and size already known to be valid; returns
// the bytes, or QUENDRAL_ERROR_SIZE when they exceed what ptrdiff_t holds.
ptrdiff_t fill_layout(quendral_image* image, quendral_format format, const FormatInfo& info,
                      int width, int height, uint8_t* buffer, quendral_layout layout);

}  // namespace quendral

#endif
