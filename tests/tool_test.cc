// The pieces of the quendral program that the end-to-end scripts cannot see into: the
// frame maths, the colour conversion of the previews, the slice workers, the progress
// line's times, the outputs and failures against system calls that fail or signals that
// arrive at the worst moment, and convert and pack against a model of their own for every
// pair, size and layout.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <new>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "commands.h"
#include "errors.h"
#include "frame.h"
#include "frame_io.h"
#include "preview.h"
#include "progress.h"
#include "quendralxxx.h"
#include "signals.h"
#include "slices.h"
#include "support/packed10.h"
#include "support/stderr_capture.h"
#include "test_frame.h"

// This test's own fsync, fchmod and mkstemp take the place of the C library's for the
// program's code linked into it: they note what it asks of the system, and fail, or raise
// a signal, when a test says so.
namespace faults {
int fsync_error = 0;        // fails fsync of a regular file with this errno; 0: passes through
int fchmod_error = 0;       // the same for fchmod
int signal_in_mkstemp = 0;  // raised once the temporary exists
std::string synced;         // one letter per fsync: 'f' a file, 'd' a directory
}  // namespace faults

extern "C" int fsync(int fd) {
  struct stat st;
  const bool directory = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  faults::synced += directory ? 'd' : 'f';
  if (faults::fsync_error != 0 && !directory) {
    errno = faults::fsync_error;
    return -1;
  }
  return static_cast<int>(syscall(SYS_fsync, fd));
}

extern "C" int fchmod(int fd, mode_t mode) {
  if (faults::fchmod_error != 0) {
    errno = faults::fchmod_error;
    return -1;
  }
  return static_cast<int>(syscall(SYS_fchmod, fd, mode));
}

extern "C" int mkstemp(char* name_template) {
  const int fd = mkostemp(name_template, 0);
  if (faults::signal_in_mkstemp != 0) raise(faults::signal_in_mkstemp);
  return fd;
}

namespace {

using quendral_cli::Format;
using quendral_cli::FrameLayout;

struct LayoutCase {
  Format format;
  int width, height;
  int64_t stride;  // asked for; 0 for tight
  int64_t rows, row_bytes, frame_bytes;
};

TEST(FrameMaths, RowsRowBytesAndFrameBytes) {
  const LayoutCase cases[] = {
      {Format::kNv12_10le40, 1920, 1080, 0, 1620, 2400, 3888000},
      {Format::kP010, 1920, 1080, 0, 1620, 3840, 6220800},
      {Format::kNv12, 1920, 1080, 0, 1620, 1920, 3110400},
      {Format::kNv12_10le40, 1920, 1080, 2432, 1620, 2400, 3939840},
      {Format::kNv12_10le40, 3, 5, 0, 7, 4, 28},  // ceil(30 / 8) bytes, 7.5 rows truncated
      {Format::kNv12_10le40, 1, 1, 0, 1, 2, 2},   // one sample spills into a second byte
      {Format::kNv12_10le40, 4, 2, 0, 3, 5, 15},  // four samples in five bytes
      {Format::kP010, 5, 3, 12, 4, 10, 48},
      {Format::kNv12, 7, 2, 0, 3, 7, 21},
  };
  for (const LayoutCase& c : cases) {
    const FrameLayout layout = quendral_cli::make_layout(c.format, {c.width, c.height}, c.stride);
    EXPECT_EQ(layout.plane[0].rows + layout.plane[1].rows, c.rows) << layout.describe();
    EXPECT_EQ(layout.plane[0].row_bytes, c.row_bytes) << layout.describe();
    EXPECT_EQ(layout.frame_bytes, c.frame_bytes) << layout.describe();
  }
}

struct GstreamerCase {
  Format format;
  int width, height;
  int64_t stride, chroma_offset, frame_bytes;  // as gst_video_info_set_format gives them
};

TEST(FrameMaths, GstreamerLayoutsAsGstreamerComputesThem) {
  const GstreamerCase cases[] = {
      {Format::kNv12_10le40, 853, 481, 1070, 515740, 773610},
      {Format::kP010, 853, 481, 1708, 823256, 1234884},
      {Format::kNv12, 853, 481, 856, 412592, 618888},
      {Format::kNv12_10le40, 1366, 768, 1710, 1313280, 1969920},
      {Format::kP010, 1366, 768, 2732, 2098176, 3147264},
      {Format::kNv12_10le40, 31, 7, 40, 320, 480},
      {Format::kP010, 31, 7, 64, 512, 768},
      {Format::kNv12, 31, 7, 32, 256, 384},
      {Format::kNv12_10le40, 5, 3, 10, 40, 60},
      {Format::kNv12_10le40, 1, 1, 5, 10, 15},
      {Format::kNv12, 1, 1, 4, 8, 12},
  };
  for (const GstreamerCase& c : cases) {
    const FrameLayout layout = quendral_cli::make_layout(
        c.format, {c.width, c.height}, 0, "--stride", quendral_cli::Layout::kGstreamer);
    EXPECT_EQ(layout.stride(), c.stride) << layout.describe();
    EXPECT_EQ(layout.plane[1].offset, c.chroma_offset) << layout.describe();
    EXPECT_EQ(layout.frame_bytes, c.frame_bytes) << layout.describe();
    EXPECT_EQ(layout.plane[1].sample_rows, (c.height + 1) / 2) << layout.describe();
    EXPECT_EQ(layout.plane[1].samples, (c.width + 1) / 2 * 2) << layout.describe();
  }
  // The chroma row of an odd width is a sample longer than its luma row, and so is the
  // shortest stride.
  EXPECT_THROW(quendral_cli::make_layout(Format::kNv12, {31, 7}, 31, "--stride",
                                         quendral_cli::Layout::kGstreamer),
               quendral_cli::Failure);
  EXPECT_NO_THROW(quendral_cli::make_layout(Format::kNv12, {31, 7}, 31));
}

TEST(FrameMaths, RefusesStridesThatCannotDescribeAFrame) {
  const auto status_of = [](Format format, int width, int64_t stride) {
    try {
      quendral_cli::make_layout(format, {width, 2}, stride, "--src-stride");
    } catch (const quendral_cli::Failure& failure) {
      if (stride != 0) {
        EXPECT_NE(std::string(failure.what()).find("--src-stride"), std::string::npos);
      }
      return static_cast<int>(failure.status());
    }
    return 0;
  };
  EXPECT_EQ(status_of(Format::kNv12_10le40, 64, 79), quendral_cli::kExitGeometry);  // short by 1
  EXPECT_EQ(status_of(Format::kNv12_10le40, 64, 80), 0);
  EXPECT_EQ(status_of(Format::kP010, 64, 127), quendral_cli::kExitGeometry);
  EXPECT_EQ(status_of(Format::kNv12, 64, -64), quendral_cli::kExitGeometry);
  EXPECT_EQ(status_of(Format::kNv12, 64, int64_t{1} << 31), quendral_cli::kExitGeometry);
  // 2 x width past the library's 32-bit strides.
  EXPECT_EQ(status_of(Format::kP010, 1 << 30, 0), quendral_cli::kExitGeometry);
}

TEST(FrameMaths, ParsesSizes) {
  EXPECT_EQ(quendral_cli::parse_frame_size("1920x1080")->width, 1920);
  EXPECT_EQ(quendral_cli::parse_frame_size("1920X1080")->height, 1080);
  for (const char* bad : {"", "1920", "1920x", "x1080", "0x10", "10x0", "-4x2", "4x-2", "4x2x1",
                          "1e3x2", " 4x2", "4x2 ", "99999999999x2", "2147483648x2"}) {
    EXPECT_FALSE(quendral_cli::parse_frame_size(bad)) << bad;
  }
  EXPECT_EQ(quendral_cli::parse_frame_size("2147483647x1")->width, 2147483647);
}

// The preview of the built-in frame, through the library as the demo does it.
std::vector<uint8_t> preview_of_test_frame(Format format, int width, int height) {
  const FrameLayout packed = quendral_cli::make_layout(Format::kNv12_10le40, {width, height});
  const FrameLayout out = quendral_cli::make_layout(format, {width, height});
  const std::vector<uint16_t> samples = quendral_cli::make_test_frame(width, height);
  std::vector<uint8_t> in(packed.frame_bytes), converted(out.frame_bytes);
  for (int64_t row = 0; row < quendral_cli::frame_rows(height); ++row) {
    const std::vector<uint16_t> row_samples(samples.begin() + row * width,
                                            samples.begin() + (row + 1) * width);
    const std::vector<uint8_t> bytes = qtest::pack(row_samples);
    std::copy(bytes.begin(), bytes.end(), in.begin() + row * packed.stride());
  }
  quendral_cli::convert_frame(packed, in.data(), out, converted.data());
  return quendral_cli::frame_to_rgb(converted.data(), out);
}

TEST(Preview, ColourBarsComeOutAsTheirColours) {
  constexpr int kWidth = 448, kHeight = 96;  // bars 64 columns wide, 64 rows high
  const uint8_t expected[7][3] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                  {191, 0, 191},   {191, 0, 0},   {0, 0, 191}};
  for (const Format format : {Format::kP010, Format::kNv12}) {
    const std::vector<uint8_t> rgb = preview_of_test_frame(format, kWidth, kHeight);
    for (int bar = 0; bar < 7; ++bar) {
      const uint8_t* pixel = rgb.data() + (static_cast<size_t>(30) * kWidth + bar * 64 + 31) * 3;
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(pixel[c], expected[bar][c], 2)
            << quendral_cli::format_name(format) << " bar " << bar << " channel " << c;
      }
    }
  }
}

TEST(Preview, RampRunsFromBlackToWhiteWithinTheLimitedRange) {
  constexpr int kWidth = 1024, kHeight = 6;  // the ramp gives column x the code x
  const std::vector<uint8_t> rgb = preview_of_test_frame(Format::kP010, kWidth, kHeight);
  const uint8_t* row = rgb.data() + static_cast<size_t>(5) * kWidth * 3;
  auto grey = [&](int x) { return row[3 * x]; };
  EXPECT_EQ(grey(0), 0);
  EXPECT_EQ(grey(64), 0);      // limited-range black
  EXPECT_EQ(grey(502), 128);   // 64 + 876 / 2: mid grey
  EXPECT_EQ(grey(940), 255);   // limited-range white
  EXPECT_EQ(grey(1023), 255);  // codes above white clip
  for (int x = 64; x < 940; ++x) EXPECT_LE(grey(x), grey(x + 1)) << x;
  for (int x = 0; x < kWidth; ++x) {
    EXPECT_EQ(row[3 * x], row[3 * x + 1]) << x;  // neutral chroma: grey
    EXPECT_EQ(row[3 * x], row[3 * x + 2]) << x;
  }
}

TEST(Preview, ChromaIsInterpolatedBetweenPairs) {
  // One chroma row with Cr raised on pair 0 and neutral on pair 1: column 1 lies
  // midway between the pairs, column 2 on pair 1.
  const FrameLayout nv12 = quendral_cli::make_layout(Format::kNv12, {4, 2});
  std::vector<uint8_t> frame = {128, 128, 128, 128,                       // luma: mid grey
                                128, 128, 128, 128, 128, 160, 128, 128};  // Cb Cr pairs
  const std::vector<uint8_t> rgb = quendral_cli::frame_to_rgb(frame.data(), nv12);
  const int red0 = rgb[0], red1 = rgb[3], red2 = rgb[6];
  EXPECT_GT(red0, red1);
  EXPECT_GT(red1, red2);
  EXPECT_NEAR(red1, (red0 + red2) / 2.0, 1);
  EXPECT_EQ(rgb[6], rgb[7]);  // pair 1 is neutral
}

// GStreamer's layout of an odd width: the last column has a Cb Cr pair of its own, and the
// chroma plane starts after the padding row of an odd height.
TEST(Preview, AnOddWidthInGstreamersLayoutHasItsOwnLastChromaPair) {
  const FrameLayout nv12 = quendral_cli::make_layout(Format::kNv12, {3, 1}, 0, "--stride",
                                                     quendral_cli::Layout::kGstreamer);
  ASSERT_EQ(nv12.stride(), 4);
  std::vector<uint8_t> frame = {128, 128, 128, 0,     // luma: mid grey
                                0,   0,   0,   0,     // padding row
                                128, 128, 128, 200};  // pair 0 neutral, pair 1 Cr raised
  const std::vector<uint8_t> rgb = quendral_cli::frame_to_rgb(frame.data(), nv12);
  EXPECT_EQ(rgb[0], rgb[1]);       // column 0 grey
  EXPECT_GT(rgb[6], rgb[7] + 50);  // column 2 red
}

TEST(SliceWorkers, RunEverySliceOnceAndReturnOnlyWhenAllAreDone) {
  for (const int slices : {1, 2, 4}) {
    quendral_cli::SliceWorkers workers(slices);
    std::multiset<std::pair<int, int>> expected;
    for (int slice = 0; slice < slices; ++slice) expected.insert({slice, slices});
    for (int frame = 0; frame < 500; ++frame) {
      std::mutex mutex;
      std::multiset<std::pair<int, int>> seen;
      workers.run([&](int slice, int count) {
        std::lock_guard<std::mutex> lock(mutex);
        seen.insert({slice, count});
      });
      std::lock_guard<std::mutex> lock(mutex);
      ASSERT_EQ(seen, expected) << slices << " slices, frame " << frame;
    }
  }
}

// A directory of its own for each test, removed with what is in it; the faults go back to
// none.
class ScratchDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/quendral-tool-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    directory_ = name;
  }
  void TearDown() override {
    for (const std::string& entry : entries()) unlink((directory_ + "/" + entry).c_str());
    rmdir(directory_.c_str());
    faults::fsync_error = faults::fchmod_error = faults::signal_in_mkstemp = 0;
    faults::synced.clear();
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    if (DIR* dir = opendir(directory_.c_str())) {
      while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      closedir(dir);
    }
    return names;
  }
  std::string path(const char* name) const { return directory_ + "/" + name; }
  std::string directory_;
};

const uint8_t kBytes[] = {1, 2, 3, 4, 5};

using OutputFileTest = ScratchDirectory;

TEST_F(OutputFileTest, SyncsTheFileAndThenItsDirectoryOnceRenamed) {
  quendral_cli::OutputFile output(path("out.p010"), nullptr);
  output.write(kBytes, sizeof(kBytes));
  output.commit();
  EXPECT_EQ(faults::synced, "fd");
  EXPECT_EQ(entries(), std::vector<std::string>{"out.p010"});
}

// Standard output that is a regular file: its late errors count too.
TEST_F(OutputFileTest, SyncsARegularFileOnStandardOutputAndReportsItsLateError) {
  for (const int error : {0, EIO}) {
    const int file = open(path("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(file, STDOUT_FILENO);
    close(file);
    faults::synced.clear();
    faults::fsync_error = error;
    std::string message = "none";
    try {
      quendral_cli::OutputFile output("-", nullptr);
      output.write(kBytes, sizeof(kBytes));
      output.commit();
    } catch (const quendral_cli::Failure& failure) {
      message = failure.what();
      EXPECT_EQ(failure.status(), quendral_cli::kExitOutput);
    }
    dup2(saved, STDOUT_FILENO);
    close(saved);
    EXPECT_EQ(faults::synced, "f") << error;
    EXPECT_EQ(message, error ? "cannot write standard output: Input/output error" : "none");
  }
}

TEST_F(OutputFileTest, ARefusedModeIsAFailureThatLeavesNothing) {
  faults::fchmod_error = EPERM;
  try {
    quendral_cli::OutputFile output(path("out.p010"), nullptr);
    ADD_FAILURE() << "no failure";
  } catch (const quendral_cli::Failure& failure) {
    EXPECT_EQ(failure.status(), quendral_cli::kExitOutput);
    EXPECT_NE(std::string(failure.what()).find("Operation not permitted"), std::string::npos);
  }
  EXPECT_EQ(entries(), std::vector<std::string>{});
}

// The signal arrives just after the temporary was created: it must still be removed. The
// child is forked ("fast" death tests), so it writes into this test's directory.
TEST_F(OutputFileTest, AStopSignalWhileTheTemporaryIsCreatedLeavesNothing) {
  GTEST_FLAG_SET(death_test_style, "fast");
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EXIT(
        {
          quendral_cli::install_signal_handlers();
          faults::signal_in_mkstemp = signal_number;
          quendral_cli::OutputFile output(path("out.p010"), nullptr);
          exit(0);
        },
        ::testing::KilledBySignal(signal_number), "")
        << strsignal(signal_number);
    EXPECT_EQ(entries(), std::vector<std::string>{}) << strsignal(signal_number);
  }
}

using MappedInputTest = ScratchDirectory;

// A file's frames are read in place; one that shrinks under its mapping ends the run with
// the input's status and a message, and takes the temporary output with it.
TEST_F(MappedInputTest, GivesTheFileInPlaceAndStopsCleanlyWhenItShrinks) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  FILE* file = fopen(path("in.raw").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
  {
    quendral_cli::InputFile input(path("in.raw"));
    const uint8_t* second = input.map(5, 5);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(second, second + 5),
              std::vector<uint8_t>(bytes.begin() + 5, bytes.end()));
    EXPECT_EQ(input.map(6, 5), nullptr);  // past the end
  }
  EXPECT_EXIT(
      {
        quendral_cli::InputFile input(path("in.raw"));
        const volatile uint8_t* frame = input.map(0, 10);
        quendral_cli::stop_on_input_bus_error(input.name());
        quendral_cli::OutputFile output(path("out.raw"), nullptr);
        if (truncate(path("in.raw").c_str(), 0) != 0) exit(9);
        exit(frame[0]);
      },
      ::testing::ExitedWithCode(quendral_cli::kExitInput),
      "^quendral: .*in\\.raw changed while it was read: it is shorter than it was\n$");
  EXPECT_EQ(entries(), std::vector<std::string>{"in.raw"});
}

using RunReportingFailuresTest = ScratchDirectory;

// Whatever a command throws becomes its message and status, and the unwinding takes the
// unfinished output with it.
TEST_F(RunReportingFailuresTest, ReportsWhateverACommandThrowsAndRemovesItsTemporary) {
  struct Case {
    std::function<void()> raise;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {[] { throw quendral_cli::Failure(quendral_cli::kExitGeometry, "no frame 9"); }, 3,
       "quendral: no frame 9\n"},
      {[] { throw std::bad_alloc(); }, 1, "quendral: out of memory\n"},
      {[] { throw std::system_error(EAGAIN, std::generic_category(), "thread"); }, 1,
       "quendral: the system refused: thread: Resource temporarily unavailable\n"},
      {[] { throw std::length_error("vector"); }, 1, "quendral: unexpected error: vector\n"},
  };
  for (const Case& c : cases) {
    qtest::StderrCapture stderr_capture;
    const int status = quendral_cli::run_reporting_failures([&] {
      quendral_cli::OutputFile output(path("out.p010"), nullptr);
      output.write(kBytes, sizeof(kBytes));
      c.raise();
      return 0;
    });
    EXPECT_EQ(stderr_capture.text(), c.message);
    EXPECT_EQ(status, c.status) << c.message;
    EXPECT_EQ(entries(), std::vector<std::string>{}) << c.message;
  }
}

// --- convert and pack against a model of their own: every pair the library converts, both
// ways, odd and even sizes, each layout on each side, strides given and not, one slice and
// four.

enum class Kind { kPacked, k16Msb, k16Lsb, k8 };
struct ModelFormat {
  Format format;
  Kind kind;
  bool planar, chroma_422;
};
constexpr ModelFormat kModelFormats[] = {
    {Format::kNv12_10le40, Kind::kPacked, false, false},
    {Format::kNv16_10le40, Kind::kPacked, false, true},
    {Format::kP010, Kind::k16Msb, false, false},
    {Format::kP210, Kind::k16Msb, false, true},
    {Format::kI010, Kind::k16Lsb, true, false},
    {Format::kI210, Kind::k16Lsb, true, true},
    {Format::kNv12, Kind::k8, false, false},
    {Format::kNv16, Kind::k8, false, true},
    {Format::kI420, Kind::k8, true, false},
    {Format::kI422, Kind::k8, true, true},
};

const ModelFormat& model_format(Format format) {
  for (const ModelFormat& f : kModelFormats) {
    if (f.format == format) return f;
  }
  abort();
}

int64_t model_row_bytes(Kind kind, int64_t samples) {
  if (kind == Kind::kPacked) return (samples * 10 + 7) / 8;
  return kind == Kind::k8 ? samples : 2 * samples;
}

struct ModelPlane {
  int64_t offset, stride, rows, samples;  // rows and samples: those that hold samples
};
struct ModelFrame {
  std::vector<ModelPlane> planes;
  int64_t bytes = 0;
};

// Where a frame's rows are, from the layouts as the help describes them. `stride`: every
// plane's, 0 for the layout's own.
ModelFrame model_frame(const ModelFormat& f, quendral_cli::Layout layout, int w, int h,
                       int64_t stride) {
  using quendral_cli::Layout;
  ModelFrame m;
  if (layout == Layout::kLibrary && (w % 2 || h % 2)) {
    const int64_t s = stride ? stride : model_row_bytes(f.kind, w);
    m.planes = {{0, s, h, w}, {h * s, s, h / 2, w}};
    m.bytes = (h + h / 2) * s;
    return m;
  }
  const int64_t pairs = (w + 1) / 2, chroma_rows = f.chroma_422 ? h : (h + 1) / 2;
  std::vector<std::pair<int64_t, int64_t>> shapes = {{h, w}};  // rows, samples
  for (int p = 0; p < (f.planar ? 2 : 1); ++p) {
    shapes.push_back({chroma_rows, f.planar ? pairs : 2 * pairs});
  }
  for (size_t p = 0; p < shapes.size(); ++p) {
    const auto [rows, samples] = shapes[p];
    int64_t s = model_row_bytes(f.kind, samples), reserved = rows;
    if (layout == Layout::kGstreamer) {
      s = f.kind == Kind::kPacked ? (samples + 3) / 4 * 5 : (s + 3) / 4 * 4;
      // 4:2:0 luma padded to even rows, and every plane of I210.
      const bool i210 = f.kind == Kind::k16Lsb && f.planar && f.chroma_422;
      if (i210 || (p == 0 && !f.chroma_422)) reserved = (rows + 1) / 2 * 2;
    }
    if (stride) s = stride;
    m.planes.push_back({m.bytes, s, rows, samples});
    m.bytes += reserved * s;
  }
  return m;
}

// Sample k of a row of `kind` as ten bits: what the packing reads from a 16-bit or 8-bit row.
unsigned model_read(Kind kind, const uint8_t* row, int64_t k) {
  switch (kind) {
    case Kind::kPacked:
      return qtest::read_sample(row, k);
    case Kind::k16Msb:
      return (row[2 * k] | row[2 * k + 1] << 8) >> 6;
    case Kind::k16Lsb:
      return (row[2 * k] | row[2 * k + 1] << 8) & 0x3FF;
    default:
      return row[k] << 2u;
  }
}

void model_write(Kind kind, uint8_t* row, int64_t k, unsigned v) {
  if (kind == Kind::kPacked) {
    qtest::write_sample(row, k, static_cast<uint16_t>(v));
  } else if (kind == Kind::k8) {
    row[k] = static_cast<uint8_t>(v >> 2);
  } else {
    const unsigned word = kind == Kind::k16Msb ? v << 6 : v;
    row[2 * k] = static_cast<uint8_t>(word);
    row[2 * k + 1] = static_cast<uint8_t>(word >> 8);
  }
}

// The frame `in` of `from` converted sample by sample into `to`; gaps and the bits after a
// packed row's last sample stay zero.
std::vector<uint8_t> model_convert(const uint8_t* in, const ModelFormat& from,
                                   const ModelFrame& src, const ModelFormat& to,
                                   const ModelFrame& dst) {
  std::vector<uint8_t> out(dst.bytes, 0);
  for (size_t p = 0; p < src.planes.size(); ++p) {
    const ModelPlane& plane = src.planes[p];
    for (int64_t r = 0; r < plane.rows; ++r) {
      for (int64_t k = 0; k < plane.samples; ++k) {
        const unsigned v = model_read(from.kind, in + plane.offset + r * plane.stride, k);
        // Chroma sample c of an interleaved row is U of pair c / 2, or its V: a planar
        // U or V row's sample k is interleaved sample 2k or 2k + 1.
        const int64_t c = p == 0 || !from.planar ? k : 2 * k + (p == 2);
        const size_t out_plane = p == 0 ? 0 : to.planar ? 1 + c % 2 : 1;
        const int64_t out_k = p == 0 ? k : to.planar ? c / 2 : c;
        const ModelPlane& o = dst.planes[out_plane];
        model_write(to.kind, out.data() + o.offset + r * o.stride, out_k, v);
      }
    }
  }
  return out;
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* file = fopen(path.c_str(), "rb")) {
    int c;
    while ((c = fgetc(file)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    fclose(file);
  }
  return bytes;
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
}

int64_t widest_row(const ModelFormat& f, const ModelFrame& m) {
  int64_t widest = 0;
  for (const ModelPlane& p : m.planes) widest = std::max(widest, model_row_bytes(f.kind, p.samples));
  return widest;
}

using ModelTest = ScratchDirectory;

// Every pair of `pairs` run by `run` (run_convert or run_pack, given options that name both
// formats) on two random frames of each size, in each layout on each side, strides given
// and not, against the model; the library layout of an odd size against another layout is
// refused. `threads`: sets --threads for a case, where the command has it.
template <typename Options, typename Run, typename Threads>
void check_against_model(const std::string& scratch,
                         const std::vector<std::pair<Format, std::vector<Format>>>& pairs,
                         Run run, Threads threads) {
  using quendral_cli::Layout;
  const quendral_cli::FrameSize sizes[] = {{8, 4}, {7, 5}, {13, 3}, {1, 1}, {6, 7}, {2, 1}};
  const auto layouts_of = [](Format format) {
    std::vector<Layout> layouts = {Layout::kTight, Layout::kGstreamer};
    if (quendral_cli::has_library_layout(format)) layouts.push_back(Layout::kLibrary);
    return layouts;
  };
  std::mt19937 rng(21);
  for (const auto& [from, outputs] : pairs) {
    for (const Format to : outputs) {
      for (const quendral_cli::FrameSize size : sizes) {
        for (const Layout src_layout : layouts_of(from)) {
          for (const Layout dst_layout : layouts_of(to)) {
            for (const bool strides : {false, true}) {
              const ModelFormat& f = model_format(from);
              const ModelFormat& t = model_format(to);
              const bool odd = size.width % 2 || size.height % 2;
              Options options;
              options.input = scratch + "/in.raw";
              options.output = scratch + "/out.raw";
              options.size = size;
              options.from = from;
              options.from_given = true;
              options.to = to;
              options.src_layout = src_layout;
              options.dst_layout = dst_layout;
              options.quiet = true;
              threads(options, size);
              const std::string name =
                  std::string(quendral_cli::format_name(from)) + " " +
                  quendral_cli::layout_name(src_layout) + " to " + quendral_cli::format_name(to) +
                  " " + quendral_cli::layout_name(dst_layout) + ", " +
                  std::to_string(size.width) + "x" + std::to_string(size.height) +
                  (strides ? ", strides given" : "");
              if (odd && (src_layout == Layout::kLibrary) != (dst_layout == Layout::kLibrary)) {
                // The library layout of an odd size holds less chroma than the others.
                qtest::StderrCapture quiet;
                EXPECT_EQ(quendral_cli::run_reporting_failures([&] { return run(options); }),
                          quendral_cli::kExitUsage)
                    << name;
                continue;
              }
              ModelFrame src = model_frame(f, src_layout, size.width, size.height, 0);
              ModelFrame dst = model_frame(t, dst_layout, size.width, size.height, 0);
              if (strides) {
                options.src_stride = widest_row(f, src) + 3;
                options.dst_stride = widest_row(t, dst) + 5;
                src = model_frame(f, src_layout, size.width, size.height, options.src_stride);
                dst = model_frame(t, dst_layout, size.width, size.height, options.dst_stride);
              }
              std::vector<uint8_t> in(2 * src.bytes);
              for (uint8_t& byte : in) byte = static_cast<uint8_t>(rng());
              write_file(options.input, in);
              std::vector<uint8_t> expected = model_convert(in.data(), f, src, t, dst);
              const std::vector<uint8_t> second =
                  model_convert(in.data() + src.bytes, f, src, t, dst);
              expected.insert(expected.end(), second.begin(), second.end());
              qtest::StderrCapture notes;  // frames that fit another layout too are noted
              EXPECT_EQ(quendral_cli::run_reporting_failures([&] { return run(options); }), 0)
                  << name;
              EXPECT_EQ(read_file(options.output), expected) << name;
            }
          }
        }
      }
    }
  }
}

TEST_F(ModelTest, ConvertOfEveryPairAndLayoutMatchesTheModel) {
  check_against_model<quendral_cli::ConvertOptions>(
      directory_,
      {{Format::kNv12_10le40, {Format::kP010, Format::kI010, Format::kNv12, Format::kI420}},
       {Format::kNv16_10le40, {Format::kP210, Format::kI210, Format::kNv16, Format::kI422}}},
      quendral_cli::run_convert,
      [](quendral_cli::ConvertOptions& options, quendral_cli::FrameSize size) {
        options.threads = size.height == 7 ? 4 : 1;
      });
}

// The odd sizes' spare bits of 16-bit words (P010's low six, I010's top six) and the
// bytes of 8-bit rows come from random input too: packing drops or scales them.
TEST_F(ModelTest, PackOfEveryFormatAndLayoutMatchesTheModel) {
  check_against_model<quendral_cli::PackOptions>(
      directory_,
      {{Format::kP010, {Format::kNv12_10le40}},
       {Format::kI010, {Format::kNv12_10le40}},
       {Format::kNv12, {Format::kNv12_10le40}},
       {Format::kI420, {Format::kNv12_10le40}},
       {Format::kP210, {Format::kNv16_10le40}},
       {Format::kI210, {Format::kNv16_10le40}},
       {Format::kNv16, {Format::kNv16_10le40}},
       {Format::kI422, {Format::kNv16_10le40}}},
      quendral_cli::run_pack, [](quendral_cli::PackOptions&, quendral_cli::FrameSize) {});
}

TEST(Progress, TimesLeftStayReadableForAnyNumberOfSeconds) {
  const std::pair<double, const char*> cases[] = {
      {0, "0:00"},
      {59.9, "0:59"},
      {61, "1:01"},
      {3599, "59:59"},
      {3600, "1:00:00"},
      {359999, "99:59:59"},
      {360000, "over 99 hours"},
      {4e22, "over 99 hours"},
      {INFINITY, "over 99 hours"},
      {NAN, "over 99 hours"},
      {-3, "0:00"},
  };
  for (const auto& [seconds, text] : cases) {
    EXPECT_EQ(quendral_cli::duration_text(seconds), text) << seconds;
  }
}

}  // namespace
