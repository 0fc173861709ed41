// The first calls of a process, which choose the kernel set, racing each other: in each
// library (each has its own choice), on threads released at the same moment. A process of
// its own, as no other test may call either library before these; the tsan preset runs it
// under ThreadSanitizer, which also sees a race that leaves the bytes right.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "quendral.h"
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
constexpr int kThreads = 8;

TEST(FirstCalls, OfTheDropInRaceEachOther) {
  struct Buffers {
    std::vector<uint8_t> src, dst, expected;
  };
  std::vector<Buffers> buffers(kThreads);
  std::vector<std::function<void()>> jobs;
  std::mt19937 rng(3);
  for (int i = 0; i < kThreads; ++i) {
    const Output out = i % 2 == 0 ? Output::k16 : Output::k8;
    const Call c{out, 96, 2, 120, 96 * qtest::out_bytes_per_sample(out), 0};
    Buffers& b = buffers[i];
    b.src.resize(c.frame_rows() * c.src_stride);
    qtest::fill_random(b.src, rng);
    b.dst.assign(c.frame_rows() * c.dst_stride, 0);
    b.expected = b.dst;
    qtest::model_call(c.out, b.src.data(), b.expected.data(), c.width, c.height, c.src_stride,
                      c.dst_stride, c.part);
    jobs.push_back([c, &b] { qtest::run_library(c, b.src.data(), b.dst.data()); });
  }
  qtest::run_at_once(jobs);
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(buffers[i].dst, buffers[i].expected) << i;
}

TEST(FirstCalls, OfTheCApiRaceEachOther) {
  // Each thread one pair; what they write is then compared with the same calls made once
  // the choice is settled (quendral_api_test.cc holds those to a model).
  const quendral_format kTo[kThreads] = {QUENDRAL_P010, QUENDRAL_I010, QUENDRAL_NV12,
                                         QUENDRAL_I420, QUENDRAL_P210, QUENDRAL_I210,
                                         QUENDRAL_NV16, QUENDRAL_I422};
  struct Frame {
    std::vector<uint8_t> src_bytes, dst_bytes;
    quendral_image src, dst;
    int status = 1;
  };
  std::vector<Frame> frames(kThreads);
  std::vector<std::function<void()>> jobs;
  std::mt19937 rng(4);
  for (int i = 0; i < kThreads; ++i) {
    Frame& f = frames[i];
    const quendral_format from = i < 4 ? QUENDRAL_NV12_10LE40 : QUENDRAL_NV16_10LE40;
    f.src_bytes.resize(quendral_image_fill(&f.src, from, 101, 7, nullptr, QUENDRAL_LAYOUT_TIGHT));
    f.dst_bytes.resize(quendral_image_fill(&f.dst, kTo[i], 101, 7, nullptr, QUENDRAL_LAYOUT_TIGHT));
    qtest::fill_random(f.src_bytes, rng);
    quendral_image_fill(&f.src, from, 101, 7, f.src_bytes.data(), QUENDRAL_LAYOUT_TIGHT);
    quendral_image_fill(&f.dst, kTo[i], 101, 7, f.dst_bytes.data(), QUENDRAL_LAYOUT_TIGHT);
    jobs.push_back([&f] { f.status = quendral_convert(&f.src, &f.dst, 0, 1, 0); });
  }
  qtest::run_at_once(jobs);
  for (int i = 0; i < kThreads; ++i) {
    Frame& f = frames[i];
    EXPECT_EQ(f.status, QUENDRAL_OK) << i;
    const std::vector<uint8_t> raced = f.dst_bytes;
    ASSERT_EQ(quendral_convert(&f.src, &f.dst, 0, 1, 0), QUENDRAL_OK);
    EXPECT_EQ(raced, f.dst_bytes) << i;
  }
}

}  // namespace
