// Signals and the standard streams, set up once when the program starts, and the one
// temporary output that a stopping signal must take with it.
#ifndef QUENDRAL_TOOL_SIGNALS_H
#define QUENDRAL_TOOL_SIGNALS_H

#include <signal.h>

#include <string>

namespace quendral_cli {

// Ignores SIGPIPE and SIGXFSZ, so that a closed pipe or a file size limit is a write error
// with a message, and has SIGINT, SIGTERM and SIGHUP remove the unfinished temporary output
// before they end the program. A stopping signal that was ignored when the program started
// (nohup, a shell's background job) stays ignored.
void install_signal_handlers();

// Standard input, output and error that were closed when the program started are opened on
// /dev/null, so that no file the program opens takes their place (and no message lands in
// an output); reading or writing "-" then refuses with a message.
void open_closed_standard_streams();
bool standard_input_was_closed();
bool standard_output_was_closed();

// While one lives, SIGINT, SIGTERM and SIGHUP wait on this thread, so that a temporary is
// never created without being remembered, and threads started meanwhile never take them.
class StopSignalsBlocked {
 public:
  StopSignalsBlocked();
  ~StopSignalsBlocked();
  StopSignalsBlocked(const StopSignalsBlocked&) = delete;
  StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// A mapped input that shrinks while it is read raises SIGBUS at the first byte past its
// new end: from then on, that removes the temporary output, says that `name` changed while
// it was read and exits with the input's status, 4.
void stop_on_input_bus_error(const std::string& name);

// The temporary output that a stopping signal removes; one at a time. Call both with the
// stop signals blocked.
void remember_temporary(const std::string& path);
void forget_temporary();

}  // namespace quendral_cli

#endif
