// The exit statuses of quendral and the one error type that carries them up to main().
#ifndef QUENDRAL_TOOL_ERRORS_H
#define QUENDRAL_TOOL_ERRORS_H

#include <functional>
#include <stdexcept>
#include <string>

namespace quendral_cli {

enum ExitStatus : int {
  kExitOk = 0,
  kExitFailed = 1,    // a check failed (the demo's round trip), memory or threads ran out
  kExitUsage = 2,     // the command line: unknown option, bad value, OUTPUT is the input
  kExitGeometry = 3,  // size and strides do not describe the input, or it holds too few frames
  kExitInput = 4,     // the input cannot be opened or read
  kExitOutput = 5,    // the output cannot be created, written or completed; a full disk
};

class Failure : public std::runtime_error {
 public:
  Failure(ExitStatus status, const std::string& message)
      : std::runtime_error(message), status_(status) {}
  ExitStatus status() const { return status_; }

 private:
  ExitStatus status_;
};

// strerror(err), for messages that name what the system refused.
std::string system_error_text(int err);

// Runs a subcommand and returns its exit status. Whatever it throws, a Failure or anything
// else (memory or threads refused, any std::exception), is reported on standard error as
// "quendral: ..." with its status, after the unwinding has removed a temporary output.
int run_reporting_failures(const std::function<int()>& command);

}  // namespace quendral_cli

#endif
