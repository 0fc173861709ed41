// The library's packing beside GStreamer's, for gst_pack_test.sh: frames in GStreamer's
// layout written to files, and packed frames compared row by row.
//   pack_frame write FORMAT WIDTH HEIGHT SOURCE PACKED
//     a random FORMAT (P010, I010, NV12 or I420) frame to SOURCE, and the library's
//     NV12_10LE40 of it to PACKED (the bytes outside the rows zero)
//   pack_frame compare same|replicated WIDTH HEIGHT PACKED OTHER
//     every row's ceil(10 n / 8) bytes of two NV12_10LE40 frames equal, or every sample of
//     OTHER the library's with its top two bits repeated below it (s | s >> 8)
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "quendral.h"
#include "support/packed10.h"

namespace {

bool write_file(const char* path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path, "wb");
  if (f == nullptr) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

bool read_file(const char* path, std::vector<uint8_t>* bytes) {
  FILE* f = fopen(path, "rb");
  if (f == nullptr) return false;
  uint8_t chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
  fclose(f);
  return true;
}

// An image of `format` in GStreamer's layout over `bytes`, sized to fit.
quendral_image laid_out(quendral_format format, int width, int height,
                        std::vector<uint8_t>* bytes) {
  quendral_image image;
  bytes->resize(static_cast<size_t>(
      quendral_image_fill(&image, format, width, height, nullptr, QUENDRAL_LAYOUT_GSTREAMER)));
  quendral_image_fill(&image, format, width, height, bytes->data(), QUENDRAL_LAYOUT_GSTREAMER);
  return image;
}

int write_frames(const char* name, int width, int height, const char* source_path,
                 const char* packed_path) {
  const struct {
    const char* name;
    quendral_format format;
  } formats[] = {{"P010", QUENDRAL_P010},
                 {"I010", QUENDRAL_I010},
                 {"NV12", QUENDRAL_NV12},
                 {"I420", QUENDRAL_I420}};
  for (const auto& f : formats) {
    if (strcmp(name, f.name) != 0) continue;
    std::vector<uint8_t> source, packed;
    const quendral_image src = laid_out(f.format, width, height, &source);
    const quendral_image dst = laid_out(QUENDRAL_NV12_10LE40, width, height, &packed);
    std::mt19937 rng(static_cast<uint32_t>(width * 1000 + height));
    qtest::fill_random(source, rng);  // 16-bit words with every bit set somewhere
    const int status = quendral_convert(&src, &dst, 0, 1, 0);
    if (status != QUENDRAL_OK) {
      fprintf(stderr, "pack_frame: %s\n", quendral_status_string(status));
      return 1;
    }
    return write_file(source_path, source) && write_file(packed_path, packed) ? 0 : 1;
  }
  fprintf(stderr, "pack_frame: unknown format %s\n", name);
  return 2;
}

int compare_frames(const char* rule, int width, int height, const char* packed_path,
                   const char* other_path) {
  const bool replicated = strcmp(rule, "replicated") == 0;
  std::vector<uint8_t> packed, other, layout;
  const quendral_image image = laid_out(QUENDRAL_NV12_10LE40, width, height, &layout);
  if (!read_file(packed_path, &packed) || !read_file(other_path, &other) ||
      packed.size() != layout.size() || other.size() != layout.size()) {
    fprintf(stderr, "pack_frame: %s and %s are not both %zu bytes\n", packed_path, other_path,
            layout.size());
    return 1;
  }
  for (int plane = 0; plane < 2; ++plane) {
    const int rows = plane == 0 ? height : (height + 1) / 2;
    const int64_t samples = plane == 0 ? width : 2 * ((width + 1) / 2);
    const ptrdiff_t offset = image.data[plane] - layout.data();
    for (int r = 0; r < rows; ++r) {
      const uint8_t* ours = packed.data() + offset + r * image.stride[plane];
      const uint8_t* theirs = other.data() + offset + r * image.stride[plane];
      for (int64_t k = 0; k < samples; ++k) {
        const unsigned s = qtest::read_sample(ours, k);
        const unsigned expected = replicated ? (s | s >> 8) : s;
        if (qtest::read_sample(theirs, k) != expected) {
          fprintf(stderr, "plane %d row %d sample %lld: %u, expected %u (ours %u)\n", plane, r,
                  static_cast<long long>(k), qtest::read_sample(theirs, k), expected, s);
          return 1;
        }
      }
      const int64_t last = qtest::packed_bytes(samples) - 1;
      const int spare = static_cast<int>(10 * samples % 8);
      if (spare != 0 && (theirs[last] >> spare) != (ours[last] >> spare)) {
        fprintf(stderr, "plane %d row %d: spare bits %#x, ours %#x\n", plane, r,
                theirs[last] >> spare, ours[last] >> spare);
        return 1;
      }
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && strcmp(argv[1], "write") == 0) {
    return write_frames(argv[2], atoi(argv[3]), atoi(argv[4]), argv[5], argv[6]);
  }
  if (argc == 7 && strcmp(argv[1], "compare") == 0) {
    return compare_frames(argv[2], atoi(argv[3]), atoi(argv[4]), argv[5], argv[6]);
  }
  fprintf(stderr, "usage: pack_frame write FORMAT W H SOURCE PACKED | "
                  "compare same|replicated W H PACKED OTHER\n");
  return 2;
}
