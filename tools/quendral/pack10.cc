#include "pack10.h"

namespace quendral_cli {
namespace {

// Samples 4i to 4i+3 (a, b, c, d) become bytes 5i to 5i+4:
//   aaaaaaaa bbbbbbaa ccccbbbb ddcccccc dddddddd  (each byte written high bit first)
void pack_quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint8_t* packed) {
  packed[0] = static_cast<uint8_t>(a);
  packed[1] = static_cast<uint8_t>(a >> 8 | b << 2);
  packed[2] = static_cast<uint8_t>(b >> 6 | c << 4);
  packed[3] = static_cast<uint8_t>(c >> 4 | d << 6);
  packed[4] = static_cast<uint8_t>(d >> 2);
}

template <typename SampleAt>
void pack_row(SampleAt sample_at, int width, uint8_t* packed) {
  int k = 0;
  for (; k + 4 <= width; k += 4, packed += 5) {
    pack_quad(sample_at(k), sample_at(k + 1), sample_at(k + 2), sample_at(k + 3), packed);
  }
  if (k == width) return;
  // One to three samples left: pack them as a full quad with zeros after them and keep
  // only the bytes the row has.
  uint32_t rest[4] = {0, 0, 0, 0};
  for (int i = 0; k + i < width; ++i) rest[i] = sample_at(k + i);
  uint8_t quad[5];
  pack_quad(rest[0], rest[1], rest[2], rest[3], quad);
  const int64_t bytes = row_bytes(Format::kNv12_10le40, width - k);
  for (int64_t i = 0; i < bytes; ++i) packed[i] = quad[i];
}

}  // namespace

void pack_samples_row(const uint16_t* samples, int width, uint8_t* packed) {
  pack_row([samples](int k) { return static_cast<uint32_t>(samples[k] & 0x3FF); }, width, packed);
}

void pack_p010_row(const uint8_t* p010, int width, uint8_t* packed) {
  pack_row([p010](int k) { return static_cast<uint32_t>(word_at(p010, k) >> 6); }, width, packed);
}

void pack_p010_frame(const uint8_t* p010, const FrameLayout& from, uint8_t* packed,
                     const FrameLayout& to) {
  for_each_row(from, [&](int plane, int64_t row, int64_t samples, int64_t offset) {
    pack_p010_row(p010 + offset, static_cast<int>(samples),
                  packed + to.plane[plane].offset + row * to.plane[plane].stride);
  });
}

}  // namespace quendral_cli
