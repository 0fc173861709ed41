#include "frame_io.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "errors.h"
#include "signals.h"

namespace quendral_cli {
namespace {

FileId id_of(const struct stat& st) { return {st.st_dev, st.st_ino}; }

std::string directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_name_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a chain of symbolic links at `path` ends in, whether it exists or not: writing a
// link writes the file it points to, as a shell's > does, and leaves the link a link.
std::string link_target(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(static_cast<size_t>(st.st_size) + 1, '\0');
    const ssize_t length = readlink(path.c_str(), &target[0], target.size());
    if (length < 0 || static_cast<size_t>(length) >= target.size()) return path;
    target.resize(static_cast<size_t>(length));
    path = target[0] == '/' ? target : directory_of(path) + "/" + target;
  }
  return path;  // a loop of links: opening it says so
}

// fsync, where the file system can: some (pipes' and a few special ones) cannot sync.
bool synced(int fd) { return fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP; }

}  // namespace

InputFile::InputFile(const std::string& path) {
  if (path == "-") {
    if (standard_input_was_closed()) {
      throw Failure(kExitInput, "standard input is closed: give an INPUT file, or redirect it");
    }
    fd_ = STDIN_FILENO;
    name_ = "standard input";
  } else {
    name_ = path;
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
      throw Failure(kExitInput, "cannot open input " + path + ": " + system_error_text(errno));
    }
    owned_ = true;
  }
  // The destructor does not run for a constructor that throws: close first.
  const auto refuse = [this](const std::string& message) {
    if (owned_) close(fd_);
    return Failure(kExitInput, message);
  };
  struct stat st;
  if (fstat(fd_, &st) != 0) {
    const std::string message = "cannot read " + name_ + ": " + system_error_text(errno);
    throw refuse(message);
  }
  if (S_ISDIR(st.st_mode)) throw refuse("input " + name_ + " is a directory");
  id_ = id_of(st);
  if (S_ISREG(st.st_mode)) {
    const off_t position = lseek(fd_, 0, SEEK_CUR);
    start_ = position > 0 ? position : 0;
    size_ = st.st_size - start_;
  }
}

InputFile::~InputFile() {
  if (mapped_) munmap(mapped_, mapped_bytes_);
  if (owned_) close(fd_);
}

const uint8_t* InputFile::map(int64_t offset, int64_t bytes) {
  if (!size_ || peeked_ || offset < 0 || bytes <= 0 || offset > *size_ - bytes) return nullptr;
  if (mapped_) munmap(mapped_, mapped_bytes_);
  mapped_ = nullptr;
  // mmap takes offsets on page boundaries.
  const int64_t page = sysconf(_SC_PAGESIZE);
  const int64_t at = start_ + offset;
  const int64_t lead = at % page;
  if (static_cast<uint64_t>(bytes + lead) > SIZE_MAX) return nullptr;
  void* mapped = mmap(nullptr, static_cast<size_t>(bytes + lead), PROT_READ, MAP_SHARED, fd_,
                      static_cast<off_t>(at - lead));
  if (mapped == MAP_FAILED) return nullptr;
  mapped_ = mapped;
  mapped_bytes_ = static_cast<size_t>(bytes + lead);
  return static_cast<const uint8_t*>(mapped) + lead;
}

bool InputFile::has_data() {
  if (!peeked_) {
    uint8_t byte;
    if (read(&byte, 1) == 0) return false;
    peeked_ = byte;
  }
  return true;
}

int64_t InputFile::read(uint8_t* buffer, int64_t bytes) {
  int64_t done = 0;
  if (peeked_ && bytes > 0) {
    buffer[done++] = *peeked_;
    peeked_.reset();
  }
  while (done < bytes) {
    const ssize_t got = ::read(fd_, buffer + done, static_cast<size_t>(bytes - done));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw Failure(kExitInput, "cannot read " + name_ + ": " + system_error_text(errno));
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

int64_t InputFile::skip(int64_t bytes) {
  if (size_) {
    const off_t position = lseek(fd_, 0, SEEK_CUR);
    const off_t end = lseek(fd_, 0, SEEK_END);
    const int64_t there = end - position < bytes ? end - position : bytes;
    if (position < 0 || end < 0 || lseek(fd_, position + there, SEEK_SET) < 0) {
      throw Failure(kExitInput, "cannot seek in " + name_ + ": " + system_error_text(errno));
    }
    return there;
  }
  uint8_t scratch[1 << 16];
  int64_t done = 0;
  while (done < bytes) {
    const int64_t chunk = bytes - done < int64_t{sizeof(scratch)} ? bytes - done : sizeof(scratch);
    const int64_t got = read(scratch, chunk);
    done += got;
    if (got < chunk) break;
  }
  return done;
}

std::string whole_frames_text(int64_t whole) {
  return std::to_string(whole) + (whole == 1 ? " whole frame" : " whole frames");
}

std::string of_layout_text(const FrameLayout& layout) {
  return " of " + layout.describe() + " (" + std::to_string(layout.frame_bytes) + " bytes each)";
}

Failure frame_count_failure(const std::string& name, int64_t whole, int64_t left,
                            const FrameLayout& layout, std::optional<int64_t> requested,
                            bool offers_frames) {
  const std::string frames = whole_frames_text(whole);
  const std::string of_layout = of_layout_text(layout);
  const std::string leftover =
      std::to_string(left) + (left == 1 ? " byte" : " bytes") + " left over";
  if (requested && whole < *requested) {
    return Failure(kExitGeometry, name + " holds " + frames + of_layout +
                                      (left ? " and " + leftover : "") + ", fewer than --frames " +
                                      std::to_string(*requested) + " asks for");
  }
  if (whole == 0 && left == 0) return Failure(kExitGeometry, name + " is empty");
  std::string message =
      name + " is not a whole number of frames" + of_layout + ": " + frames + " and " + leftover;
  // Whole frames of another layout, at its default strides, explain the length better
  // than a cut: taking whole frames of this layout would convert sheared pictures.
  const int64_t bytes = whole * layout.frame_bytes + left;
  for (const Layout other : {Layout::kGstreamer, Layout::kTight, Layout::kLibrary}) {
    if (other == layout.layout || (other == Layout::kLibrary && !has_library_layout(layout.format))) {
      continue;
    }
    std::optional<FrameLayout> alternative;
    try {
      alternative = make_layout(layout.format, {layout.width, layout.height}, 0, "", other);
    } catch (const Failure&) {
      continue;  // its default stride is too long for the library: no such frames
    }
    if (bytes % alternative->frame_bytes == 0) {
      return Failure(kExitGeometry, message + "; it holds " +
                                        whole_frames_text(bytes / alternative->frame_bytes) +
                                        of_layout_text(*alternative) + ": pass --src-layout " +
                                        layout_name(other));
    }
  }
  message += "; check --size and the strides";
  if (whole > 0 && offers_frames) {
    message += ", or, if it was cut short, pass --frames " + std::to_string(whole) +
               " to take its whole frames";
  }
  return Failure(kExitGeometry, message);
}

namespace {

// A file of whole frames in the library's or the tight layout that is whole frames of
// GStreamer's too (its dump of one 64x1 frame, three rows, is three library frames of one
// row) is taken as asked; a note on stderr says how else it reads. Where the two layouts
// are the same size there is nothing to say.
void note_gstreamer_reading(const std::string& name, int64_t bytes, const FrameLayout& layout) {
  if (layout.layout == Layout::kGstreamer) return;
  std::optional<FrameLayout> gstreamer;
  try {
    gstreamer = make_layout(layout.format, {layout.width, layout.height}, 0, "",
                            Layout::kGstreamer);
  } catch (const Failure&) {
    return;  // its default stride is too long for the library
  }
  if (gstreamer->frame_bytes == layout.frame_bytes || bytes % gstreamer->frame_bytes != 0) {
    return;
  }
  fprintf(stderr,
          "quendral: note: %s is taken as %s%s; it is also %s%s: if it is a GStreamer dump, "
          "pass --src-layout gst\n",
          name.c_str(), whole_frames_text(bytes / layout.frame_bytes).c_str(),
          of_layout_text(layout).c_str(),
          whole_frames_text(bytes / gstreamer->frame_bytes).c_str(),
          of_layout_text(*gstreamer).c_str());
}

}  // namespace

std::optional<int64_t> plan_frames(const InputFile& input, const FrameLayout& layout,
                                   std::optional<int64_t> requested, bool offers_frames) {
  if (!input.size()) return requested;
  const int64_t whole = *input.size() / layout.frame_bytes;
  const int64_t left = *input.size() % layout.frame_bytes;
  if (whole > 0 && left == 0) note_gstreamer_reading(input.name(), *input.size(), layout);
  if (requested) {
    if (whole < *requested) {
      throw frame_count_failure(input.name(), whole, left, layout, requested, offers_frames);
    }
    return requested;
  }
  if (left != 0 || whole == 0) {
    throw frame_count_failure(input.name(), whole, left, layout, requested, offers_frames);
  }
  return whole;
}

OutputFile::OutputFile(const std::string& path, const FileId* input) {
  struct stat st;
  if (path == "-") {
    name_ = "standard output";
    if (standard_output_was_closed()) {
      throw Failure(kExitOutput, "standard output is closed: give an OUTPUT file, or redirect it");
    }
    fd_ = STDOUT_FILENO;
    if (fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
      if (input && id_of(st) == *input) {
        throw Failure(kExitUsage, "standard output is the input file; refusing to overwrite it");
      }
      sync_ = true;
    }
    return;
  }
  name_ = path;
  path_ = link_target(path);
  mode_t mode;
  if (stat(path_.c_str(), &st) == 0) {
    if (input && id_of(st) == *input) {
      throw Failure(kExitUsage, "output " + path + " is the input file; refusing to overwrite it");
    }
    if (S_ISDIR(st.st_mode)) throw Failure(kExitOutput, "output " + path + " is a directory");
    if (!S_ISREG(st.st_mode)) {
      // A device or a pipe: there is nothing to rename, it takes the bytes as they come.
      fd_ = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd_ < 0) throw failure("open output");
      owned_ = true;
      return;
    }
    mode = st.st_mode & 07777;
  } else if (errno == ENOENT) {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  } else {
    throw failure("write output");
  }
  std::string temporary = directory_of(path_) + "/." + base_name_of(path_) + ".quendral-XXXXXX";
  {
    // A signal between creating the temporary and remembering it would leave it behind.
    const StopSignalsBlocked blocked;
    fd_ = mkstemp(&temporary[0]);
    if (fd_ < 0) throw failure("create output");
    owned_ = true;
    temporary_ = temporary;
    remember_temporary(temporary_);
  }
  sync_ = true;
  if (fchmod(fd_, mode) != 0) {
    const Failure refusal = failure("create output");
    discard();  // the destructor does not run for a constructor that throws
    throw refusal;
  }
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
  if (owned_) close(fd_);
  owned_ = false;
  if (!temporary_.empty()) {
    const StopSignalsBlocked blocked;
    unlink(temporary_.c_str());
    forget_temporary();
    temporary_.clear();
  }
}

Failure OutputFile::failure(const char* verb) const {
  return Failure(kExitOutput,
                 std::string("cannot ") + verb + " " + name_ + ": " + system_error_text(errno));
}

void OutputFile::write(const uint8_t* data, int64_t bytes) {
  while (bytes > 0) {
    const ssize_t put = ::write(fd_, data, static_cast<size_t>(bytes));
    if (put < 0) {
      if (errno == EINTR) continue;
      throw failure("write");
    }
    data += put;
    bytes -= put;
  }
}

void OutputFile::commit() {
  // A file system that runs out of space may say so only when the data reaches the disk,
  // or when the file is closed.
  if (sync_ && !synced(fd_)) throw failure("write");
  if (owned_ || fd_ == STDOUT_FILENO) {
    owned_ = false;
    if (close(fd_) != 0) throw failure("write");
  }
  if (temporary_.empty()) return;
  {
    const StopSignalsBlocked blocked;
    if (rename(temporary_.c_str(), path_.c_str()) != 0) throw failure("complete");
    forget_temporary();
    temporary_.clear();
  }
  // The new name lasts through a crash only once its directory is on the disk too. A
  // directory that cannot be opened for reading cannot be synced, and is left as it is.
  const int directory = open(directory_of(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return;
  const bool done = synced(directory);
  const int err = errno;
  close(directory);
  errno = err;
  if (!done) throw failure("complete");
}

}  // namespace quendral_cli
