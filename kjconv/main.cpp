// kjconv: converts an old family-tree database (NAME.DA1 and NAME.DA4) into the new person
// file NAME.kjq. No arguments; the console dialogue is the only input.
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <new>
#include <string>

#include "console/clock.h"
#include "console/disk_file_system.h"
#include "console/platform_error.h"
#include "console/stop_signals.h"
#include "console/terminal_console.h"
#include "kjconv/conversion_run.h"

namespace {

// Written whole, so that a file name typed with a NUL byte in it is shown in full; an error
// here has nobody to tell.
void writeError(const std::string& line) {
  const std::string text = "kjconv: " + line + "\n";
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) {
      return;
    }
    done += static_cast<size_t>(n);
  }
}

std::string signalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
  }
  return "signal " + std::to_string(signal);
}

}  // namespace

int main() {
  using namespace kjconv;
  // Output to a closed pipe is a write error like any other, not a silent end of the process;
  // so is a file grown beyond the limit the shell sets.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  catchStopSignals();
  TerminalConsole console;
  DiskFileSystem fileSystem;
  SystemClock clock;
  RunReport report;
  int status;
  std::string why;
  try {
    status = conversionRun(console, fileSystem, clock, report);
  } catch (const PlatformError& e) {
    why = e.error() + ": " + e.file();
    status = kExitPlatformError;
  } catch (const StopSignalReceived& e) {
    why = "interrupted by " + signalName(e.signal);
    status = 128 + e.signal;
  } catch (const std::bad_alloc&) {
    why = "Out of memory";
    status = kExitPlatformError;
  }
  if (!why.empty()) {
    try {
      if (console.cursorColumn() != 1) {
        console.endLine();
      }
      console.flush();
    } catch (...) {
    }
  }
  for (const std::string& note : report.notes) {
    writeError(note);
  }
  if (!why.empty()) {
    writeError(report.partialRecords ? incompleteLine(report, why) : why);
  }
  return status;
}
