/*
 * Describes one frame as bytes: where each plane starts, how far apart its rows are and how many
 * bytes the whole takes. A constant table answers the questions about formats, and the name
 * parsers return nothing for text they do not know. make_layout is the centre: it gets the planes
 * from the library or from the drop-in's rule, measures their rows, then applies a stride from the
 * command line. The resulting FrameLayout can be described, turned into a quendral_image over a
 * caller's buffer, or given a zeroed buffer. Impossible geometry is thrown as a Failure.
 */
#include "frame.h"

#include <ctype.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "errors.h"

namespace quendral_cli {

namespace {

struct FormatEntry {
  Format format;
  const char* name;
  int sample_bytes;  // 0: packed
  bool planar, chroma_422;
};

// The entries stand in the order of the Format numbers, which must be consecutive, because entry()
// indexes by the distance from the first format. The names must be lower case, since format_named
// lowers only the text it is given.
constexpr FormatEntry kFormatTable[] = {
    {Format::kNv12_10le40, "nv12-10le40", 0, false, false},
    {Format::kNv16_10le40, "nv16-10le40", 0, false, true},
    {Format::kP010, "p010", 2, false, false},
    {Format::kP210, "p210", 2, false, true},
    {Format::kI010, "i010", 2, true, false},
    {Format::kI210, "i210", 2, true, true},
    {Format::kNv12, "nv12", 1, false, false},
    {Format::kNv16, "nv16", 1, false, true},
    {Format::kI420, "i420", 1, true, false},
    {Format::kI422, "i422", 1, true, true},
};

const FormatEntry& entry(Format format) {
  return kFormatTable[static_cast<int>(format) - static_cast<int>(Format::kNv12_10le40)];
}

std::string lower_case(std::string text) {
  // tolower is undefined for negative values other than EOF, so a char above 127 has to pass
  // through unsigned char.
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

const char* format_name(Format format) { return entry(format).name; }

std::optional<Format> format_named(const std::string& name) {
  for (const FormatEntry& e : kFormatTable) {
    if (lower_case(name) == e.name) return e.format;
  }
  return std::nullopt;
}

bool is_packed(Format format) { return entry(format).sample_bytes == 0; }
bool is_planar(Format format) { return entry(format).planar; }
bool is_422(Format format) { return entry(format).chroma_422; }
int sample_bytes(Format format) { return entry(format).sample_bytes; }

std::optional<std::string> suffix_against(const std::string& path, Format format) {
  const size_t dot = path.rfind('.');
  // A slash after the last dot means that the dot belongs to a directory: "clips.p010/frame" has
  // no suffix.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return std::nullopt;
  const std::string suffix = lower_case(path.substr(dot));
  std::string name = suffix.substr(1);
  if (name == "packed10") {
    if (is_packed(format)) return std::nullopt;
    return suffix;
  }
  // The table spells these names with a hyphen at index 4, where the file suffix has an
  // underscore.
  if (name == "nv12_10le40" || name == "nv16_10le40") name[4] = '-';
  const std::optional<Format> named = format_named(name);
  // An unknown suffix such as .yuv contradicts nothing, and neither does the format's own.
  if (!named || *named == format) return std::nullopt;
  return suffix;
}

const char* layout_name(Layout layout) {
  switch (layout) {
    case Layout::kTight:
      return "tight";
    case Layout::kGstreamer:
      return "gst";
    case Layout::kLibrary:
      break;
  }
  return "library";
}

std::optional<Layout> layout_named(const std::string& name) {
  for (const Layout layout : {Layout::kTight, Layout::kGstreamer, Layout::kLibrary}) {
    if (lower_case(name) == layout_name(layout)) return layout;
  }
  return std::nullopt;
}

bool has_library_layout(Format format) {
  return format == Format::kNv12_10le40 || format == Format::kP010 || format == Format::kNv12;
}

Layout default_layout(Format format) {
  return has_library_layout(format) ? Layout::kLibrary : Layout::kTight;
}

namespace {

// A positive decimal int with nothing around it.
bool parse_positive_int(const std::string& text, int* value) {
  // INT_MAX has ten digits, so the length limit keeps strtoll from overflowing; the range is
  // checked after parsing. Extra leading zeros count towards the limit.
  if (text.empty() || text.size() > 10) return false;
  // strtoll would accept leading blanks and a sign, so everything but digits is refused first.
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  const long long parsed = strtoll(text.c_str(), nullptr, 10);
  if (parsed <= 0 || parsed > INT_MAX) return false;
  *value = static_cast<int>(parsed);
  return true;
}

}  // namespace

std::optional<FrameSize> parse_frame_size(const std::string& text) {
  // Splits at the first x only: in "64x48x2" the height text is "48x2", which the digit check
  // refuses. With nothing after the x, the height text is empty and refused too.
  const size_t x = text.find_first_of("xX");
  FrameSize size;
  if (x == std::string::npos || !parse_positive_int(text.substr(0, x), &size.width) ||
      !parse_positive_int(text.substr(x + 1), &size.height)) {
    return std::nullopt;
  }
  return size;
}

int64_t frame_rows(int height) { return static_cast<int64_t>(height) + height / 2; }

int64_t row_bytes(Format format, int64_t samples) {
  const int bytes = sample_bytes(format);
  // Packed samples take 10 bits each, rounded up to a whole byte: 853 samples are 8530 bits, so
  // 1067 bytes.
  return bytes == 0 ? (samples * 10 + 7) / 8 : samples * bytes;
}

quendral_image FrameLayout::image(uint8_t* base) const {
  // Zeroed first, so the entries of planes the format does not have stay null. The image only
  // points into the caller's buffer, which must outlive it.
  quendral_image image{};
  image.format = static_cast<quendral_format>(format);
  image.width = width;
  image.height = height;
  for (int p = 0; p < planes; ++p) {
    image.data[p] = base + plane[p].offset;
    image.stride[p] = static_cast<ptrdiff_t>(plane[p].stride);
  }
  return image;
}

std::string FrameLayout::describe() const {
  std::string where;
  if (layout == Layout::kGstreamer) {
    where = " as GStreamer lays it out";
  } else if (layout != default_layout(format)) {
    where = std::string(" in the ") + layout_name(layout) + " layout";
  }
  return std::to_string(width) + "x" + std::to_string(height) + " " + format_name(format) + where +
         ", " + std::to_string(stride()) + "-byte rows";
}

namespace {

// The planes as quendral_image_fill lays them out, each plane's rows its span over its
// stride.
void fill_planes(FrameLayout* layout) {
  // Only the address is used; one byte is enough because nothing is read or written through the
  // planes here.
  static uint8_t base[1];  // the offsets are the planes' distances from it
  quendral_image image;
  const ptrdiff_t size =
      quendral_image_fill(&image, static_cast<quendral_format>(layout->format), layout->width,
                          layout->height, base,
                          layout->layout == Layout::kGstreamer ? QUENDRAL_LAYOUT_GSTREAMER
                                                               : QUENDRAL_LAYOUT_TIGHT);
  // A negative result is a status, not a size, and is passed on as the reason.
  if (size < 0) {
    throw Failure(kExitGeometry, "a frame of " + std::to_string(layout->width) + "x" +
                                     std::to_string(layout->height) + " " +
                                     format_name(layout->format) + " is too large: " +
                                     quendral_status_string(static_cast<int>(size)));
  }
  layout->planes = is_planar(layout->format) ? 3 : 2;
  // Chroma rounds up here, unlike in library_planes: a 7x5 4:2:0 frame has 3 chroma rows and 4
  // sample pairs per row, so 8 interleaved samples or 4 in each planar chroma row.
  const int64_t chroma_rows = is_422(layout->format) ? layout->height : (layout->height + 1) / 2;
  const int64_t pairs = (int64_t{layout->width} + 1) / 2;
  for (int p = 0; p < layout->planes; ++p) {
    Plane& plane = layout->plane[p];
    // Subtracted as integers, since pointer subtraction is defined only within one array and these
    // addresses lie beyond base.
    plane.offset = reinterpret_cast<uintptr_t>(image.data[p]) - reinterpret_cast<uintptr_t>(base);
    plane.stride = image.stride[p];
    const int64_t end = p + 1 < layout->planes
                            ? reinterpret_cast<uintptr_t>(image.data[p + 1]) -
                                  reinterpret_cast<uintptr_t>(base)
                            : size;
    // A plane reaches to the start of the next one, or to the frame's end, so padding rows are
    // counted here but not in sample_rows.
    plane.rows = (end - plane.offset) / plane.stride;
    plane.sample_rows = p == 0 ? layout->height : chroma_rows;
    plane.samples = p == 0 ? layout->width : is_planar(layout->format) ? pairs : 2 * pairs;
  }
  layout->frame_bytes = size;
}

// The drop-in's frame: H luma rows and H / 2 chroma rows, all of W samples.
void library_planes(FrameLayout* layout) {
  layout->planes = 2;
  // For 7x5 p010 the stride is 14 bytes: luma takes 5 rows, chroma starts at byte 70 with 2 rows
  // of 7 samples, and the frame is 98 bytes. The trailing 0 in each plane is row_bytes, which
  // make_layout fills in.
  const int64_t stride = row_bytes(layout->format, layout->width);
  layout->plane[0] = {0, stride, layout->height, layout->width, layout->height, 0};
  layout->plane[1] = {layout->height * stride, stride, layout->height / 2, layout->width,
                      layout->height / 2, 0};
  layout->frame_bytes = (layout->plane[0].rows + layout->plane[1].rows) * stride;
}

}  // namespace

FrameLayout make_layout(Format format, FrameSize size, int64_t stride, const char* stride_option,
                        Layout layout_kind, const char* layout_option) {
  if (layout_kind == Layout::kLibrary && !has_library_layout(format)) {
    throw Failure(kExitUsage, std::string(layout_option) + " library is a layout of nv12-10le40, "
                              "p010 and nv12 only, not of " + format_name(format) +
                              ": give tight or gst");
  }
  FrameLayout layout{format, layout_kind, size.width, size.height, 0, {}, 0};
  // The odd sizes of the library's layout are the drop-in's own; even ones are tight.
  if (layout_kind == Layout::kLibrary && (size.width % 2 == 1 || size.height % 2 == 1)) {
    library_planes(&layout);
  } else {
    fill_planes(&layout);
  }
  // The longest row need not be luma: tight 7x5 p010 has 14-byte luma rows but 16-byte chroma
  // rows, and one given stride must fit both.
  int64_t longest = 0, widest = 0;
  for (int p = 0; p < layout.planes; ++p) {
    Plane& plane = layout.plane[p];
    plane.row_bytes = row_bytes(format, plane.samples);
    if (plane.row_bytes > longest) {
      longest = plane.row_bytes;
      widest = plane.samples;
    }
  }
  const std::string a_row = std::string("a ") + format_name(format) + " row of " +
                            std::to_string(widest) + " samples (" + std::to_string(longest) +
                            " bytes)";
  const std::string given = std::string(stride_option) + " " + std::to_string(stride);
  if (stride != 0 && stride < longest) {  // rows are at least one byte: a negative stride is short
    throw Failure(kExitGeometry, given + " is shorter than " + a_row);
  }
  // Replaces the strides and offsets but keeps each plane's row count, padding included. Tight 7x5
  // p010 with stride 32 puts chroma at 5 * 32 = 160 and ends after 3 more rows, at 256.
  if (stride != 0) {
    int64_t offset = 0;
    for (int p = 0; p < layout.planes; ++p) {
      layout.plane[p].offset = offset;
      layout.plane[p].stride = stride;
      // Dividing avoids the overflow that multiplying could cause. With each of at most three
      // planes held to a quarter of INT64_MAX, their sum fits as well. The stride is positive
      // here, as the check above refused negative ones.
      if (layout.plane[p].rows > INT64_MAX / 4 / stride) {
        throw Failure(kExitGeometry, given + " makes a frame larger than any file");
      }
      offset += layout.plane[p].rows * stride;
    }
    layout.frame_bytes = offset;
  }
  // The drop-in takes 32-bit strides.
  if (layout_kind == Layout::kLibrary && layout.stride() > INT_MAX) {
    // Blames the option only if a stride was given; otherwise the width alone made the row too
    // long.
    throw Failure(kExitGeometry, (stride != 0 ? given : a_row) +
                                     " is longer than the library layout's 32-bit strides allow");
  }
  return layout;
}

std::vector<uint8_t> frame_buffer(const FrameLayout& layout) {
  const int64_t bytes = layout.frame_bytes;
  const std::string needs =
      "a frame of " + layout.describe() + " needs " + std::to_string(bytes) + " bytes";
  // More than the machine has would not fail here but when the pages are first touched,
  // by the kernel stopping the program: refuse it with a message instead.
  const double memory = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
  // sysconf returns -1 for a value it cannot tell, which can make the product negative; the memory
  // comparison is then skipped. The SIZE_MAX test matters where size_t is narrower than 64 bits,
  // as the cast below would cut the size.
  if (static_cast<uint64_t>(bytes) > SIZE_MAX / 2 || (memory > 0 && bytes > memory)) {
    throw Failure(kExitFailed, needs + ", more than the " +
                                   std::to_string(std::llround(memory / 1e6)) +
                                   " MB of memory of this machine; check --size");
  }
  try {
    // The vector's value initialisation zeroes the bytes, so padding that no row writes stays
    // zero.
    return std::vector<uint8_t>(static_cast<size_t>(bytes));
  } catch (const std::bad_alloc&) {
    throw Failure(kExitFailed, "out of memory: " + needs);
  }
}

}  // namespace quendral_cli
