// Captures what is written to file descriptor 2 while an object of this class lives.
#ifndef QUENDRAL_TEST_STDERR_CAPTURE_H
#define QUENDRAL_TEST_STDERR_CAPTURE_H

#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace qtest {

class StderrCapture {
 public:
  StderrCapture() {
    fflush(stderr);
    file_ = tmpfile();
    if (file_ == nullptr) abort();
    saved_ = dup(2);
    dup2(fileno(file_), 2);
  }
  ~StderrCapture() { restore(); }

  // Everything written to fd 2 so far; stops the capture.
  std::string text() {
    restore();
    std::string captured;
    rewind(file_);
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file_)) > 0) captured.append(buffer, n);
    return captured;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }
  FILE* file_;
  int saved_ = -1;
};

}  // namespace qtest

#endif
