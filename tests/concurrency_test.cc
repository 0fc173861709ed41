// Calls from several threads at once, through the shared library: the slices of one frame
// converted at the same time, in place included, over frames whose rows end in partial
// groups, run backwards or are not divided evenly by the slices. The results are checked
// here; the tsan preset runs the suite under ThreadSanitizer, which also reports two
// calls touching one byte even when the bytes come out right.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "quendralxxx.h"
#include "support/at_once.h"
#include "support/frame.h"
#include "support/kernel_set.h"
#include "support/packed10.h"

namespace {

const testing::Environment* const kSkipUnusableSet =
    testing::AddGlobalTestEnvironment(new qtest::SkipUnlessRequestedSetRuns);

using qtest::Call;
using qtest::Output;

using qtest::run_at_once;

struct SlicedFrame {
  Call call;
  bool in_place;  // 8-bit only, with equal strides: every slice may run at once
};

void PrintTo(const SlicedFrame& f, std::ostream* os) {
  *os << f.call << (f.in_place ? " in place" : "");
}

class SlicesAtOnce : public testing::TestWithParam<SlicedFrame> {};

TEST_P(SlicesAtOnce, GiveWhatTheSlicesGiveOneAfterAnotherAndTheWholeFrame) {
  const SlicedFrame& f = GetParam();
  const Call& c = f.call;
  for (const std::vector<int>& parts : {std::vector<int>{1, 2}, std::vector<int>{3, 4, 5, 6}}) {
    for (int repeat = 0; repeat < 4; ++repeat) {
      std::mt19937 rng(repeat);
      qtest::Plane src = qtest::make_plane(c.frame_rows(), c.src_stride, c.src_row_bytes(), rng);
      qtest::Plane dst = qtest::make_plane(c.frame_rows(), c.dst_stride, c.dst_row_bytes(), rng);
      qtest::Plane& out = f.in_place ? src : dst;
      // The slices one after another, in the model, on copies.
      qtest::Plane model_src = src, model_dst = dst;
      qtest::Plane& model_out = f.in_place ? model_src : model_dst;
      // The whole frame in one call of the library, on separate buffers: for a frame
      // converted in place, a destination that starts as a copy of the source.
      qtest::Plane whole_src = src, whole_dst = f.in_place ? src : dst;
      qtest::run_library(c, whole_src.row0(), whole_dst.row0());
      for (const int part : parts) {
        qtest::model_call(c.out, model_src.row0(), model_out.row0(), c.width, c.height,
                          c.src_stride, c.dst_stride, part);
      }
      std::vector<std::function<void()>> jobs;
      for (const int part : parts) {
        jobs.push_back(
            [&, part] { qtest::run_library(c.with_part(part), src.row0(), out.row0()); });
      }
      run_at_once(jobs);
      ASSERT_EQ(out.bytes, model_out.bytes)
          << c << (f.in_place ? " in place" : "") << ", " << parts.size() << " slices at once";
      ASSERT_EQ(out.bytes, whole_dst.bytes)
          << c << (f.in_place ? " in place" : "") << ", " << parts.size()
          << " slices at once against the whole frame in one call";
    }
  }
}

std::vector<SlicedFrame> sliced_frames() {
  return {
      {{Output::k16, 640, 16, 808, 1296, 0}, false},  // R = 24, whole groups, gaps
      {{Output::k16, 640, 48, 808, 1296, 0}, false},  // R = 72
      {{Output::k8, 640, 48, 808, 656, 0}, false},    // R = 72
      {{Output::k16, 70, 8, 90, 150, 0}, false},      // partial last group, R = 12
      {{Output::k16, 70, 5, -90, -150, 0}, false},    // backwards, R = 7
      {{Output::k16, 33, 6, 42, -66, 0}, false},      // mixed signs, R = 9
      {{Output::k8, 640, 16, 800, 640, 0}, false},    // tight rows
      {{Output::k8, 100, 7, -130, 101, 0}, false},    // R = 10
      {{Output::k8, 640, 16, 800, 800, 0}, true},     // in place, equal strides
      {{Output::k8, 640, 40, 800, 800, 0}, true},     // R = 60
      {{Output::k8, 640, 40, 816, 816, 0}, true},     // gaps
      {{Output::k8, 70, 5, 88, 88, 0}, true},         // in place, partial group, R = 7
  };
}

INSTANTIATE_TEST_SUITE_P(Frames, SlicesAtOnce, testing::ValuesIn(sliced_frames()));

}  // namespace
