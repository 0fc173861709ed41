// QUENDRAL_LAYOUT_GSTREAMER against GStreamer itself: for every format GStreamer names,
// quendral_image_fill's strides, plane offsets and size are those that
// gst_video_info_set_format computes, at every width to 70, heights odd and even, and
// frames of video sizes, odd ones too.
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "quendral.h"

namespace {

struct Named {
  quendral_format format;
  const char* gstreamer;  // GStreamer's name of the format
};

// NV16_10LE40 is compared where the GStreamer at hand names it (1.28 and later); P210 has
// no GStreamer name and keeps the header's rules, which quendral_api_test.cc checks.
const Named kFormats[] = {
    {QUENDRAL_NV12_10LE40, "NV12_10LE40"},
    {QUENDRAL_NV16_10LE40, "NV16_10LE40"},
    {QUENDRAL_P010, "P010_10LE"},
    {QUENDRAL_I010, "I420_10LE"},
    {QUENDRAL_I210, "I422_10LE"},
    {QUENDRAL_NV12, "NV12"},
    {QUENDRAL_NV16, "NV16"},
    {QUENDRAL_I420, "I420"},
    {QUENDRAL_I422, "Y42B"},
};

std::vector<std::pair<int, int>> sizes() {
  std::vector<std::pair<int, int>> out;
  for (int width = 1; width <= 70; ++width) {
    for (int height = 1; height <= 6; ++height) out.push_back({width, height});
  }
  for (const auto& size : std::vector<std::pair<int, int>>{{176, 144},
                                                           {720, 576},
                                                           {1280, 720},
                                                           {1920, 1080},
                                                           {1920, 1081},
                                                           {3840, 2160},
                                                           {4096, 2160},
                                                           {1919, 1079},
                                                           {4095, 2161},
                                                           {3, 4097}}) {
    out.push_back(size);
  }
  std::mt19937 rng(12);
  for (int i = 0; i < 100; ++i) {
    out.push_back({1 + static_cast<int>(rng() % 5000), 1 + static_cast<int>(rng() % 3000)});
  }
  return out;
}

TEST(GStreamerLayout, IsWhatGstVideoInfoSetFormatComputes) {
  const std::vector<std::pair<int, int>> frames = sizes();
  for (const Named& named : kFormats) {
    const GstVideoFormat format = gst_video_format_from_string(named.gstreamer);
    if (format == GST_VIDEO_FORMAT_UNKNOWN) {
      guint major, minor, micro, nano;
      gst_version(&major, &minor, &micro, &nano);
      printf("GStreamer %u.%u.%u does not name %s: not compared\n", major, minor, micro,
             named.gstreamer);
      continue;
    }
    for (const auto& frame : frames) {
      const int width = frame.first, height = frame.second;
      SCOPED_TRACE(testing::Message() << named.gstreamer << " " << width << "x" << height);
      GstVideoInfo info;
      gst_video_info_init(&info);
      ASSERT_TRUE(gst_video_info_set_format(&info, format, width, height));
      quendral_image image;
      const ptrdiff_t size = quendral_image_fill(&image, named.format, width, height, nullptr,
                                                 QUENDRAL_LAYOUT_GSTREAMER);
      ASSERT_EQ(size, static_cast<ptrdiff_t>(GST_VIDEO_INFO_SIZE(&info)));
      // The offsets through a buffer of that size, which nothing touches.
      std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]);
      ASSERT_EQ(quendral_image_fill(&image, named.format, width, height, buffer.get(),
                                    QUENDRAL_LAYOUT_GSTREAMER),
                size);
      const int planes = static_cast<int>(GST_VIDEO_INFO_N_PLANES(&info));
      for (int p = 0; p < 3; ++p) {
        if (p < planes) {
          EXPECT_EQ(image.stride[p], GST_VIDEO_INFO_PLANE_STRIDE(&info, p)) << "plane " << p;
          EXPECT_EQ(image.data[p] - buffer.get(),
                    static_cast<ptrdiff_t>(GST_VIDEO_INFO_PLANE_OFFSET(&info, p)))
              << "plane " << p;
        } else {
          EXPECT_EQ(image.data[p], nullptr) << "plane " << p;
          EXPECT_EQ(image.stride[p], 0) << "plane " << p;
        }
      }
      if (HasFailure()) return;
    }
  }
}

}  // namespace
