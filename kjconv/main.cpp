// kjconv: converts an old family-tree database (NAME.DA1 and NAME.DA4) into the new person
// file NAME.kjq. No arguments; the console dialogue is the only input.
#include <csignal>
#include <cstdio>
#include <new>
#include <string>

#include "console/clock.h"
#include "console/disk_file_system.h"
#include "console/platform_error.h"
#include "console/terminal_console.h"
#include "kjconv/conversion_run.h"

int main() {
  using namespace kjconv;
  // Output to a closed pipe is a write error like any other, not a silent end of the process.
  std::signal(SIGPIPE, SIG_IGN);
  TerminalConsole console;
  DiskFileSystem fileSystem;
  SystemClock clock;
  std::string error;
  try {
    return conversionRun(console, fileSystem, clock);
  } catch (const PlatformError& e) {
    error = e.error() + ": " + e.file();
  } catch (const std::bad_alloc&) {
    error = "Out of memory";
  }
  try {
    if (console.cursorColumn() != 1) {
      console.endLine();
    }
    console.flush();
  } catch (const PlatformError&) {
  }
  // Written whole, so that a file name typed with a NUL byte in it is shown in full.
  error = "kjconv: " + error + "\n";
  std::fwrite(error.data(), 1, error.size(), stderr);
  return kExitPlatformError;
}
