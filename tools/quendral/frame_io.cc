#include "frame_io.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "errors.h"

namespace quendral_cli {
namespace {

FileId id_of(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// The temporary output being written, for the signal handler to remove.
char g_temporary[PATH_MAX + 1];
volatile sig_atomic_t g_has_temporary = 0;

void remember_temporary(const std::string& path) {
  g_has_temporary = 0;
  snprintf(g_temporary, sizeof(g_temporary), "%s", path.c_str());
  g_has_temporary = 1;
}

void forget_temporary() { g_has_temporary = 0; }

extern "C" void remove_temporary_and_die(int signal_number) {
  if (g_has_temporary) unlink(g_temporary);
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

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

}  // namespace

void install_signal_handlers() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, remove_temporary_and_die);
}

InputFile::InputFile(const std::string& path) {
  if (path == "-") {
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
    size_ = st.st_size - (position > 0 ? position : 0);
  }
}

InputFile::~InputFile() {
  if (owned_) close(fd_);
}

int64_t InputFile::read(uint8_t* buffer, int64_t bytes) {
  int64_t done = 0;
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
  return " of " + layout.describe() + " (" + std::to_string(layout.frame_bytes()) + " bytes each)";
}

Failure frame_count_failure(const std::string& name, int64_t whole, int64_t left,
                            const FrameLayout& layout, std::optional<int64_t> requested) {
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
  std::string message = name + " is not a whole number of frames" + of_layout + ": " + frames +
                        " and " + leftover + "; check --size and the strides";
  if (whole > 0)
    message += ", or pass --frames " + std::to_string(whole) + " to take the whole frames";
  return Failure(kExitGeometry, message);
}

std::optional<int64_t> plan_frames(const InputFile& input, const FrameLayout& layout,
                                   std::optional<int64_t> requested) {
  if (!input.size()) return requested;
  const int64_t whole = *input.size() / layout.frame_bytes();
  const int64_t left = *input.size() % layout.frame_bytes();
  if (requested) {
    if (whole < *requested) throw frame_count_failure(input.name(), whole, left, layout, requested);
    return requested;
  }
  if (left != 0 || whole == 0) {
    throw frame_count_failure(input.name(), whole, left, layout, requested);
  }
  return whole;
}

OutputFile::OutputFile(const std::string& path, const FileId* input) {
  struct stat st;
  if (path == "-") {
    fd_ = STDOUT_FILENO;
    name_ = "standard output";
    if (input && fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && id_of(st) == *input) {
      throw Failure(kExitUsage, "standard output is the input file; refusing to overwrite it");
    }
    return;
  }
  name_ = path;
  path_ = path;
  mode_t mode;
  if (stat(path.c_str(), &st) == 0) {
    if (input && id_of(st) == *input) {
      throw Failure(kExitUsage, "output " + path + " is the input file; refusing to overwrite it");
    }
    if (S_ISDIR(st.st_mode)) throw Failure(kExitOutput, "output " + path + " is a directory");
    if (!S_ISREG(st.st_mode)) {
      // A device or a pipe: there is nothing to rename, it takes the bytes as they come.
      fd_ = open(path.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd_ < 0) {
        throw Failure(kExitOutput, "cannot open output " + path + ": " + system_error_text(errno));
      }
      owned_ = true;
      return;
    }
    mode = st.st_mode & 07777;
    // Renaming over a symbolic link would replace the link: replace what it points to.
    struct stat link;
    char resolved[PATH_MAX];
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
        realpath(path.c_str(), resolved) != nullptr) {
      path_ = resolved;
    }
  } else if (errno == ENOENT) {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  } else {
    throw Failure(kExitOutput, "cannot write output " + path + ": " + system_error_text(errno));
  }
  std::string temporary = directory_of(path_) + "/." + base_name_of(path_) + ".quendral-XXXXXX";
  fd_ = mkstemp(&temporary[0]);
  if (fd_ < 0) {
    throw Failure(kExitOutput, "cannot create output " + path + ": " + system_error_text(errno));
  }
  owned_ = true;
  temporary_ = temporary;
  remember_temporary(temporary_);
  fchmod(fd_, mode);
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
  if (owned_) close(fd_);
  owned_ = false;
  if (!temporary_.empty()) {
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
  // A file system that runs out of space may say so only when the data reaches the disk.
  if (!temporary_.empty() && fsync(fd_) != 0 && errno != EINVAL) throw failure("write");
  if (owned_) {
    owned_ = false;
    if (close(fd_) != 0) throw failure("write");
  }
  if (temporary_.empty()) return;
  if (rename(temporary_.c_str(), path_.c_str()) != 0) throw failure("complete");
  forget_temporary();
  temporary_.clear();
}

}  // namespace quendral_cli
