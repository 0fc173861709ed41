// Frame files in and out: exact reads with errors that name the file, the check that a
// file holds a whole number of frames, and outputs that appear under their name only once
// complete.
#ifndef QUENDRAL_TOOL_FRAME_IO_H
#define QUENDRAL_TOOL_FRAME_IO_H

#include <stdint.h>
#include <sys/types.h>

#include <optional>
#include <string>

#include "errors.h"
#include "frame.h"

namespace quendral_cli {

// Which file an open descriptor or a path is: the same device and inode is the same file,
// whatever the path, link or redirection that reached it.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId& other) const {
    return device == other.device && inode == other.inode;
  }
};

// Reads a file, or standard input for "-".
class InputFile {
 public:
  explicit InputFile(const std::string& path);  // throws an input Failure
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const std::string& name() const { return name_; }
  FileId id() const { return id_; }
  // Regular files know their length up front; pipes and terminals do not.
  std::optional<int64_t> size() const { return size_; }

  // Waits for the input's first byte, or its end: false when there is nothing (more) to
  // read. The byte stays for read().
  bool has_data();
  // Reads up to `bytes` bytes, fewer only at the end of the input. Returns how many.
  int64_t read(uint8_t* buffer, int64_t bytes);
  // Moves on by `bytes` bytes: a seek on a file, reads thrown away on a pipe. Returns how
  // many bytes were there to skip.
  int64_t skip(int64_t bytes);
  // Bytes `offset` to `offset + bytes` of a file from where it was opened, mapped from the
  // page cache instead of copied out of it (for large frames most of the cost of reading
  // them), in place of the range mapped before; they stay until the next call or the end.
  // Nothing for pipes and terminals, or where the system does not map the file: read()
  // then. A file that shrinks while it is mapped stops the program (signals.h).
  const uint8_t* map(int64_t offset, int64_t bytes);

 private:
  int fd_ = -1;
  bool owned_ = false;
  std::string name_;
  FileId id_;
  std::optional<int64_t> size_;
  std::optional<uint8_t> peeked_;  // read by has_data(), not yet by read()
  int64_t start_ = 0;              // a file's position when it was opened
  void* mapped_ = nullptr;         // the range map() gave, from a page boundary
  size_t mapped_bytes_ = 0;
};

// How many frames of `layout` to take from `input`, decided before anything is converted:
// `requested` frames, or every frame of a file that holds a whole number of them. Throws a
// geometry Failure (how many whole frames, how many bytes left) otherwise. For a pipe the
// length is unknown: returns `requested`, or nothing for "until the end". `offers_frames`:
// the subcommand has --frames, and the message may suggest it. A file of whole frames of
// the library's or the tight layout that is also whole frames of GStreamer's is taken,
// with a note on stderr that names --src-layout gst.
std::optional<int64_t> plan_frames(const InputFile& input, const FrameLayout& layout,
                                   std::optional<int64_t> requested, bool offers_frames);

// "7 whole frames", "1 whole frame"; and " of <layout> (<bytes> bytes each)".
std::string whole_frames_text(int64_t whole);
std::string of_layout_text(const FrameLayout& layout);

// The error for an input that ends `left` bytes into a frame after `whole` frames, or
// with fewer frames than `requested`.
Failure frame_count_failure(const std::string& name, int64_t whole, int64_t left,
                            const FrameLayout& layout, std::optional<int64_t> requested,
                            bool offers_frames);

// Writes standard output for "-"; an existing device or pipe directly; any other path
// through a temporary file beside it that commit() syncs and renames over the path. Until
// then the path keeps whatever it had, and the temporary is removed on every failure (also
// on SIGINT, SIGTERM and SIGHUP). A symbolic link, dangling or not, is written through: the
// file it points to is replaced or created, the link stays. The input is never an output:
// a path or standard output that is the same file as `input` is refused. commit() syncs a
// regular file on standard output too, and closes standard output, so that a late error
// (a full disk, a failing device) is reported.
class OutputFile {
 public:
  OutputFile(const std::string& path, const FileId* input);  // throws
  ~OutputFile();  // removes the temporary unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& name() const { return name_; }
  void write(const uint8_t* data, int64_t bytes);  // throws an output Failure
  void commit();                                   // throws an output Failure

 private:
  void discard();
  // "cannot <verb> <name>: <what errno says>", an output Failure.
  Failure failure(const char* verb) const;

  int fd_ = -1;
  bool owned_ = false;
  bool sync_ = false;  // a regular file: fsync before it counts as written
  std::string name_;
  std::string path_;       // where the complete output goes
  std::string temporary_;  // empty when writing in place
};

}  // namespace quendral_cli

#endif
