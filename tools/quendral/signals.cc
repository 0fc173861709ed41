#include "signals.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <unistd.h>

#include "errors.h"

namespace quendral_cli {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The temporary output being written, for the signal handler to remove.
char g_temporary[PATH_MAX + 1];
volatile sig_atomic_t g_has_temporary = 0;

// What SIGBUS says: a whole line, written as it is.
char g_bus_error_message[PATH_MAX + 100];
size_t g_bus_error_length = 0;

bool g_stdin_closed = false;
bool g_stdout_closed = false;

// Runs with its signal's default action restored (SA_RESETHAND) and the signal blocked:
// raising it again ends the program by that signal once the handler returns.
extern "C" void remove_temporary_and_stop(int signal_number) {
  if (g_has_temporary) unlink(g_temporary);
  raise(signal_number);
}

extern "C" void remove_temporary_and_exit(int) {
  if (g_has_temporary) unlink(g_temporary);
  if (write(STDERR_FILENO, g_bus_error_message, g_bus_error_length) < 0) {
    // Nothing more can be said.
  }
  _exit(kExitInput);
}

void set_action(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal_number, &action, nullptr);
}

// Opens /dev/null as `fd` when `fd` is closed; true when it was closed.
bool fill_if_closed(int fd, int flags) {
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return false;
  // The lowest free descriptor is `fd` itself, the lower ones being open already.
  const int opened = open("/dev/null", flags);
  if (opened != fd && opened >= 0) {
    dup2(opened, fd);
    close(opened);
  }
  return true;
}

}  // namespace

void install_signal_handlers() {
  set_action(SIGPIPE, SIG_IGN, 0);
  set_action(SIGXFSZ, SIG_IGN, 0);
  for (const int s : kStopSignals) {
    struct sigaction inherited;
    if (sigaction(s, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    set_action(s, remove_temporary_and_stop, SA_RESETHAND);
  }
}

void open_closed_standard_streams() {
  g_stdin_closed = fill_if_closed(STDIN_FILENO, O_RDONLY);
  g_stdout_closed = fill_if_closed(STDOUT_FILENO, O_WRONLY);
  fill_if_closed(STDERR_FILENO, O_WRONLY);
}

void stop_on_input_bus_error(const std::string& name) {
  const int length = snprintf(g_bus_error_message, sizeof(g_bus_error_message),
                              "quendral: %s changed while it was read: it is shorter than it was\n",
                              name.c_str());
  g_bus_error_length = length > 0 && static_cast<size_t>(length) < sizeof(g_bus_error_message)
                           ? static_cast<size_t>(length)
                           : 0;
  set_action(SIGBUS, remove_temporary_and_exit, 0);
}

bool standard_input_was_closed() { return g_stdin_closed; }
bool standard_output_was_closed() { return g_stdout_closed; }

StopSignalsBlocked::StopSignalsBlocked() {
  sigset_t stop;
  sigemptyset(&stop);
  for (const int s : kStopSignals) sigaddset(&stop, s);
  pthread_sigmask(SIG_BLOCK, &stop, &previous_);
}

StopSignalsBlocked::~StopSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

void remember_temporary(const std::string& path) {
  g_has_temporary = 0;
  snprintf(g_temporary, sizeof(g_temporary), "%s", path.c_str());
  g_has_temporary = 1;
}

void forget_temporary() { g_has_temporary = 0; }

}  // namespace quendral_cli
