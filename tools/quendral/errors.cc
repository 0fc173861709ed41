/*
 * Turns failures into messages and exit statuses, so that a subcommand can simply throw from any
 * depth.
 */
#include "errors.h"

#include <stdio.h>
#include <string.h>

#include <new>
#include <system_error>

namespace quendral_cli {

std::string system_error_text(int err) { return strerror(err); }

int run_reporting_failures(const std::function<int()>& command) {
  const auto report = [](const std::string& message, int status) {
    fprintf(stderr, "quendral: %s\n", message.c_str());
    return status;
  };
  // The first matching handler wins, so std::exception, the base of the other three, has to stay
  // last, or their own messages would be lost.
  try {
    return command();
  } catch (const Failure& failure) {
    return report(failure.what(), failure.status());
  } catch (const std::bad_alloc&) {
    return report("out of memory", kExitFailed);
  } catch (const std::system_error& e) {
    return report(std::string("the system refused: ") + e.what(), kExitFailed);
  } catch (const std::exception& e) {
    return report(std::string("unexpected error: ") + e.what(), kExitFailed);
  }
}

}  // namespace quendral_cli
